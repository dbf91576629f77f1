#include "Platform/FolderWatcher.h"

#include "Platform/Scheduler.h"

#include <QSet>

InotifyFolderWatcher::InotifyFolderWatcher(Scheduler &scheduler, double latencySeconds, QObject *parent)
    : FolderWatcher(parent)
    , m_latency(scheduler.makeTimer([this] { latencyOver(); }))
    , m_latencySeconds(latencySeconds)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &InotifyFolderWatcher::noteChange);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &InotifyFolderWatcher::noteChange);
}

InotifyFolderWatcher::~InotifyFolderWatcher() = default;

QSet<QString> InotifyFolderWatcher::watchedPaths() const
{
    const QStringList directories = m_watcher.directories();
    const QStringList files = m_watcher.files();
    QSet<QString> watched(directories.begin(), directories.end());
    watched.unite(QSet<QString>(files.begin(), files.end()));
    return watched;
}

QStringList InotifyFolderWatcher::watch(const QStringList &paths)
{
    // A watched folder that was removed has already dropped out of the watcher's lists.
    const QSet<QString> wanted(paths.begin(), paths.end());
    QStringList stale;
    for (const QString &path : watchedPaths()) {
        if (!wanted.contains(path))
            stale.append(path);
    }
    if (!stale.isEmpty())
        m_watcher.removePaths(stale);

    QSet<QString> watched = watchedPaths();
    QStringList missing;
    for (const QString &path : paths) {
        if (!watched.contains(path)) {
            watched.insert(path);
            missing.append(path);
        }
    }
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);

    const QSet<QString> now = watchedPaths();
    QSet<QString> listed;
    QStringList result;
    for (const QString &path : paths) {
        if (now.contains(path) && !listed.contains(path)) {
            listed.insert(path);
            result.append(path);
        }
    }
    return result;
}

void InotifyFolderWatcher::noteChange()
{
    if (m_latency->isActive()) {
        m_changedWhileWaiting = true;
        return;
    }
    m_latency->start(m_latencySeconds);
    emit changed();
}

void InotifyFolderWatcher::latencyOver()
{
    if (!m_changedWhileWaiting)
        return;
    m_changedWhileWaiting = false;
    m_latency->start(m_latencySeconds);
    emit changed();
}
