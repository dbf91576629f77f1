#include "Platform/HandBack.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

// A job on another thread hands its result to an object on the main thread: it runs there, in a later pass, and
// not at all when the object went away before that pass.
TEST(HandBack, RunsOnTheMainThreadOnlyWhileTheReceiverIsThere)
{
    for (const bool receiverGone : {false, true}) {
        SCOPED_TRACE(receiverGone ? "receiver gone first" : "receiver there");
        auto receiver = std::make_unique<QObject>();
        QThread *ranOn = nullptr;
        int result = 0;
        std::thread job([back = HandBackTo(receiver.get()), &ranOn, &result] {
            back([&ranOn, &result](QObject &) {
                ranOn = QThread::currentThread();
                result = 42;
            });
        });
        job.join();
        EXPECT_EQ(result, 0) << "ran before the next pass";
        if (receiverGone)
            receiver.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(result, receiverGone ? 0 : 42);
        if (!receiverGone) {
            EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
        }
    }
}
