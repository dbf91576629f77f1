#include "Model/Diagnostics/LibrarySizes.h"
#include "TestSupport.h"

#include <QFile>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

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
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    drainEvents();
    EXPECT_TRUE(sizes.sizes().isEmpty());
    sizes.computeIfNeeded();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000)) << "a stopped object measures nothing";
}
