#include "Platform/OncePerPass.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

// What a screen relies on: many requests in one pass cost one run in the next; a run made directly drops the
// request; a screen gone before the next pass is never called.
TEST(OncePerPass, RunsOnceInTheNextPassForAnyNumberOfRequests)
{
    struct Case {
        const char *name;
        int requests;
        bool settleAfter;
        bool ownerGone;
        int expectedRuns;
    };
    const Case cases[] = {
        {"none", 0, false, false, 0},
        {"one", 1, false, false, 1},
        {"five", 5, false, false, 1},
        {"run directly after asking", 3, true, false, 0},
        {"owner gone first", 2, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        auto owner = std::make_unique<QObject>();
        auto pass = std::make_unique<OncePerPass>(owner.get(), [&runs] { ++runs; });
        for (int i = 0; i < c.requests; ++i)
            pass->request();
        EXPECT_EQ(runs, 0) << "ran in the pass that asked";
        if (c.settleAfter)
            pass->settle();
        if (c.ownerGone) {
            owner.reset();
            pass.reset();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, c.expectedRuns);
        if (pass) {
            // A request in the run's own pass or later is a new one.
            pass->request();
            QCoreApplication::processEvents();
            EXPECT_EQ(runs, c.expectedRuns + 1);
        }
    }
}
