/*
 * Checks how plug-in bundles are measured and how the store keeps those sizes. The first tests
 * call bundleSize and measureSizes directly on fixture trees, covering links, missing paths, the
 * progress callback and a MeasurementStop. SizesFixture then drives a PluginStore: computeSizes
 * runs on the work pool, and the results are written to the defaults as JSON (a size per id plus a
 * dated history). A scan fills in missing sizes only after a first full measurement. The waiting
 * tests wait until computingSizes is false and then drain events, so that queued results reach the
 * store before they are checked.
 */
#include "HeldPool.h"
#include "Model/Store/BundleSizes.h"
#include "Platform/WorkPool.h"
#include "Platform/ReferenceDate.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// lstat does not follow a link, so for a link this gives the link's own size and not its target's.
// It returns -1 when the entry cannot be read, which makes an expected total built from it fail
// visibly.
qint64 ownSize(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

// A fatal assertion inside a void helper returns only from the helper, so a failed open ends this
// call and the test goes on. The file is filled with 'x', so its size on disk is exactly the
// number of bytes asked for.
void writeFile(const QString &path, int bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// Links count as themselves: neither a linked file nor a linked folder adds what it points to.
TEST(Sizes, BundleSizeCountsEverythingBelowTheBundleButNeverFollowsLinks)
{
    FixtureTree tree;
    const QString bundle = tree.sys("/Library/Audio/Plug-Ins/VST3/Sized.vst3");
    const QString outside = tree.dir.path() + "/outside";
    QDir().mkpath(bundle + "/Contents/MacOS");
    QDir().mkpath(bundle + "/Contents/Resources");
    QDir().mkpath(outside + "/Folder");
    writeFile(bundle + "/Contents/MacOS/Sized", 1000);
    writeFile(bundle + "/Contents/Info.plist", 123);
    writeFile(bundle + "/Contents/.hidden", 10);
    writeFile(outside + "/big", 50000);
    writeFile(outside + "/Folder/bigger", 70000);
    QFile::link(outside + "/big", bundle + "/Contents/Resources/big");
    QFile::link(outside + "/Folder", bundle + "/Contents/Resources/Folder");

    // The expected total is the three files (1133 bytes, the hidden one included) plus the own
    // sizes of three folders and two links. The bundle folder itself is not in the list, so the
    // root is not counted.
    qint64 expected = 1000 + 123 + 10;
    for (const char *entry : {"/Contents", "/Contents/MacOS", "/Contents/Resources", "/Contents/Resources/big",
                              "/Contents/Resources/Folder"})
        expected += ownSize(bundle + QString::fromLatin1(entry));
    EXPECT_EQ(bundleSize(bundle), expected);
    // Following either link would add 50000 or 70000 bytes, so staying under 50000 shows neither
    // link was followed.
    EXPECT_LT(bundleSize(bundle), 50000);

    // A missing path, a plain file and an empty folder all measure 0; the empty folder has nothing
    // below it, and its own entry is not counted.
    EXPECT_EQ(bundleSize(tree.dir.path() + "/missing.vst3"), 0);
    EXPECT_EQ(bundleSize(bundle + "/Contents/Info.plist"), 0);
    QDir().mkpath(tree.dir.path() + "/Empty.vst3");
    EXPECT_EQ(bundleSize(tree.dir.path() + "/Empty.vst3"), 0);
}

// A plug-in moved to another disk and linked back is listed, read and switched through its link, so it is measured
// where the link leads: as much as the bundle itself, the links inside it still counted as themselves.
TEST(Sizes, ABundleThatIsALinkIsMeasuredWhereItLeads)
{
    FixtureTree tree;
    const QString plugins = tree.sys("/Library/Audio/Plug-Ins/VST3");
    const QString moved = tree.dir.path() + "/OtherDisk/Moved.vst3";
    const QString outside = tree.dir.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(moved + "/Contents/MacOS") && QDir().mkpath(outside) && QDir().mkpath(plugins));
    writeFile(moved + "/Contents/MacOS/Moved", 3000);
    writeFile(moved + "/Contents/Info.plist", 200);
    writeFile(outside + "/big", 90000);
    ASSERT_TRUE(QFile::link(outside + "/big", moved + "/Contents/big"));
    ASSERT_TRUE(QFile::link(outside, moved + "/Contents/Outside"));
    // This direct measurement becomes the expected size for every link that reaches the bundle. It
    // must exceed the 3200 bytes of its two files and stay under the 90000 bytes that sit behind
    // its inner links.
    const qint64 movedSize = bundleSize(moved);
    ASSERT_GT(movedSize, 3200);
    ASSERT_LT(movedSize, 90000) << "a link inside the bundle was followed";

    ASSERT_TRUE(QFile::link(moved, plugins + "/Moved.vst3"));
    // A relative target is resolved from the link's own folder. Chained reaches the bundle through
    // another link, and Dangling, File (a link to a file) and Loop (a link to itself) must all
    // measure 0.
    ASSERT_TRUE(QFile::link("../../../../../OtherDisk/Moved.vst3", plugins + "/Relative.vst3"));
    ASSERT_TRUE(QFile::link("Moved.vst3", plugins + "/Chained.vst3"));
    ASSERT_TRUE(QFile::link(tree.dir.path() + "/OtherDisk/Gone.vst3", plugins + "/Dangling.vst3"));
    ASSERT_TRUE(QFile::link(moved + "/Contents/Info.plist", plugins + "/File.vst3"));
    ASSERT_TRUE(QFile::link("Loop.vst3", plugins + "/Loop.vst3"));
    const struct {
        const char *name;
        qint64 size;
    } cases[] = {{"Moved.vst3", movedSize}, {"Relative.vst3", movedSize}, {"Chained.vst3", movedSize},
                 {"Dangling.vst3", 0},      {"File.vst3", 0},           {"Loop.vst3", 0}};
    QList<PluginItem> items;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = plugins + '/' + QLatin1String(c.name);
        EXPECT_EQ(bundleSize(path), c.size);
        PluginItem item;
        // Id and currentPath are the same path, so the size can be looked up by that path
        // whichever of the two the measurement keys on.
        item.id = item.currentPath = path;
        items.append(item);
    }
    // The store's measurement goes the same way.
    const QHash<QString, qint64> sizes = measureSizes(items);
    for (const auto &c : cases)
        EXPECT_EQ(sizes.value(plugins + '/' + QLatin1String(c.name), -1), c.size) << c.name;
}

