#include "Model/PluginStore.h"

#include "Platform/Clock.h"
#include "Platform/FileOperations.h"
#include "Platform/FolderWatcher.h"
#include "Platform/Scheduler.h"
#include "Platform/UserDefaults.h"

#include <QSet>

void PluginStore::setScheduler(std::shared_ptr<Scheduler> scheduler)
{
    m_watchDebounce.reset();
    m_scheduler = std::move(scheduler);
}

void PluginStore::setFolderWatcher(FolderWatcher *watcher)
{
    delete m_folderWatcher;
    m_folderWatcher = watcher;
    m_watchedPaths.clear();
    if (!watcher)
        return;
    watcher->setParent(this);
    connect(watcher, &FolderWatcher::changed, this, &PluginStore::diskChanged);
}

Scheduler &PluginStore::scheduler()
{
    if (!m_scheduler)
        m_scheduler = std::make_shared<QtScheduler>();
    return *m_scheduler;
}

FolderWatcher &PluginStore::folderWatcher()
{
    if (!m_folderWatcher)
        setFolderWatcher(new InotifyFolderWatcher(scheduler(), watchLatencySeconds));
    return *m_folderWatcher;
}

void PluginStore::startWatching()
{
    // The existing roots, then every folder the walk listed: a change in a vendor folder below a root is not
    // reported by the root's own watch here.
    const FileOperations &files = *m_services.files;
    QStringList paths;
    QSet<QString> listed;
    const auto add = [&paths, &listed](const QString &path) {
        if (!listed.contains(path)) {
            listed.insert(path);
            paths.append(path);
        }
    };
    // Roots in the text the walk gives their folders, so a root written "X/" is not watched twice.
    for (const QString &root : scanRoots()) {
        if (files.exists(root))
            add(Paths::folderText(root));
    }
    for (const QString &folder : std::as_const(m_walkedFolders))
        add(folder);
    m_watchedPaths = folderWatcher().watch(paths);
}

void PluginStore::diskChanged()
{
    // Every event or activation starts the delay afresh, so a burst leads to one check after its last event.
    if (!m_watchDebounce)
        m_watchDebounce = scheduler().makeTimer([this] { autoRescanCheck(); });
    m_watchDebounce->start(watchDebounceSeconds);
}

bool PluginStore::autoRefreshOn() const
{
    // Only a stored false switches it off; an absent or unreadable value leaves it on.
    const std::optional<bool> stored = m_services.defaults->boolean(autoRefreshKey);
    return !stored || *stored;
}

bool PluginStore::autoRescanAllowed(bool autoRefresh, double now, double suppressUntil, double lastScanFinished,
                                    bool pendingEmpty, bool working, bool computingSizes)
{
    return autoRefresh && now >= suppressUntil && now - lastScanFinished > minSecondsSinceScan && pendingEmpty
           && !working && !computingSizes;
}

void PluginStore::autoRescanCheck()
{
    if (autoRescanAllowed(autoRefreshOn(), now(), m_suppressWatchUntil, m_lastScanFinished, m_pending.isEmpty(),
                          m_working, m_computingSizes))
        scan(false);
}
