#include "Platform/PlistStrings.h"

#include "Platform/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace PlistStrings {
namespace {

constexpr int maxDepth = 16;

// A markup literal, compared as a number where it can be.
template <size_t N>
struct Token {
    char text[N];

    constexpr Token(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    constexpr size_t length() const { return N - 1; }
    // The first eight bytes as a little-endian word, and the mask of those that belong to the token.
    constexpr quint64 head() const
    {
        quint64 word = 0;
        for (size_t i = 0; i < std::min<size_t>(length(), 8); ++i)
            word |= quint64(uchar(text[i])) << (8 * i);
        return word;
    }
    constexpr quint64 headMask() const
    {
        return length() >= 8 ? ~quint64(0) : (quint64(1) << (8 * length())) - 1;
    }
};

// The first '<' from `p` on, noting whether a '&' comes before it. Texts are short and many: eight bytes at a time.
const char *findTagStart(const char *p, const char *end, bool &ampersand)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    const auto hasByte = [](quint64 word, uchar byte) {
        const quint64 x = word ^ (ones * byte);
        return ((x - ones) & ~x & highs) != 0;
    };
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (hasByte(word, '<') || hasByte(word, '&'))
            break;
        p += 8;
    }
    for (; p < end; ++p) {
        if (*p == '<')
            return p;
        ampersand = ampersand || *p == '&';
    }
    return nullptr;
}

// ASCII without NUL bytes, eight bytes at a time.
bool isPlainAscii(const uchar *p, quint64 count)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    const uchar *end = p + count;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if ((word & highs) != 0 || ((word - ones) & ~word & highs) != 0)
            return false;
    }
    return std::all_of(p, end, [](uchar c) { return c != 0 && c < 0x80; });
}

// Marks a wanted key as met; false when it was met before. Readers disagree on which of two equal keys counts, so
// the full reader decides.
bool firstTime(quint64 &seen, int wanted)
{
    const quint64 bit = quint64(1) << (wanted % 64);
    const bool first = (seen & bit) == 0;
    seen |= bit;
    return first;
}

int indexOfKey(std::span<const QByteArrayView> keys, QByteArrayView key)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].size() == key.size() && std::memcmp(keys[i].data(), key.data(), size_t(key.size())) == 0)
            return int(i);
    }
    return -1;
}

// The XML form as the system writes it: a declaration, a document type, <plist>, one <dict>, elements without
// attributes, the five named entities. Whatever else a file holds, the full reader decides.
class XmlReader {
public:
    // Wanted texts with entities are decoded into `decoded` (one per key); without it, such a text is left to the
    // full reader.
    XmlReader(QByteArrayView bytes, std::span<const QByteArrayView> keys, std::span<std::optional<TextView>> values,
              QList<QByteArray> *decoded)
        : m_p(bytes.data())
        , m_end(bytes.data() + bytes.size())
        , m_keys(keys)
        , m_values(values)
        , m_decoded(decoded)
    {
    }

