#include "HeldPool.h"

#include "Platform/WorkPool.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Each part runs once, whether the pool's threads are free to help or all held; held, the caller runs every part
// itself and never waits for the held threads.
TEST(WorkPool, EveryPartRunsOnceWhetherThePoolIsFreeOrHeld)
{
    for (const bool held : {false, true}) {
        for (const int parts : {0, 1, 2, 8, 100}) {
            SCOPED_TRACE(testing::Message() << parts << " parts, pool " << (held ? "held" : "free"));
            std::unique_ptr<HeldPool> holding;
            if (held) {
                holding = std::make_unique<HeldPool>();
                ASSERT_TRUE(holding->allHeld());
            }
            std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
            std::atomic<int> elsewhere = 0;
            const std::thread::id caller = std::this_thread::get_id();
            inPoolParts(parts, [&](int part) {
                runs[size_t(part)].fetch_add(1);
                if (std::this_thread::get_id() != caller)
                    elsewhere.fetch_add(1);
            });
            for (int part = 0; part < parts; ++part)
                EXPECT_EQ(runs[size_t(part)].load(), 1) << "part " << part;
            if (holding) {
                EXPECT_EQ(elsewhere.load(), 0);
                EXPECT_FALSE(holding->watchdogReleased()) << "the parts waited for the held threads";
            }
        }
    }
    EXPECT_TRUE(workPool().waitForDone(60000));
}

// Callers on every thread of the pool at once, each with parts of its own, and parts that make parts again: none of
// them waits for a helper that no thread is left to run.
TEST(WorkPool, CallersOnEveryPoolThreadAtOnceAllFinish)
{
    QThreadPool &pool = workPool();
    ASSERT_TRUE(pool.waitForDone(60000));
    const int threads = pool.maxThreadCount();
    QSemaphore started;
    QSemaphore go;
    QSemaphore finished;
    std::atomic<int> innerRuns = 0;
    for (int t = 0; t < threads; ++t) {
        pool.start([&] {
            started.release();
            // Every thread is a caller before any calls.
            if (!go.tryAcquire(1, 60000))
                return;
            inPoolParts(8, [&](int) { inPoolParts(4, [&](int) { innerRuns.fetch_add(1); }); });
            finished.release();
        });
    }
    ASSERT_TRUE(started.tryAcquire(threads, 60000));
    go.release(threads);
    const bool allFinished = finished.tryAcquire(threads, 60000);
    EXPECT_TRUE(allFinished) << "callers waited for each other's helpers";
    if (!allFinished) {
        // More threads run the helpers queued behind the callers, so the test ends rather than hangs.
        pool.setMaxThreadCount(threads * 4);
        finished.tryAcquire(threads, 60000);
    }
    EXPECT_TRUE(pool.waitForDone(60000));
    pool.setMaxThreadCount(threads);
    EXPECT_EQ(innerRuns.load(), threads * 8 * 4);
}
