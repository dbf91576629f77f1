#include "Platform/WorkPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

QThreadPool &workPool()
{
    // Never destroyed: work that is still stuck at exit must not be waited for by a static destructor.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}

namespace {

// What the caller and its helpers share. A helper may start long after the caller returned (its thread was held):
// it then finds no part left and never touches `part`, which lives on the caller's stack.
struct SharedParts {
    explicit SharedParts(int count, const std::function<void(int)> &run) : parts(count), part(&run) {}

    // Runs parts until none is left unclaimed; counts those it ran as done.
    void claim()
    {
        int ran = 0;
        for (int p = next.fetch_add(1, std::memory_order_relaxed); p < parts;
             p = next.fetch_add(1, std::memory_order_relaxed)) {
            (*part)(p);
            ++ran;
        }
        if (ran == 0)
            return;
        const std::lock_guard lock(mutex);
        done += ran;
        if (done == parts)
            allDone.notify_all();
    }

    const int parts;
    const std::function<void(int)> *const part;
    std::atomic<int> next = 0;
    std::mutex mutex;
    std::condition_variable allDone;
    int done = 0;
};

} // namespace

void inPoolParts(int parts, const std::function<void(int part)> &part)
{
    if (parts <= 0)
        return;
    if (parts == 1) {
        part(0);
        return;
    }
    auto shared = std::make_shared<SharedParts>(parts, part);
    // Only threads free now help: one queued behind held threads would come when the caller has done its parts.
    for (int helper = 1; helper < parts; ++helper) {
        if (!workPool().tryStart([shared] { shared->claim(); }))
            break;
    }
    shared->claim();
    // Every part is taken; those still running run on threads that took them, never on one still to come.
    std::unique_lock lock(shared->mutex);
    shared->allDone.wait(lock, [&shared] { return shared->done == shared->parts; });
}
