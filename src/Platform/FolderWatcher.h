#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class Scheduler;
class Timer;

// Reports the first event after a quiet spell at once, and further events once at the end of each latency period
// in which they came: the macOS event stream's latency with "no defer".
class EventCoalescer {
public:
    EventCoalescer(Scheduler &scheduler, double latencySeconds, std::function<void()> report);
    ~EventCoalescer();
    void event();

private:
    void latencyOver();

    std::unique_ptr<Timer> m_latency;
    double m_latencySeconds;
    std::function<void()> m_report;
    bool m_eventWhileWaiting = false;
};

// Tells that something changed in a set of watched folders, without saying what: any change only means "look again".
// Unlike the macOS event stream, the system's notification is not recursive: whoever watches a tree lists every
// folder of it.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Watches exactly these folders (and files) from now on. Returns the ones being watched; a path that does not
    // exist or is over the system's limit is left out, and the next call tries it again.
    virtual QStringList watch(const QStringList &paths) = 0;

signals:
    void changed();
};

// inotify through QFileSystemWatcher, its events coalesced for the latency.
class InotifyFolderWatcher final : public FolderWatcher {
    Q_OBJECT
public:
    InotifyFolderWatcher(Scheduler &scheduler, double latencySeconds, QObject *parent = nullptr);
    ~InotifyFolderWatcher() override;

    QStringList watch(const QStringList &paths) override;

private:
    QSet<QString> watchedPaths() const;

    QFileSystemWatcher m_watcher;
    EventCoalescer m_coalescer;
};
