#include "Platform/Workspace.h"

#include "Platform/FileOperations.h"
#include "Platform/PropertyList.h"

#include <QFileInfo>
#include <QProcess>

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
    for (const QString &name : *names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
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

QStringList LocalWorkspace::applicationFolders() const
{
    return {m_paths.inHome(QStringLiteral("/Applications")), m_paths.system(QStringLiteral("/Applications"))};
}

std::optional<QString> LocalWorkspace::bundleIdentifier(const QString &bundlePath) const
{
    const auto info = PropertyList::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!info)
        return std::nullopt;
    const QVariant identifier = info->value(QStringLiteral("CFBundleIdentifier"));
    if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty())
        return std::nullopt;
    return identifier.toString();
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
