#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

class Scheduler;
class Timer;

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

// inotify through QFileSystemWatcher. Events are coalesced the way the macOS stream does with its latency and
// "no defer": the first change after a quiet spell is reported at once, further ones at the end of each latency
// period in which they happened.
class InotifyFolderWatcher final : public FolderWatcher {
    Q_OBJECT
public:
    InotifyFolderWatcher(Scheduler &scheduler, double latencySeconds, QObject *parent = nullptr);
    ~InotifyFolderWatcher() override;

    QStringList watch(const QStringList &paths) override;

private:
    QSet<QString> watchedPaths() const;
    void noteChange();
    void latencyOver();

    QFileSystemWatcher m_watcher;
    std::unique_ptr<Timer> m_latency;
    double m_latencySeconds;
    bool m_changedWhileWaiting = false;
};
