#pragma once

#include "Platform/DefaultsFile.h"
#include "Platform/UserDefaults.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// Writes the changes it is handed in order, on a thread of its own started with the first of them. Changes handed
// in while a write runs are joined into the next write, the later value of a key winning; the changes of a failed
// write go into the next one.
class JsonFileUserDefaults::Writer {
public:
    using Changes = QMap<QString, Change>;

    Writer(QString path, std::chrono::milliseconds lockWait, std::function<void(const WriteOutcome &)> deliver)
        : m_path(std::move(path)), m_lockWait(lockWait), m_deliver(std::move(deliver))
    {
    }

    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void submit(Changes changes)
    {
        std::unique_lock lock(m_mutex);
        m_queued.insert(changes);
        startLocked(lock);
    }

    // Hands the changes of a failed write in again and returns once nothing is queued or being written.
    void drain()
    {
        std::unique_lock lock(m_mutex);
        Changes retried = std::exchange(m_failed, {});
        retried.insert(m_queued);
        m_queued = std::move(retried);
        startLocked(lock);
        m_idle.wait(lock, [this] { return m_queued.isEmpty() && !m_writing; });
    }

private:
    void startLocked(std::unique_lock<std::mutex> &lock)
    {
        if (m_queued.isEmpty())
            return;
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                // No thread to write on: the caller writes.
                lock.unlock();
                writeOnce();
                lock.lock();
                return;
            }
        }
        m_wake.notify_one();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queued.isEmpty(); });
            if (m_queued.isEmpty())
                return;
            lock.unlock();
            writeOnce();
            lock.lock();
        }
    }

    void writeOnce()
    {
        Changes batch;
        {
            const std::lock_guard lock(m_mutex);
            if (m_queued.isEmpty())
                return;
            batch = std::exchange(m_failed, {});
            batch.insert(std::exchange(m_queued, {}));
            m_writing = true;
        }
        const WriteOutcome outcome = DefaultsFile::writeDefaultsChanges(m_path, batch, m_lockWait);
        // Delivered before the write counts as finished, so whoever waited for it finds the outcome on its way.
        m_deliver(outcome);
        {
            const std::lock_guard lock(m_mutex);
            if (!outcome.written) {
                batch.insert(m_failed);
                m_failed = std::move(batch);
            }
            m_writing = false;
        }
        m_idle.notify_all();
    }

    const QString m_path;
    const std::chrono::milliseconds m_lockWait;
    const std::function<void(const WriteOutcome &)> m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    Changes m_queued;
    Changes m_failed;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};
