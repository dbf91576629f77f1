#include "Model/Store/PluginStore.h"

#include "Platform/Clock.h"
#include "Platform/FileOperations.h"
#include "Platform/FolderWatcher.h"
#include "Platform/Scheduler.h"
#include "Platform/UserDefaults.h"

#include <QSet>

#include <algorithm>
#include <utility>

void PluginStore::setScheduler(std::shared_ptr<Scheduler> scheduler)
{
    m_watchDebounce.reset();
    m_watchRetry.reset();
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
    // A folder whose name is not UTF-8 has a text that names another folder (encodesExactly): it is not watched.
    const auto add = [&paths, &listed](const QString &path) {
        if (!listed.contains(path) && encodesExactly(path)) {
            listed.insert(path);
            paths.append(path);
        }
    };
    // Roots in the text the walk gives their folders, so a root written "X/" is not watched twice.
    for (const QString &root : scanRoots()) {
        if (files.exists(root))
            add(Paths::folderText(root));
    }
    // The shallowest folders first: vendor folders lie just below the roots, while a link to a large tree makes
    // most of the listing deep below it.
    QList<std::pair<qsizetype, qsizetype>> byDepth; // (depth, index in the walk's order)
    byDepth.reserve(m_walkedFolders.size());
    for (qsizetype i = 0; i < m_walkedFolders.size(); ++i)
        byDepth.append({m_walkedFolders[i].count(QLatin1Char('/')), i});
    std::sort(byDepth.begin(), byDepth.end());
    const qsizetype limit = paths.size() + maxWatchedFolders;
    for (const auto &[depth, index] : std::as_const(byDepth)) {
        if (paths.size() >= limit)
            break;
        add(m_walkedFolders[index]);
    }
    m_watchedPaths = folderWatcher().watch(paths);
}

void PluginStore::diskChanged()
{
    // The program's own renames are known only by their time: their events come while the renames run and shortly
    // after. Every other event stays until a scan that started after it has looked, however long that takes.
    if (now() >= m_suppressWatchUntil)
        m_changeUnscanned = true;
    // Every event or activation starts the delay afresh, so a burst leads to one check after its last event.
    if (!m_watchDebounce)
        m_watchDebounce = scheduler().makeTimer([this] { autoRescanCheck(); });
    m_watchDebounce->start(m_watchTimes.debounce);
}

bool PluginStore::autoRefreshOn() const
{
    // Only a stored false switches it off; an absent or unreadable value leaves it on.
    const std::optional<bool> stored = m_services.defaults->boolean(autoRefreshKey);
    return !stored || *stored;
}

bool PluginStore::autoRescanAllowed(bool autoRefresh, double now, double suppressUntil, double lastScanFinished,
                                    bool pendingEmpty, bool working, bool computingSizes, double secondsSinceScan)
{
    return autoRefresh && now >= suppressUntil && now - lastScanFinished > secondsSinceScan && pendingEmpty
           && !working && !computingSizes;
}

void PluginStore::autoRescanCheck()
{
    // A scan that started after the change has seen it (or sees it still); the user switched rescans off.
    if (!m_changeUnscanned || !autoRefreshOn())
        return;
    const double time = now();
    if (autoRescanAllowed(true, time, m_suppressWatchUntil, m_lastScanFinished, m_pending.isEmpty(), m_working,
                          m_computingSizes, m_watchTimes.sinceScan)) {
        scan(false);
        return;
    }
    // Staged changes, a scan or apply, a measurement: their end looks again (watchHoldEnded).
    if (!m_pending.isEmpty() || m_working || m_computingSizes)
        return;
    // Only time holds it back: looked at again just past the moment it allows, since the time since a scan must be
    // more than its bound.
    constexpr double justPast = 0.01;
    const double allowedFrom = std::max(m_suppressWatchUntil, m_lastScanFinished + m_watchTimes.sinceScan);
    if (!m_watchRetry)
        m_watchRetry = scheduler().makeTimer([this] { autoRescanCheck(); });
    m_watchRetry->start(std::max(0.0, allowedFrom - time) + justPast);
}

void PluginStore::watchHoldEnded()
{
    if (!m_changeUnscanned || !m_pending.isEmpty() || m_working || m_computingSizes)
        return;
    // Looked at in a later pass, not inside the change that ended the hold (a scan may be about to start in it).
    if (!m_watchRetry)
        m_watchRetry = scheduler().makeTimer([this] { autoRescanCheck(); });
    m_watchRetry->start(0);
}
