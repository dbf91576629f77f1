#include "Platform/FileOperations.h"
#include "Platform/FolderWatcher.h"
#include "Platform/Scheduler.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class FakeFolderWatcher final : public FolderWatcher {
public:
    QList<QStringList> watched;

    QStringList watch(const QStringList &paths) override
    {
        watched.append(paths);
        return paths;
    }
    void fire() { emit changed(); }
};

// Renames that wait for the test's word, as an apply waits for an administrator's password.
class GatedRenames final : public FileOperations {
public:
    QSemaphore started;
    QSemaphore go;

    int renameNoReplace(const QString &from, const QString &to) override
    {
        started.release();
        go.acquire();
        return FileOperations::renameNoReplace(from, to);
    }
};

// A store whose timers run on the fixture's manual clock and whose walks are counted.
struct WatchFixture {
    StoreFixture fixture;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(fixture.clock);
    std::unique_ptr<PluginStore> store;
    FakeFolderWatcher *watcher = nullptr;
    std::atomic<int> walks = 0;

    explicit WatchFixture(bool fakeWatcher = true, std::shared_ptr<FileOperations> files = nullptr)
    {
        StoreServices services = fixture.services();
        if (files)
            services.files = std::move(files);
        store = std::make_unique<PluginStore>(services);
        SampleLibrary::writeBundle(fixture.tree.sys("/Library/Audio/Plug-Ins/VST3/Vendor/Plug.vst3"),
                                   QStringLiteral("com.acme.plug"), QStringLiteral("1.0"), QString(), false);
        store->setScheduler(scheduler);
        if (fakeWatcher) {
            watcher = new FakeFolderWatcher;
            store->setFolderWatcher(watcher);
        }
        store->setWalkFunction([this](const QStringList &roots, bool includeAAX) {
            ++walks;
            return LibraryWalk::walk(roots, includeAAX);
        });
        scanAndSettle();
    }

    void scanAndSettle()
    {
        StoreFixture::scanAndWait(*store);
        // Past the rule that ignores events right after a scan.
        scheduler->advance(10);
    }

    // Moves time forward; true when that started a rescan, which is then waited for.
    bool advanceRescans(double seconds)
    {
        const int before = walks;
        scheduler->advance(seconds);
        const bool started = store->working();
        waitFor([this] { return !store->working(); });
        drainEvents();
        return started && walks == before + 1;
    }
};

TEST(Watch, RescanConditions)
{
    struct Case {
        const char *name;
        bool autoRefresh = true;
        double now = 100;
        double suppressUntil = 0;
        double lastScanFinished = 50;
        bool pendingEmpty = true;
        bool working = false;
        bool computingSizes = false;
        bool allowed = true;
    };
    const Case cases[] = {
        {"all clear"},
        {"automatic refresh off", false, 100, 0, 50, true, false, false, false},
        {"suppressed", true, 100, 100.5, 50, true, false, false, false},
        {"suppression just over", true, 100, 100, 50, true, false, false, true},
        {"1.9 s after a scan", true, 100, 0, 98.1, true, false, false, false},
        {"exactly 2 s after a scan", true, 100, 0, 98, true, false, false, false},
        {"2.1 s after a scan", true, 100, 0, 97.9, true, false, false, true},
        {"staged changes", true, 100, 0, 50, false, false, false, false},
        {"working", true, 100, 0, 50, true, true, false, false},
        {"measuring sizes", true, 100, 0, 50, true, false, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PluginStore::autoRescanAllowed(c.autoRefresh, c.now, c.suppressUntil, c.lastScanFinished,
                                                 c.pendingEmpty, c.working, c.computingSizes),
                  c.allowed)
            << c.name;
    }
}

