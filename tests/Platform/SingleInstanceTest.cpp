#include "Platform/SingleInstance.h"
#include "Platform/Paths.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <future>
#include <memory>
#include <poll.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <cstring>

namespace SingleInstanceTesting {

using Claim = SingleInstance::Claim;
using std::chrono::milliseconds;

// A later start that waits for the running copy's answer as long as a test could ever need, and for nothing else.
SingleInstance::Waits answered()
{
    SingleInstance::Waits waits;
    waits.answer = std::chrono::minutes(1);
    waits.end = milliseconds(0);
    waits.pause = milliseconds(0);
    return waits;
}

// A later start that takes no answer it would have to wait for.
SingleInstance::Waits impatient()
{
    SingleInstance::Waits waits = answered();
    waits.answer = milliseconds(0);
    return waits;
}

QString settingsFile(const QTemporaryDir &dir, const char *name = "defaults.json")
{
    return dir.filePath(QStringLiteral("config/") + QLatin1String(name));
}

// A socket bound at `path` whose owner is gone: what a copy that crashed leaves behind.
void leaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray raw = QFile::encodeName(path);
    ASSERT_LT(raw.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

// A connection to the socket at `path`, as a later start (or anything else of the user's) makes it; -1 on failure.
int connectTo(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray raw = QFile::encodeName(path);
    std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A connection that has sent a later start's request; -1 on failure.
int requestTo(const QString &path)
{
    const int fd = connectTo(path);
    constexpr char request[] = "activate\n";
    if (fd >= 0 && ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) != ssize_t(sizeof request - 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The running copy, its listener on a thread of its own with its own event loop, as the program's main thread is:
// a later start on the test's thread blocks for the answer, which only another thread can give.
class RunningCopy {
public:
    RunningCopy(const QString &settings, const QString &folder, SingleInstance::Waits waits = {},
                const QString &session = {})
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread([&] {
            m_instance = std::make_unique<SingleInstance>(settings, session, folder, waits);
            m_claim = m_instance->claim();
            QObject::connect(m_instance.get(), &SingleInstance::activationRequested, [this] { ++m_requests; });
        });
    }
    ~RunningCopy()
    {
        resume();
        onThread([this] {
            m_instance.reset();
            m_context.moveToThread(QCoreApplication::instance()->thread());
        });
        m_thread.quit();
        m_thread.wait();
    }
    RunningCopy(const RunningCopy &) = delete;
    RunningCopy &operator=(const RunningCopy &) = delete;

    Claim claimed() const { return m_claim; }
    int requests() const { return m_requests; }
    void stopAnswering()
    {
        onThread([this] { m_instance->stopAnswering(); });
    }
    // The copy's event loop stops until resume(), as a main thread that hangs or a process that is stopped does.
    void hang()
    {
        m_hung = true;
        QMetaObject::invokeMethod(&m_context, [this] { m_held.acquire(); });
    }
    void resume()
    {
        if (std::exchange(m_hung, false))
            m_held.release();
    }

private:
    void onThread(const std::function<void()> &call)
    {
        QMetaObject::invokeMethod(&m_context, call, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SingleInstance> m_instance;
    Claim m_claim = Claim::unguarded;
    std::atomic<int> m_requests{0};
    QSemaphore m_held;
    bool m_hung = false;
};

TEST(SingleInstance, ALaterStartHandsOverToTheRunningCopyOfTheSameSettings)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("run"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);

    auto running = std::make_unique<RunningCopy>(settingsFile(dir), folder);
    ASSERT_EQ(running->claimed(), Claim::first);
    for (int start = 1; start <= 3; ++start) {
        EXPECT_EQ(SingleInstance(settingsFile(dir), folder, answered()).claim(), Claim::handedOver);
        // The answer comes once the copy has taken the request.
        EXPECT_EQ(running->requests(), start);
    }

    // Another settings file (the sample library's, a test's) has a running copy of its own.
    SingleInstance sample(settingsFile(dir, "sample.json"), folder, impatient());
    EXPECT_EQ(sample.claim(), Claim::first);

    // The running copy ends: the next start is the running copy, and later ones reach it.
    running.reset();
    EXPECT_FALSE(QFileInfo::exists(SingleInstance(settingsFile(dir), folder).socketPath()));
    RunningCopy next(settingsFile(dir), folder);
    EXPECT_EQ(next.claimed(), Claim::first);
    EXPECT_EQ(SingleInstance(settingsFile(dir), folder, answered()).claim(), Claim::handedOver);
    EXPECT_EQ(next.requests(), 1);
}

// The kernel takes a request from a copy that is stopped or whose event loop hangs; only its answer tells that the
// window came forward. Without one, the later start says so instead of ending as if it had been handed over.
TEST(SingleInstance, ACopyThatTakesTheRequestButDoesNotAnswerIsNoHandOver)
{
    QTemporaryDir dir;
    RunningCopy running(settingsFile(dir), dir.path());
    ASSERT_EQ(running.claimed(), Claim::first);
    running.hang();
    SingleInstance::Waits waits = answered();
    waits.answer = milliseconds(50);
    for (int start = 0; start < 2; ++start)
        EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path(), waits).claim(), Claim::noAnswer);
    EXPECT_EQ(running.requests(), 0);

    // Once it goes on, it answers again.
    running.resume();
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path(), answered()).claim(), Claim::handedOver);
}

// A copy that crashed leaves its lock file and socket behind; the system has dropped its lock. Neither may stop the
// next start, which then answers later starts itself.
TEST(SingleInstance, WhatACrashedCopyLeftBehindNeverStopsTheNextStart)
{
    const struct {
        const char *left;
        std::function<void(const QString &)> leave;
    } cases[] = {
        {"a socket nobody listens on", leaveDeadSocket},
        {"a plain file", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"nothing", [](const QString &) {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        QTemporaryDir dir;
        const QString key = settingsFile(dir);
        const SingleInstance names(key, dir.path());
        {
            QFile lock(names.lockPath());
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        }
        c.leave(names.socketPath());

        RunningCopy start(key, dir.path());
        ASSERT_EQ(start.claimed(), Claim::first);
        EXPECT_EQ(SingleInstance(key, dir.path(), answered()).claim(), Claim::handedOver);
        EXPECT_EQ(start.requests(), 1);
    }
}

// A copy that is ending takes no more requests (its window would not come) but keeps the lock until it is gone:
// later starts wait for its end, as long as they may, and then run as the first copy.
TEST(SingleInstance, ALaterStartWaitsForAnEndingCopyAndThenRuns)
{
    QTemporaryDir dir;
    auto ending = std::make_unique<RunningCopy>(settingsFile(dir), dir.path());
    ASSERT_EQ(ending->claimed(), Claim::first);
    ending->stopAnswering();
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path(), answered()).claim(), Claim::noAnswer)
        << "no wait for the end was allowed";
    EXPECT_EQ(ending->requests(), 0);

    SingleInstance::Waits patient = answered();
    patient.end = std::chrono::minutes(1);
    patient.pause = milliseconds(1);
    auto later = std::async(std::launch::async, [&] {
        SingleInstance start(settingsFile(dir), dir.path(), patient);
        return start.claim();
    });
    ending.reset();
    EXPECT_EQ(later.get(), Claim::first);
}

// Held without a socket: a copy still starting, or one that hangs before it listens.
TEST(SingleInstance, ACopyThatHoldsTheLockButNeverListensIsNoHandOver)
{
    QTemporaryDir dir;
    const SingleInstance names(settingsFile(dir), dir.path());
    const int held = ::open(QFile::encodeName(names.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    SingleInstance::Waits waits = answered();
    waits.end = milliseconds(20);
    waits.pause = milliseconds(5);
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path(), waits).claim(), Claim::noAnswer);

    // A start told to stop (Ctrl+C while it waits) ends its wait at the next try, however long it could last.
    waits.end = std::chrono::hours(1);
    int tries = 0;
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path(), waits).claim([&tries] { return ++tries == 3; }),
              Claim::abandoned);
    EXPECT_EQ(tries, 3);
    ::close(held);
    // Once it is gone, the start goes ahead.
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path(), impatient()).claim(), Claim::first);
}