    bool read()
    {
        // The full reader stops at a NUL byte; one look at the whole text spares a look in every text run.
        if (std::memchr(m_p, '\0', size_t(m_end - m_p)))
            return false;
        // The prologue as the system writes it, word for word.
        skipSpace();
        if (take<"<?xml">()
            && !take<" version=\"1.0\" encoding=\"UTF-8\"?>">() && !take<" version=\"1.0\" encoding=\"utf-8\"?>">()
            && !take<" version=\"1.0\"?>">())
            return false;
        skipSpace();
        if (take<"<!DOCTYPE plist PUBLIC ">()
            && !take<"\"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">">()
            && !take<"\"-//Apple Computer//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">">())
            return false;
        skipSpace();
        if (!take<"<plist>">() && !take<"<plist version=\"1.0\">">())
            return false;
        skipSpace();
        if (!take<"<dict/>">()) {
            if (!take<"<dict>">() || !dict(1, true))
                return false;
        }
        skipSpace();
        if (!take<"</plist>">())
            return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }

    // One comparison of a token's first eight bytes, then of the rest.
    template <Token T>
    bool take()
    {
        constexpr size_t length = T.length();
        if constexpr (std::endian::native == std::endian::little) {
            if (size_t(m_end - m_p) >= std::max<size_t>(length, 8)) {
                quint64 actual;
                std::memcpy(&actual, m_p, 8);
                if ((actual & T.headMask()) != T.head())
                    return false;
                // The long prologue tokens are compared a vector at a time, not a byte at a time.
                if constexpr (length > 8) {
                    if (std::memcmp(m_p + 8, T.text + 8, length - 8) != 0)
                        return false;
                }
                m_p += length;
                return true;
            }
        }
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, T.text, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    // Character data up to the next '<', with the named entities resolved; a decoded text is valid until the next
    // call.
    bool text(QByteArrayView &out, bool *decoded = nullptr)
    {
        const char *start = m_p;
        bool entities = false;
        const char *stop = findTagStart(start, m_end, entities);
        if (!stop)
            return false;
        m_p = stop;
        if (decoded)
            *decoded = false;
        if (!entities) {
            out = QByteArrayView(start, stop - start);
            return true;
        }
        if (decoded)
            *decoded = true;
        m_scratch.clear();
        for (const char *q = start; q < stop;) {
            if (*q != '&') {
                m_scratch.append(*q++);
                continue;
            }
            static constexpr std::pair<std::string_view, char> entities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            const auto known = std::find_if(std::begin(entities), std::end(entities), [q, stop](const auto &entry) {
                return size_t(stop - q) >= entry.first.size()
                       && std::memcmp(q, entry.first.data(), entry.first.size()) == 0;
            });
            if (known == std::end(entities))
                return false;
            m_scratch.append(known->second);
            q += known->first.size();
        }
        out = m_scratch;
        return true;
    }

    bool dict(int depth, bool top)
    {
        for (;;) {
            skipSpace();
            if (take<"</dict>">())
                return true;
            if (!take<"<key>">())
                return false;
            QByteArrayView key;
            if (!text(key) || !take<"</key>">())
                return false;
            skipSpace();
            const int wanted = top ? indexOfKey(m_keys, key) : -1;
            if ((wanted >= 0 && !firstTime(m_seenKeys, wanted)) || !value(depth, wanted))
                return false;
        }
    }

    // One value; a wanted key takes its text, or has none when the value is not text.
    bool value(int depth, int wanted)
    {
        if (take<"<string>">()) {
            QByteArrayView raw;
            bool decoded = false;
            if (!text(raw, &decoded))
                return false;
            if (wanted >= 0) {
                if (decoded) {
                    if (!m_decoded)
                        return false;
                    if (m_decoded->isEmpty())
                        m_decoded->resize(qsizetype(m_keys.size()));
                    (*m_decoded)[wanted] = raw.toByteArray();
                    raw = (*m_decoded)[wanted];
                }
                m_values[size_t(wanted)] = TextView{raw, false};
            }
            return take<"</string>">();
        }
        if (take<"<string/>">()) {
            if (wanted >= 0)
                m_values[size_t(wanted)] = TextView{};
            return true;
        }
        if (wanted >= 0)
            m_values[size_t(wanted)].reset();
        if (take<"<true/>">() || take<"<false/>">() || take<"<dict/>">() || take<"<array/>">())
            return true;
        if (take<"<integer>">()) {
            QByteArrayView raw;
            if (!text(raw) || !take<"</integer>">())
                return false;
            if (raw.startsWith('-'))
                raw = raw.sliced(1);
            return !raw.isEmpty() && std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; });
        }
        if (depth >= maxDepth)
            return false;
        if (take<"<dict>">())
            return dict(depth + 1, false);
        if (take<"<array>">()) {
            for (;;) {
                skipSpace();
                if (take<"</array>">())
                    return true;
                if (!value(depth + 1, -1))
                    return false;
            }
        }
        return false;
    }

    const char *m_p;
    const char *m_end;
    std::span<const QByteArrayView> m_keys;
    std::span<std::optional<TextView>> m_values;
    QList<QByteArray> *m_decoded;
    QByteArray m_scratch;
    quint64 m_seenKeys = 0;
};

// The binary form with a flat top-level dictionary: text, numbers and booleans. Containers, data and dates below
// the top level go to the full reader.
class BinaryReader {
public:
    BinaryReader(QByteArrayView bytes, std::span<const QByteArrayView> keys, std::span<std::optional<TextView>> values)
        : m_data(reinterpret_cast<const uchar *>(bytes.data()))
        , m_size(quint64(bytes.size()))
        , m_keys(keys)
        , m_values(values)
    {
    }