TEST(Watch, ABurstOfEventsLeadsToOneRescanAfterTheLastOne)
{
    WatchFixture f;
    for (int i = 0; i < 10; ++i) {
        f.watcher->fire();
        f.scheduler->advance(0.1);
    }
    EXPECT_FALSE(f.advanceRescans(1.39)); // 1.49 s after the last event
    EXPECT_TRUE(f.advanceRescans(0.02));
    EXPECT_FALSE(f.advanceRescans(30));
    EXPECT_EQ(f.walks, 2);
    // Silent: the status line keeps what it had.
    EXPECT_TRUE(f.store->lastMessage().isEmpty());
}

// Right after a scan no rescan starts, but a change told then is not lost: it is rescanned for once the time since
// the scan allows it.
TEST(Watch, EventsRightAfterAScanWaitForTheTimeSinceIt)
{
    WatchFixture f;
    StoreFixture::scanAndWait(*f.store);
    f.scheduler->advance(0.4);
    f.store->diskChanged();
    EXPECT_FALSE(f.advanceRescans(1.5)); // checked 1.9 s after the scan
    EXPECT_TRUE(f.advanceRescans(0.2));
    EXPECT_FALSE(f.advanceRescans(30));

    StoreFixture::scanAndWait(*f.store);
    f.scheduler->advance(0.6);
    f.store->diskChanged(); // the application came to the front
    EXPECT_TRUE(f.advanceRescans(1.5)); // 2.1 s after the scan
    EXPECT_FALSE(f.advanceRescans(30));
}

// While changes are staged nothing rescans; a change told meanwhile is rescanned for once they are discarded, and
// not again after an apply, whose own rescan starts after it.
TEST(Watch, AChangeWhileChangesAreStagedIsRescannedForOnceTheyAreGone)
{
    WatchFixture f;
    f.store->setDesired(f.store->items().first(), false);
    f.watcher->fire();
    EXPECT_FALSE(f.advanceRescans(5));
    f.store->discardPending();
    EXPECT_TRUE(f.advanceRescans(0.1));
    EXPECT_FALSE(f.advanceRescans(30));

    f.store->setDesired(f.store->items().first(), false);
    f.watcher->fire();
    EXPECT_FALSE(f.advanceRescans(5));
    const int walks = f.walks;
    f.store->applyPending();
    ASSERT_TRUE(waitFor([&f, walks] { return !f.store->working() && f.walks == walks + 1; }));
    drainEvents();
    EXPECT_FALSE(f.advanceRescans(30));
    EXPECT_EQ(f.walks, walks + 1);
}

// A bundle added just after a scan's walk passed its folder: the event comes while the scan runs, and the scan's
// list lacks the bundle; the rescan for it follows once the scan is done and the time since it allows.
TEST(Watch, AChangeWhileAScanRunsIsRescannedForAfterIt)
{
    WatchFixture f;
    QSemaphore walked;
    QSemaphore release;
    f.store->setWalkFunction([&](const QStringList &roots, bool includeAAX) {
        ++f.walks;
        PluginStore::WalkResult result = LibraryWalk::walk(roots, includeAAX);
        walked.release();
        release.acquire();
        return result;
    });
    f.store->scan(true);
    walked.acquire();
    const QString added = f.fixture.tree.sys("/Library/Audio/Plug-Ins/VST3/Vendor/Added.vst3");
    ASSERT_TRUE(SampleLibrary::writeBundle(added, QStringLiteral("com.acme.added"), QStringLiteral("1.0"), QString(),
                                           false));
    f.scheduler->advance(0.05);
    f.watcher->fire();
    f.scheduler->advance(5); // the check finds the scan running
    release.release();
    waitFor([&f] { return !f.store->working(); });
    drainEvents();
    ASSERT_EQ(f.store->items().size(), 1);

    release.release(100); // the rescan's walk does not wait
    EXPECT_FALSE(f.advanceRescans(1.9));
    EXPECT_TRUE(f.advanceRescans(0.2));
    ASSERT_EQ(f.store->items().size(), 2);
    EXPECT_EQ(f.store->items().first().currentPath, added);
    EXPECT_FALSE(f.advanceRescans(30));
    EXPECT_EQ(f.walks, 3);
}

