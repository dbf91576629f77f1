/*
 * Turns QFileSystemWatcher's per-path notices into a coalesced changed() signal and keeps the
 * watcher's paths equal to the list it is given. EventCoalescer reports the first event at once
 * and starts its latency timer. Events during that period are folded into one report when the
 * timer ends, and the report restarts the timer.
 */
#include "Platform/FolderWatcher.h"

#include "Platform/Scheduler.h"

#include <QSet>

EventCoalescer::EventCoalescer(Scheduler &scheduler, double latencySeconds, std::function<void()> report)
    : m_latency(scheduler.makeTimer([this] { latencyOver(); }))
    , m_latencySeconds(latencySeconds)
    , m_report(std::move(report))
{
}

EventCoalescer::~EventCoalescer() = default;

void EventCoalescer::event()
{
    // While the timer runs the event is only noted: with 1 s latency, events at 0, 0.2 and 0.7 s
    // give reports at 0 and 1 s.
    if (m_latency->isActive()) {
        m_eventWhileWaiting = true;
        return;
    }
    m_latency->start(m_latencySeconds);
    m_report();
}

void EventCoalescer::latencyOver()
{
    // A period without events ends with neither a report nor a new start of the timer.
    if (!m_eventWhileWaiting)
        return;
    m_eventWhileWaiting = false;
    // The timer restarts before the report, so events during the report fall into the next period.
    m_latency->start(m_latencySeconds);
    m_report();
}

InotifyFolderWatcher::InotifyFolderWatcher(Scheduler &scheduler, double latencySeconds, QObject *parent)
    : FolderWatcher(parent)
    , m_coalescer(scheduler, latencySeconds, [this] { emit changed(); })
{
    const auto noteChange = [this] { m_coalescer.event(); };
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, noteChange);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, noteChange);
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
    // Every watched path missing from the new list is dropped, folders and files alike.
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
            // Inserting here keeps a path listed twice from being added twice.
            watched.insert(path);
            missing.append(path);
        }
    }
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);

    // The result is read back from the watcher, so refused paths are left out, and each path
    // appears once, in the order given.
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
