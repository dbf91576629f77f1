#pragma once

#include "Platform/WorkPool.h"

#include <QSemaphore>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Every thread of the work pool held busy, as by reads from a disk that stopped answering, until released. A
// watchdog releases them after `bound` at the latest: only so that a test of code that waits for the held threads
// fails instead of hanging; code that passes never needs it.
class HeldPool {
public:
    explicit HeldPool(std::chrono::milliseconds bound = std::chrono::seconds(60))
        : m_threads(workPool().maxThreadCount()), m_bound(bound)
    {
        // Earlier work would keep some of the holders queued.
        workPool().waitForDone(int(bound.count()));
        for (int t = 0; t < m_threads; ++t) {
            workPool().start([started = m_started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        }
        m_allHeld = m_started->tryAcquire(m_threads, int(bound.count()));
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_releasedCondition.wait_for(lock, m_bound, [this] { return m_released; })) {
                m_watchdogReleased = true;
                releaseLocked();
            }
        });
    }

    ~HeldPool()
    {
        release();
        m_watchdog.join();
        workPool().waitForDone(int(m_bound.count()));
    }

    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    // Whether every thread was taken before the test went on.
    bool allHeld() const { return m_allHeld; }

    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            releaseLocked();
        }
        m_releasedCondition.notify_all();
    }

    // Whether the bound ran out before the test released the threads: what it ran waited for them.
    bool watchdogReleased()
    {
        const std::lock_guard lock(m_mutex);
        return m_watchdogReleased;
    }

private:
    void releaseLocked()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate->release(m_threads);
    }

    const int m_threads;
    const std::chrono::milliseconds m_bound;
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_allHeld = false;
    std::mutex m_mutex;
    std::condition_variable m_releasedCondition;
    bool m_released = false;
    bool m_watchdogReleased = false;
    std::thread m_watchdog;
};