// Plug-ins removed by another program while sizes are measured: the event waits for the measurement, not for the
// next change.
TEST(Watch, AChangeWhileSizesAreMeasuredIsRescannedForAfterwards)
{
    WatchFixture f;
    f.store->computeSizes();
    ASSERT_TRUE(f.store->computingSizes());
    ASSERT_TRUE(QDir(f.fixture.tree.sys("/Library/Audio/Plug-Ins/VST3/Vendor")).removeRecursively());
    f.watcher->fire();
    EXPECT_FALSE(f.advanceRescans(5));
    waitFor([&f] { return !f.store->computingSizes(); });
    drainEvents();
    EXPECT_TRUE(f.advanceRescans(0.1));
    EXPECT_TRUE(f.store->items().isEmpty());
    EXPECT_FALSE(f.advanceRescans(30));
}

// A walk stuck in a dead folder holds automatic rescans back only while it belongs to the newest scan.
TEST(Watch, AStuckWalkThatWasSupersededDoesNotHoldRescansBack)
{
    WatchFixture f;
    HungWalks stuck;
    f.store->setWalkFunction(stuck.walk());
    f.store->scan(false);
    ASSERT_TRUE(stuck.waitUntilWaiting(1));
    f.scheduler->advance(10);
    f.watcher->fire();
    f.scheduler->advance(5);
    EXPECT_EQ(f.walks, 1); // only the first scan's

    f.store->setWalkFunction([&f](const QStringList &roots, bool includeAAX) {
        ++f.walks;
        return LibraryWalk::walk(roots, includeAAX);
    });
    f.scanAndSettle();
    EXPECT_FALSE(f.store->working());
    f.watcher->fire();
    EXPECT_TRUE(f.advanceRescans(1.5));
    EXPECT_EQ(f.walks, 3);
}

TEST(Watch, AutomaticRefreshSetting)
{
    const std::pair<const char *, std::function<void(UserDefaults &)>> cases[] = {
        {"absent", [](UserDefaults &) {}},
        {"true", [](UserDefaults &d) { d.setBool(PluginStore::autoRefreshKey, true); }},
        {"not a boolean", [](UserDefaults &d) { d.setString(PluginStore::autoRefreshKey, "no"); }},
        {"false", [](UserDefaults &d) { d.setBool(PluginStore::autoRefreshKey, false); }},
    };
    for (const auto &[name, store] : cases) {
        WatchFixture f;
        store(*f.fixture.defaults);
        f.watcher->fire();
        EXPECT_EQ(f.advanceRescans(1.5), std::string(name) != "false") << name;
        // Scans keep the watch list up to date either way.
        const qsizetype watchCalls = f.watcher->watched.size();
        StoreFixture::scanAndWait(*f.store);
        EXPECT_EQ(f.watcher->watched.size(), watchCalls + 1) << name;
    }
}

// Folder notifications are not recursive here: every folder the walk listed is watched, and the list follows
// the folders after each scan.
TEST(Watch, WatchesEveryListedFolderAndFollowsChanges)
{
    WatchFixture f;
    const FixtureTree &tree = f.fixture.tree;
    const QString vst3 = tree.sys("/Library/Audio/Plug-Ins/VST3");
    const QStringList first = f.watcher->watched.last();
    EXPECT_TRUE(first.contains(vst3));
    EXPECT_TRUE(first.contains(vst3 + "/Vendor"));
    EXPECT_FALSE(first.contains(vst3 + "/Vendor/Plug.vst3"));
    EXPECT_FALSE(first.contains(tree.sys("/Library/Audio/Plug-Ins/VST"))); // does not exist
    EXPECT_EQ(f.store->watchedPaths(), first);

    QDir(vst3 + "/Vendor").removeRecursively();
    QDir().mkpath(tree.sys("/Library/Audio/Plug-Ins/CLAP/New"));
    StoreFixture::scanAndWait(*f.store);
    const QStringList second = f.watcher->watched.last();
    EXPECT_FALSE(second.contains(vst3 + "/Vendor"));
    EXPECT_TRUE(second.contains(tree.sys("/Library/Audio/Plug-Ins/CLAP")));
    EXPECT_TRUE(second.contains(tree.sys("/Library/Audio/Plug-Ins/CLAP/New")));
}

