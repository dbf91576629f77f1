#include "Model/Diagnostics/HostCache.h"

#include "Localization.h"
#include "Model/Types/HostApp.h"
#include "Platform/Clock.h"
#include "Platform/FileOperations.h"
#include "Platform/ItemMover.h"
#include "Platform/ReferenceDate.h"
#include "Platform/Workspace.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// A name can be taken by as many earlier resets as ran within the same second (or hour, when the clock went back).
constexpr int maxNameAttempts = 1000;

QStringList entries(const FileOperations &files, const QString &folder)
{
    return files.listDirectory(folder).value_or(QStringList());
}

QString itemNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentName(const QString &path)
{
    return itemNameOf(path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0)));
}

// "vst_x64.cache" gives "vst_x64 2.cache", "VST3 Cache" gives "VST3 Cache 2", as the file manager numbers copies.
QString numbered(const QString &name, int number)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QLatin1Char(' ') + QString::number(number);
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

// A folder inside the backup folder, made or (from an earlier reset in the same second) reused; 0 or errno.
int makeSubfolder(const QString &path)
{
    const QByteArray raw = QFile::encodeName(path);
    if (::mkdir(raw.constData(), S_IRWXU) == 0)
        return 0;
    const int error = errno;
    struct stat st;
    if (error == EEXIST && ::lstat(raw.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return error;
}

} // namespace

QString HostCache::backupRoot(const Paths &paths)
{
    return paths.inHome(QStringLiteral("/Library/Application Support/Velmor/Cache Backups"));
}

QList<HostCache> HostCache::known(const Paths &paths, const FileOperations &files, Lang lang)
{

    QStringList cubase;
    const QString preferences = paths.inHome(QStringLiteral("/Library/Preferences"));
    for (const QString &entry : entries(files, preferences)) {
        if (!entry.startsWith(QLatin1String("Cubase ")))
            continue;
        const QString folder = preferences + QLatin1Char('/') + entry;
        for (const QString &name : entries(files, folder)) {
            if (name.contains(QLatin1String("VST3 Cache")))
                cubase.append(folder + QLatin1Char('/') + name);
        }
    }

    // The engine's filter lists ("_filter") are the user's settings, not part of the cache.
    QStringList sibelius;
    const QString engine = paths.inHome(QStringLiteral("/Library/Application Support/Avid/Sibelius/PlogueEngine"));
    for (const QString &name : entries(files, engine)) {
        if (name.endsWith(QLatin1String(".cache")) && !name.contains(QLatin1String("_filter")))
            sibelius.append(engine + QLatin1Char('/') + name);
    }

    const QString proTools = paths.system(QStringLiteral("/Users/Shared/Pro Tools/AAXPlugInCache"));
    qint64 proToolsEntries = 0;
    for (const QString &name : entries(files, proTools))
        proToolsEntries += name.endsWith(QLatin1String(".plugincache")) ? 1 : 0;

    const QList<HostCache> all{
        {QStringLiteral("Cubase"), {QStringLiteral("com.steinberg.cubase14")}, cubase, loc(LKey::cacheCubase, lang)},
        {QStringLiteral("Pro Tools"), {QStringLiteral("com.avid.ProTools")}, {proTools},
         locf(LKey::cacheProTools, lang, {proToolsEntries})},
        {QStringLiteral("Sibelius"), {QStringLiteral("com.avid.sibelius")}, sibelius,
         loc(LKey::cacheSibelius, lang)},
    };
    QList<HostCache> present;
    for (const HostCache &cache : all) {
        if (!cache.existing(files).isEmpty())
            present.append(cache);
    }
    return present;
}

QStringList HostCache::existing(const FileOperations &files) const
{
    QStringList found;
    for (const QString &path : paths) {
        if (files.exists(path))
            found.append(path);
    }
    return found;
}

std::optional<QString> HostCache::appURL(const Workspace &workspace) const
{
    for (const QString &bundleID : bundleIDs) {
        if (const std::optional<HostApp> host = HostApp::find(workspace, bundleID))
            return host->url;
    }
    return std::nullopt;
}

bool HostCache::isRunning(const Workspace &workspace) const
{
    QStringList prefixes;
    for (const QString &bundleID : bundleIDs) {
        qsizetype end = bundleID.size();
        while (end > 0 && bundleID[end - 1].isNumber())
            --end;
        prefixes.append(bundleID.left(end));
    }
    const QStringList running = workspace.runningBundleIdentifiers();
    for (const QString &identifier : running) {
        if (identifier.isEmpty())
            continue;
        for (const QString &prefix : std::as_const(prefixes)) {
            if (identifier.startsWith(prefix))
                return true;
        }
    }
    return false;
}

HostCache::BackupResult HostCache::moveToBackup(const QString &root, const Clock &clock,
                                                const FileOperations &files, ItemMover &mover) const
{
    const QString stamp = ReferenceDate::toDateTime(clock.now())
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString folder = root + QLatin1Char('/') + id + QLatin1Char(' ') + stamp;

    // A reset within the same second finds the folder made already and adds to it.
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), made);
    if (made)
        return {{}, MoveFailure{folder, made.value()}};

    const QStringList items = existing(files);
    QHash<QString, int> nameCount;
    for (const QString &path : items)
        ++nameCount[itemNameOf(path)];

    for (const QString &path : items) {
        const QString name = itemNameOf(path);
        // Two Cubase versions both have a "VST3 Cache": each goes under its version's folder name.
        QString into = folder;
        if (nameCount.value(name) > 1) {
            into = folder + QLatin1Char('/') + parentName(path);
            if (const int error = makeSubfolder(into))
                return {folder, MoveFailure{into, error}};
        }
        // Only a taken name calls for the next one: any other failure, EEXIST from inside a copy included,
        // would meet every name again.
        ItemMover::Result result{EEXIST, true};
        for (int attempt = 1; attempt <= maxNameAttempts && result.targetTaken; ++attempt) {
            const QString target = into + QLatin1Char('/') + (attempt == 1 ? name : numbered(name, attempt));
            result = mover.moveNoReplace(path, target);
        }
        if (result.error != 0)
            return {folder, MoveFailure{path, result.error}};
    }
    return {folder, std::nullopt};
}
