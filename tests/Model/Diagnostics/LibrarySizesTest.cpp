#include "Model/Diagnostics/LibrarySizes.h"
#include "Platform/WorkPool.h"
#include "TestSupport.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <pthread.h>
#include <sched.h>

namespace {

ContentLibrary library(const QString &id, const QStringList &paths)
{
    return {id, QStringLiteral("detail"), paths, QStringLiteral("com.example.manager")};
}

// Every folder "exists"; sizes come from a table, and each measurement is counted.
struct Measurer {
    QHash<QString, qint64> bytes;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    LibrarySizes::Measure measure() const
    {
        return [bytes = bytes, calls = calls](const QString &path, const MeasurementStop *) {
            ++*calls;
            return bytes.value(path, 0);
        };
    }
};

LibrarySizes::ExistingPaths allExist()
{
    return [](const ContentLibrary &l) { return l.paths; };
}

// What a thread runs at, as the thread pool's record and as the system has it.
struct LibrarySizesThreadState {
    QThread *thread = nullptr;
    QThread::Priority recorded = QThread::InheritPriority;
    int policy = -1;
    int priority = -1;

    static LibrarySizesThreadState current()
    {
        LibrarySizesThreadState state{QThread::currentThread(), QThread::currentThread()->priority()};
        sched_param param{};
        if (::pthread_getschedparam(::pthread_self(), &state.policy, &param) == 0)
            state.priority = param.sched_priority;
        return state;
    }
    friend bool operator==(const LibrarySizesThreadState &, const LibrarySizesThreadState &) = default;
};

std::vector<QString> librarySizesWarnings;

void librarySizesRecordWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        librarySizesWarnings.push_back(message);
}

} // namespace

TEST(LibrarySizes, MeasuresEachLibraryOncePerRun)
{
    Measurer m;
    m.bytes = {{QStringLiteral("/a1"), 1024}, {QStringLiteral("/a2"), 2048}, {QStringLiteral("/b"), 4096}};
    LibrarySizes sizes({library(QStringLiteral("A"), {QStringLiteral("/a1"), QStringLiteral("/a2")}),
                        library(QStringLiteral("B"), {QStringLiteral("/b")}),
                        library(QStringLiteral("Gone"), {QStringLiteral("/gone")})},
                       [](const ContentLibrary &l) {
                           // The last library's folders were removed after the list was made.
                           return l.id == QLatin1String("Gone") ? QStringList() : l.paths;
                       },
                       m.measure());
    int signals_ = 0;
    QObject::connect(&sizes, &LibrarySizes::changed, [&] { ++signals_; });

    sizes.computeIfNeeded();
    EXPECT_TRUE(sizes.computing());
    sizes.computeIfNeeded(); // while measuring: nothing more
    ASSERT_TRUE(waitFor([&] { return !sizes.computing(); }));
    const QHash<QString, qint64> expected{
        {QStringLiteral("A"), 3072}, {QStringLiteral("B"), 4096}, {QStringLiteral("Gone"), 0}};
    EXPECT_EQ(sizes.sizes(), expected);
    EXPECT_EQ(sizes.total(), 3072 + 4096);
    EXPECT_EQ(signals_, 2) << "one when it starts, one with all the figures";

    sizes.computeIfNeeded(); // shown again, or Recompute: the libraries are not measured again
    drainEvents();
    EXPECT_FALSE(sizes.computing());
    EXPECT_EQ(m.calls->load(), 3);
}