// A link inside a plug-in folder to a large tree (the whole disk, say) is followed by the walk, but only a bounded
// number of folders is watched: the roots always, then the shallowest listed folders.
TEST(Watch, ALinkToALargeTreeDoesNotHaveItAllWatched)
{
    WatchFixture f;
    const FixtureTree &tree = f.fixture.tree;
    const QString vst3 = tree.sys("/Library/Audio/Plug-Ins/VST3");
    const QString machine = tree.dir.path() + "/machine";
    // 12 + 144 + 1728 folders behind the link.
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 12; ++b) {
            for (int c = 0; c < 12; ++c)
                ASSERT_TRUE(QDir().mkpath(QStringLiteral("%1/%2/%3/%4").arg(machine).arg(a).arg(b).arg(c)));
        }
    }
    ASSERT_TRUE(QFile::link(machine, vst3 + "/Everything"));
    QDir().mkpath(vst3 + "/Vendor/Deeper");
    StoreFixture::scanAndWait(*f.store);

    const QStringList watched = f.watcher->watched.last();
    EXPECT_LE(watched.size(), PluginStore::maxWatchedFolders + f.store->scanRoots().size());
    EXPECT_GE(watched.size(), PluginStore::maxWatchedFolders);
    EXPECT_EQ(QSet<QString>(watched.begin(), watched.end()).size(), watched.size());
    for (const QString &root : f.store->scanRoots()) {
        if (QFileInfo::exists(root)) {
            EXPECT_TRUE(watched.contains(root)) << root.toStdString();
        }
    }
    QStringList shallow{vst3 + "/Vendor", vst3 + "/Vendor/Deeper", vst3 + "/Everything"};
    for (int a = 0; a < 12; ++a) {
        shallow.append(QStringLiteral("%1/Everything/%2").arg(vst3).arg(a));
        for (int b = 0; b < 12; ++b)
            shallow.append(QStringLiteral("%1/Everything/%2/%3").arg(vst3).arg(a).arg(b));
    }
    for (const QString &folder : shallow)
        EXPECT_TRUE(watched.contains(folder)) << folder.toStdString();
}

// A root written with a trailing slash (a stored folder that was never standardized) is watched once, under the
// text of the folder the walk listed.
TEST(Watch, ARootWrittenWithATrailingSlashIsWatchedOnce)
{
    StoreFixture fixture;
    const QString folder = fixture.tree.dir.path() + "/Mine";
    QDir().mkpath(folder + "/Vendor");
    fixture.defaults->setStringArray(PluginStore::customKey, {folder + "//"});
    const auto store = fixture.makeStore();
    auto *watcher = new FakeFolderWatcher;
    store->setFolderWatcher(watcher);
    StoreFixture::scanAndWait(*store);
    ASSERT_FALSE(watcher->watched.isEmpty());
    const QStringList watched = watcher->watched.last();
    EXPECT_EQ(watched.count(folder), 1);
    EXPECT_TRUE(watched.contains(folder + "/Vendor"));
    EXPECT_FALSE(watched.contains(folder + "//"));
}

TEST(Watch, CoalescesEventsForTheLatency)
{
    const auto clock = std::make_shared<ManualClock>();
    ManualScheduler scheduler(clock);
    QList<double> reports;
    EventCoalescer coalescer(scheduler, 1.0, [&] { reports.append(clock->now()); });
    const double start = clock->now();

    coalescer.event(); // reported at once
    scheduler.advance(0.3);
    coalescer.event();
    coalescer.event();
    scheduler.advance(0.3);
    coalescer.event(); // these three at the end of the period
    scheduler.advance(3);
    coalescer.event(); // a new burst after a quiet spell
    scheduler.advance(3);

    ASSERT_EQ(reports.size(), 3);
    EXPECT_NEAR(reports[0] - start, 0.0, 1e-6);
    EXPECT_NEAR(reports[1] - start, 1.0, 1e-6);
    EXPECT_NEAR(reports[2] - start, 3.6, 1e-6);
}

