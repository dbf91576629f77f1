/*
 * Reads the Sibelius playback engine's cache files from the user's home folder and turns them into
 * a ScanLogResult. sibelius() reads each file with a bounded read and counts the lines of the two
 * scan lists. It parses the two filter lists into failed VST paths, each with an optional time,
 * and failed Audio Unit number tuples. Both failure sets then go to matching(), which checks each
 * library item by its path key first and, for Audio Units only, by the codes auCodes() reads from
 * the bundle's Info.plist. A file that cannot be read counts as empty.
 */
#include "Model/Diagnostics/SibeliusEngineCache.h"

#include "Model/Types/PluginModel.h"
#include "Platform/BoundedRead.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"

#include <QFile>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <type_traits>

namespace ScanLog {

namespace {

const QString engineFolder = QStringLiteral("/Library/Application Support/Avid/Sibelius/PlogueEngine");

// The standard decimal parse of a whole text: an optional sign, ASCII digits only, within the type's range.
template <typename Integer>
std::optional<Integer> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    // Empty text, or a sign with no digits after it, is refused.
    if (i == text.size())
        return std::nullopt;
    if constexpr (std::is_unsigned_v<Integer>) {
        // Only zero has a negative form in an unsigned type.
        if (negative) {
            // "-0" and "-000" give 0, while "-5" is refused.
            const bool zero = std::all_of(text.begin() + i, text.end(), [](QChar c) { return c == QLatin1Char('0'); });
            return zero ? std::optional<Integer>(0) : std::nullopt;
        }
    }
    constexpr auto max = std::numeric_limits<Integer>::max();
    constexpr auto min = std::numeric_limits<Integer>::min();
    Integer value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const Integer digit = Integer(c - u'0');
        if (negative) {
            // A negative number is built downward, so the type's minimum stays reachable. Integer
            // division rounds toward zero, so this tests value * 10 - digit >= min exactly. For
            // qint64 with digit 8 the bound is -922337203685477580, which gives exactly the
            // minimum.
            if (value < (min + digit) / 10)
                return std::nullopt;
            value = value * 10 - digit;
        } else {
            // This tests value * 10 + digit <= max. For quint32, "4294967295" passes because
            // 429496729 <= (4294967295 - 5) / 10. "4294967296" fails because 429496729 >
            // (4294967295 - 6) / 10.
            if (value > (max - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

std::optional<QByteArray> readRecord(const QString &path)
{
    // Callers treat a nullopt (a file that cannot be read) as an empty record.
    return BoundedRead::lines(path, maxTextSize, BoundedRead::Keep::head);
}

// Whole seconds since 1970, truncated toward zero, of the entry itself (a symbolic link is not followed).
std::optional<qint64> modificationSeconds(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
#ifdef __APPLE__
    const timespec modified = st.st_mtimespec;
#else
    const timespec modified = st.st_mtim;
#endif
    // A time before 1970 keeps whole seconds rounded down and a positive fraction; truncation moves it up.
    qint64 seconds = qint64(modified.tv_sec);
    // -1.5 s is stored as tv_sec -2 and tv_nsec 500000000, and this gives -1.
    if (seconds < 0 && modified.tv_nsec > 0)
        ++seconds;
    return seconds;
}

// An integer or real value as a 64-bit integer; a real is truncated when it fits. Booleans are no version.
std::optional<qint64> versionNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return qint64(value.toULongLong());
    case QMetaType::Double: {
        const double real = value.toDouble();
        // Both bounds are 2^63 as doubles, and the upper one is excluded because it does not fit
        // qint64. NaN and infinities are refused. The cast truncates: 3.9 gives 3 and -3.9 gives
        // -3.
        if (!std::isfinite(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(real);
    }
    default:
        // Booleans, strings and any other type give no version.
        return std::nullopt;
    }
}

} // namespace

QStringList recordLines(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 countRecordLines(const QByteArray &bytes)
{
    qint64 count = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        // An empty segment (a leading line feed, or two in a row) is not counted, as
        // SkipEmptyParts drops it in recordLines(). "a\n\nb\n" counts 2.
        count += end > start ? 1 : 0;
        start = end + 1;
    }
    return count;
}

FailedPaths parseVstFilter(const QStringList &lines)
{
    FailedPaths failed;
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(':'));
        if (fields.size() < 3)
            continue;
        // Everything before the last two fields is rejoined with ':' as the path. "/A:B.vst:x:123"
        // gives "/A:B.vst" with time 123, and the middle field is never read.
        const QString path = fields.mid(0, fields.size() - 2).join(QLatin1Char(':'));
        // A last field that is not a decimal stores nullopt, which matching() treats as failed
        // whatever the bundle's time. A later line for the same path replaces an earlier one.
        failed.insert(path, parseDecimal<qint64>(fields.last()));
    }
    return failed;
}

FailedCodes parseAuFilter(const QStringList &lines)
{
    FailedCodes failed;
    for (const QString &line : lines) {
        // Empty fields are dropped, so "1;;2;3;4" still yields four fields.
        const QStringList fields = line.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QList<quint32> numbers;
        // Only the first four fields are parsed and any further fields are ignored. If one of the
        // four fails to parse, the line gives fewer than four numbers and is skipped.
        for (qsizetype i = 0; i < qMin<qsizetype>(4, fields.size()); ++i) {
            if (const auto number = parseDecimal<quint32>(fields[i]))
                numbers.append(*number);
        }
        if (numbers.size() == 4)
            failed.insert(numbers);
    }
    return failed;
}

std::optional<ScanLogResult> sibelius(const Paths &paths, const QList<PluginItem> &items, const MeasurementStop *stop)
{
    const QString folder = paths.inHome(engineFolder);
    const QString vstCache = folder + QLatin1String("/vst_x64.cache");
    const QString auCache = folder + QLatin1String("/au_x64.cache");
    // Only the number of scanned entries is needed from the scan lists, so their bytes are counted
    // without decoding. A missing file adds 0.
    const qint64 checked = countRecordLines(readRecord(vstCache).value_or(QByteArray()))
                           + countRecordLines(readRecord(auCache).value_or(QByteArray()));
    if (checked == 0)
        return std::nullopt;
    const FailedPaths vstFailed =
        parseVstFilter(recordLines(readRecord(folder + QLatin1String("/vst_filter_x64.cache")).value_or(QByteArray())));
    const FailedCodes auFailed =
        parseAuFilter(recordLines(readRecord(folder + QLatin1String("/au_filter_x64.cache")).value_or(QByteArray())));
    // The result's date is the later of the two scan lists' modification dates.
    const QDateTime date = qMax(modDate(vstCache), modDate(auCache));
    return ScanLogResult{date, checked, std::nullopt, matching(vstFailed, auFailed, items, stop)};
}

QList<QList<quint32>> auCodes(const QString &bundlePath)
{
    const auto bytes = BoundedRead::whole(bundlePath + QLatin1String("/Contents/Info.plist"), PropertyList::maxFileSize);
    const auto info = bytes ? PropertyList::parseDictionary(*bytes) : std::nullopt;
    // With no readable Info.plist dictionary the bundle declares no codes.
    if (!info)
        return {};
    const QVariant components = info->value(QStringLiteral("AudioComponents"));
    if (components.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList list = components.toList();
    // A single element that is not a dictionary discards the codes of every component in the
    // bundle.
    for (const QVariant &component : list) {
        if (component.typeId() != QMetaType::QVariantMap)
            return {};
    }
    const auto code = [](const QVariantMap &component, const QString &key) -> std::optional<quint32> {
        const QVariant value = component.value(key);
        return value.typeId() == QMetaType::QString ? fourCC(value.toString()) : std::nullopt;
    };
    QList<QList<quint32>> codes;
    for (const QVariant &element : list) {
        const QVariantMap component = element.toMap();
        const auto manufacturer = code(component, QStringLiteral("manufacturer"));
        const auto type = code(component, QStringLiteral("type"));
        const auto subtype = code(component, QStringLiteral("subtype"));
        // A component lacking any of the three codes is skipped, and the others still count.
        if (!manufacturer || !type || !subtype)
            continue;
        codes.append({*manufacturer, *type, *subtype});
        // The version keeps its low 32 bits: -1 gives 4294967295 and 2^32 + 5 gives 5.
        if (const auto version = versionNumber(component.value(QStringLiteral("version"))))
            codes.append({*manufacturer, *type, *subtype, quint32(quint64(*version))});
    }
    return codes;
}

QStringList matching(const FailedPaths &paths, const FailedCodes &au, const QList<PluginItem> &items,
                     const MeasurementStop *stop)
{
    QStringList blocked;
    for (const PluginItem &item : items) {
        if (stop && stop->stopped())
            break;
        const QString &current = item.currentPath;
        // A disabled bundle loses its suffix, so it is found under the path the cache recorded.
        const QString key = current.endsWith(disabledSuffix) ? current.chopped(disabledSuffix.size()) : current;
        // A path entry settles the item either way, and the code check below is skipped for it.
        if (const auto failed = paths.constFind(key); failed != paths.cend()) {
            // A timed entry speaks of the bundle as it was then; an updated bundle gets another chance, and so does
            // one whose time cannot be read.
            if (!failed->has_value()) {
                blocked.append(item.id);
            } else if (const std::optional<QString> path = diskPath(item)) {
                // A time that cannot be read gives nullopt, which never equals a stored time, so
                // the item is not blocked.
                if (modificationSeconds(*path) == **failed)
                    blocked.append(item.id);
            }
            continue;
        }
        // Info.plists are read only for Audio Units, and only when some code failed.
        if (item.format != PluginFormat::au || au.isEmpty())
            continue;
        const std::optional<QString> path = diskPath(item);
        const QList<QList<quint32>> codes = path ? auCodes(*path) : QList<QList<quint32>>();
        if (std::any_of(codes.cbegin(), codes.cend(), [&au](const QList<quint32> &c) { return au.contains(c); }))
            blocked.append(item.id);
    }
    return blocked;
}

} // namespace ScanLog
