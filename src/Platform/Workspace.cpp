#include "Platform/Workspace.h"

#include "Platform/FileOperations.h"
#include "Platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QProcess>
#include <QUrl>

#include <sys/stat.h>

namespace {

// The registry search goes a few levels below each Applications folder, as a registry would know applications
// kept in vendor folders; it never enters a bundle.
constexpr int registryDepth = 3;

std::optional<QString> findApplication(const Workspace &workspace, const FileOperations &files, const QString &folder,
                                       const QString &bundleIdentifier, int depth)
{
    const auto names = files.listDirectory(folder);
    if (!names)
        return std::nullopt;
    // Hidden entries (names starting with ".") are applications and folders like any other.
    for (const QString &name : *names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1String(".app"))) {
            if (workspace.bundleIdentifier(path) == bundleIdentifier)
                return path;
        } else if (depth < registryDepth && files.isDirectory(path)) {
            if (auto found = findApplication(workspace, files, path, bundleIdentifier, depth + 1))
                return found;
        }
    }
    return std::nullopt;
}

// The same walk as findApplication's, noting the first application of each wanted identifier; it stops once all
// are found.
void findApplications(const Workspace &workspace, const FileOperations &files, const QString &folder,
                      const QSet<QString> &wanted, QHash<QString, QString> &found, int depth)
{
    const auto names = files.listDirectory(folder);
    if (!names)
        return;
    for (const QString &name : *names) {
        if (found.size() == wanted.size())
            return;
        const QString path = folder + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1String(".app"))) {
            const std::optional<QString> identifier = workspace.bundleIdentifier(path);
            if (identifier && wanted.contains(*identifier) && !found.contains(*identifier))
                found.insert(*identifier, path);
        } else if (depth < registryDepth && files.isDirectory(path)) {
            findApplications(workspace, files, path, wanted, found, depth + 1);
        }
    }
}

} // namespace

LocalWorkspace::LocalWorkspace(Paths paths)
    : m_paths(std::move(paths))
{
}

std::optional<QString> LocalWorkspace::applicationPath(const QString &bundleIdentifier) const
{
    if (bundleIdentifier.isEmpty())
        return std::nullopt;
    const FileOperations files;
    for (const QString &folder : applicationFolders()) {
        if (auto found = findApplication(*this, files, folder, bundleIdentifier, 1))
            return found;
    }
    return std::nullopt;
}

QHash<QString, QString> LocalWorkspace::applicationPaths(const QStringList &bundleIdentifiers) const
{
    QSet<QString> wanted(bundleIdentifiers.cbegin(), bundleIdentifiers.cend());
    wanted.remove(QString());
    QHash<QString, QString> found;
    if (wanted.isEmpty())
        return found;
    const FileOperations files;
    for (const QString &folder : applicationFolders()) {
        if (found.size() == wanted.size())
            break;
        findApplications(*this, files, folder, wanted, found, 1);
    }
    return found;
}

QStringList LocalWorkspace::applicationFolders() const
{
    return {m_paths.inHome(QStringLiteral("/Applications")), m_paths.system(QStringLiteral("/Applications"))};
}

std::optional<QString> LocalWorkspace::bundleIdentifier(const QString &bundlePath) const
{
    const QString infoPath = bundlePath + QStringLiteral("/Contents/Info.plist");
    struct stat st;
    if (::stat(QFile::encodeName(infoPath).constData(), &st) != 0) {
        const std::lock_guard lock(m_identifiersLock);
        m_identifiers.remove(bundlePath);
        return std::nullopt;
    }
#if defined(__APPLE__)
    const timespec &changed = st.st_mtimespec;
#else
    const timespec &changed = st.st_mtim;
#endif
    // A replaced file has another inode, an edited one another time or size.
    const FileStamp stamp{qint64(changed.tv_sec) * 1000000000 + changed.tv_nsec, qint64(st.st_ino), qint64(st.st_size)};
    {
        const std::lock_guard lock(m_identifiersLock);
        if (const auto known = m_identifiers.constFind(bundlePath); known != m_identifiers.cend() && known->stamp == stamp)
            return known->identifier;
    }

    std::optional<QString> result;
    if (const auto info = PropertyList::readDictionary(infoPath)) {
        const QVariant identifier = info->value(QStringLiteral("CFBundleIdentifier"));
        if (identifier.typeId() == QMetaType::QString && !identifier.toString().isEmpty())
            result = identifier.toString();
    }
    // Two threads may read the same file at once; either's answer is the file's.
    const std::lock_guard lock(m_identifiersLock);
    m_identifiers.insert(bundlePath, {stamp, result});
    return result;
}

QString LocalWorkspace::displayName(const QString &path) const
{
    return QFileInfo(path).fileName();
}

QStringList LocalWorkspace::runningBundleIdentifiers() const
{
    // Linux has no registry of running bundles; the applications this build opens are not tracked either.
    return {};
}

bool LocalWorkspace::openApplication(const QString &bundlePath)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {bundlePath});
}

bool LocalWorkspace::openFolder(const QString &folderPath)
{
    // One argument, no shell: the path is never read as an option or a command. Paths here are absolute.
    if (!folderPath.startsWith(QLatin1Char('/')))
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folderPath});
}