// The real watcher: a rename in a nested vendor folder leads to one silent rescan after the delay.
TEST(Watch, RenameInANestedFolderRescansOnce)
{
    WatchFixture f(false);
    const QString vendor = f.fixture.tree.sys("/Library/Audio/Plug-Ins/VST3/Vendor");
    ASSERT_TRUE(f.store->watchedPaths().contains(vendor));
    ASSERT_TRUE(f.store->items().first().enabled);

    ASSERT_TRUE(QFile::rename(vendor + "/Plug.vst3", vendor + "/Plug.vst3.disabled"));
    // The notification arrives through the event loop and starts the delay.
    ASSERT_TRUE(waitFor([&f] { return f.scheduler->activeTimers() > 0; }));
    EXPECT_FALSE(f.advanceRescans(1.4));
    EXPECT_TRUE(f.advanceRescans(5));
    ASSERT_EQ(f.store->items().size(), 1);
    EXPECT_FALSE(f.store->items().first().enabled);
    EXPECT_TRUE(f.store->lastMessage().isEmpty());
    // The rescan's own reading of the folders is no change.
    drainEvents();
    EXPECT_FALSE(f.advanceRescans(30));
    EXPECT_EQ(f.walks, 2);
}

// The application's own renames are no outside change: the apply rescans by itself and holds automatic rescans
// back for a while.
TEST(Watch, AnApplysOwnRenamesCauseNoSecondScan)
{
    WatchFixture f(false);
    const double applied = f.fixture.clock->now();
    f.store->setDesired(f.store->items().first(), false);
    f.store->applyPending();
    ASSERT_TRUE(waitFor([&f] { return !f.store->working() && f.walks == 2; }));
    ASSERT_FALSE(f.store->items().first().enabled);
    // The rename's notification arrives; nothing comes of it.
    ASSERT_TRUE(waitFor([&f] { return f.scheduler->activeTimers() > 0; }));
    EXPECT_FALSE(f.advanceRescans(3));

    // Later, past the quiet time after a scan but within the apply's hold, an activation does nothing either.
    f.store->diskChanged();
    EXPECT_FALSE(f.advanceRescans(1.5));
    EXPECT_LT(f.fixture.clock->now() - applied, 6.0);
    f.scheduler->advance(2);
    f.store->diskChanged();
    EXPECT_TRUE(f.advanceRescans(1.5));
    EXPECT_EQ(f.walks, 3);
}

// The program's own renames are known by their time: while they run (however long), and for the quiet time after
// they end, their events start no rescan beside the apply's own; a change after that quiet time does.
TEST(Watch, RenamesThatTakeLongCauseNoSecondScanEvenPastTheQuietTime)
{
    const auto renames = std::make_shared<GatedRenames>();
    WatchFixture f(true, renames);
    f.store->setWatchTimes({PluginStore::watchDebounceSeconds, PluginStore::minSecondsSinceScan, 3.0});
    f.store->setDesired(f.store->items().first(), false);
    f.store->applyPending();
    ASSERT_TRUE(renames->started.tryAcquire(1, 10000));
    f.scheduler->advance(20); // the password is typed at last
    f.watcher->fire();        // the rename's own event, well past the quiet time after the start
    f.scheduler->advance(5);
    renames->go.release();
    ASSERT_TRUE(waitFor([&f] { return !f.store->working() && f.walks == 2; }));
    drainEvents();
    ASSERT_FALSE(f.store->items().first().enabled);
    f.scheduler->advance(2.5);
    f.watcher->fire(); // its events still come shortly after the apply
    EXPECT_FALSE(f.advanceRescans(30));
    EXPECT_EQ(f.walks, 2);

    f.watcher->fire(); // another program's change, past the quiet time
    EXPECT_TRUE(f.advanceRescans(1.5));
    EXPECT_EQ(f.walks, 3);
}

} // namespace