// One settings file, however its path is spelled, has one running copy: the guard follows links, also to a file or
// a folder that does not exist yet.
TEST(SingleInstance, TheGuardIsKeyedOnTheFileNotOnTheSpellingOfItsPath)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/Velmor")));
    const QString file = real + QStringLiteral("/Velmor/defaults.json");
    // ~/.config linked elsewhere.
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("config"))));
    // A relative link to the file, which does not exist yet: a write through it makes it.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/Velmor/defaults.json"), dir.filePath(QStringLiteral("linked.json"))));
    // A link to a folder not made yet.
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/later"), dir.filePath(QStringLiteral("later"))));

    const struct {
        const char *spelling;
        QString path;
        QString resolved;
    } cases[] = {
        {"the file's own path", file, file},
        {"through a linked folder", dir.filePath(QStringLiteral("config/Velmor/defaults.json")), file},
        {"with a step back", dir.filePath(QStringLiteral("config/Velmor/../Velmor/./defaults.json")), file},
        {"a link to the file, dangling", dir.filePath(QStringLiteral("linked.json")), file},
        {"a missing folder below a linked one", dir.filePath(QStringLiteral("config/New/defaults.json")),
         real + QStringLiteral("/New/defaults.json")},
        {"through a link to a folder not made yet", dir.filePath(QStringLiteral("later/x/defaults.json")),
         real + QStringLiteral("/later/x/defaults.json")},
    };
    const QString canonicalReal = QFileInfo(real).canonicalFilePath();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spelling);
        QString expected = c.resolved;
        expected.replace(real, canonicalReal);
        EXPECT_EQ(Paths::resolvedFile(c.path), expected);
        EXPECT_EQ(SingleInstance(c.path, dir.path()).socketPath(),
                  SingleInstance(c.resolved, dir.path()).socketPath());
    }
    EXPECT_NE(SingleInstance(real + QStringLiteral("/Velmor/other.json"), dir.path()).socketPath(),
              SingleInstance(file, dir.path()).socketPath());

    // Both spellings meet the same running copy, before and after the file exists.
    const QString linked = dir.filePath(QStringLiteral("config/Velmor/defaults.json"));
    RunningCopy running(linked, dir.path());
    ASSERT_EQ(running.claimed(), Claim::first);
    EXPECT_EQ(SingleInstance(file, dir.path(), answered()).claim(), Claim::handedOver);
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(SingleInstance(dir.filePath(QStringLiteral("linked.json")), dir.path(), answered()).claim(),
              Claim::handedOver);
    EXPECT_EQ(running.requests(), 2);
}

