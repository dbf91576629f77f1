/*
 * Holds the shared helpers and the Audio Unit and Cubase readers. Each reader lists candidate
 * files with entries, keeps regular files whose names match, and picks the newest by modDate. It
 * then reads that file within a size limit, parses it into a ScanProgress and adds the file's
 * date. parseAU and parseCubase take content that is already read, so they work without the file
 * system.
 */
#include "Model/Diagnostics/ScanLog.h"

#include "Platform/BoundedRead.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"
#include "Platform/RawFileSystem.h"
#include "Platform/ReferenceDate.h"
#include "Platform/TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <sys/stat.h>

namespace ScanLog {

namespace {

const QString auLogFolder = QStringLiteral("/Library/Caches/AudioUnitCache/Logs");
const QString preferencesFolder = QStringLiteral("/Library/Preferences");

// The text after the last '/', or the whole path when there is none.
QString fileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QDateTime distantPast()
{
    return ReferenceDate::toDateTime(ReferenceDate::distantPast);
}

QDateTime modDate(const QString &path)
{
    // Converted to UTC; an invalid date becomes distantPast, so newest can still compare it.
    const QDateTime modified = QFileInfo(path).lastModified().toUTC();
    return modified.isValid() ? modified : distantPast();
}

QString sortableTime(const QString &stamp)
{
    qsizetype begin = 0;
    qsizetype end = stamp.size();
    const auto isBracket = [](QChar c) { return c == QLatin1Char('[') || c == QLatin1Char(']'); };
    // Brackets are stripped from both ends before splitting.
    while (begin < end && isBracket(stamp[begin]))
        ++begin;
    while (end > begin && isBracket(stamp[end - 1]))
        --end;
    QStringList pieces;
    qsizetype pieceStart = begin;
    // Running to i == end closes the last piece. Consecutive separators give no empty piece, so
    // "15--12-2024_10-32-07" still has six pieces.
    for (qsizetype i = begin; i <= end; ++i) {
        if (i == end || stamp[i] == QLatin1Char('-') || stamp[i] == QLatin1Char('_')) {
            if (i > pieceStart)
                pieces.append(stamp.sliced(pieceStart, i - pieceStart));
            pieceStart = i + 1;
        }
    }
    if (pieces.size() != 6)
        return stamp;
    return pieces[2] + u'-' + pieces[1] + u'-' + pieces[0] + u' ' + pieces[3] + u'-' + pieces[4] + u'-' + pieces[5];
}

std::optional<quint32> fourCC(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() != 4)
        return std::nullopt;
    quint32 code = 0;
    // The quint8 cast keeps bytes of 0x80 and above from being sign-extended. "abcd" gives
    // 0x61626364; "éab" also has four UTF-8 bytes and is accepted.
    for (const char byte : bytes)
        code = (code << 8) | quint8(byte);
    return code;
}

std::optional<QStringList> entries(const QString &folder)
{
    RawFileSystem::Directory directory(QFile::encodeName(folder).constData());
    if (!directory.isOpen())
        return std::nullopt;
    QStringList paths;
    const char *name = nullptr;
    size_t length = 0;
    RawFileSystem::EntryKind kind;
    while (directory.next(name, length, kind))
        paths.append(folder + u'/' + QFile::decodeName(QByteArray(name, qsizetype(length))));
    return paths;
}

std::optional<QString> newest(const QStringList &files)
{
    std::optional<QString> best;
    QDateTime bestDate;
    for (const QString &file : files) {
        const QDateTime date = modDate(file);
        // Strictly later wins, so a tie keeps the earlier file; the first file is taken whatever
        // its date.
        if (!best || date > bestDate) {
            best = file;
            bestDate = date;
        }
    }
    return best;
}

bool isRegularFile(const QString &path)
{
    struct stat st;
    // A failed stat, such as on a missing path, counts as not a regular file.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

ScanProgress parseAU(const QVariantMap &log)
{
    static const QRegularExpression stampPattern = icuRegex(QStringLiteral(R"(^\[[^\]]*\])"));
    static const QRegularExpression stampAndSpace = icuRegex(QStringLiteral(R"(^\[[^\]]*\] )"));
    struct Open {
        QString time;
        QString name;
    };
    QList<Open> candidates;
    qint64 checked = 0;
    // Each validator array gives at most one candidate: the check still open at its end. A " took
    // " line closes whatever is open, without matching names.
    for (auto it = log.cbegin(); it != log.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("validator")) || !isStringList(it.value()))
            continue;
        std::optional<Open> open;
        for (const QVariant &element : it.value().toList()) {
            const QString line = element.toString();
            const QRegularExpressionMatch stamp = stampPattern.match(line);
            QString text = line;
            text.replace(stampAndSpace, QString());
            // The " start" test comes first, so a line ending in " start" opens a check even if it
            // contains " took ". chopped(6) drops " start": "Foo: Bar start" opens "Foo: Bar".
            if (text.endsWith(QLatin1String(" start"))) {
                open = Open{sortableTime(stamp.hasMatch() ? stamp.captured(0) : QString()), text.chopped(6)};
            } else if (text.contains(QLatin1String(" took "))) {
                ++checked;
                open.reset();
            }
        }
        if (open)
            candidates.append(*open);
    }