TEST(Sizes, ProgressForEvery25thBundle)
{
    // Sixty items at paths that do not exist measure instantly as 0. Progress is reported at the
    // 0th, 25th and 50th bundle, giving 0, 25/60 and 50/60, and no call is made when the list
    // ends.
    QList<PluginItem> items(60);
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i].id = items[i].currentPath = QStringLiteral("/nowhere/%1.vst3").arg(i);
    QList<double> progress;
    const auto sizes = measureSizes(items, [&progress](double p) { progress.append(p); });
    EXPECT_EQ(progress, (QList<double>{0.0, 25.0 / 60.0, 50.0 / 60.0}));
    EXPECT_EQ(sizes.size(), 60);
}

// Quitting stops a measurement: no bundle is read once the stop is set, also when it comes from another thread
// between two bundles, and a stopped store starts no measurement.
TEST(Sizes, AStoppedMeasurementReadsNoFurtherBundle)
{
    FixtureTree tree;
    QList<PluginItem> items(60);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i].id = items[i].currentPath = tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/P%1.vst3").arg(i));
        ASSERT_TRUE(SampleLibrary::writeBundle(items[i].currentPath, "com.acme.p" + QString::number(i), "1.0",
                                               QString(), false, 100));
    }
    ASSERT_GT(bundleSize(items[0].currentPath), 0);

    struct Case {
        const char *name;
        // Stopping on the first progress call leaves 1 bundle measured and on the second leaves
        // 26, so the stop is checked before each next bundle is read.
        int stopAtProgressCall; // 0: before the measurement starts
        qsizetype measured;
    };
    for (const Case &c : {Case{"stopped before it starts", 0, 0}, Case{"stopped after the first bundle", 1, 1},
                          Case{"stopped after the 26th bundle", 2, 26}}) {
        SCOPED_TRACE(c.name);
        MeasurementStop stop;
        if (c.stopAtProgressCall == 0)
            stop.stop();
        int calls = 0;
        const auto progress = [&](double) {
            if (++calls == c.stopAtProgressCall)
                stop.stop();
        };
        const QHash<QString, qint64> sizes = measureSizes(items, progress, &stop);
        EXPECT_EQ(sizes.size(), c.measured);
    }
    MeasurementStop stopped;
    stopped.stop();
    // Even a single bundle is not read once its stop is set; it reports 0.
    EXPECT_EQ(bundleSize(items[0].currentPath, &stopped), 0);

    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // A store that was told to stop never starts measuring. Waiting for the pool and draining
    // events makes sure no late result fills in sizes or history afterwards.
    store->stopMeasuring();
    store->computeSizes();
    EXPECT_FALSE(store->computingSizes());
    EXPECT_TRUE(workPool().waitForDone(30000));
    drainEvents();
    EXPECT_TRUE(store->sizes().isEmpty());
    EXPECT_TRUE(store->sizeHistory().isEmpty());
}

// Members are initialised in declaration order, so fixture exists before makeStore builds the
// store from it.
struct SizesFixture {
    StoreFixture fixture;
    std::unique_ptr<PluginStore> store = fixture.makeStore();
    QString vst3 = fixture.tree.sys("/Library/Audio/Plug-Ins/VST3");

