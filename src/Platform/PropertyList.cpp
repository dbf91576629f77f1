#include "Platform/PropertyList.h"

#include "Platform/AtomicFile.h"
#include "Platform/BoundedRead.h"
#include "Platform/ReferenceDate.h"

#include <QDateTime>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace PropertyList {
namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

QVariant toVariant(plist_t node, int depth)
{
    // A hostile file can nest arrays deeply; real Info.plist files never go far.
    if (!node || depth > 64)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        // Length-aware: a damaged file can hold a text with a NUL byte inside.
        uint64_t length = 0;
        const char *value = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(value ? value : "", value ? qsizetype(length) : 0);
    }
    case PLIST_KEY: {
        char *value = nullptr;
        plist_get_key_val(node, &value);
        QString text = QString::fromUtf8(value ? value : "");
        std::free(value);
        return text;
    }
    case PLIST_DATA: {
        char *value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        QByteArray bytes(value, qsizetype(length));
        std::free(value);
        return bytes;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return ReferenceDate::toDateTime(double(seconds) + double(microseconds) / 1e6);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            std::free(key);
        }
        std::free(iter);
        return map;
    }
    default:
        return {};
    }
}

plist_t fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const double seconds = ReferenceDate::fromDateTime(value.toDateTime());
        return plist_new_date(int32_t(seconds), int32_t((seconds - int32_t(seconds)) * 1e6));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &element : value.toList())
            plist_array_append_item(array, fromVariant(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), fromVariant(it.value()));
        return dict;
    }
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

quint64 bigEndian(const uchar *p, quint64 size)
{
    quint64 value = 0;
    for (quint64 i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The trailer of a binary list and its offset table, with the object offsets libplist would read.
class BinaryObjects {
public:
    // False when the trailer cannot describe an offset table inside the bytes (libplist refuses those too).
    bool open(const uchar *data, quint64 size)
    {
        m_data = data;
        if (size < 8 + 32)
            return false;
        const uchar *trailer = data + size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = bigEndian(trailer + 8, 8);
        m_table = bigEndian(trailer + 24, 8);
        return m_offsetSize >= 1 && m_offsetSize <= 8 && m_table >= 8 && m_table <= size - 32 && m_count <= (size - 32 - m_table) / m_offsetSize;
    }

    quint64 count() const { return m_count; }
    // The object's offset; none when it lies outside the objects (libplist refuses to read such an object).
    std::optional<quint64> offset(quint64 object) const
    {
        if (object >= m_count)
            return std::nullopt;
        const quint64 at = bigEndian(m_data + m_table + object * m_offsetSize, m_offsetSize);
        if (at < 8 || at >= m_table)
            return std::nullopt;
        return at;
    }
    const uchar *at(quint64 offset) const { return m_data + offset; }
    quint64 end() const { return m_table; }
    quint64 refSize() const { return m_refSize; }

    // An object's element count (its marker's low nibble, or the integer that follows), and where its content
    // starts; none when it does not fit before the offset table.
    std::optional<std::pair<quint64, quint64>> countAndStart(quint64 offset) const
    {
        quint64 count = m_data[offset] & 0x0F;
        quint64 pos = offset + 1;
        if (count == 0x0F) {
            if (pos >= m_table)
                return std::nullopt;
            const uchar marker = m_data[pos++];
            const quint64 size = quint64(1) << (marker & 0x0F);
            if (marker >> 4 != 0x1 || size > 8 || size > m_table - pos)
                return std::nullopt;
            count = bigEndian(m_data + pos, size);
            pos += size;
        }
        return std::make_pair(count, pos);
    }

private:
    const uchar *m_data = nullptr;
    quint64 m_offsetSize = 0;
    quint64 m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_table = 0;
};

bool isBinary(QByteArrayView bytes)
{
    return bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist00", 8) == 0;
}

} // namespace

bool fewEnoughContainers(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const quint64 size = quint64(bytes.size());
    if (isBinary(bytes)) {
        // libplist reads only objects of the offset table and never enters one object twice on one path.
        if (size < 8 + 32)
            return true;
        BinaryObjects objects;
        const uchar *trailer = data + size - 32;
        if (bigEndian(trailer + 8, 8) <= quint64(maxContainers))
            return true;
        if (!objects.open(data, size))
            return false;
        quint64 containers = 0;
        for (quint64 i = 0; i < objects.count(); ++i) {
            const auto offset = objects.offset(i);
            if (!offset)
                continue;
            const uchar kind = *objects.at(*offset) >> 4;
            if ((kind == 0xA || kind == 0xC || kind == 0xD) && ++containers > quint64(maxContainers))
                return false;
        }
        return true;
    }
    // Every array and dictionary of an XML list begins with one of these, wherever it stands.
    const std::string_view text(bytes.data(), size_t(size));
    qint64 containers = 0;
    for (const std::string_view tag : {std::string_view("<array"), std::string_view("<dict")}) {
        for (size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + tag.size())) {
            if (++containers > maxContainers)
                return false;
        }
    }
    return true;
}

