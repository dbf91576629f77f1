#include "Platform/QuitSignals.h"

#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace QuitSignalsTesting {

sighandler_t currentHandler(int signal)
{
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// Sets a signal's handling for the life of the object, then puts the one before back. A test run from `nohup` or a
// background job inherits SIGHUP or SIGINT ignored, which the program rightly leaves so.
class SignalHandling {
public:
    SignalHandling(int signal, sighandler_t handling) : m_signal(signal)
    {
        struct sigaction now {};
        now.sa_handler = handling;
        ::sigemptyset(&now.sa_mask);
        ::sigaction(signal, &now, &m_before);
    }
    ~SignalHandling() { ::sigaction(m_signal, &m_before, nullptr); }
    SignalHandling(const SignalHandling &) = delete;
    SignalHandling &operator=(const SignalHandling &) = delete;

private:
    int m_signal;
    struct sigaction m_before {};
};

// A logout's SIGTERM, Ctrl+C's SIGINT and a closed terminal's SIGHUP each become one request to quit, taken by the
// event loop: the process goes on, and the program's own quit ends it.
TEST(QuitSignals, EachSignalThatAsksToEndBecomesOneQuitRequestInTheEventLoop)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const SignalHandling asAtADesktopStart(signal, SIG_DFL);
        const sighandler_t before = currentHandler(signal);
        {
            QuitSignals quitSignals;
            EXPECT_TRUE(quitSignals.handled().contains(signal));
            QSignalSpy requested(&quitSignals, &QuitSignals::quitRequested);
            EXPECT_FALSE(quitSignals.received());
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_EQ(requested.count(), 0) << "asked from the handler, not from the event loop";
            // Known at once to what runs before the event loop does.
            EXPECT_TRUE(quitSignals.received());
            EXPECT_TRUE(waitFor([&] { return requested.count() == 1; }, 60000));
            ASSERT_EQ(::raise(signal), 0);
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(waitFor([&] { return requested.count() == 3; }, 60000));
            for (const QList<QVariant> &arguments : requested)
                EXPECT_EQ(arguments.at(0).toInt(), signal);
        }
        EXPECT_EQ(currentHandler(signal), before) << "the handler before comes back";
    }
}

// Started with nohup, SIGHUP is ignored and stays so: the program goes on when the terminal goes.
TEST(QuitSignals, ASignalIgnoredFromTheStartStaysIgnored)
{
    const SignalHandling asUnderNohup(SIGHUP, SIG_IGN);
    const SignalHandling asAtADesktopStart(SIGTERM, SIG_DFL);
    {
        QuitSignals quitSignals;
        EXPECT_FALSE(quitSignals.handled().contains(SIGHUP));
        EXPECT_TRUE(quitSignals.handled().contains(SIGTERM));
        QSignalSpy requested(&quitSignals, &QuitSignals::quitRequested);
        ASSERT_EQ(::raise(SIGHUP), 0);
        drainEvents();
        EXPECT_EQ(requested.count(), 0);
        EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
    }
    EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
}

} // namespace QuitSignalsTesting
