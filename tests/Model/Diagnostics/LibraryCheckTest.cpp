#include "Model/Diagnostics/LibraryCheck.h"
#include "Platform/WorkPool.h"
#include "Platform/MachOHeader.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

PluginItem item(const QString &path, const QString &version = QStringLiteral("1.0"))
{
    PluginItem result;
    result.id = path;
    result.currentPath = path;
    result.name = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    result.version = version;
    return result;
}

// Answers from a table instead of the disk, counts what it was asked, and can hold a pass until released.
struct ScriptedReader {
    QMutex mutex;
    QStringList asked;
    QHash<QString, Architectures> answers;
    QSemaphore gate{1000};

    LibraryCheck::ArchitectureReader reader()
    {
        return [this](const QString &path) -> std::optional<Architectures> {
            gate.acquire();
            gate.release();
            QMutexLocker lock(&mutex);
            asked.append(path);
            const auto found = answers.constFind(path);
            return found == answers.cend() ? std::nullopt : std::optional(*found);
        };
    }
    QStringList askedSoFar()
    {
        QMutexLocker lock(&mutex);
        return asked;
    }
};

struct CheckFixture {
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(700000000.0);
    ScriptedReader scripted;
    LibraryCheck check{defaults, clock, scripted.reader()};

    void checkAndWait(const QList<PluginItem> &items)
    {
        check.checkArchitectures(items);
        ASSERT_TRUE(waitFor([this] { return !check.checking(); }));
    }
};

TEST(LibraryCheck, PassReadsEveryBundleAndReplacesTheResults)
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QList<std::uint32_t> &cpuTypes) {
        const QString path = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(SampleLibrary::writeBundle(path, "com.acme." + name, "1.0", {}, false, 256,
                                               SampleLibrary::machOExecutable(cpuTypes)));
        return item(path);
    };
    const PluginItem universal = write("Uni.vst3", {MachOHeader::cpuTypeX86_64, MachOHeader::cpuTypeArm64});
    const PluginItem intel1 = write("Intel1.component", {MachOHeader::cpuTypeX86_64});
    const PluginItem arm = write("Arm.clap", {MachOHeader::cpuTypeArm64});
    const PluginItem intel2 = write("Intel2.vst", {MachOHeader::cpuTypeX86_64});
    const PluginItem missing = item(dir.path() + "/Gone.vst3");

    LibraryCheck check(std::make_shared<MemoryUserDefaults>(), std::make_shared<ManualClock>());
    const QList<PluginItem> all{intel2, universal, missing, intel1, arm};
    check.checkArchitectures(all);
    EXPECT_TRUE(check.checking());
    ASSERT_TRUE(waitFor([&] { return !check.checking(); }));
    EXPECT_EQ(check.archs().size(), 4);
    EXPECT_FALSE(check.archs().contains(missing.id));
    EXPECT_EQ(check.archs().value(universal.id), (Architectures{true, true}));
    EXPECT_EQ(check.checkedSig(), LibraryCheck::signature(all));
    EXPECT_EQ(idsOf(check.intelOnly(all)), QStringList({intel2.id, intel1.id}));

    // A later list's pass replaces the results; an empty list changes nothing.
    check.checkArchitectures({arm});
    ASSERT_TRUE(waitFor([&] { return !check.checking(); }));
    EXPECT_EQ(check.archs().keys(), QStringList{arm.id});
    check.checkArchitectures({});
    EXPECT_FALSE(check.checking());
    EXPECT_EQ(check.archs().keys(), QStringList{arm.id});
}

// Stopped when the application quits, a pass reads no further bundle on any of its threads and hands nothing back,
// and no later pass starts.
TEST(LibraryCheck, AStoppedCheckReadsNoFurtherBundle)
{
    QList<PluginItem> items;
    for (int i = 0; i < 2000; ++i)
        items.append(item(QStringLiteral("/P/%1.vst3").arg(i)));
    std::atomic<int> reads{0};
    // Reads begun once stop() had returned: each of the pass's threads (at most eight) may have been on its way to
    // one when the stop came, none goes on to another.
    std::atomic<int> readsAfterStop{0};
    std::atomic<bool> stopped{false};
    LibraryCheck *quitting = nullptr;
    LibraryCheck check(std::make_shared<MemoryUserDefaults>(), std::make_shared<ManualClock>(), [&](const QString &) {
        if (stopped)
            ++readsAfterStop;
        if (++reads == 10) {
            quitting->stop();
            stopped = true;
        }
        return std::optional<Architectures>(Architectures{true, false});
    });
    quitting = &check;
    check.checkArchitectures(items);
    ASSERT_TRUE(workPool().waitForDone(10000));
    drainEvents();
    EXPECT_LE(readsAfterStop, 8);
    EXPECT_TRUE(check.archs().isEmpty());

    const int before = reads;
    check.checkArchitectures(items.mid(0, 5));
    ASSERT_TRUE(workPool().waitForDone(10000));
    EXPECT_EQ(reads, before);
}