    bool read()
    {
        if (m_size < 8 + 32 || std::memcmp(m_data, "bplist00", 8) != 0)
            return false;
        const uchar *trailer = m_data + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const quint64 objects = bigEndian(trailer + 8, 8);
        const quint64 root = bigEndian(trailer + 16, 8);
        m_table = bigEndian(trailer + 24, 8);
        const auto validSize = [](quint64 size) { return size == 1 || size == 2 || size == 4 || size == 8; };
        if (!validSize(m_offsetSize) || !validSize(m_refSize) || objects == 0 || root >= objects || m_table < 8
            || m_table > m_size - 32 || objects > (m_size - 32 - m_table) / m_offsetSize)
            return false;
        m_objects = objects;
        for (quint64 i = 0; i < objects; ++i) {
            const quint64 offset = bigEndian(m_data + m_table + i * m_offsetSize, m_offsetSize);
            if (offset < 8 || offset >= m_table)
                return false;
        }

        quint64 pos = offsetOf(root);
        const uchar marker = m_data[pos++];
        if (marker >> 4 != 0xD)
            return false;
        quint64 count = 0;
        if (!length(marker, pos, count) || count > (m_table - pos) / (2 * m_refSize))
            return false;
        for (quint64 i = 0; i < count; ++i) {
            const quint64 keyRef = bigEndian(m_data + pos + i * m_refSize, m_refSize);
            const quint64 valueRef = bigEndian(m_data + pos + (count + i) * m_refSize, m_refSize);
            if (keyRef >= m_objects || valueRef >= m_objects)
                return false;
            Scalar key;
            Scalar value;
            if (!scalar(offsetOf(keyRef), key) || !key.text || key.count == 0 || !scalar(offsetOf(valueRef), value))
                return false;
            const int wanted = wantedKey(key);
            if (wanted >= 0 && !firstTime(m_seenKeys, wanted))
                return false;
            if (wanted >= 0)
                m_values[size_t(wanted)] = value.text ? std::optional<TextView>(value.view()) : std::nullopt;
        }
        return true;
    }

private:
    static quint64 bigEndian(const uchar *p, quint64 size)
    {
        switch (size) {
        case 1: return p[0];
        case 2: return quint64(p[0]) << 8 | p[1];
        default: {
            quint64 value = 0;
            for (quint64 i = 0; i < size; ++i)
                value = (value << 8) | p[i];
            return value;
        }
        }
    }

    quint64 offsetOf(quint64 object) const { return bigEndian(m_data + m_table + object * m_offsetSize, m_offsetSize); }

    // The count in a marker's low nibble, or in the integer object that follows it.
    bool length(uchar marker, quint64 &pos, quint64 &count) const
    {
        count = marker & 0x0F;
        if (count != 0x0F)
            return true;
        if (pos >= m_table)
            return false;
        const uchar intMarker = m_data[pos++];
        const quint64 size = quint64(1) << (intMarker & 0x0F);
        if (intMarker >> 4 != 0x1 || size > 8 || size > m_table - pos)
            return false;
        count = bigEndian(m_data + pos, size);
        pos += size;
        return true;
    }

    struct Scalar {
        bool text = false;
        bool wide = false; // UTF-16 code units rather than bytes
        const uchar *data = nullptr;
        quint64 count = 0;

        TextView view() const
        {
            return {QByteArrayView(data, qsizetype(wide ? 2 * count : count)), wide};
        }
    };

    int wantedKey(const Scalar &key) const
    {
        for (size_t i = 0; i < m_keys.size(); ++i) {
            const QByteArrayView wanted = m_keys[i];
            if (key.count != quint64(wanted.size()))
                continue;
            if (!key.wide) {
                if (std::memcmp(key.data, wanted.data(), size_t(key.count)) == 0)
                    return int(i);
                continue;
            }
            bool same = true;
            for (quint64 j = 0; same && j < key.count; ++j)
                same = uint(key.data[2 * j] << 8 | key.data[2 * j + 1]) == uchar(wanted[qsizetype(j)]);
            if (same)
                return int(i);
        }
        return -1;
    }

