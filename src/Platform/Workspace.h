#pragma once

#include "Platform/Paths.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// What the engine asks of the desktop about applications: where an application with a bundle identifier lies,
// which applications run, opening one. Tests replace it with a fake.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Path of the application bundle registered under this identifier, if any.
    virtual std::optional<QString> applicationPath(const QString &bundleIdentifier) const = 0;
    // The path applicationPath gives for each of these identifiers that has one. A workspace that looks through
    // folders answers all of them in one walk.
    virtual QHash<QString, QString> applicationPaths(const QStringList &bundleIdentifiers) const
    {
        QHash<QString, QString> found;
        for (const QString &identifier : bundleIdentifiers) {
            if (const std::optional<QString> path = applicationPath(identifier))
                found.insert(identifier, *path);
        }
        return found;
    }
    // The user's Applications folder, then the local one.
    virtual QStringList applicationFolders() const = 0;
    // The bundle identifier in the bundle's Contents/Info.plist, if it opens as a bundle and has one.
    virtual std::optional<QString> bundleIdentifier(const QString &bundlePath) const = 0;
    // The name the file manager shows for a path.
    virtual QString displayName(const QString &path) const = 0;
    virtual QStringList runningBundleIdentifiers() const = 0;
    virtual bool openApplication(const QString &bundlePath) = 0;
    // Shows a folder in the file manager; false when it could not. A workspace without a file manager (most test
    // fakes) shows nothing.
    virtual bool openFolder(const QString &folderPath)
    {
        Q_UNUSED(folderPath);
        return false;
    }
};

// Applications are ".app" bundles under the root prefix's /Applications and the home's Applications folder,
// identified by their Contents/Info.plist. Safe to use from any thread: host look-ups run on worker threads too.
class LocalWorkspace : public Workspace {
public:
    explicit LocalWorkspace(Paths paths);

    std::optional<QString> applicationPath(const QString &bundleIdentifier) const override;
    QHash<QString, QString> applicationPaths(const QStringList &bundleIdentifiers) const override;
    QStringList applicationFolders() const override;
    std::optional<QString> bundleIdentifier(const QString &bundlePath) const override;
    QString displayName(const QString &path) const override;
    QStringList runningBundleIdentifiers() const override;
    bool openApplication(const QString &bundlePath) override;
    bool openFolder(const QString &folderPath) override;

private:
    Paths m_paths;
    // A host lookup asks for up to 120 identifiers, each over every application: the identifier of an
    // application is read again only when its Info.plist changed.
    struct FileStamp {
        qint64 modified;
        qint64 inode;
        qint64 size;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    struct KnownIdentifier {
        FileStamp stamp;
        std::optional<QString> identifier;
    };
    // Guards m_identifiers only; Info.plist files are read outside it, so threads do not wait on each other's disk.
    mutable std::mutex m_identifiersLock;
    mutable QHash<QString, KnownIdentifier> m_identifiers;
};