// A quit while the pass reads: the threads that were reading finish that bundle and start no other, the pass hands
// nothing back, and the quit's wait for the pool ends as soon as those reads do.
TEST(LibraryCheck, AQuitDuringThePassStartsNoFurtherRead)
{
    QList<PluginItem> items;
    for (int i = 0; i < 5000; ++i)
        items.append(item(QStringLiteral("/P/%1.vst3").arg(i)));
    QSemaphore latch;   // every read waits here until the quit was asked for
    QSemaphore reading; // one per read begun
    std::atomic<int> reads{0};
    LibraryCheck check(std::make_shared<MemoryUserDefaults>(), std::make_shared<ManualClock>(), [&](const QString &) {
        ++reads;
        reading.release();
        latch.acquire();
        latch.release();
        return std::optional<Architectures>(Architectures{false, true});
    });
    QSignalSpy changedSpy(&check, &LibraryCheck::changed);
    check.checkArchitectures(items);
    ASSERT_TRUE(reading.tryAcquire(1, 10000));
    check.stop();
    const int begun = reads;
    latch.release();
    ASSERT_TRUE(workPool().waitForDone(10000));
    drainEvents();
    // A thread past its look at the stop but not yet counted may still add its one read.
    EXPECT_LE(reads - begun, 8);
    EXPECT_LT(reads, 100);
    EXPECT_TRUE(check.archs().isEmpty());
    EXPECT_TRUE(check.checkedSig().isEmpty());
    EXPECT_EQ(changedSpy.count(), 1); // the pass's start only
}

// The signature of tens of thousands of plug-ins takes a while: it is formed away from the main thread, once for a
// list, and the very list a pass was for costs nothing when asked for again (the screen asks on every visit and
// for every list the store publishes). An equal list that is another object is compared, not read again.
TEST(LibraryCheck, TheSignatureIsFormedOnceAListInTheBackground)
{
    CheckFixture f;
    f.scripted.answers = {{"/P/A.vst3", {false, true}}, {"/P/B.vst3", {true, true}}};
    std::atomic<int> formed{0};
    std::atomic<int> formedOnMain{0};
    QThread *const main = QThread::currentThread();
    f.check.setSignatureObserver([&] {
        ++formed;
        if (QThread::currentThread() == main)
            ++formedOnMain;
    });
    const QList<PluginItem> list{item("/P/A.vst3"), item("/P/B.vst3")};
    f.checkAndWait(list);
    drainEvents();
    EXPECT_EQ(formed, 1);
    EXPECT_EQ(f.scripted.askedSoFar().size(), 2);
    EXPECT_EQ(idsOf(f.check.intelOnly(list)), QStringList{"/P/A.vst3"});

    f.check.checkArchitectures(list);
    EXPECT_FALSE(f.check.checking());
    drainEvents();
    EXPECT_EQ(formed, 1);

    const QList<PluginItem> equal(list.cbegin(), list.cend());
    ASSERT_FALSE(equal.isSharedWith(list));
    QSignalSpy archsSpy(&f.check, &LibraryCheck::archsChanged);
    f.checkAndWait(equal);
    drainEvents();
    EXPECT_EQ(formed, 2);
    EXPECT_EQ(f.scripted.askedSoFar().size(), 2);
    EXPECT_EQ(archsSpy.count(), 0);
    EXPECT_EQ(f.check.checkedSig(), LibraryCheck::signature(list));
    EXPECT_EQ(idsOf(f.check.intelOnly(equal)), QStringList{"/P/A.vst3"});
    f.check.checkArchitectures(equal);
    EXPECT_FALSE(f.check.checking());
    EXPECT_EQ(formedOnMain, 0);
}

