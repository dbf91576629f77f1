/*
 * Maps plug-in formats to their names and bundle extensions, recognizes bundle names that are
 * enabled or end in ".disabled", turns a PluginItem's path text into the bytes to touch on disk,
 * builds case-folded grouping keys, and reads, writes and merges the JSON list of modes. Bundle
 * names and paths are checked as raw bytes through std::string_view, folding only ASCII case.
 * diskPath and diskBytes refuse a path whose folders carry a bundle extension, checking the
 * resolved path too when the item has a link on its path. One malformed mode makes the whole mode
 * list fail to decode.
 */
#include "Model/Types/PluginModel.h"

#include "Platform/DefaultsMerge.h"
#include "Platform/FileOperations.h"
#include "Platform/RawFileSystem.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <string>

namespace PluginFormats {

QString rawValue(PluginFormat format)
{
    switch (format) {
    case PluginFormat::au: return QStringLiteral("AU");
    case PluginFormat::vst: return QStringLiteral("VST");
    case PluginFormat::vst3: return QStringLiteral("VST3");
    case PluginFormat::clap: return QStringLiteral("CLAP");
    case PluginFormat::aax: return QStringLiteral("AAX");
    case PluginFormat::waves: return QStringLiteral("Waves");
    }
    // Reached only for a value outside the enum's cases, which gets an empty text.
    return {};
}

QString bundleExtension(PluginFormat format)
{
    switch (format) {
    case PluginFormat::au: return QStringLiteral("component");
    case PluginFormat::vst: return QStringLiteral("vst");
    case PluginFormat::vst3: return QStringLiteral("vst3");
    case PluginFormat::clap: return QStringLiteral("clap");
    case PluginFormat::aax: return QStringLiteral("aaxplugin");
    case PluginFormat::waves: return QStringLiteral("bundle");
    }
    return {};
}

std::optional<PluginFormat> fromRawValue(const QString &text)
{
    // The match is exact and case-sensitive: "VST3" gives vst3, "vst3" gives nullopt.
    for (PluginFormat format : allCases) {
        if (rawValue(format) == text)
            return format;
    }
    return std::nullopt;
}

std::optional<PluginFormat> fromExtension(std::string_view extension)
{
    // Built once: each format of allCases with its extension as std::string, in the same order.
    static const auto extensions = [] {
        std::array<std::pair<PluginFormat, std::string>, allCases.size()> result;
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = {allCases[i], bundleExtension(allCases[i]).toStdString()};
        return result;
    }();
    for (const auto &[format, text] : extensions) {
        // Only ASCII capitals are folded, so "VST3" and "Component" match, while every other byte
        // must equal the table's lower-case text.
        if (extension.size() == text.size()
            && std::equal(extension.begin(), extension.end(), text.begin(), [](char c, char lower) {
                   return (c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c) == lower;
               }))
            return format;
    }
    return std::nullopt;
}

QStringList rawValues(const QList<PluginFormat> &formats)
{
    QStringList result;
    result.reserve(formats.size());
    for (PluginFormat format : formats)
        result.append(rawValue(format));
    return result;
}

} // namespace PluginFormats

namespace {

// True when `text` is `lower` but for the case of ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower)
{
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char c, char l) {
               return (c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c) == l;
           });
}

std::optional<PluginFormat> formatOfExtension(std::string_view extension, bool underWaves)
{
    const std::optional<PluginFormat> format = PluginFormats::fromExtension(extension);
    // The Waves "bundle" extension counts only under a Waves folder; elsewhere a ".bundle" is no
    // plug-in.
    if (format == PluginFormat::waves && !underWaves)
        return std::nullopt;
    return format;
}

} // namespace