// A ".." after a linked folder steps back from where the link leads, as the kernel opens the file: the start that
// spells the settings file so meets the copy that spells it plainly, and the file beside the link is another one.
TEST(SingleInstance, AStepBackAfterALinkedFolderIsTheFileTheKernelOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("real/sub"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/sub"), dir.filePath(QStringLiteral("sublink"))));
    const QString plain = dir.filePath(QStringLiteral("real/defaults.json"));
    const QString stepBack = dir.filePath(QStringLiteral("sublink/../defaults.json"));
    for (const bool fileExists : {false, true}) {
        SCOPED_TRACE(fileExists ? "the file exists" : "the first start, no file yet");
        if (fileExists) {
            ASSERT_TRUE(QFile(plain).open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(SingleInstance(stepBack, dir.path()).socketPath(), SingleInstance(plain, dir.path()).socketPath());
        EXPECT_NE(SingleInstance(stepBack, dir.path()).socketPath(),
                  SingleInstance(dir.filePath(QStringLiteral("defaults.json")), dir.path()).socketPath());
        RunningCopy running(plain, dir.path());
        ASSERT_EQ(running.claimed(), Claim::first);
        EXPECT_EQ(SingleInstance(stepBack, dir.path(), answered()).claim(), Claim::handedOver);
    }
}

// Connections never pile up in the running copy: each goes after its request, or when its request does not come
// whole in time, answered only when it asked to come forward.
TEST(SingleInstance, TheRunningCopyClosesEveryConnectionAfterItsRequestOrItsTime)
{
    QTemporaryDir dir;
    SingleInstance::Waits waits;
    waits.request = milliseconds(20);
    SingleInstance running(settingsFile(dir), dir.path(), waits);
    ASSERT_EQ(running.claim(), Claim::first);
    QSignalSpy asked(&running, &SingleInstance::activationRequested);
    const struct {
        const char *sent;
        QByteArray request;
        QByteArray answer;
        int requests;
    } cases[] = {
        {"nothing", {}, {}, 0},
        {"half a request", "activ", {}, 0},
        {"another request", "hello\n", {}, 0},
        {"more than a request may be", QByteArray(200, 'a'), {}, 0},
        {"the request", "activate\n", "+", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        asked.clear();
        const int fd = connectTo(running.socketPath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.request.constData(), size_t(c.request.size()), MSG_NOSIGNAL), c.request.size());
        QByteArray received;
        EXPECT_TRUE(waitFor([&] {
            char buffer[8];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0)
                received.append(buffer, got);
            return got == 0 || (got < 0 && errno == ECONNRESET);
        }, 60000)) << "the connection is still open";
        EXPECT_EQ(received, c.answer);
        EXPECT_EQ(asked.count(), c.requests);
        ::close(fd);
    }
}

// Counts the running copy's calls to accept, and answers them as a process without a free file descriptor does
// while `outOfDescriptors` is set: the connection stays queued and the socket readable. (Using the descriptors up for
// real would also take them from the sanitizers, whose checks then fail.)
class CountedSingleInstance : public SingleInstance {
public:
    using SingleInstance::SingleInstance;
    int accepts = 0;
    bool outOfDescriptors = false;

protected:
    int acceptConnection(int listener) override
    {
        ++accepts;
        if (outOfDescriptors) {
            errno = EMFILE;
            return -1;
        }
        return SingleInstance::acceptConnection(listener);
    }
};

// When the process has no file descriptor left, a connection cannot be taken and the socket stays readable: the
// copy stops listening for a while instead of trying again at every pass of its event loop, and takes the
// connection once descriptors are free again.
TEST(SingleInstance, WithoutFileDescriptorsTheRunningCopyRestsInsteadOfSpinning)
{
    QTemporaryDir dir;
    SingleInstance::Waits waits;
    waits.acceptRest = std::chrono::hours(1);
    CountedSingleInstance resting(settingsFile(dir), dir.path(), waits);
    ASSERT_EQ(resting.claim(), Claim::first);
    QSignalSpy asked(&resting, &SingleInstance::activationRequested);
    const int client = requestTo(resting.socketPath());
    ASSERT_GE(client, 0);
    resting.outOfDescriptors = true;
    ASSERT_TRUE(waitFor([&] { return resting.accepts >= 1; }));
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(resting.accepts, 1) << "accept was tried again at every pass";
    EXPECT_EQ(asked.count(), 0);
    ::close(client);

    // With a short rest, the connection waiting in the queue is taken once descriptors are free.
    waits.acceptRest = milliseconds(1);
    QTemporaryDir other;
    CountedSingleInstance running(settingsFile(other), other.path(), waits);
    ASSERT_EQ(running.claim(), Claim::first);
    QSignalSpy answeredRequests(&running, &SingleInstance::activationRequested);
    const int waiting = requestTo(running.socketPath());
    ASSERT_GE(waiting, 0);
    running.outOfDescriptors = true;
    ASSERT_TRUE(waitFor([&] { return running.accepts >= 1; }));
    EXPECT_EQ(answeredRequests.count(), 0);
    running.outOfDescriptors = false;
    EXPECT_TRUE(waitFor([&] { return answeredRequests.count() == 1; }, 60000));
    ::close(waiting);
}

// Another program of the user's may open connections and send nothing, hundreds of them: the running copy takes only
// a few at a time, the rest wait in the kernel's queue, so its descriptors stay for its windows and files. Those
// taken keep their place for their turn; a place that frees (a request read, a connection closed) goes to the next
// in the queue.
TEST(SingleInstance, TheRunningCopyTakesOnlyAFewConnectionsAtATime)
{
    QTemporaryDir dir;
    SingleInstance::Waits waits;
    waits.waitingConnections = 3;
    waits.request = std::chrono::hours(1);
    waits.turn = std::chrono::hours(1);
    CountedSingleInstance running(settingsFile(dir), dir.path(), waits);
    ASSERT_EQ(running.claim(), Claim::first);
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(connectTo(running.socketPath()));
        ASSERT_GE(idle.back(), 0);
    }
    ASSERT_TRUE(waitFor([&] { return running.accepts >= 3; }));
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(running.accepts, 3) << "more connections taken than may wait at once";
    const auto closedByTheCopy = [](int fd) {
        char byte;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    for (int fd : idle)
        EXPECT_FALSE(closedByTheCopy(fd)) << "a connection lost its place before its turn was over";

    // The first one taken goes away: its place goes to the next in the queue, and only to it.
    ::close(idle.front());
    ASSERT_TRUE(waitFor([&] { return running.accepts >= 4; }));
    for (int pass = 0; pass < 20; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(running.accepts, 4);
    for (size_t i = 1; i < idle.size(); ++i)
        ::close(idle[i]);
}

// While connections that send nothing hold every place and fill the kernel's queue, a later start still reaches the
// running copy and is handed over: the longest waiting connection gives its place up once its turn is over, and a
// start that meets a full queue tries again within its wait for the answer.
TEST(SingleInstance, ALaterStartGetsThroughWhileConnectionsThatSendNothingWait)
{
    QTemporaryDir dir;
    SingleInstance::Waits waits;
    waits.waitingConnections = 2;
    waits.request = std::chrono::hours(1);
    waits.turn = milliseconds(1);
    RunningCopy running(settingsFile(dir), dir.path(), waits);
    ASSERT_EQ(running.claimed(), Claim::first);
    const QString socket = SingleInstance(settingsFile(dir), dir.path()).socketPath();

    // The copy's loop is held while the queue fills up, as a copy busy for a moment is.
    running.hang();
    std::vector<int> idle;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray raw = QFile::encodeName(socket);
        std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ASSERT_EQ(errno, EAGAIN);
            ::close(fd);
            break;
        }
        idle.push_back(fd);
        ASSERT_LT(idle.size(), 10000u);
    }
    auto later = std::async(std::launch::async, [&] {
        return SingleInstance(settingsFile(dir), dir.path(), answered()).claim();
    });
    // Gives the start the time to meet the full queue; it passes whenever the copy goes on.
    EXPECT_EQ(later.wait_for(milliseconds(200)), std::future_status::timeout) << "given up at the full queue";
    running.resume();
    EXPECT_EQ(later.get(), Claim::handedOver);
    EXPECT_EQ(running.requests(), 1);
    for (int fd : idle)
        ::close(fd);
}

// Each graphical session of the user's (another display) runs a copy of its own: a window brought forward on a
// display the user is not at would show nothing. One display, however DISPLAY spells it, has one copy; a platform
// without a display keys on the settings file alone, as always.
TEST(SingleInstance, EachDisplayHasARunningCopyOfItsOwn)
{
    struct Case {
        const char *platform, *display, *wayland, *session;
    };
    const Case cases[] = {
        {"xcb", ":0", "", "x11 :0"},
        {"xcb", ":0.0", "", "x11 :0"},
        {"xcb", "unix:0.1", "", "x11 :0"},
        {"xcb", ":1", "", "x11 :1"},
        {"xcb", "localhost:10.0", "", "x11 localhost:10"},
        {"xcb", "", "", ""},
        {"wayland", ":0", "wayland-1", "wayland wayland-1"},
        {"wayland", ":0", "", "wayland wayland-0"},
        {"wayland-egl", "", "wayland-2", "wayland wayland-2"},
        {"offscreen", ":0", "wayland-0", ""},
        {"minimal", ":0", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.display + " " + c.wayland);
        EXPECT_EQ(SingleInstance::displaySession(QLatin1String(c.platform), QLatin1String(c.display),
                                                 QLatin1String(c.wayland)),
                  QLatin1String(c.session));
    }

    QTemporaryDir dir;
    const QString settings = settingsFile(dir);
    const auto socketOf = [&](const QString &session) {
        return SingleInstance(settings, session, dir.path()).socketPath();
    };
    EXPECT_EQ(socketOf(QString()), SingleInstance(settings, dir.path()).socketPath());
    EXPECT_NE(socketOf(QStringLiteral("x11 :0")), socketOf(QString()));
    EXPECT_NE(socketOf(QStringLiteral("x11 :0")), socketOf(QStringLiteral("x11 :1")));
    EXPECT_NE(SingleInstance(settingsFile(dir, "other.json"), QStringLiteral("x11 :0"), dir.path()).socketPath(),
              socketOf(QStringLiteral("x11 :0")));

    // With a copy running on the first display, a start there hands over; one on the second runs there, and the
    // next start on the second display reaches that one.
    RunningCopy first(settings, dir.path(), {}, QStringLiteral("x11 :0"));
    ASSERT_EQ(first.claimed(), Claim::first);
    EXPECT_EQ(SingleInstance(settings, QStringLiteral("x11 :0"), dir.path(), answered()).claim(), Claim::handedOver);
    EXPECT_EQ(first.requests(), 1);
    RunningCopy second(settings, dir.path(), {}, QStringLiteral("x11 :1"));
    EXPECT_EQ(second.claimed(), Claim::first);
    EXPECT_EQ(SingleInstance(settings, QStringLiteral("x11 :1"), dir.path(), answered()).claim(), Claim::handedOver);
    EXPECT_EQ(second.requests(), 1);
    EXPECT_EQ(first.requests(), 1);
}

TEST(SingleInstance, WithoutAPrivateFolderTheStartRunsUnguarded)
{
    EXPECT_EQ(SingleInstance(QStringLiteral("/x/defaults.json"), QString()).claim(), Claim::unguarded);
    // A folder too deep for a socket's address.
    QTemporaryDir dir;
    const QString deep = dir.path() + QLatin1Char('/') + QString(120, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_EQ(SingleInstance(QStringLiteral("/x/defaults.json"), deep).claim(), Claim::unguarded);
}

// The socket and the lock lie where no one else can reach them: the runtime folder when it is the user's alone,
// otherwise a folder of the user's in the temporary folder.
TEST(SingleInstance, ThePrivateFolderIsTheUsersAlone)
{
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    struct Case {
        const char *what;
        std::function<void(const QString &runtime, const QString &own)> prepare;
        enum { runtime, own, none } expected;
        bool needsRoot = false;
    };
    const auto mode = [](const QString &path, mode_t bits) { ::chmod(QFile::encodeName(path).constData(), bits); };
    const QList<Case> cases{
        {"a runtime folder of the user's, closed to others", [](const QString &, const QString &) {}, Case::runtime},
        {"a runtime folder others may enter: the temporary folder's own, made",
         [&](const QString &runtime, const QString &) { mode(runtime, 0755); }, Case::own},
        {"a runtime folder of another owner's",
         [](const QString &runtime, const QString &) {
             ::chown(QFile::encodeName(runtime).constData(), nobody, nobody);
         },
         Case::own, true},
        {"a runtime folder that is a link to a private one",
         [](const QString &runtime, const QString &) {
             QDir().rename(runtime, runtime + QStringLiteral(".real"));
             QFile::link(runtime + QStringLiteral(".real"), runtime);
         },
         Case::own},
        {"no runtime folder, the own one already there and private",
         [](const QString &runtime, const QString &own) {
             QDir().rmdir(runtime);
             QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         Case::own},
        {"no runtime folder, the own one open to others",
         [&](const QString &runtime, const QString &own) {
             QDir().rmdir(runtime);
             QDir().mkdir(own);
             mode(own, 0777);
         },
         Case::none},
        {"no runtime folder, the own one made by someone else",
         [](const QString &runtime, const QString &own) {
             QDir().rmdir(runtime);
             QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             ::chown(QFile::encodeName(own).constData(), nobody, nobody);
         },
         Case::none, true},
        {"no runtime folder, a link in the own one's place",
         [](const QString &runtime, const QString &own) {
             QDir().mkdir(runtime + QStringLiteral(".elsewhere"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile::link(runtime + QStringLiteral(".elsewhere"), own);
             QDir().rmdir(runtime);
         },
         Case::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        const QString temporary = dir.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QDir().mkdir(temporary));
        const QString own = temporary + QStringLiteral("/velmor-") + QString::number(::geteuid());
        c.prepare(runtime, own);

        const QString found = SingleInstance::privateFolder(runtime, temporary);
        switch (c.expected) {
        case Case::runtime: EXPECT_EQ(found, runtime); break;
        case Case::own: {
            EXPECT_EQ(found, own);
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, mode_t(0700));
            break;
        }
        case Case::none: EXPECT_EQ(found, QString()); break;
        }
    }
}

} // namespace SingleInstanceTesting