TEST(LibraryCheck, SignatureIsIdVersionAndPathInAnyOrder)
{
    PluginItem a = item("/P/A.vst3", "1.0");
    PluginItem b = item("/P/B.vst3", "2.0");
    EXPECT_EQ(LibraryCheck::signature({a, b}), QSet<QString>({"/P/A.vst3|1.0|/P/A.vst3", "/P/B.vst3|2.0|/P/B.vst3"}));
    EXPECT_EQ(LibraryCheck::signature({a, b}), LibraryCheck::signature({b, a}));
    PluginItem moved = a;
    moved.currentPath += ".disabled";
    EXPECT_NE(LibraryCheck::signature({moved, b}), LibraryCheck::signature({a, b}));
}

TEST(LibraryCheck, SameListIsCheckedOnceAndANewVersionChecksAgain)
{
    CheckFixture f;
    const QList<PluginItem> list{item("/P/A.vst3"), item("/P/B.vst3")};
    f.checkAndWait(list);
    f.checkAndWait(list);
    EXPECT_EQ(f.scripted.askedSoFar().size(), 2);

    QList<PluginItem> updated = list;
    updated[1].version = "1.1";
    f.checkAndWait(updated);
    EXPECT_EQ(f.scripted.askedSoFar().size(), 4);
}

TEST(LibraryCheck, ListsAskedForDuringAPassLeadToOnePassForTheLatest)
{
    CheckFixture f;
    f.scripted.answers = {{"/A.vst3", {false, true}}, {"/B.vst3", {true, false}}, {"/C.vst3", {true, true}}};
    QSignalSpy checkingSpy(&f.check, &LibraryCheck::checkingChanged);
    f.scripted.gate.acquire(1000); // the pass for A waits until released

    f.check.checkArchitectures({item("/A.vst3")});
    f.check.checkArchitectures({item("/B.vst3")});
    f.check.checkArchitectures({item("/C.vst3")});
    EXPECT_EQ(idsOf(f.check.wanted()), QStringList{"/C.vst3"});
    drainEvents();
    EXPECT_TRUE(f.check.checking());
    EXPECT_TRUE(f.check.archs().isEmpty());

    f.scripted.gate.release(1000);
    ASSERT_TRUE(waitFor([&] { return !f.check.checking() && f.check.checkedSig().contains("/C.vst3|1.0|/C.vst3"); }));
    drainEvents();
    EXPECT_EQ(f.scripted.askedSoFar(), QStringList({"/A.vst3", "/C.vst3"}));
    EXPECT_EQ(f.check.archs().keys(), QStringList{"/C.vst3"});
    // Two passes: on, off and on again when A's ended, off when C's ended.
    EXPECT_EQ(checkingSpy.count(), 4);
}