// The extensions hold no dot, so a name ends in ".ext" exactly when its last dot-separated part is "ext", and in
// ".ext.disabled" when the last two are.
std::optional<BundleName> classifyBundleName(std::string_view name, bool underWaves)
{
    // "Foo.vst3" gives vst3 enabled, "Foo.VST3.disabled" gives vst3 disabled, and both
    // "Foo.disabled" and ".disabled" give nullopt.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    if (const auto format = formatOfExtension(extension, underWaves))
        return BundleName{*format, true};
    // dot == 0 is refused first, since dot - 1 would wrap round to the largest size_t.
    if (dot == 0 || !equalsIgnoringAsciiCase(extension, "disabled"))
        return std::nullopt;
    const size_t previous = name.rfind('.', dot - 1);
    if (previous == std::string_view::npos)
        return std::nullopt;
    if (const auto format = formatOfExtension(name.substr(previous + 1, dot - previous - 1), underWaves))
        return BundleName{*format, false};
    return std::nullopt;
}

bool carriesBundleExtension(std::string_view name)
{
    // A leading dot starts no extension: "~/.vst3" is where Linux keeps a user's plug-ins.
    for (size_t dot = name.find('.', 1); dot != std::string_view::npos;) {
        // Every dot-separated part after the first is tried, so "Foo.component.bak" carries one;
        // the Waves extension counts here wherever the name lies.
        const size_t next = name.find('.', dot + 1);
        const size_t end = next == std::string_view::npos ? name.size() : next;
        if (PluginFormats::fromExtension(name.substr(dot + 1, end - dot - 1)))
            return true;
        dot = next;
    }
    return false;
}

bool pathCarriesBundleExtension(std::string_view folderPath)
{
    size_t start = 0;
    for (;;) {
        const size_t slash = folderPath.find('/', start);
        // With no slash left, npos as the length takes the rest of the path; an empty part from a
        // leading slash or "//" carries nothing.
        if (carriesBundleExtension(folderPath.substr(start, slash == std::string_view::npos ? slash : slash - start)))
            return true;
        if (slash == std::string_view::npos)
            return false;
        start = slash + 1;
    }
}

bool realPathCarriesBundleExtension(const char *folderPath)
{
    // A path whose resolved form cannot be had counts as not inside a bundle.
    const std::optional<std::string> real = RawFileSystem::realPath(folderPath);
    return real && pathCarriesBundleExtension(*real);
}

namespace {

// Whether a bundle at these bytes lies inside a bundle or a copy of one; the bundle's own name carries its extension,
// so only the folders on the way count.
bool liesInsideBundleCopy(const PluginItem &item, const QByteArray &bytes)
{
    const std::string_view path(bytes.constData(), size_t(bytes.size()));
    // Only the folders above the last slash are checked; a path with no slash has no folder to
    // check.
    const size_t slash = path.rfind('/');
    return slash != std::string_view::npos
        && (pathCarriesBundleExtension(path.substr(0, slash))
            || (item.linkOnPath && realPathCarriesBundleExtension(bytes.left(qsizetype(slash)).constData())));
}

// A file name's text back to its bytes (see appendFileName): a lone U+DC80 to U+DCFF is the byte it stands for. A
// NUL, or any other lone surrogate, comes from no file name.
std::optional<QByteArray> fileNameBytes(const QString &text)
{
    QByteArray bytes;
    // Each UTF-16 unit yields at most three UTF-8 bytes, so this covers the whole result.
    bytes.reserve(text.size() * 3);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0)
            return std::nullopt;
        if (!text[i].isSurrogate())
            continue;
        // A high surrogate followed by a low one is a well-formed character and stays in the
        // current run.
        if (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        // Only U+DC80 to U+DCFF stand for a byte, 0x80 to 0xFF, the low byte of the code unit:
        // "ab" then U+DCE9 gives 'a', 'b', 0xE9.
        if (c < 0xDC80 || c > 0xDCFF)
            return std::nullopt;
        // The run of ordinary text before the lone surrogate is written as UTF-8 first, then the
        // byte it stands for.
        bytes.append(QStringView(text).sliced(start, i - start).toUtf8());
        bytes.append(char(c & 0xFF));
        start = i + 1;
    }
    bytes.append(QStringView(text).sliced(start).toUtf8());
    return bytes;
}

} // namespace