bool dictionaryKeysAreText(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const quint64 size = quint64(bytes.size());
    if (size < 8 + 32 || std::memcmp(data, "bplist00", 8) != 0)
        return true;
    const uchar *trailer = data + size - 32;
    const quint64 offsetSize = trailer[6];
    const quint64 refSize = trailer[7];
    const quint64 objects = bigEndian(trailer + 8, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    // libplist refuses such a list before it reads any object.
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || table < 8 || table > size - 32
        || objects > (size - 32 - table) / offsetSize)
        return true;
    const auto offsetOf = [&](quint64 index) { return bigEndian(data + table + index * offsetSize, offsetSize); };
    // An object's count: the marker's low four bits, or an integer object after the marker when they are all set.
    // The count's first byte is returned in `start`; false when it does not lie before the offset table.
    const auto countOf = [&](quint64 offset, quint64 &count, quint64 &start) {
        count = data[offset] & 0xF;
        start = offset + 1;
        if (count != 0xF)
            return true;
        if (start >= table || (data[start] & 0xF0) != 0x10)
            return false;
        const quint64 width = quint64(1) << (data[start] & 0xF);
        if (width > 8 || start + 1 + width > table)
            return false;
        count = bigEndian(data + start + 1, width);
        start += 1 + width;
        return true;
    };

    // Real lists never overlap objects, so each of these sums stays within the list's size.
    quint64 refBytes = 0;
    quint64 keyBytes = 0;
    std::vector<bool> checked(size_t(objects), false);
    for (quint64 i = 0; i < objects; ++i) {
        const quint64 offset = offsetOf(i);
        // Anything out of place is refused rather than judged: real lists hold nothing of the kind.
        if (offset < 8 || offset >= table)
            return false;
        if (data[offset] >> 4 != 0xD)
            continue;
        quint64 count = 0;
        quint64 refs = 0;
        if (!countOf(offset, count, refs) || count > (table - refs) / refSize)
            return false;
        refBytes += count * refSize;
        if (refBytes > size)
            return false;
        for (quint64 k = 0; k < count; ++k) {
            const quint64 key = bigEndian(data + refs + k * refSize, refSize);
            if (key >= objects)
                return false;
            if (checked[size_t(key)])
                continue;
            checked[size_t(key)] = true;
            const quint64 keyOffset = offsetOf(key);
            if (keyOffset < 8 || keyOffset >= table)
                return false;
            const uchar kind = data[keyOffset] >> 4;
            if (kind != 0x5 && kind != 0x6)
                return false; // a key that is not text
            quint64 length = 0;
            quint64 text = 0;
            const quint64 unit = kind == 0x6 ? 2 : 1;
            if (!countOf(keyOffset, length, text) || length > (table - text) / unit)
                return false;
            keyBytes += length * unit;
            if (keyBytes > size)
                return false;
            for (quint64 c = 0; c < length; ++c) {
                if (unit == 1 ? data[text + c] == 0 : (data[text + 2 * c] == 0 && data[text + 2 * c + 1] == 0))
                    return false;
            }
        }
    }
    return true;
}

bool fitForFullReader(QByteArrayView bytes)
{
    return !bytes.isEmpty() && bytes.size() <= maxFileSize && fewEnoughContainers(bytes) && dictionaryKeysAreText(bytes);
}

std::optional<QVariantMap> parseDictionary(const QByteArray &bytes)
{
    if (!fitForFullReader(bytes))
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    return toVariant(root.get(), 0).toMap();
}

std::optional<QVariantMap> readDictionary(const QString &path)
{
    // Only a regular file is opened: opening a FIFO for reading would wait for a writer that may never come.
    const auto bytes = BoundedRead::whole(path, maxFileSize);
    return bytes ? parseDictionary(*bytes) : std::nullopt;
}

bool writeDictionary(const QString &path, const QVariantMap &dictionary, bool binary)
{
    PlistPtr root(fromVariant(dictionary));
    char *out = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root.get(), &out, &length);
    else
        plist_to_xml(root.get(), &out, &length);
    if (!out)
        return false;
    const bool ok = !AtomicFile::write(path, QByteArray(out, qsizetype(length)));
    std::free(out);
    return ok;
}

} // namespace PropertyList