    const QVariant global = log.value(QStringLiteral("Global"));
    if (isStringList(global)) {
        for (const QVariant &line : global.toList()) {
            // A completed scan still reports its count, but names no stuck plug-in.
            if (line.toString().endsWith(QLatin1String("End scan")))
                return {checked, std::nullopt};
        }
    }
    const Open *first = nullptr;
    // The candidate with the earliest sortable time is reported; equal times are decided by name.
    for (const Open &candidate : candidates) {
        if (!first || textLess(candidate.time, first->time)
            || (!textLess(first->time, candidate.time) && textLess(candidate.name, first->name)))
            first = &candidate;
    }
    return {checked, first ? std::optional<QString>(first->name) : std::nullopt};
}

ScanProgress parseCubase(const QString &text)
{
    static const QRegularExpression countSuffix = icuRegex(QStringLiteral(R"( \(\d+/\d+\)$)"));
    const QLatin1String scanning("Scanning: ");
    std::optional<QString> open;
    qint64 checked = 0;
    qsizetype start = 0;
    // Lines are split only at '\n'; the last line needs no line feed.
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        start = end + 1;
        if (!line.startsWith(scanning))
            continue;
        const QString rest = line.sliced(scanning.size()).toString();
        const QRegularExpressionMatch suffix = countSuffix.match(rest);
        // A count suffix opens a check even when the line also holds " OK". "Scanning: Foo (3/40)"
        // opens "Foo".
        if (suffix.hasMatch()) {
            open = rest.left(suffix.capturedStart());
        } else if (rest.contains(QLatin1String(" OK")) || rest.contains(QLatin1String(" FAILED"))) {
            ++checked;
            open.reset();
        }
    }
    // The line feed is required, so "Finished " at the very start of the text does not count.
    const bool finished = text.contains(QLatin1String("\nFinished "));
    return {checked, finished ? std::nullopt : open};
}

std::optional<ScanProgress> parseCubase(const QByteArray &bytes)
{
    // A single stateless decode of the whole buffer: any invalid sequence makes the whole log give
    // nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return parseCubase(text);
}

std::optional<ScanLogResult> audioUnits(const Paths &paths)
{
    const auto listed = entries(paths.inHome(auLogFolder));
    // Unlike a folder with no matching logs, a folder that cannot be listed gives no result here.
    if (!listed)
        return std::nullopt;
    QStringList logs;
    for (const QString &path : *listed) {
        const QString name = fileName(path);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The extension as the platform sees it: after the last dot, and a leading dot starts no extension.
        if (name.startsWith(QLatin1String("AUScan")) && dot > 0 && name.mid(dot + 1) == QLatin1String("plist")
            && isRegularFile(path))
            logs.append(path);
    }
    const auto log = newest(logs);
    if (!log)
        return std::nullopt;
    // A plist over PropertyList::maxFileSize is not read at all.
    const auto bytes = BoundedRead::whole(*log, PropertyList::maxFileSize);
    const auto dictionary = bytes ? PropertyList::parseDictionary(*bytes) : std::nullopt;
    if (!dictionary)
        return std::nullopt;
    const ScanProgress progress = parseAU(*dictionary);
    return ScanLogResult{modDate(*log), progress.checked, progress.stuck, {}};
}

std::optional<ScanLogResult> cubase(const Paths &paths, const QString &version)
{
    const QLatin1String cubasePrefix("Cubase ");
    QStringList folders;
    for (const QString &path : entries(paths.inHome(preferencesFolder)).value_or(QStringList())) {
        if (fileName(path).startsWith(cubasePrefix))
            folders.append(path);
    }
    // A version narrows the folders by prefix ("13" keeps "Cubase 13" and "Cubase 13 AI"). When
    // none match, every Cubase folder is kept.
    if (!version.isEmpty()) {
        QStringList ofVersion;
        for (const QString &path : folders) {
            if (fileName(path).startsWith(cubasePrefix + version))
                ofVersion.append(path);
        }
        if (!ofVersion.isEmpty())
            folders = ofVersion;
    }
    QStringList logs;
    for (const QString &folder : folders) {
        for (const QString &path : entries(folder).value_or(QStringList())) {
            const QString log = path + QLatin1String("/vstscannermaster.log");
            // Only subfolders whose names contain "VST3 Cache" and that hold a regular scanner log
            // are taken.
            if (fileName(path).contains(QLatin1String("VST3 Cache")) && isRegularFile(log))
                logs.append(log);
        }
    }
    const auto log = newest(logs);
    if (!log)
        return std::nullopt;
    // Whole lines from the end; bytes that are not valid UTF-8 give no result.
    const auto bytes = BoundedRead::lines(*log, maxTextSize, BoundedRead::Keep::tail);
    const auto progress = bytes ? parseCubase(*bytes) : std::nullopt;
    if (!progress)
        return std::nullopt;
    return ScanLogResult{modDate(*log), progress->checked, progress->stuck, {}};
}

} // namespace ScanLog