    // A text (its bytes or code units are checked, not converted), number, real, date or boolean; false for
    // anything else, and for text the full reader would cut short or decode differently.
    bool scalar(quint64 pos, Scalar &out) const
    {
        const uchar marker = m_data[pos++];
        switch (marker >> 4) {
        case 0x0:
            return marker == 0x08 || marker == 0x09;
        case 0x1:
        case 0x2: {
            const quint64 size = quint64(1) << (marker & 0x0F);
            return ((marker >> 4 == 0x1 && size <= 8) || (marker >> 4 == 0x2 && (size == 4 || size == 8)))
                   && size <= m_table - pos;
        }
        case 0x3:
            return marker == 0x33 && 8 <= m_table - pos;
        case 0x5: {
            quint64 count = 0;
            if (!length(marker, pos, count) || count > m_table - pos)
                return false;
            const uchar *begin = m_data + pos;
            if (!isPlainAscii(begin, count))
                return false;
            out = {true, false, begin, count};
            return true;
        }
        case 0x6: {
            quint64 count = 0;
            if (!length(marker, pos, count) || count > (m_table - pos) / 2)
                return false;
            const uchar *begin = m_data + pos;
            if (count == 0)
                return false;
            for (quint64 i = 0; i < count; ++i) {
                const char16_t unit = char16_t(begin[2 * i] << 8 | begin[2 * i + 1]);
                if (unit == 0 || QChar::isSurrogate(unit))
                    return false;
            }
            out = {true, true, begin, count};
            return true;
        }
        default:
            return false;
        }
    }

    const uchar *m_data;
    quint64 m_size;
    std::span<const QByteArrayView> m_keys;
    std::span<std::optional<TextView>> m_values;
    quint64 m_seenKeys = 0;
    quint64 m_offsetSize = 0;
    quint64 m_refSize = 0;
    quint64 m_objects = 0;
    quint64 m_table = 0;
};

bool readViews(QByteArrayView bytes, std::span<const QByteArrayView> keys, std::span<std::optional<TextView>> values,
               QList<QByteArray> *decoded)
{
    for (auto &value : values)
        value.reset();
    if (bytes.isEmpty() || bytes.size() > PropertyList::maxFileSize || keys.size() > 64)
        return false;
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0)
        return BinaryReader(bytes, keys, values).read();
    return XmlReader(bytes, keys, values, decoded).read();
}

} // namespace

QString TextView::toString() const
{
    if (!utf16BigEndian)
        return QString::fromUtf8(bytes);
    const auto *units = reinterpret_cast<const uchar *>(bytes.data());
    qsizetype count = bytes.size() / 2;
    // A leading byte-order mark is not part of the text: the full reader hands the text on as UTF-8, whose
    // decoding drops it, and so does the UTF-8 form above. Only the first one goes; a second is text.
    if (count > 0 && units[0] == 0xFE && units[1] == 0xFF) {
        units += 2;
        --count;
    }
    QString text(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        text[i] = QChar(char16_t(units[2 * i] << 8 | units[2 * i + 1]));
    return text;
}

bool readDirectly(QByteArrayView bytes, std::span<const QByteArrayView> keys, std::span<std::optional<TextView>> values)
{
    return readViews(bytes, keys, values, nullptr);
}

bool read(QByteArrayView bytes, std::span<const QByteArrayView> keys, std::span<std::optional<QString>> values)
{
    for (auto &value : values)
        value.reset();
    std::vector<std::optional<TextView>> views(keys.size());
    QList<QByteArray> decoded;
    if (readViews(bytes, keys, views, &decoded)) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (views[i])
                values[i] = views[i]->toString();
        }
        return true;
    }
    // The full reader, asked only for the wanted values. Texts are taken through the accessor that knows their
    // length: the C-string accessor stops the program on a text that holds a NUL byte.
    if (!PropertyList::fitForFullReader(bytes))
        return false;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &parsed);
    const std::unique_ptr<void, void (*)(plist_t)> root(parsed, plist_free);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return false;
    for (size_t i = 0; i < keys.size(); ++i) {
        const plist_t node = plist_dict_get_item(root.get(), keys[i].toByteArray().constData());
        if (!node || plist_get_node_type(node) != PLIST_STRING)
            continue;
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        values[i] = QString::fromUtf8(text, text ? qsizetype(length) : 0);
    }
    return true;
}

} // namespace PlistStrings
