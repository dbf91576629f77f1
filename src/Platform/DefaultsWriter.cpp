/*
 * Runs the writes of one defaults file on a single background thread, started at the first queued
 * change. submit, retry, drain and finish fill m_queued under m_mutex. writeOnce takes the failed
 * and queued changes as one batch and writes it outside the mutex. It keeps a failed batch in
 * m_failed and hands every outcome to the deliver callback. finish lowers m_finishBy, which cuts
 * lock waits, and stop ends the thread; the destructor calls stop.
 */
#include "Platform/DefaultsWriter.h"

#include <algorithm>
#include <utility>

JsonFileUserDefaults::Writer::Writer(QString path, DefaultsFile::LockWait lockWait,
                                     std::function<void(const WriteOutcome &)> deliver)
    : m_path(std::move(path)), m_lockWait(std::move(lockWait)), m_deliver(std::move(deliver))
{
}

JsonFileUserDefaults::Writer::~Writer() { stop(); }

void JsonFileUserDefaults::Writer::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Set after the mutex is released, so a write waiting for the file's lock gives up at once.
    // After the join no write runs.
    m_givingUp = true;
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void JsonFileUserDefaults::Writer::join(Changes &earlier, const Changes &later)
{
    // A later change replaces the earlier one for its key but keeps the earlier before, so a merge
    // rule sees the value held before the first of them.
    for (auto it = later.cbegin(); it != later.cend(); ++it) {
        Change change = *it;
        if (const auto before = earlier.constFind(it.key()); before != earlier.cend())
            change.before = before->before;
        earlier.insert(it.key(), std::move(change));
    }
}

void JsonFileUserDefaults::Writer::submit(Changes changes, Held held)
{
    std::unique_lock lock(m_mutex);
    if (m_stop)
        return;
    join(m_queued, changes);
    m_held = std::move(held);
    startLocked(lock);
}

void JsonFileUserDefaults::Writer::requeueFailedLocked()
{
    // Failed changes go under the queued ones, so a newer change for a key wins.
    Changes retried = std::exchange(m_failed, {});
    join(retried, m_queued);
    m_queued = std::move(retried);
}

void JsonFileUserDefaults::Writer::retry()
{
    std::unique_lock lock(m_mutex);
    if (m_stop)
        return;
    requeueFailedLocked();
    startLocked(lock);
}

void JsonFileUserDefaults::Writer::drain()
{
    std::unique_lock lock(m_mutex);
    if (m_stop)
        return;
    requeueFailedLocked();
    startLocked(lock);
    // A failed write moves its batch to m_failed, so this wait ends after one attempt even when
    // that attempt fails.
    m_idle.wait(lock, [this] { return m_queued.isEmpty() && !m_writing; });
}

bool JsonFileUserDefaults::Writer::finish(std::chrono::milliseconds bound)
{
    limitWaits(std::chrono::steady_clock::now() + bound);
    // Read back from m_finishBy, which only moves earlier, so an earlier and shorter bound keeps
    // its deadline.
    const std::chrono::steady_clock::time_point deadline{std::chrono::steady_clock::duration(m_finishBy.load())};
    {
        std::unique_lock lock(m_mutex);
        if (!m_stop) {
            requeueFailedLocked();
            startLocked(lock);
            m_idle.wait_until(lock, deadline, [this] { return m_queued.isEmpty() && !m_writing; });
        }
    }
    stop();
    const std::lock_guard lock(m_mutex);
    return m_queued.isEmpty() && m_failed.isEmpty();
}

QStringList JsonFileUserDefaults::Writer::unwrittenKeys()
{
    const std::lock_guard lock(m_mutex);
    Changes unwritten = m_failed;
    join(unwritten, m_queued);
    return unwritten.keys();
}

void JsonFileUserDefaults::Writer::limitWaits(std::chrono::steady_clock::time_point deadline)
{
    const auto limit = deadline.time_since_epoch().count();
    auto current = m_finishBy.load();
    // On failure compare_exchange_weak reloads current; the loop ends once the stored limit is no
    // later than the new one.
    while (limit < current && !m_finishBy.compare_exchange_weak(current, limit)) {
    }
}

void JsonFileUserDefaults::Writer::setMergeRule(const QString &key, DefaultsMergeRule rule)
{
    const std::lock_guard lock(m_mutex);
    m_rules.insert(key, std::move(rule));
}

void JsonFileUserDefaults::Writer::startLocked(std::unique_lock<std::mutex> &lock)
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

void JsonFileUserDefaults::Writer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queued.isEmpty(); });
        // Stop wins over queued changes, which stay queued and count as unwritten.
        if (m_stop)
            return;
        lock.unlock();
        writeOnce();
        lock.lock();
    }
}

void JsonFileUserDefaults::Writer::writeOnce()
{
    DefaultsFile::WriteRequest request{m_path, m_lockWait, {}, {}};
    // While the process ends, the wait for the lock lasts as long as the end may, however long the writer's own.
    const std::chrono::steady_clock::time_point finishBy{std::chrono::steady_clock::duration(m_finishBy.load())};
    // Unless m_finishBy still holds the largest time point, the lock wait is cut to the time left
    // until it, never below zero.
    if (finishBy != std::chrono::steady_clock::time_point::max())
        request.lockWait.wait = std::max(std::chrono::milliseconds(0),
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             finishBy - std::chrono::steady_clock::now()));
    request.lockWait.giveUp = [this] {
        return m_givingUp || std::chrono::steady_clock::now().time_since_epoch().count() >= m_finishBy;
    };
    Changes batch;
    {
        const std::lock_guard lock(m_mutex);
        // Only queued changes start a write. Failed ones alone wait for the next submit, retry,
        // drain or finish.
        if (m_queued.isEmpty())
            return;
        batch = std::exchange(m_failed, {});
        join(batch, std::exchange(m_queued, {}));
        request.held = m_held;
        request.rules = m_rules;
        m_writing = true;
    }
    const WriteOutcome outcome = DefaultsFile::writeDefaultsChanges(request, batch);
    // The failed batch is kept before the outcome goes out: a retry its receiver starts at once must find it.
    if (!outcome.written) {
        const std::lock_guard lock(m_mutex);
        // Changes that reached m_failed during the write go on top of the batch.
        join(batch, m_failed);
        m_failed = std::move(batch);
    }
    // Delivered before the write counts as finished, so whoever waited for it finds the outcome on its way.
    m_deliver(outcome);
    {
        const std::lock_guard lock(m_mutex);
        m_writing = false;
    }
    m_idle.notify_all();
}