    SizesFixture()
    {
        // Noon, local time: an hour either way stays within the day.
        fixture.clock->set(ReferenceDate::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0))));
    }

    QString bundle(const QString &name, int bytes)
    {
        const QString path = vst3 + QLatin1Char('/') + name;
        EXPECT_TRUE(SampleLibrary::writeBundle(path, "com.acme." + name, "1.0", QString(), false, bytes));
        return path;
    }

    // computingSizes must already be true right after the call, because the work runs on the pool.
    // The wait and the drain let the finished result reach the store.
    void measureAll()
    {
        store->computeSizes();
        EXPECT_TRUE(store->computingSizes());
        ASSERT_TRUE(waitFor([this] { return !store->computingSizes(); }));
        drainEvents();
    }

    // Parses the raw bytes the store wrote to the defaults under that key.
    QJsonDocument stored(const QString &key) const { return QJsonDocument::fromJson(*fixture.defaults->data(key)); }
};

TEST(Sizes, FullMeasurementWithNoPlugins)
{
    SizesFixture f;
    f.measureAll();
    EXPECT_TRUE(f.store->sizes().isEmpty());
    // With no plug-ins, a full measurement still completes at 1.0. It records one snapshot with
    // total 0 dated now and stores an empty object plus a one-entry history array.
    EXPECT_EQ(f.store->sizeProgress(), 1.0);
    ASSERT_EQ(f.store->sizeHistory().size(), 1);
    EXPECT_EQ(f.store->sizeHistory().first().total, 0);
    EXPECT_EQ(f.store->sizeHistory().first().date, f.fixture.clock->now());
    EXPECT_EQ(f.stored(PluginStore::sizesKey).object(), QJsonObject());
    EXPECT_EQ(f.stored(PluginStore::historyKey).array(),
              QJsonArray({QJsonObject{{"date", f.fixture.clock->now()}, {"total", 0}}}));
}

TEST(Sizes, ScansOnlyFillInWhatIsMissingAfterAFullMeasurement)
{
    SizesFixture f;
    const QString a = f.bundle("A.vst3", 1000);
    const QString b = f.bundle("B.vst3", 2000);
    StoreFixture::scanAndWait(*f.store);
    // Nothing is measured until the user asks for it once.
    EXPECT_TRUE(f.store->sizes().isEmpty());
    EXPECT_FALSE(f.fixture.defaults->contains(PluginStore::sizesKey));

    QSignalSpy sizesChanged(f.store.get(), &PluginStore::sizesChanged);
    f.store->computeSizes();
    // A second request while one is running is ignored, which is why sizesChanged fires exactly
    // once.
    f.store->computeSizes(); // already running: nothing more
    ASSERT_TRUE(waitFor([&f] { return !f.store->computingSizes(); }));
    drainEvents();
    EXPECT_EQ(sizesChanged.count(), 1);
    EXPECT_EQ(f.store->sizes(), (QHash<QString, qint64>{{a, bundleSize(a)}, {b, bundleSize(b)}}));
    const qint64 firstTotal = f.store->totalBytes();
    EXPECT_EQ(firstTotal, bundleSize(a) + bundleSize(b));
    EXPECT_EQ(f.stored(PluginStore::sizesKey).object().value(a).toInteger(), bundleSize(a));

    // A new bundle is measured; a measured one is not measured again, even when it changed.
    writeFile(b + "/Contents/MacOS/extra", 5000);
    const QString c = f.bundle("C.vst3", 3000);
    f.fixture.clock->advance(3600);
    StoreFixture::scanAndWait(*f.store);
    ASSERT_TRUE(waitFor([&f, &c] { return f.store->sizes().contains(c); }));
    drainEvents();
    EXPECT_EQ(f.store->sizes().value(c), bundleSize(c));
    // B gained 5000 bytes on disk, but its stored size keeps the old value because an already
    // measured bundle is not read again.
    EXPECT_NE(f.store->sizes().value(b), bundleSize(b));
    ASSERT_EQ(f.store->sizeHistory().size(), 1); // the day's snapshot is replaced
    EXPECT_EQ(f.store->sizeHistory().first().total, f.store->totalBytes());
    EXPECT_EQ(f.store->sizeHistory().first().date, f.fixture.clock->now());

    // A disabled bundle keeps its size under its id; a removed one loses it.
    ASSERT_TRUE(QFile::rename(a, a + ".disabled"));
    QDir(c).removeRecursively();
    StoreFixture::scanAndWait(*f.store);
    ASSERT_TRUE(waitFor([&f, &c] { return !f.store->sizes().contains(c); }));
    drainEvents();
    EXPECT_EQ(f.store->sizes().keys().size(), 2);
    // The renamed bundle keeps its id, so its size stays under a. The total equals firstTotal
    // because only c was removed and b still carries its first size.
    EXPECT_EQ(f.store->sizes().value(a), bundleSize(a + ".disabled"));
    EXPECT_EQ(f.store->totalBytes(), firstTotal);
    ASSERT_EQ(f.store->sizeHistory().size(), 1);
    EXPECT_EQ(f.store->sizeHistory().first().total, firstTotal);
    EXPECT_FALSE(f.stored(PluginStore::sizesKey).object().contains(c));
}