TEST(LibraryCheck, AfterAPassTheLatestListAskedForIsTheOneChecked)
{
    // A was checked; B's pass is running while the lists below are asked for, the last one being the list shown.
    struct Case {
        const char *name;
        QStringList askedDuringB;
        QString latest;
    };
    const QList<Case> cases{
        {"back to the list checked before", {"/A.vst3"}, "/A.vst3"},
        {"another list, then back to the one checked before", {"/C.vst3", "/A.vst3"}, "/A.vst3"},
        {"back to the list being checked", {"/C.vst3", "/B.vst3"}, "/B.vst3"},
        {"a new list", {"/A.vst3", "/C.vst3"}, "/C.vst3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CheckFixture f;
        f.scripted.answers = {{"/A.vst3", {false, true}}, {"/B.vst3", {true, false}}, {"/C.vst3", {true, true}}};
        f.checkAndWait({item("/A.vst3")});
        f.scripted.gate.acquire(1000); // B's pass waits until released
        f.check.checkArchitectures({item("/B.vst3")});
        for (const QString &path : c.askedDuringB)
            f.check.checkArchitectures({item(path)});
        f.scripted.gate.release(1000);

        const QSet<QString> latest = LibraryCheck::signature({item(c.latest)});
        ASSERT_TRUE(waitFor([&] { return !f.check.checking() && f.check.checkedSig() == latest; }));
        drainEvents();
        EXPECT_FALSE(f.check.checking());
        EXPECT_EQ(f.check.checkedSig(), latest);
        EXPECT_EQ(f.check.archs().keys(), QStringList{c.latest});
    }
}

TEST(LibraryCheck, BaselineChanges)
{
    CheckFixture f;
    const QString vst3 = "/Library/Audio/Plug-Ins/VST3/";
    const QString aax = "/Library/Application Support/Avid/Audio/Plug-Ins/";

    // Without a baseline nothing counts as changed.
    const QList<PluginItem> now{item(vst3 + "Same.vst3", "1.0"), item(vst3 + "Newer.vst3", "2.1"),
                                item(vst3 + "Unversioned.vst3", "3.0"), item(vst3 + "New.vst3", "1.0")};
    const LibraryChanges none = f.check.changes(now, true);
    EXPECT_TRUE(none.updated.isEmpty() && none.added.isEmpty() && none.removed.isEmpty());
    EXPECT_EQ(f.check.snapshotDate(), std::nullopt);
    f.check.markChecked({}, true);
    EXPECT_EQ(f.defaults->writeCount(), 0);

    f.defaults->setStringMap(LibraryCheck::snapKey, {{vst3 + "Same.vst3", "1.0"},
                                                      {vst3 + "Newer.vst3", "2.0"},
                                                      {vst3 + "Unversioned.vst3", ""},
                                                      {vst3 + "Zeta.vst3", "1.0"},
                                                      {"/Library/Audio/Plug-Ins/Components/alpha.component", "1.0"},
                                                      {vst3 + "Pro-Q 3.1.vst3", "3.1"},
                                                      {aax + "Gone.aaxplugin", "1.0"},
                                                      {aax + "Kept.AAXPlugin", "1.0"}});
    const LibraryChanges hidden = f.check.changes(now, false);
    ASSERT_EQ(hidden.updated.size(), 1);
    EXPECT_EQ(hidden.updated[0].first.id, vst3 + "Newer.vst3");
    EXPECT_EQ(hidden.updated[0].second, "2.0");
    EXPECT_EQ(idsOf(hidden.added), QStringList{vst3 + "New.vst3"});
    // Upper case sorts first; a dot inside the name stays; AAX keys are left out while AAX is hidden.
    EXPECT_EQ(hidden.removed, QStringList({"Pro-Q 3.1", "Zeta", "alpha"}));
    EXPECT_EQ(f.check.changes(now, true).removed, QStringList({"Gone", "Kept", "Pro-Q 3.1", "Zeta", "alpha"}));

    // Marking with AAX hidden keeps the AAX part of the baseline and replaces the rest.
    QSignalSpy snapshotSpy(&f.check, &LibraryCheck::snapshotChanged);
    f.clock->set(710000000.0);
    f.check.markChecked(now, false);
    EXPECT_EQ(snapshotSpy.count(), 1);
    EXPECT_EQ(f.check.snapshotDate(), 710000000.0);
    StringMap expected{{aax + "Gone.aaxplugin", "1.0"}, {aax + "Kept.AAXPlugin", "1.0"}};
    for (const PluginItem &i : now)
        expected.insert(i.id, i.version);
    EXPECT_EQ(f.defaults->stringMap(LibraryCheck::snapKey), expected);
    const LibraryChanges after = f.check.changes(now, false);
    EXPECT_TRUE(after.updated.isEmpty() && after.added.isEmpty() && after.removed.isEmpty());

    // With AAX shown the list is the whole library: earlier AAX entries not in it are dropped.
    const PluginItem kept = item(aax + "Kept.AAXPlugin", "1.0");
    f.check.markChecked({kept}, true);
    EXPECT_EQ(f.defaults->stringMap(LibraryCheck::snapKey), StringMap({{kept.id, "1.0"}}));
}

TEST(LibraryCheck, UnreadableBaselineCountsAsNone)
{
    CheckFixture f;
    f.defaults->setString(LibraryCheck::snapKey, "not a dictionary");
    f.defaults->setString(LibraryCheck::snapDateKey, "yesterday");
    const QList<PluginItem> now{item("/P/A.vst3")};
    const LibraryChanges changes = f.check.changes(now, true);
    EXPECT_TRUE(changes.updated.isEmpty() && changes.added.isEmpty() && changes.removed.isEmpty());
    EXPECT_EQ(f.check.snapshotDate(), std::nullopt);

    // Marked afresh, even with AAX hidden.
    f.check.markChecked(now, false);
    EXPECT_EQ(f.defaults->stringMap(LibraryCheck::snapKey), StringMap({{"/P/A.vst3", "1.0"}}));
}

} // namespace