std::optional<QString> diskPath(const PluginItem &item)
{
    // Null when the item is not exactPath, when its text does not encode back to the same bytes,
    // or when it lies inside another bundle.
    if (!item.exactPath || !encodesExactly(item.currentPath))
        return std::nullopt;
    if (liesInsideBundleCopy(item, QFile::encodeName(item.currentPath)))
        return std::nullopt;
    return item.currentPath;
}

std::optional<QByteArray> diskBytes(const PluginItem &item)
{
    // An exact path goes through diskPath and is encoded; otherwise fileNameBytes turns the text
    // back into bytes, so names that are not UTF-8 still reach their file.
    if (item.exactPath) {
        const std::optional<QString> path = diskPath(item);
        return path ? std::optional<QByteArray>(QFile::encodeName(*path)) : std::nullopt;
    }
    const std::optional<QByteArray> bytes = fileNameBytes(item.currentPath);
    if (!bytes || liesInsideBundleCopy(item, *bytes))
        return std::nullopt;
    return bytes;
}

namespace {

// Whether the character at `i` is a surrogate without its other half.
bool loneSurrogateAt(const QString &text, qsizetype i)
{
    const QChar c = text[i];
    // A high surrogate at the end of the text, or a low one at its start, has no partner.
    if (c.isHighSurrogate())
        return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSurrogate() && loneSurrogateAt(text, i))
            return true;
    }
    return false;
}

} // namespace

QString nameGroupKey(const QString &name)
{
    // Lone surrogates are copied unchanged, so the byte each stands for survives into the key and
    // only the runs between them are lower-cased.
    if (!hasLoneSurrogate(name))
        return name.toLower();
    // The runs of well-formed text between the lone surrogates are lower-cased on their own.
    QString key;
    key.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isSurrogate() && loneSurrogateAt(name, i)) {
            key.append(QStringView(name).sliced(start, i - start).toString().toLower());
            key.append(name[i]);
            start = i + 1;
        }
    }
    key.append(QStringView(name).sliced(start).toString().toLower());
    return key;
}

QByteArray nameGroupKeyBytes(const QString &key)
{
    // A key with no lone surrogates is plain UTF-8.
    if (!hasLoneSurrogate(key))
        return key.toUtf8();
    QByteArray bytes;
    bytes.reserve(key.size() * 3);
    qsizetype start = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key[i].isSurrogate() && loneSurrogateAt(key, i)) {
            bytes.append(QStringView(key).sliced(start, i - start).toUtf8());
            const char16_t c = key[i].unicode();
            // U+DCE9 becomes the single byte 0xE9; any other lone surrogate, such as U+D800,
            // becomes the three bytes 0xED 0xA0 0x80.
            if (c >= 0xDC80 && c <= 0xDCFF) {
                bytes.append(char(c & 0xFF));
            } else {
                // Not from a file name's bytes: written as UTF-8 would write it, were it allowed.
                bytes.append(char(0xE0 | (c >> 12)));
                bytes.append(char(0x80 | ((c >> 6) & 0x3F)));
                bytes.append(char(0x80 | (c & 0x3F)));
            }
            start = i + 1;
        }
    }
    bytes.append(QStringView(key).sliced(start).toUtf8());
    return bytes;
}

size_t qHash(const PluginMode &mode, size_t seed)
{
    // Each optional's presence is combined before its value, so an absent list and an empty one
    // hash differently.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, mode.id);
    seed = combine(seed, mode.name);
    seed = combine(seed, mode.colorIndex);
    seed = combine(seed, mode.ids.has_value());
    if (mode.ids)
        seed = combine(seed, *mode.ids);
    seed = combine(seed, mode.formats.has_value());
    if (mode.formats)
        seed = combine(seed, *mode.formats);
    seed = combine(seed, mode.appID.has_value());
    if (mode.appID)
        seed = combine(seed, *mode.appID);
    seed = combine(seed, mode.appliedAt.has_value());
    if (mode.appliedAt)
        seed = combine(seed, *mode.appliedAt);
    return seed;
}