// A list that changes while the missing sizes are measured (the measuring threads held meanwhile, as by a slow
// disk) is filled in from what was measured and what the new list still misses, and the sizes come once, kept in
// the settings in the same pass as they are shown.
TEST(Sizes, AListChangedWhileSizesAreFilledInComesWithItsSizesAtOnce)
{
    SizesFixture f;
    const QString a = f.bundle("A.vst3", 1000);
    const QString b = f.bundle("B.vst3", 2000);
    StoreFixture::scanAndWait(*f.store);
    f.measureAll();
    QList<QHash<QString, qint64>> shown;
    int unstored = 0;
    // Records each set of sizes shown and counts any signal where the stored JSON differs from the
    // sizes in memory. A count of zero shows that saving happens before the signal.
    QObject::connect(f.store.get(), &PluginStore::sizesChanged, f.store.get(), [&] {
        shown.append(f.store->sizes());
        const QJsonObject stored = f.stored(PluginStore::sizesKey).object();
        bool same = stored.size() == f.store->sizes().size();
        for (auto it = f.store->sizes().cbegin(); it != f.store->sizes().cend(); ++it)
            same = same && stored.value(it.key()).toInteger(-1) == it.value();
        unstored += same ? 0 : 1;
    });

    QString c;
    QString d;
    {
        // While held is in scope the pool's threads cannot run the measurement, so both scans
        // arrive before any size is measured. Leaving the block releases them.
        HeldPool held;
        ASSERT_TRUE(held.allHeld());
        // The first list's sizes wait for a thread; the second list comes meanwhile.
        c = f.bundle("C.vst3", 3000);
        StoreFixture::scanAndWait(*f.store);
        d = f.bundle("D.vst3", 4000);
        ASSERT_TRUE(QDir(b).removeRecursively());
        StoreFixture::scanAndWait(*f.store);
        EXPECT_TRUE(shown.isEmpty());
    }
    ASSERT_TRUE(waitFor([&f, &d] { return f.store->sizes().contains(d); }));
    EXPECT_TRUE(workPool().waitForDone(30000));
    drainEvents();
    // B was removed before anything was measured, so the single result has a, c and d only.
    const QHash<QString, qint64> expected{{a, bundleSize(a)}, {c, bundleSize(c)}, {d, bundleSize(d)}};
    EXPECT_EQ(f.store->sizes(), expected);
    EXPECT_EQ(shown, (QList<QHash<QString, qint64>>{expected}));
    EXPECT_EQ(unstored, 0);
    EXPECT_EQ(f.store->sizeHistory().last().total, bundleSize(a) + bundleSize(c) + bundleSize(d));
}

TEST(Sizes, OneSnapshotPerDayForThirtyDays)
{
    SizesFixture f;
    // The first snapshot comes from the empty measurement. The second measurement, 1800 seconds
    // later on the same day, replaces it, leaving one entry dated firstDay + 1800.
    const double firstDay = f.fixture.clock->now();
    f.measureAll();
    f.bundle("A.vst3", 1000);
    StoreFixture::scanAndWait(*f.store);
    f.fixture.clock->advance(1800);
    f.measureAll();
    ASSERT_EQ(f.store->sizeHistory().size(), 1);
    EXPECT_EQ(f.store->sizeHistory().first().date, firstDay + 1800);
    EXPECT_EQ(f.store->sizeHistory().first().total, f.store->totalBytes());

    // Thirty more days add a snapshot each, 31 in all. Only 30 are kept, so the first day's entry
    // is dropped and history starts at firstDay + 1800 + 86400.
    for (int day = 1; day <= 30; ++day) {
        f.fixture.clock->advance(86400);
        f.measureAll();
    }
    const QList<PluginStore::SizeSnapshot> history = f.store->sizeHistory();
    ASSERT_EQ(history.size(), 30);
    EXPECT_EQ(history.first().date, firstDay + 1800 + 86400);
    EXPECT_EQ(history.last().date, f.fixture.clock->now());
    EXPECT_EQ(f.stored(PluginStore::historyKey).array().size(), 30);
    // What is stored is read back as it was.
    EXPECT_EQ(f.fixture.makeStore()->sizeHistory(), history);
    EXPECT_EQ(f.fixture.makeStore()->sizes(), f.store->sizes());
}

} // namespace