// Figures near the 64-bit limit (du of a huge sparse or network volume) stay at the limit instead of wrapping round
// to a negative size.
TEST(LibrarySizes, SumsStopAtTheLargestCount)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 exa = 1'000'000'000'000'000'000;
    struct Case {
        const char *name;
        QList<QList<qint64>> libraries; // each library's folders' figures
        QList<qint64> perLibrary;
        qint64 total;
    };
    const QList<Case> cases{
        {"three libraries of 4 EB", {{4 * exa}, {4 * exa}, {4 * exa}}, {4 * exa, 4 * exa, 4 * exa}, max},
        {"one library, two folders of 5 EB", {{5 * exa, 5 * exa}, {1}}, {max, 1}, max},
        {"a library at the limit and one more byte", {{max}, {1}}, {max, 1}, max},
        {"just below the limit stays exact", {{max - 2}, {1}}, {max - 2, 1}, max - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Measurer m;
        QList<ContentLibrary> libraries;
        for (qsizetype l = 0; l < c.libraries.size(); ++l) {
            QStringList paths;
            for (qsizetype p = 0; p < c.libraries[l].size(); ++p) {
                paths.append(QStringLiteral("/%1/%2").arg(l).arg(p));
                m.bytes.insert(paths.last(), c.libraries[l][p]);
            }
            libraries.append(library(QString::number(l), paths));
        }
        LibrarySizes sizes(libraries, allExist(), m.measure());
        sizes.computeIfNeeded();
        ASSERT_TRUE(waitFor([&] { return !sizes.computing(); }));
        for (qsizetype l = 0; l < c.perLibrary.size(); ++l)
            EXPECT_EQ(sizes.sizes().value(QString::number(l)), c.perLibrary[l]) << l;
        EXPECT_EQ(sizes.total(), c.total);
    }
}

// The pool thread that measured goes back to what it ran at before, in the pool's record and in the system's
// scheduling (here the batch policy, set on it before), and nothing is refused on the way: the next work on that
// thread runs as it would have.
TEST(LibrarySizes, ThePoolThreadGetsBackWhatItRanAt)
{
    QThreadPool &pool = workPool();
    ASSERT_TRUE(pool.waitForDone(30000)); // no thread left from earlier work
    const int maxThreads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    const auto onThePool = [&pool](const std::function<void()> &work) {
        pool.start(work);
        EXPECT_TRUE(waitFor([&pool] { return pool.activeThreadCount() == 0; }));
    };
    LibrarySizesThreadState before;
    onThePool([&before] {
        sched_param param{};
        EXPECT_EQ(::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &param), 0);
        before = LibrarySizesThreadState::current();
    });

    librarySizesWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(librarySizesRecordWarning);
    Measurer m;
    m.bytes = {{QStringLiteral("/a"), 1024}};
    LibrarySizes sizes({library(QStringLiteral("A"), {QStringLiteral("/a")})}, allExist(), m.measure());
    sizes.computeIfNeeded();
    EXPECT_TRUE(waitFor([&] { return !sizes.computing(); }));
    EXPECT_EQ(sizes.total(), 1024);
    LibrarySizesThreadState after;
    onThePool([&after] { after = LibrarySizesThreadState::current(); });
    qInstallMessageHandler(previous);
    pool.setMaxThreadCount(maxThreads);

    EXPECT_EQ(before.policy, SCHED_BATCH);
    EXPECT_TRUE(after == before) << "recorded " << after.recorded << " (was " << before.recorded << "), policy "
                                 << after.policy << ", priority " << after.priority;
    EXPECT_EQ(librarySizesWarnings, std::vector<QString>{});
}

TEST(LibrarySizes, NoLibrariesPublishesNothingEachTime)
{
    Measurer m;
    LibrarySizes sizes({}, allExist(), m.measure());
    for (int i = 0; i < 2; ++i) {
        sizes.computeIfNeeded();
        ASSERT_TRUE(waitFor([&] { return !sizes.computing(); }));
        EXPECT_TRUE(sizes.sizes().isEmpty());
        EXPECT_EQ(sizes.total(), 0);
    }
}

// Quitting while du runs over a large library: the stop kills du and the worker returns, so the thread pool the
// application waits for at exit is free at once; nothing is published.
TEST(LibrarySizes, StopDuringABlockedMeasurementReturnsPromptly)
{
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/du");
    const QString started = dir.path() + QStringLiteral("/started");
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ntouch '" + started.toUtf8() + "'\nexec sleep 600\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    LibrarySizes sizes({library(QStringLiteral("Big"), {QStringLiteral("/big"), QStringLiteral("/big2")})},
                       allExist(),
                       [program](const QString &path, const MeasurementStop *stop) {
                           return DiskUsage(program).bytes(path, stop);
                       });
    sizes.computeIfNeeded();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }));

    sizes.stop();
    // Generous: a hang would be the 600 s of the fake du.
    EXPECT_TRUE(workPool().waitForDone(30000));
    drainEvents();
    EXPECT_TRUE(sizes.sizes().isEmpty());
    sizes.computeIfNeeded();
    EXPECT_TRUE(workPool().waitForDone(30000)) << "a stopped object measures nothing";
}
