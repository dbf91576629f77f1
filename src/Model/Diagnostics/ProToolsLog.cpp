/*
 * Reports how far Pro Tools got in loading plug-ins. It picks the newest non-empty
 * "Pro_Tools_*.txt" log in the user's Avid logs folder and reads its tail. It counts the AAX cache
 * files in the shared cache folder. parseProTools then looks for the plug-in named by the last
 * progress line. proTools only asks for that name while Pro Tools is not running.
 */
#include "Model/Diagnostics/ProToolsLog.h"

#include "Platform/BoundedRead.h"
#include "Platform/Paths.h"
#include "Platform/RawFileSystem.h"
#include "Platform/TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ScanLog {

namespace {

const QString logFolder = QStringLiteral("/Library/Logs/Avid");
const QString pluginCacheFolder = QStringLiteral("/Users/Shared/Pro Tools/AAXPlugInCache");

// The extension is what follows the last dot, so "Pro_Tools_1.txt.gz" is rejected.
bool isLogName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return name.startsWith(QLatin1String("Pro_Tools_")) && dot > 0 && name.mid(dot + 1) == QLatin1String("txt");
}

// Counts names ending in the cache suffix whatever the entry kind, so a folder with that suffix
// counts too.
qint64 cachedPlugins(const QString &folder)
{
    RawFileSystem::Directory directory(QFile::encodeName(folder).constData());
    const QByteArrayView suffix(".aaxplugin.plugincache");
    qint64 count = 0;
    const char *name = nullptr;
    size_t length = 0;
    RawFileSystem::EntryKind kind;
    while (directory.next(name, length, kind))
        count += QByteArrayView(name, qsizetype(length)).endsWith(suffix) ? 1 : 0;
    return count;
}

} // namespace

std::optional<QString> parseProTools(const QString &text)
{
    static const QRegularExpression progress = icuRegex(QStringLiteral(
        "Progress: (Scanning Plugins|Loading System Plugins|Checking Plugin Auths|Preparing Plugin Cache|"
        "Loading Plugins): (.+)$"));
    static const QRegularExpression phase = icuRegex(QStringLiteral("^Progress: [^:]+: "));
    static const QRegularExpression count = icuRegex(QStringLiteral(R"( \(\d+ of \d+\)$)"));
    // This line anywhere in the text means loading finished, even if progress lines follow it.
    if (text.contains(QLatin1String("Progress: Loading Plugins: Cleaning up")))
        return std::nullopt;
    // Lines from the last one backwards; the first that holds a progress report decides.
    qsizetype end = text.size();
    while (end > 0) {
        // Walks back one line: for "a\nb" with end 3, lineFeed is 1 and the line is "b", then end
        // becomes 1 and the next pass takes "a" and stops at 0. A trailing line feed gives an
        // empty line, which is skipped.
        const qsizetype lineFeed = text.lastIndexOf(QLatin1Char('\n'), end - 1);
        const qsizetype start = lineFeed + 1;
        const QString line = text.sliced(start, end - start);
        end = lineFeed < 0 ? 0 : lineFeed;
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = progress.match(line);
        if (!match.hasMatch())
            continue;
        // The match starts at "Progress:", so text before it on the line is dropped. Then
        // "Progress: Loading Plugins: Foo.aaxplugin (3 of 40)" becomes "Foo"; ".aaxplugin" is
        // removed wherever it appears.
        QString subject = match.captured(0);
        subject.replace(phase, QString());
        subject.replace(count, QString());
        subject.remove(QLatin1String(".aaxplugin"));
        // An empty name ends the search here rather than trying earlier lines.
        return subject.isEmpty() ? std::nullopt : std::optional<QString>(subject);
    }
    return std::nullopt;
}

std::optional<ScanLogResult> proTools(const Paths &paths, bool running)
{
    QStringList logs;
    // A missing logs folder counts as one without logs.
    for (const QString &path : entries(paths.inHome(logFolder)).value_or(QStringList())) {
        const QFileInfo info(path);
        if (isLogName(info.fileName()) && isRegularFile(path) && info.size() > 0)
            logs.append(path);
    }
    const auto log = newest(logs);
    if (!log)
        return std::nullopt;
    // Whole lines from the end, up to maxTextSize.
    const auto bytes = BoundedRead::lines(*log, maxTextSize, BoundedRead::Keep::tail);
    if (!bytes)
        return std::nullopt;
    const qint64 checked = cachedPlugins(paths.system(pluginCacheFolder));
    // Cache files are counted even while Pro Tools runs; only the stuck name is withheld.
    const auto stuck = running ? std::nullopt : parseProTools(QString::fromUtf8(*bytes));
    return ScanLogResult{modDate(*log), checked, stuck, {}};
}

} // namespace ScanLog
