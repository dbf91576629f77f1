#pragma once

#include "Platform/DefaultsFile.h"
#include "Platform/UserDefaults.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Writes the changes it is handed in order, on a thread of its own started with the first of them. Changes handed
// in while a write runs are joined into the next write, the later value of a key winning; the changes of a failed
// write go into the next one, or are tried again when asked to. Once it finishes or goes, it writes nothing more
// and gives up a wait for the file's lock.
class JsonFileUserDefaults::Writer {
public:
    using Changes = QMap<QString, Change>;

    Writer(QString path, DefaultsFile::LockWait lockWait, std::function<void(const WriteOutcome &)> deliver);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // `held`: every value the process holds now.
    void submit(Changes changes, Held held);
    // Hands the changes of a failed write in again.
    void retry();
    // Hands the changes of a failed write in again and returns once nothing is queued or being written.
    void drain();
    // Hands the changes of a failed write in again and returns once they are written or `bound` has passed, and
    // writes nothing after. True when nothing is left unwritten.
    bool finish(std::chrono::milliseconds bound);
    // The keys of the changes not written yet, queued or failed.
    QStringList unwrittenKeys();
    // No wait for the lock lasts past `deadline` from now on, that of finish() included.
    void limitWaits(std::chrono::steady_clock::time_point deadline);
    void setMergeRule(const QString &key, DefaultsMergeRule rule);
    // Writes nothing more: a write under way ends first, a wait for the lock ends at once.
    void stop();

    // Joins later changes of the same keys into earlier ones: the later value wins, the value held before the
    // first of them stays, and a later change is a choice of its own, made after any failure of the earlier one.
    static void join(Changes &earlier, const Changes &later);

private:
    void requeueFailedLocked();
    void startLocked(std::unique_lock<std::mutex> &lock);
    void run();
    void writeOnce();

    const QString m_path;
    const DefaultsFile::LockWait m_lockWait;
    const std::function<void(const WriteOutcome &)> m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    Changes m_queued;
    Changes m_failed;
    Held m_held;
    QHash<QString, DefaultsMergeRule> m_rules;
    bool m_writing = false;
    bool m_stop = false;
    // Read by a lock wait on the writer's thread: the wait ends when the writer stops or finishing runs out of time.
    std::atomic<bool> m_givingUp = false;
    std::atomic<std::chrono::steady_clock::rep> m_finishBy
        = std::chrono::steady_clock::time_point::max().time_since_epoch().count();
    std::thread m_thread;
};