namespace PluginModeJson {
namespace {

// Null and missing both mean absent; anything else must be an array of texts.
bool decodeTextList(const QJsonValue &value, std::optional<QStringList> &out)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return false;
        list.append(element.toString());
    }
    // out is set only once every element is a text.
    out = list;
    return true;
}

bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // Whole, finite and within int's range, so the int cast below cannot overflow: 3.0 passes,
    // while 3.5 and 1e10 fail.
    return std::isfinite(number) && std::floor(number) == number && std::fabs(number) <= 2147483647.0;
}

std::optional<PluginMode> decodeOne(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue colorIndex = object.value(QLatin1String("colorIndex"));
    // id, name and colorIndex are required; a missing or mistyped one rejects the mode.
    if (!id.isString() || !name.isString() || !isInteger(colorIndex))
        return std::nullopt;

    PluginMode mode;
    mode.id = id.toString();
    mode.name = name.toString();
    mode.colorIndex = int(colorIndex.toDouble());
    if (!decodeTextList(object.value(QLatin1String("ids")), mode.ids)
        || !decodeTextList(object.value(QLatin1String("formats")), mode.formats))
        return std::nullopt;

    // appID and appliedAt are optional: absent or null leaves them unset, while any other type
    // rejects the mode.
    const QJsonValue appID = object.value(QLatin1String("appID"));
    if (appID.isString())
        mode.appID = appID.toString();
    else if (!appID.isUndefined() && !appID.isNull())
        return std::nullopt;

    const QJsonValue appliedAt = object.value(QLatin1String("appliedAt"));
    if (appliedAt.isDouble())
        mode.appliedAt = appliedAt.toDouble();
    else if (!appliedAt.isUndefined() && !appliedAt.isNull())
        return std::nullopt;
    return mode;
}

} // namespace

QByteArray encodeList(const QList<PluginMode> &modes)
{
    QJsonArray array;
    for (const PluginMode &mode : modes) {
        QJsonObject object{{QStringLiteral("id"), mode.id},
                           {QStringLiteral("name"), mode.name},
                           {QStringLiteral("colorIndex"), mode.colorIndex}};
        // Optional fields are written only when present, so decodeList reads each one back as
        // absent rather than null.
        if (mode.ids)
            object.insert(QStringLiteral("ids"), QJsonArray::fromStringList(*mode.ids));
        if (mode.formats)
            object.insert(QStringLiteral("formats"), QJsonArray::fromStringList(*mode.formats));
        if (mode.appID)
            object.insert(QStringLiteral("appID"), *mode.appID);
        if (mode.appliedAt)
            object.insert(QStringLiteral("appliedAt"), *mode.appliedAt);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<PluginMode>> decodeList(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<PluginMode> modes;
    for (const QJsonValue &value : document.array()) {
        auto mode = decodeOne(value);
        // One bad entry rejects the whole list rather than dropping only that mode.
        if (!mode)
            return std::nullopt;
        modes.append(*mode);
    }
    return modes;
}

std::optional<QByteArray> mergeLists(const QByteArray &before, const QByteArray &ours, const QByteArray &file)
{
    const std::optional<QList<PluginMode>> mine = decodeList(ours);
    const std::optional<QList<PluginMode>> theirs = decodeList(file);
    // Both current lists must decode; an unreadable earlier snapshot is taken as an empty list,
    // and the three lists are merged keyed by mode id.
    if (!mine || !theirs)
        return std::nullopt;
    return encodeList(DefaultsMerge::mergeEntries(decodeList(before).value_or(QList<PluginMode>()), *mine, *theirs,
                                                  [](const PluginMode &mode) { return mode.id; }));
}

} // namespace PluginModeJson
