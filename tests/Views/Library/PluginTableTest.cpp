#include "HeldPool.h"
#include "InstalledPlugins.h"
#include "RealInput.h"
#include "RecordingFileManager.h"

#include "Model/Diagnostics/BundleArchitectures.h"
#include "Platform/FileOperations.h"
#include "Platform/ItemMover.h"
#include "Views/Kit/AppStyle.h"
#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Library/GroupInspector.h"
#include "Views/Library/PluginActions.h"
#include "Views/Library/PluginGrouping.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableRows.h"
#include "Views/Kit/Formatting.h"
#include "Views/Library/PluginTableView.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>

#include <thread>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

PluginItem item(const QString &name, PluginFormat format, const QString &vendor = {}, bool enabled = true)
{
    PluginItem i;
    i.name = name;
    i.format = format;
    i.id = QStringLiteral("/p/") + name + QLatin1Char('.') + PluginFormats::rawValue(format);
    i.currentPath = enabled ? i.id : i.id + QStringLiteral(".disabled");
    i.enabled = enabled;
    i.vendor = vendor;
    return i;
}

// "id: formats size" for each group, in order: what a row shows of its group.
QStringList describe(const QList<PluginGroup> &groups)
{
    QStringList lines;
    for (const PluginGroup &g : groups) {
        QStringList formats;
        for (const PluginItem &i : g.items)
            formats.append(PluginFormats::rawValue(i.format));
        lines.append(QStringLiteral("%1|%2|%3|%4|%5").arg(g.id, g.name, g.vendor, formats.join(QLatin1Char(' ')))
                         .arg(g.size));
    }
    return lines;
}

// The real walk, plus the plug-ins "Plug 00000" up to the count in `walked` (all VST3) that are not on disk: every
// thousandth one from the seventh is left to the walk, which finds it when the test wrote its bundle. With
// `inItemOrder` the list comes in item order, as a walk hands it over.
PluginStore::WalkFunction walkWithUnwrittenPlugs(std::shared_ptr<std::atomic<int>> walked, bool inItemOrder)
{
    return [walked, inItemOrder](const QStringList &roots, bool aax) {
        PluginStore::WalkResult result = LibraryWalk::walk(roots, aax);
        for (int i = 0; i < walked->load(); ++i) {
            if (i % 1000 != 7)
                result.items.append(item(QStringLiteral("Plug %1").arg(i, 5, 10, QLatin1Char('0')), PluginFormat::vst3));
        }
        if (inItemOrder)
            LibraryWalk::sortItems(result.items);
        return result;
    };
}

} // namespace

TEST(PluginGrouping, FiltersSearchesGroupsAndSortsAsTheTableShows)
{
    using F = PluginFormat;
    const GroupSortKey nameUp{GroupSortKey::Column::name, true};
    const GroupSortKey sizeUp{GroupSortKey::Column::size, true};
    const GroupSortKey sizeDown{GroupSortKey::Column::size, false};
    const QList<PluginItem> library{
        item(QStringLiteral("Reverb"), F::vst3, QStringLiteral("mycompany")),
        item(QStringLiteral("reverb"), F::au),
        item(QStringLiteral("Reverb"), F::clap, QStringLiteral("native-instruments")),
        item(QStringLiteral("Pro EQ"), F::au, QStringLiteral("fabfilter")),
        item(QStringLiteral("EQ 5"), F::vst, QStringLiteral("someone")),
        item(QStringLiteral("X2"), F::au),
        item(QStringLiteral("X10"), F::au),
    };
    QHash<QString, qint64> sizes;
    for (const PluginItem &i : library)
        sizes.insert(i.id, 100);
    sizes.remove(library[1].id); // the AU Reverb was never measured
    sizes[library[3].id] = 5000;
    // Two copies this large would wrap round to a negative size.
    QHash<QString, qint64> huge = sizes;
    huge[library[0].id] = 9'200'000'000'000'000'000;
    huge[library[2].id] = 9'200'000'000'000'000'000;

    struct Case {
        const char *what;
        std::optional<PluginFormat> filter;
        QString search;
        QList<GroupSortKey> order;
        QHash<QString, qint64> sizes;
        QStringList expected;
    };
    const QList<Case> cases{
        {"one row per name, copies in format order, the AU's letter case, the first vendor with a name, sizes summed",
         std::nullopt, {}, {nameUp}, sizes,
         {"eq 5|EQ 5|Someone|VST|100", "pro eq|Pro EQ|FabFilter|AU|5000", "reverb|reverb|Native Instruments|AU VST3 CLAP|200",
          "x10|X10||AU|100", "x2|X2||AU|100"}},
        {"the filter runs before grouping: a group holds only its passing copies",
         F::vst3, {}, {nameUp}, sizes, {"reverb|Reverb||VST3|100"}},
        {"the search matches the raw vendor", std::nullopt, QStringLiteral("FABF"), {nameUp}, sizes,
         {"pro eq|Pro EQ|FabFilter|AU|5000"}},
        {"but not the display name made of it", std::nullopt, QStringLiteral("native instruments"), {nameUp}, sizes, {}},
        {"a trailing blank must match too", std::nullopt, QStringLiteral("eq "), {nameUp}, sizes,
         {"eq 5|EQ 5|Someone|VST|100"}},
        {"the search is text, never a pattern", std::nullopt, QStringLiteral("x.*"), {nameUp}, sizes, {}},
        {"sizes descending, equal sizes by name", std::nullopt, {}, {sizeDown}, sizes,
         {"pro eq|Pro EQ|FabFilter|AU|5000", "reverb|reverb|Native Instruments|AU VST3 CLAP|200", "eq 5|EQ 5|Someone|VST|100",
          "x10|X10||AU|100", "x2|X2||AU|100"}},
        {"no sizes known: a size sort keeps the name order", std::nullopt, {}, {sizeUp}, {},
         {"eq 5|EQ 5|Someone|VST|0", "pro eq|Pro EQ|FabFilter|AU|0", "reverb|reverb|Native Instruments|AU VST3 CLAP|0",
          "x10|X10||AU|0", "x2|X2||AU|0"}},
        {"names descending", std::nullopt, QStringLiteral("x"), {GroupSortKey{GroupSortKey::Column::name, false}}, sizes,
         {"x2|X2||AU|100", "x10|X10||AU|100"}},
        {"a sum beyond the largest count stays at that count and still sorts first", std::nullopt, {}, {sizeDown}, huge,
         {"reverb|reverb|Native Instruments|AU VST3 CLAP|9223372036854775807", "pro eq|Pro EQ|FabFilter|AU|5000",
          "eq 5|EQ 5|Someone|VST|100", "x10|X10||AU|100", "x2|X2||AU|100"}},
    };
    for (const Case &c : cases) {
        GroupQuery query;
        query.filter = c.filter;
        query.search = c.search;
        query.sortOrder = c.order;
        EXPECT_EQ(describe(makeGroups(library, c.sizes, query)), c.expected) << c.what;
    }
    // Two copies of one format keep the store's order.
    const QList<PluginItem> twice{item(QStringLiteral("Dup"), F::vst3), item(QStringLiteral("Dup"), F::au)};
    QList<PluginItem> copies = twice;
    copies.append(twice[0]);
    copies.last().id = QStringLiteral("/home/Dup.vst3");
    const QList<PluginGroup> groups = makeGroups(copies, {}, GroupQuery{});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(InstalledPlugins::idsOf(groups[0].items),
              (QStringList{twice[1].id, twice[0].id, QStringLiteral("/home/Dup.vst3")}));
}

// Everything a row shows or acts on, as text, the rows in the order of their names: rows made anew and rows lent by
// the list before must read the same. The numbers of the keys may differ; what the table finds through them may not.
QStringList rowsTableDescribe(const PluginRowsBuild &build)
{
    const GroupingIndex &index = build.index;
    QStringList lines;
    lines.append(QString::number(index.keyCount()) + QLatin1Char('/') + QString::number(build.rows.size()));
    for (int key : index.keysByName()) {
        const PluginTableRow &row = build.rows.at(key);
        QStringList copies;
        bool found = index.keyOfName(row.group.id) == key;
        for (const PluginItem &i : row.group.items) {
            copies.append(QStringList{i.id, i.name, PluginFormats::rawValue(i.format), i.currentPath,
                                      i.enabled ? "on" : "off", i.vendor, i.version,
                                      i.exactPath ? "exact" : "inexact"}.join(QLatin1Char(',')));
            found = found && index.keyOfId(i.id) == key;
        }
        QStringList badges;
        for (const PluginTableRow::Badge &b : row.badges)
            badges.append(PluginFormats::rawValue(b.format) + (b.on ? "+" : "-") + (b.pending ? "*" : ""));
        QStringList members;
        for (qsizetype i : index.members(key))
            members.append(index.items()[i].id);
        lines.append(QStringList{row.group.id, row.group.name, row.group.vendor, QString::number(row.group.size),
                                 QString::number(int(row.check)), badges.join(' '), row.sizeText, row.modesText,
                                 row.playbackEngine ? "engine" : "", row.sibeliusKept ? "kept" : "",
                                 copies.join(';'), members.join(';'), QString::number(index.nameRank(key)),
                                 found ? "found" : "lost"}.join(QLatin1Char('|')));
    }
    // What a search reads of each item.
    for (qsizetype i = 0; i < index.items().size(); ++i)
        lines.append(QStringList{index.items()[i].id, index.lowerName(i), index.lowerVendor(i), index.vendorName(i),
                                 index.lowerName(index.members(index.keyOf(i)).front())}.join(QLatin1Char('|')));
    return lines;
}

// A rescan lends the rows made of the list before it: when it finds the library as it was, all of them, else those of
// the products whose copies all stayed, and the texts of the items that stayed. Brought up to the facts of now and
// holding the new list's items, they are the rows made of the new list afresh, whatever changed beside.
TEST(PluginRows, RowsLentByTheListBeforeAreTheRowsMadeAfresh)
{
    const QString notUtf8 = QStringLiteral("Br") + QChar(0xDC80) + QStringLiteral("ke");
    const auto library = [&notUtf8](int extra) {
        QList<PluginItem> items{item("Alpha", PluginFormat::au, "Maker"), item("alpha", PluginFormat::vst3, "Maker"),
                                item("Alpha", PluginFormat::clap), item(notUtf8, PluginFormat::vst3, "Other"),
                                item("Br?ke", PluginFormat::au, "Other"), item("Éclair", PluginFormat::vst, "Ünder"),
                                item("éclair", PluginFormat::au), item("Zeta", PluginFormat::vst3, {}, false),
                                item("Pro Tools Engine", PluginFormat::aax)};
        // Enough rows to be made in parts on several threads.
        for (int n = 0; n < extra; ++n)
            items.append(item(QStringLiteral("Gen %1").arg(n, 5, 10, QLatin1Char('0')), PluginFormat::vst3, "Gen"));
        // Every text made anew, as a scan makes it.
        for (PluginItem &i : items) {
            i.id = QString(i.id.constData(), i.id.size());
            i.name = QString(i.name.constData(), i.name.size());
        }
        return items;
    };
    PluginRowFacts before;
    before.sizes = {{item("Alpha", PluginFormat::au).id, 1000}, {item("Zeta", PluginFormat::vst3).id, 5}};
    before.pending = {{item("Alpha", PluginFormat::clap).id, false}};
    before.modes = {PluginMode{"m1", "Mixing", 0, QStringList{item("Alpha", PluginFormat::au).id}, {}, {}, {}}};
    before.sibeliusKeep = {item("Éclair", PluginFormat::vst).id};

    struct Case {
        const char *what;
        std::function<void(QList<PluginItem> &, PluginRowFacts &)> change;
    };
    const std::vector<Case> cases{
        {"nothing", [](QList<PluginItem> &, PluginRowFacts &) {}},
        {"a staged change", [](QList<PluginItem> &items, PluginRowFacts &facts) {
             facts.pending = {{items[7].id, true}};
         }},
        {"sizes", [](QList<PluginItem> &items, PluginRowFacts &facts) { facts.sizes = {{items[2].id, 2048}}; }},
        {"the language", [](QList<PluginItem> &, PluginRowFacts &facts) { facts.lang = Lang::de; }},
        {"modes and kept plug-ins", [](QList<PluginItem> &items, PluginRowFacts &facts) {
             facts.modes.append(PluginMode{"m2", "Live", 1, QStringList{items[3].id, items[0].id}, {}, {}, {}});
             facts.sibeliusKeep = {items[4].id};
         }},
        {"paths and versions only", [](QList<PluginItem> &items, PluginRowFacts &) {
             items[0].version = QStringLiteral("2.0");
             items[5].currentPath = QStringLiteral("/elsewhere/Éclair.vst");
             items[3].exactPath = false;
         }},
        {"a copy switched off", [](QList<PluginItem> &items, PluginRowFacts &) { items[1].enabled = false; }},
        {"a vendor", [](QList<PluginItem> &items, PluginRowFacts &) { items[6].vendor = QStringLiteral("New"); }},
        {"a plug-in more", [](QList<PluginItem> &items, PluginRowFacts &) {
             items.insert(2, item("Alpine", PluginFormat::au));
         }},
        {"a copy more of a product", [](QList<PluginItem> &items, PluginRowFacts &) {
             items.insert(3, item("ALPHA", PluginFormat::vst));
         }},
        {"the first plug-in gone", [](QList<PluginItem> &items, PluginRowFacts &) { items.removeFirst(); }},
        {"the last plug-in gone", [](QList<PluginItem> &items, PluginRowFacts &) { items.removeLast(); }},
        {"a product gone", [](QList<PluginItem> &items, PluginRowFacts &) { items.removeAt(7); }},
        {"a copy renamed into another product", [](QList<PluginItem> &items, PluginRowFacts &) {
             items.removeAt(2);
             items.insert(5, item("Éclair", PluginFormat::clap));
         }},
        {"a product split by a rename", [](QList<PluginItem> &items, PluginRowFacts &) {
             items[1] = item("Alpha 2", PluginFormat::vst3, "Maker");
         }},
        {"two products merged by a rename", [](QList<PluginItem> &items, PluginRowFacts &) {
             items[7] = item("ÉCLAIR", PluginFormat::vst3, {}, false);
         }},
        {"the name a product shows, by a rename in letter case only", [](QList<PluginItem> &items, PluginRowFacts &) {
             items[0] = item("ALPHA", PluginFormat::au, "Maker");
         }},
        {"the name that is not UTF-8 gone, its decoy kept", [](QList<PluginItem> &items, PluginRowFacts &) {
             items.removeAt(3);
         }},
        {"the decoy switched off beside the name that is not UTF-8", [](QList<PluginItem> &items, PluginRowFacts &) {
             items[4].enabled = false;
         }},
        {"a plug-in more and one gone, sizes and the language changed beside",
         [](QList<PluginItem> &items, PluginRowFacts &facts) {
             items.removeAt(8);
             items.append(item("Omega", PluginFormat::clap, "Maker"));
             facts.sizes = {{items[0].id, 1000}, {items[7].id, 7}, {items.last().id, 3}};
             facts.lang = Lang::fr;
         }},
        {"every plug-in in the opposite order", [](QList<PluginItem> &items, PluginRowFacts &) {
             std::reverse(items.begin(), items.end());
         }},
        {"a plug-in listed twice", [](QList<PluginItem> &items, PluginRowFacts &) { items.insert(1, items[0]); }},
        {"every vendor", [](QList<PluginItem> &items, PluginRowFacts &) {
             for (PluginItem &i : items)
                 i.vendor = QStringLiteral("Someone");
         }},
    };
    for (const int extra : {0, 9000}) {
        const std::shared_ptr<const PluginRowsBuild> previous = PluginRowsBuild::make(library(extra), before);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << extra << " more rows");
            QList<PluginItem> items = library(extra);
            PluginRowFacts facts = before;
            c.change(items, facts);
            const auto fresh = PluginRowsBuild::make(items, facts);
            const auto lent = PluginRowsBuild::make(items, facts, previous.get());
            EXPECT_EQ(rowsTableDescribe(*lent), rowsTableDescribe(*fresh));
            // The rows hold the new list itself, not the old list's texts.
            EXPECT_TRUE(lent->isOf(items));
            EXPECT_EQ(lent->rows.first().group.items.first().id.constData(),
                      items[lent->index.members(0).front()].id.constData());
            // Names and ids that went lead nowhere.
            for (const PluginItem &gone : previous->items) {
                EXPECT_EQ(lent->index.keyOfId(gone.id) < 0, fresh->index.keyOfId(gone.id) < 0) << gone.id.toStdString();
                EXPECT_EQ(lent->index.keyOfName(nameGroupKey(gone.name)) < 0,
                          fresh->index.keyOfName(nameGroupKey(gone.name)) < 0) << gone.name.toStdString();
            }
        }
    }
}

// Rows are made in parts on the work pool's free threads, and made still while stuck work holds every thread of
// the pool (the caller then makes every part itself), and while every thread of the pool makes rows of its own.
TEST(PluginRows, RowsAreMadeWhileThePoolIsHeldOrBusyMakingRows)
{
    const auto library = [](int count, int skipped) {
        QList<PluginItem> items;
        for (int n = 0; n < count; ++n) {
            if (n != skipped)
                items.append(item(QStringLiteral("Gen %1").arg(n, 5, 10, QLatin1Char('0')), PluginFormat::vst3, "Gen"));
        }
        return items;
    };
    // Enough rows for several parts; the changed list is one plug-in shorter, so its rows lend what stayed.
    const int count = 3 * 4096;
    const QList<PluginItem> before = library(count, -1);
    const QList<PluginItem> after = library(count, count / 2);
    const PluginRowFacts facts;
    const std::shared_ptr<const PluginRowsBuild> previous = PluginRowsBuild::make(before, facts);
    const QStringList fresh = rowsTableDescribe(*PluginRowsBuild::make(after, facts));
    {
        HeldPool held;
        ASSERT_TRUE(held.allHeld());
        EXPECT_EQ(rowsTableDescribe(*PluginRowsBuild::make(before, facts)), rowsTableDescribe(*previous));
        EXPECT_EQ(rowsTableDescribe(*PluginRowsBuild::make(after, facts, previous.get())), fresh);
        EXPECT_FALSE(held.watchdogReleased()) << "the rows waited for the held threads";
    }

    // As after rescans that came one after another: a build on every thread of the pool at once.
    QThreadPool &pool = workPool();
    const int threads = pool.maxThreadCount();
    QSemaphore started;
    QSemaphore go;
    QSemaphore finished;
    std::atomic<int> same = 0;
    for (int t = 0; t < threads; ++t) {
        pool.start([&] {
            started.release();
            if (!go.tryAcquire(1, 60000))
                return;
            same += rowsTableDescribe(*PluginRowsBuild::make(after, facts, previous.get())) == fresh ? 1 : 0;
            finished.release();
        });
    }
    ASSERT_TRUE(started.tryAcquire(threads, 60000));
    go.release(threads);
    const bool allFinished = finished.tryAcquire(threads, 60000);
    EXPECT_TRUE(allFinished) << "the builds waited for parts queued behind themselves";
    if (!allFinished) {
        // More threads run the parts queued behind the builds, so the test ends rather than hangs.
        pool.setMaxThreadCount(threads * 4);
        finished.tryAcquire(threads, 60000);
    }
    EXPECT_TRUE(pool.waitForDone(60000));
    pool.setMaxThreadCount(threads);
    EXPECT_EQ(same.load(), threads);
}

TEST(PluginReveal, HandsAtMostFiftyPathsAsTheyAreInOneCall)
{
    RecordingFileManager files;
    QList<PluginItem> items;
    PluginItem odd = item(QStringLiteral("Tom's \"Tape\"\nDelay $(x) `y`"), PluginFormat::au, {}, false);
    items.append(odd);
    for (int i = 0; i < 119; ++i)
        items.append(item(QStringLiteral("P%1").arg(i), PluginFormat::vst3));
    revealInFinder(files, items);
    revealInFinder(files, {});
    ASSERT_EQ(files.calls.size(), 2);
    ASSERT_EQ(files.calls[0].size(), maxRevealedItems);
    EXPECT_EQ(files.calls[0][0], odd.currentPath);
    EXPECT_TRUE(files.calls[0][0].endsWith(QStringLiteral(".disabled")));
    EXPECT_TRUE(files.calls[1].isEmpty());
}

// The duplicates, disk-usage and library-check screens show files through the workspace: on the desktop it hands
// every path to the file manager, which selects them, rather than opening the first one's folder.
TEST(PluginMeta, ArchitectureTextAndDetailsOfABundle)
{
    const QList<std::pair<QString, QString>> answers{
        {QStringLiteral("x86_64 arm64"), QStringLiteral("Apple Silicon + Intel")},
        {QStringLiteral("arm64"), QStringLiteral("Apple Silicon")},
        {QStringLiteral("x86_64\n"), QStringLiteral("Intel")},
        {QStringLiteral("arm64e x86_64h"), QStringLiteral("Apple Silicon + Intel")},
        {QStringLiteral("i386"), QStringLiteral("i386")},
        {QString(), QStringLiteral("\u2013")},
    };
    for (const auto &[answer, expected] : answers)
        EXPECT_EQ(archString(answer), expected) << answer.toStdString();

    QTemporaryDir dir;
    const QString good = dir.path() + QStringLiteral("/Good.vst3.disabled");
    ASSERT_TRUE(SampleLibrary::writeBundle(good, QStringLiteral("com.x.good"), QStringLiteral("1"), {}, false, 64,
                                           SampleLibrary::machOExecutable({0x01000007, 0x0100000c})));
    const PluginMeta meta = loadPluginMeta(good);
    EXPECT_EQ(meta.arch, QStringLiteral("Apple Silicon + Intel"));
    EXPECT_EQ(meta.modified, QFileInfo(good).lastModified());

    // An Info.plist that names an executable outside the bundle is not followed; the date still shows.
    const QString escaping = dir.path() + QStringLiteral("/Escape.component");
    QDir().mkpath(escaping + QStringLiteral("/Contents/MacOS"));
    QFile plist(escaping + QStringLiteral("/Contents/Info.plist"));
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                "<string>../../Good.vst3.disabled/Contents/MacOS/Good</string></dict></plist>");
    plist.close();
    const PluginMeta outside = loadPluginMeta(escaping);
    EXPECT_EQ(outside.arch, QStringLiteral("\u2013"));
    EXPECT_TRUE(outside.modified);
    EXPECT_EQ(loadPluginMeta(dir.path() + QStringLiteral("/Missing.vst3")), PluginMeta{});
}

// A bundle whose name is not UTF-8 shows its own folder's date, not that of the decoy its text names.
TEST(PluginMeta, ANameThatIsNotUtf8ShowsItsOwnDate)
{
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray *)> cleanup(&top, [](const QByteArray *path) {
        removeTree(*path);
    });
    const QByteArray raw = top + "/Plug\xe9.vst3";
    const QByteArray decoy = top + "/Plug\xef\xbf\xbd.vst3";
    const struct {
        QByteArray path;
        QDateTime modified;
    } bundles[] = {
        {raw, QDateTime(QDate(2001, 2, 3), QTime(4, 5))},
        {decoy, QDateTime(QDate(2011, 6, 7), QTime(8, 9))},
    };
    for (const auto &bundle : bundles) {
        ASSERT_EQ(::mkdir(bundle.path.constData(), 0755), 0);
        const timespec times[2] = {{bundle.modified.toSecsSinceEpoch(), 0}, {bundle.modified.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, bundle.path.constData(), times, 0), 0);
    }
    for (const auto &bundle : bundles)
        EXPECT_EQ(loadPluginMeta(bundle.path).modified, bundle.modified) << bundle.path.toStdString();
    EXPECT_EQ(loadPluginMeta(QByteArray(top + "/Missing\xe9.vst3")), PluginMeta{});
}

namespace {

struct Table : InstalledPlugins, ::testing::Test {
    std::shared_ptr<RecordingFileManager> files = std::make_shared<RecordingFileManager>();
    // Loads finish only when a test says so.
    QList<std::shared_ptr<QPromise<PluginMeta>>> loads;
    QStringList loadedPaths;
    QList<QByteArray> loadedBytes;

    PluginTableServices services()
    {
        PluginTableServices s;
        s.actions.fileManager = files;
        s.metaLoader = [this](const QByteArray &path) {
            auto promise = std::make_shared<QPromise<PluginMeta>>();
            promise->start();
            loads.append(promise);
            loadedPaths.append(QFile::decodeName(path));
            loadedBytes.append(path);
            return promise->future();
        };
        return s;
    }

    std::unique_ptr<PluginTableView> view;

    void open()
    {
        view = std::make_unique<PluginTableView>(*store, services());
        view->resize(1200, 700);
        view->show();
        drainEvents();
    }

    QModelIndex cell(const QString &groupId, int column) const
    {
        return view->model()->index(view->model()->rowOf(groupId), column);
    }

    // Selects rows as a user would, by clicks with Ctrl held after the first.
    void userSelect(const QStringList &groupIds)
    {
        bool first = true;
        for (const QString &id : groupIds) {
            const QRect rect = view->table()->visualRect(cell(id, PluginTableModel::nameColumn));
            QTest::mouseClick(view->table()->viewport(), Qt::LeftButton,
                              first ? Qt::NoModifier : Qt::ControlModifier, rect.center());
            first = false;
        }
        drainEvents();
    }

    void clickCheckBox(const QString &groupId)
    {
        const QRect rect = view->table()->visualRect(cell(groupId, PluginTableModel::onColumn));
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(rect.left() + 10, rect.center().y()));
        drainEvents();
    }

    Qt::CheckState checkState(const QString &groupId) const
    {
        return view->model()->row(view->model()->rowOf(groupId)).check;
    }

    // The tooltip where the pointer rests on a row's name.
    QString nameTipAt(int row) const
    {
        QToolTip::hideText();
        const QPoint pos = view->table()->visualRect(view->model()->index(row, PluginTableModel::nameColumn)).center();
        QHelpEvent help(QEvent::ToolTip, pos, view->table()->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->table()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

} // namespace

TEST_F(Table, TheCheckBoxSwitchesEveryCopyThroughStagingAndRestsWhileWorking)
{
    const QString au = install(PluginFormat::au, QStringLiteral("Aurora"));
    const QString vst3 = install(PluginFormat::vst3, QStringLiteral("Aurora"));
    scan();
    open();
    EXPECT_EQ(checkState(QStringLiteral("aurora")), Qt::Checked);

    store->setDesired(item(vst3), false);
    drainEvents();
    EXPECT_EQ(checkState(QStringLiteral("aurora")), Qt::PartiallyChecked);

    clickCheckBox(QStringLiteral("aurora")); // mixed → on: the copy on disk leaves no staged entry
    EXPECT_EQ(checkState(QStringLiteral("aurora")), Qt::Checked);
    EXPECT_TRUE(store->pending().isEmpty());

    clickCheckBox(QStringLiteral("aurora")); // on → off
    EXPECT_EQ(checkState(QStringLiteral("aurora")), Qt::Unchecked);
    EXPECT_EQ(store->pending(), (QHash<QString, bool>{{au, false}, {vst3, false}}));
    EXPECT_TRUE(view->subtitle()->contains(QStringLiteral("2")));

    // While a scan runs the box takes no click, and the menu's Enable and Disable wait too.
    QSemaphore release;
    store->setWalkFunction([&release](const QStringList &roots, bool aax) {
        release.acquire();
        return LibraryWalk::walk(roots, aax);
    });
    store->scan(false);
    drainEvents();
    ASSERT_TRUE(store->working());
    clickCheckBox(QStringLiteral("aurora"));
    EXPECT_EQ(checkState(QStringLiteral("aurora")), Qt::Unchecked);
    EXPECT_FALSE(view->model()->flags(cell(QStringLiteral("aurora"), PluginTableModel::onColumn)) & Qt::ItemIsEnabled);
    std::unique_ptr<QMenu> menu(view->contextMenu(
        view->table()->visualRect(cell(QStringLiteral("aurora"), PluginTableModel::nameColumn)).center()));
    ASSERT_TRUE(menu);
    const QList<QAction *> entries = menu->actions();
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Enable"));
    EXPECT_FALSE(entries[0]->isEnabled());
    EXPECT_FALSE(entries[1]->isEnabled());
    release.release();
    waitFor([this] { return !store->working(); });
    drainEvents();
    EXPECT_TRUE(view->model()->flags(cell(QStringLiteral("aurora"), PluginTableModel::onColumn)) & Qt::ItemIsEnabled);
}

// The rows of a new list are made off the main thread: until they are back, the table shows the rows it had, whose
// check boxes take no click, and nothing claims that no plug-in matches. The rows that come show what was staged
// meanwhile, and rows of an older list that come late never replace those of a newer one.
TEST_F(Table, TheRowsOfANewListComeFromAWorkerAndTheOldOnesStayMeanwhile)
{
    PluginRowSource &source = PluginRowSource::of(*store);
    QList<std::function<void()>> held;
    source.setMadeOnTheSpotBelow(0);
    source.setRunner([&held](std::function<void()> job) { held.append(std::move(job)); });
    const auto runHeld = [&held](qsizetype i) {
        held.takeAt(i)();
        drainEvents();
    };
    const QString alpha = install(PluginFormat::au, QStringLiteral("Alpha"));
    install(PluginFormat::vst3, QStringLiteral("Bravo"));
    scan();
    open();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_FALSE(view->model()->upToDate());
    EXPECT_FALSE(view->noResultsView()->isVisible());
    runHeld(0);
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_TRUE(view->model()->upToDate());

    // A rescan finds Charlie; the two rows stay, and a click on a check box stages nothing until the new ones come.
    install(PluginFormat::clap, QStringLiteral("Charlie"));
    scan();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_FALSE(view->model()->flags(cell(QStringLiteral("alpha"), PluginTableModel::onColumn)) & Qt::ItemIsEnabled);
    clickCheckBox(QStringLiteral("alpha"));
    EXPECT_TRUE(store->pending().isEmpty());
    EXPECT_EQ(checkState(QStringLiteral("alpha")), Qt::Checked);
    // Staged elsewhere while the rows are made.
    store->setDesired(item(alpha), false);
    drainEvents();
    runHeld(0);
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(checkState(QStringLiteral("alpha")), Qt::Unchecked);
    EXPECT_TRUE(view->model()->flags(cell(QStringLiteral("alpha"), PluginTableModel::onColumn)) & Qt::ItemIsEnabled);
    clickCheckBox(QStringLiteral("charlie"));
    EXPECT_EQ(checkState(QStringLiteral("charlie")), Qt::Unchecked);

    // Two rescans in a row: the second list's rows come first, and the first list's, coming after, are dropped.
    store->discardPending();
    install(PluginFormat::au, QStringLiteral("Delta"));
    scan();
    install(PluginFormat::au, QStringLiteral("Echo"));
    scan();
    ASSERT_EQ(held.size(), 2);
    runHeld(1);
    EXPECT_EQ(view->model()->rowCount(), 5);
    EXPECT_TRUE(view->model()->upToDate());
    runHeld(0);
    EXPECT_EQ(view->model()->rowCount(), 5);
    EXPECT_TRUE(view->model()->upToDate());
}

// A bundle whose file name is not UTF-8 is never switched; its row says why where the pointer rests on its name.
TEST_F(Table, TheFormatsCellTellsScreenReadersWhichCopiesAreOff)
{
    install(PluginFormat::au, QStringLiteral("Aurora"));
    const QString vst3 = install(PluginFormat::vst3, QStringLiteral("Aurora"), false);
    const QString clap = install(PluginFormat::clap, QStringLiteral("Aurora"));
    scan();
    open();
    const auto spoken = [&] {
        return view->model()->data(cell(QStringLiteral("aurora"), PluginTableModel::formatsColumn), Qt::AccessibleTextRole)
            .toString();
    };
    EXPECT_EQ(spoken(), QStringLiteral("AU, VST3 (off), CLAP"));
    // The staged state, as the badges show it.
    store->setDesired(item(vst3), true);
    store->setDesired(item(clap), false);
    drainEvents();
    EXPECT_EQ(spoken(), QStringLiteral("AU, VST3, CLAP (off)"));
    store->setLang(Lang::de);
    drainEvents();
    EXPECT_EQ(spoken(), QStringLiteral("AU, VST3, CLAP (deaktiviert)"));
}

// Sizes are written in the words of the interface language, and follow a change of it.
TEST_F(Table, SizesReadInTheInterfaceLanguage)
{
    const QString id = install(PluginFormat::vst3, QStringLiteral("Aurora"));
    scan();
    store->computeSizes();
    ASSERT_TRUE(waitFor([this] { return !store->computingSizes(); }));
    open();
    const qint64 size = store->sizes().value(id);
    ASSERT_GT(size, 0);
    const auto shown = [&] {
        return view->model()->data(cell(QStringLiteral("aurora"), PluginTableModel::sizeColumn), Qt::DisplayRole)
            .toString();
    };
    EXPECT_EQ(shown(), Formatting::bytes(size, Lang::en));
    store->setLang(Lang::fr);
    drainEvents();
    EXPECT_EQ(shown(), Formatting::bytes(size, Lang::fr));
    EXPECT_NE(Formatting::bytes(size, Lang::fr), Formatting::bytes(size, Lang::en));
}

TEST_F(Table, ARowWhoseNameIsNotUtf8SaysWhyItIsNotSwitched)
{
    install(PluginFormat::vst3, QStringLiteral("Fine"));
    const QByteArray bad = QFile::encodeName(tree.sys(folderOf(PluginFormat::vst3))) + "/Bad\xff" "Name.vst3";
    ASSERT_EQ(::mkdir(bad.constData(), 0755), 0);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray *)> cleanup(&bad, [](const QByteArray *path) {
        removeTree(*path);
    });
    scan();
    open();
    ASSERT_EQ(view->model()->rowCount(), 2);
    // The plain row first: a tip once shown lingers for a moment after it is hidden.
    const int badRow = view->model()->row(0).group.items.first().exactPath ? 1 : 0;
    for (const int row : {1 - badRow, badRow}) {
        const bool exact = view->model()->row(row).group.items.first().exactPath;
        SCOPED_TRACE(view->model()->row(row).group.name.toStdString());
        EXPECT_EQ(nameTipAt(row).contains(QStringLiteral("not valid UTF-8")), !exact);
    }
}

// Of a bundle and its turned-off twin in one folder, the row shows the enabled copy and says where the pointer rests
// on its name that the other one lies beside it.
TEST_F(Table, ARowWithATurnedOffTwinBesideItSaysSo)
{
    install(PluginFormat::vst3, QStringLiteral("Plain"));
    const QString twin = install(PluginFormat::vst3, QStringLiteral("Twin"), true, Where::system, QStringLiteral("2.0"));
    install(PluginFormat::vst3, QStringLiteral("Twin"), false, Where::system, QStringLiteral("1.0"));
    scan();
    open();
    ASSERT_EQ(view->model()->rowCount(), 2);
    const int plainRow = view->model()->rowOf(QStringLiteral("plain"));
    const int twinRow = view->model()->rowOf(QStringLiteral("twin"));
    EXPECT_EQ(checkState(QStringLiteral("twin")), Qt::Checked);
    EXPECT_EQ(view->model()->row(twinRow).group.items.first().currentPath, twin);
    // The plain row first: a tip once shown lingers for a moment after it is hidden.
    EXPECT_EQ(nameTipAt(plainRow), QString());
    EXPECT_TRUE(nameTipAt(twinRow).contains(QStringLiteral("A turned-off copy of this plugin is also in the same folder")));
}

// A bundle whose name, or whose folder's name, is not UTF-8 shows no details in the inspector, and the file manager is
// asked for it by its bytes: its text names the decoy beside it, whose details and place would stand for it. The
// decoy itself is read and shown as always.
TEST_F(Table, ANameThatIsNotUtf8NeverShowsTheDecoysDetailsOrPlace)
{
    const struct {
        const char *what;
        QString folder;
        QByteArray bad;
        QByteArray decoy;
    } cases[] = {
        {"name not UTF-8", folderOf(PluginFormat::vst3), "Bad\xff" "Name.vst3", "Bad\xef\xbf\xbd" "Name.vst3"},
        {"folder name not UTF-8", folderOf(PluginFormat::clap), "Dir\xff/In.clap", "Dir\xef\xbf\xbd/In.clap"},
    };
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const QByteArray top = QFile::encodeName(tree.dir.path());
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray *)> cleanup(&top, [](const QByteArray *path) {
        removeTree(*path);
    });
    for (const auto &c : cases) {
        const QByteArray folder = QFile::encodeName(tree.sys(c.folder));
        QDir().mkpath(tree.sys(c.folder));
        for (const QByteArray &bundle : {c.bad, c.decoy}) {
            if (bundle.contains('/'))
                ::mkdir(folder + '/' + bundle.left(bundle.indexOf('/')), 0755);
            ASSERT_EQ(::mkdir(folder + '/' + bundle, 0755), 0);
        }
    }
    scan();
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto bad = std::find_if(store->items().cbegin(), store->items().cend(), [&](const PluginItem &item) {
            return !item.exactPath && item.currentPath.startsWith(tree.sys(c.folder));
        });
        ASSERT_NE(bad, store->items().cend());
        const int row = view->model()->rowOf(nameGroupKey(bad->name));
        ASSERT_GE(row, 0);
        const QString group = view->model()->row(row).group.id;
        userSelect({group});
        const PluginItem &first = view->model()->row(row).group.items.first();
        EXPECT_EQ(loadedBytes.size(), loads.size());
        // The details are read at the first copy's own bytes.
        ASSERT_FALSE(loadedBytes.isEmpty());
        EXPECT_EQ(loadedBytes.last(), first.exactPath ? QFile::encodeName(first.currentPath)
                                                      : QFile::encodeName(tree.sys(c.folder)) + '/' + c.bad);

        std::unique_ptr<QMenu> menu(
            view->contextMenu(view->table()->visualRect(cell(group, PluginTableModel::nameColumn)).center()));
        ASSERT_TRUE(menu);
        menu->actions().last()->trigger();
        ASSERT_FALSE(files->entryCalls.isEmpty());
        QList<QByteArray> shown;
        for (const PluginItem &item : view->model()->row(row).group.items)
            shown.append(item.exactPath ? QFile::encodeName(item.currentPath)
                                        : QFile::encodeName(tree.sys(c.folder)) + '/' + c.bad);
        EXPECT_EQ(files->entryCalls.last(), shown);
    }
}

// A bundle whose name is not UTF-8 and its decoy (the lossy decoding of that name written out) in one folder are two
// products: two rows, each with its own copies, size and place. A copy of the first one whose name differs only in
// letter case still joins its row.
TEST_F(Table, ANameThatIsNotUtf8AndItsDecoyAreTwoRows)
{
    const QString folder = folderOf(PluginFormat::vst3);
    QDir().mkpath(tree.sys(folder));
    QDir().mkpath(tree.inHome(folder));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const QByteArray top = QFile::encodeName(tree.dir.path());
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray *)> cleanup(&top, [](const QByteArray *path) {
        removeTree(*path);
    });
    const QByteArray system = QFile::encodeName(tree.sys(folder));
    const QByteArray raw[] = {system + "/Plug\xe9.vst3", QFile::encodeName(tree.inHome(folder)) + "/PLUG\xe9.vst3"};
    for (const QByteArray &bundle : raw)
        ASSERT_EQ(::mkdir(bundle.constData(), 0755), 0);
    // The first holds a file of its own, far smaller than the decoy's, so that each size tells whose it is.
    const int rawFile = ::open(raw[0] + "/payload", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(rawFile, 0);
    ASSERT_EQ(::write(rawFile, QByteArray(3000, 'y').constData(), 3000), 3000);
    ::close(rawFile);
    // The decoy holds a file, so that its size would show in a row it shared.
    const QString decoy = install(PluginFormat::vst3, QStringLiteral("Plug\uFFFD"));
    QFile payload(decoy + QStringLiteral("/Contents/payload"));
    ASSERT_TRUE(payload.open(QIODevice::WriteOnly));
    payload.write(QByteArray(20000, 'x'));
    payload.close();
    scan();
    store->computeSizes();
    ASSERT_TRUE(waitFor([this] { return !store->computingSizes(); }));
    open();

    ASSERT_EQ(view->model()->rowCount(), 2);
    const PluginTableRow &first = view->model()->row(0);
    const PluginTableRow &second = view->model()->row(1);
    const bool rawFirst = !first.group.items.first().exactPath;
    const PluginTableRow &rawRow = rawFirst ? first : second;
    const PluginTableRow &decoyRow = rawFirst ? second : first;
    EXPECT_NE(rawRow.group.id, decoyRow.group.id);
    EXPECT_EQ(view->model()->rowOf(rawRow.group.id), rawFirst ? 0 : 1);
    EXPECT_EQ(view->model()->rowOf(decoyRow.group.id), rawFirst ? 1 : 0);
    ASSERT_EQ(rawRow.group.items.size(), 2);
    for (const PluginItem &item : rawRow.group.items)
        EXPECT_FALSE(item.exactPath) << item.currentPath.toStdString();
    ASSERT_EQ(decoyRow.group.items.size(), 1);
    EXPECT_EQ(decoyRow.group.items.first().currentPath, decoy);
    // Each size is its own: the other bundle's text names the decoy, so it is measured at its bytes, never through
    // its text.
    EXPECT_GT(store->sizes().value(decoy), 20000);
    EXPECT_EQ(decoyRow.group.size, store->sizes().value(decoy));
    EXPECT_GE(rawRow.group.size, 3000);
    EXPECT_LT(rawRow.group.size, 20000);
    EXPECT_NE(rawRow.sizeText, QString());
    // Each row shows its own copies in the file manager, named by their bytes.
    QList<QByteArray> rawShown;
    for (const PluginItem &item : rawRow.group.items)
        rawShown.append(item.currentPath.startsWith(tree.sys(folder)) ? raw[0] : raw[1]);
    for (const PluginTableRow *row : {&rawRow, &decoyRow}) {
        const QString id = row->group.id;
        std::unique_ptr<QMenu> menu(
            view->contextMenu(view->table()->visualRect(cell(id, PluginTableModel::nameColumn)).center()));
        ASSERT_TRUE(menu);
        menu->actions().last()->trigger();
        ASSERT_FALSE(files->entryCalls.isEmpty());
        EXPECT_EQ(files->entryCalls.last(), row == &decoyRow ? QList<QByteArray>{QFile::encodeName(decoy)} : rawShown);
    }
}

TEST_F(Table, TheSelectionSurvivesFilterSearchSortAndRescan)
{
    install(PluginFormat::au, QStringLiteral("Alpha"));
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    install(PluginFormat::au, QStringLiteral("Bravo"));
    install(PluginFormat::vst3, QStringLiteral("Charlie"));
    scan();
    open();
    userSelect({QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie")});
    EXPECT_EQ(view->inspectorPage(), view->severalInspector());
    EXPECT_EQ(view->selectedCountLabel()->text(), QStringLiteral("3 selected"));

    view->model()->setFilter(PluginFormat::vst3); // hides Bravo
    drainEvents();
    EXPECT_EQ(view->selectedCountLabel()->text(), QStringLiteral("2 selected"));
    view->searchField()->setText(QStringLiteral("alp")); // hides Charlie too
    drainEvents();
    ASSERT_EQ(view->inspectorPage(), view->groupInspector());
    // The inspector shows the row's group: only the VST3 copy passes the filter.
    ASSERT_EQ(view->groupInspector()->group()->items.size(), 1);
    EXPECT_EQ(view->groupInspector()->group()->items[0].format, PluginFormat::vst3);

    view->searchField()->clear();
    view->model()->setFilter(std::nullopt);
    view->model()->setSortOrder({GroupSortKey{GroupSortKey::Column::name, false}});
    drainEvents();
    EXPECT_EQ(view->selectedCountLabel()->text(), QStringLiteral("3 selected"));
    EXPECT_EQ(view->table()->selectionModel()->selectedRows().size(), 3);

    install(PluginFormat::clap, QStringLiteral("Delta"));
    scan();
    EXPECT_EQ(view->selection(), (QSet<QString>{QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie")}));
    EXPECT_EQ(view->table()->selectionModel()->selectedRows().size(), 3);

    // A search that leaves no rows lays the no-results view over the table.
    view->searchField()->setText(QStringLiteral("zzz"));
    drainEvents();
    EXPECT_TRUE(view->noResultsView()->isVisible());
    EXPECT_EQ(view->noResultsView()->title(), QStringLiteral("No Results for \u201czzz\u201d"));
}

// At a library's full size: rows the sort ranks equal keep their places, and the selection, made by clicks, stays
// on its products through a sort, a filter and a rescan.
TEST_F(Table, TenThousandRowsKeepTheirPlacesAndTheSelectionThroughSortFilterAndRescan)
{
    const int count = 10000;
    const QString folder = tree.sys(folderOf(PluginFormat::vst3));
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("plug %1").arg(i, 5, 10, QLatin1Char('0')));
    // Every thousandth is a bundle on disk with a size; the others are walked without being there, so they all
    // measure 0 and rank equal under a size sort. Plug 00002 has a measured AU copy beside its VST3 one.
    for (int i = 7; i < count; i += 1000) {
        ASSERT_TRUE(SampleLibrary::writeBundle(folder + QStringLiteral("/Plug %1.vst3").arg(i, 5, 10, QLatin1Char('0')),
                                               QStringLiteral("com.example.plugin"), QStringLiteral("1.0"), {}, false,
                                               64 * 1024));
    }
    install(PluginFormat::au, QStringLiteral("Plug 00002"));
    auto walked = std::make_shared<std::atomic<int>>(count);
    store->setWalkFunction(walkWithUnwrittenPlugs(walked, false));
    scan();
    store->computeSizes();
    waitFor([this] { return !store->computingSizes(); });
    drainEvents();
    open();
    // Ten thousand rows are made on a worker.
    ASSERT_TRUE(waitFor([this] { return view->model()->upToDate(); }));
    ASSERT_EQ(view->model()->rowCount(), count);

    // Ctrl-clicks on rows far apart, each scrolled to first, as a user would.
    const QStringList chosen{QStringLiteral("plug 00002"), QStringLiteral("plug 00003"), QStringLiteral("plug 05000"),
                             QStringLiteral("plug 09999")};
    bool first = true;
    for (const QString &id : chosen) {
        view->table()->scrollTo(cell(id, PluginTableModel::nameColumn));
        const QRect rect = view->table()->visualRect(cell(id, PluginTableModel::nameColumn));
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                          rect.center());
        first = false;
    }
    drainEvents();
    const QSet<QString> selected(chosen.cbegin(), chosen.cend());
    ASSERT_EQ(view->selection(), selected);
    const auto shownOrder = [this] {
        QStringList ids;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            ids.append(view->model()->row(r).group.id);
        return ids;
    };
    const auto selectedInView = [this] {
        QSet<QString> ids;
        for (const QModelIndex &index : view->table()->selectionModel()->selectedRows())
            ids.insert(view->model()->row(index.row()).group.id);
        return ids;
    };

    // Size, largest first (a click on the Size header): the large ones, Plug 00002 with its two copies, then every
    // other row in name order. With only the VST3 copies, Plug 00002 ranks equal to the rest again.
    QStringList large;
    for (int i = 7; i < count; i += 1000)
        large.append(names[i]);
    QStringList bySize = large;
    QStringList vst3BySize = large;
    bySize.append(QStringLiteral("plug 00002"));
    for (int i = 0; i < count; ++i) {
        if (i % 1000 != 7 && i != 2)
            bySize.append(names[i]);
        if (i % 1000 != 7)
            vst3BySize.append(names[i]);
    }
    QHeaderView *header = view->table()->horizontalHeader();
    const auto clickHeader = [header](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                 header->height() / 2));
        drainEvents();
    };
    clickHeader(PluginTableModel::sizeColumn);
    clickHeader(PluginTableModel::sizeColumn);
    ASSERT_EQ(view->model()->query().sortOrder.first(), (GroupSortKey{GroupSortKey::Column::size, false}));
    EXPECT_EQ(shownOrder(), bySize);
    EXPECT_EQ(selectedInView(), selected);
    EXPECT_EQ(view->selectedCountLabel()->text(), QStringLiteral("4 selected"));

    // The VST3 filter leaves one copy of Plug 00002, which takes its place among its equals.
    view->model()->setFilter(PluginFormat::vst3);
    drainEvents();
    EXPECT_EQ(shownOrder(), vst3BySize);
    EXPECT_EQ(view->model()->row(view->model()->rowOf(QStringLiteral("plug 00002"))).group.items.size(), 1);
    EXPECT_EQ(selectedInView(), selected);

    // A rescan that finds one more plug-in keeps the order, the selection and the filter's copies.
    walked->store(count + 1);
    scan();
    ASSERT_TRUE(waitFor([this] { return view->model()->upToDate(); }));
    drainEvents();
    vst3BySize.append(QStringLiteral("plug 10000"));
    EXPECT_EQ(shownOrder(), vst3BySize);
    EXPECT_EQ(view->selection(), selected);
    EXPECT_EQ(selectedInView(), selected);
    EXPECT_EQ(view->model()->row(view->model()->rowOf(QStringLiteral("plug 00002"))).group.items.size(), 1);

    // Back to the name order, ascending, with the filter gone: the AU copy returns.
    names.append(QStringLiteral("plug 10000"));
    view->model()->setFilter(std::nullopt);
    clickHeader(PluginTableModel::nameColumn);
    EXPECT_EQ(shownOrder(), names);
    EXPECT_EQ(selectedInView(), selected);
    EXPECT_EQ(view->model()->row(view->model()->rowOf(QStringLiteral("plug 00002"))).group.items.size(), 2);
}

// Ten thousand rows are brought up to new sizes and a new language in parts on several threads: every row reads as
// one made afresh, also after the language changed while the rows of a new list were being made.
TEST_F(Table, TenThousandRowsFollowNewSizesAndTheLanguage)
{
    const int count = 10000;
    const QString folder = tree.sys(folderOf(PluginFormat::vst3));
    const auto bundle = [&folder](int i) {
        return folder + QStringLiteral("/Plug %1.vst3").arg(i, 5, 10, QLatin1Char('0'));
    };
    // Every thousandth is a bundle on disk, each of another size; the others are walked without being there.
    for (int i = 7; i < count; i += 1000) {
        ASSERT_TRUE(SampleLibrary::writeBundle(bundle(i), QStringLiteral("com.example.plugin"), QStringLiteral("1.0"),
                                               {}, false, 1000 * (i + 1)));
    }
    auto walked = std::make_shared<std::atomic<int>>(count);
    // In item order, as a walk hands them over: the grown bundle's row is then made in another part than the first
    // one's.
    store->setWalkFunction(walkWithUnwrittenPlugs(walked, true));
    PluginRowSource &source = PluginRowSource::of(*store);
    QList<std::function<void()>> held;
    source.setRunner([&held](std::function<void()> job) { held.append(std::move(job)); });
    const auto runHeld = [&held] {
        while (!held.isEmpty())
            held.takeFirst()();
        drainEvents();
    };
    const auto measure = [this] {
        store->computeSizes();
        ASSERT_TRUE(waitFor([this] { return !store->computingSizes(); }));
        drainEvents();
    };
    // The rows whose size or size text is not the one a row made now would show.
    const auto wrongSizes = [this] {
        QStringList wrong;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const PluginTableRow &row = view->model()->row(r);
            qint64 size = 0;
            for (const PluginItem &copy : row.group.items)
                size += store->sizes().value(copy.id);
            const QString text = size > 0 ? Formatting::bytes(size, store->lang()) : QString();
            if (row.group.size != size || row.sizeText != text)
                wrong.append(row.group.id + QLatin1Char(' ') + row.sizeText);
        }
        return wrong;
    };
    scan();
    runHeld();
    measure();
    open();
    ASSERT_EQ(view->model()->rowCount(), count);
    ASSERT_GT(store->sizes().value(bundle(1007)), 0);

    struct Step {
        const char *what;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"measured", [] {}},
        {"one bundle grown and measured again", [&] {
             QFile grown(bundle(5007) + QStringLiteral("/Contents/MacOS/Plug 05007"));
             ASSERT_TRUE(grown.open(QIODevice::Append));
             grown.write(QByteArray(300000, 'x'));
             grown.close();
             measure();
         }},
        {"the language", [this] {
             store->setLang(Lang::fr);
             drainEvents();
         }},
        {"the language changed while a new list's rows were made", [&] {
             walked->store(count + 1);
             scan();
             store->setLang(Lang::de);
             drainEvents();
             runHeld();
         }},
    };
    for (const Step &step : steps) {
        step.change();
        EXPECT_EQ(wrongSizes(), QStringList()) << step.what;
    }
    EXPECT_EQ(view->model()->rowCount(), count + 1);
}

// Sizes measured again touch only the rows of the plug-ins whose size changed: those rows are redone and repainted,
// not every row of the library; a new language still redoes every row.
TEST_F(Table, ASizeThatChangedRedoesOnlyItsRow)
{
    const int count = 10000;
    const QString folder = tree.sys(folderOf(PluginFormat::vst3));
    const auto bundle = [&folder](int i) {
        return folder + QStringLiteral("/Plug %1.vst3").arg(i, 5, 10, QLatin1Char('0'));
    };
    for (int i = 7; i < count; i += 1000) {
        ASSERT_TRUE(SampleLibrary::writeBundle(bundle(i), QStringLiteral("com.example.plugin"), QStringLiteral("1.0"),
                                               {}, false, 1000 * (i + 1)));
    }
    store->setWalkFunction(walkWithUnwrittenPlugs(std::make_shared<std::atomic<int>>(count), true));
    scan();
    const auto measure = [this] {
        store->computeSizes();
        ASSERT_TRUE(waitFor([this] { return !store->computingSizes(); }));
        drainEvents();
    };
    measure();
    open();
    ASSERT_TRUE(waitFor([this] { return view->model()->upToDate(); }));
    ASSERT_EQ(view->model()->rowCount(), count);
    // The rows' own copy, made on a worker, has come.
    ASSERT_TRUE(workPool().waitForDone(60000));
    drainEvents();

    QSignalSpy repainted(view->model(), &QAbstractItemModel::dataChanged);
    const auto repaintedRows = [&repainted] {
        QList<std::pair<int, int>> ranges;
        for (const QList<QVariant> &signal : std::as_const(repainted))
            ranges.append({signal[0].toModelIndex().row(), signal[1].toModelIndex().row()});
        repainted.clear();
        return ranges;
    };
    QFile grown(bundle(5007) + QStringLiteral("/Contents/MacOS/Plug 05007"));
    ASSERT_TRUE(grown.open(QIODevice::Append));
    grown.write(QByteArray(300000, 'x'));
    grown.close();
    measure();
    const int row = view->model()->rowOf(QStringLiteral("plug 05007"));
    EXPECT_EQ(repaintedRows(), (QList<std::pair<int, int>>{{row, row}}));
    EXPECT_EQ(view->model()->row(row).group.size, store->sizes().value(bundle(5007)));
    EXPECT_EQ(view->model()->row(row).sizeText, Formatting::bytes(store->sizes().value(bundle(5007)), store->lang()));

    store->setLang(Lang::fr);
    drainEvents();
    EXPECT_EQ(repaintedRows(), (QList<std::pair<int, int>>{{0, count - 1}}));
    EXPECT_EQ(view->model()->row(row).sizeText, Formatting::bytes(store->sizes().value(bundle(5007)), Lang::fr));
}

// Every row is brought up to date in parts on the work pool's free threads; while stuck work holds every thread of
// the pool, the main thread does all parts itself instead of waiting for threads that may never come back.
TEST_F(Table, EveryRowFollowsAChangeWhileThePoolIsHeld)
{
    const int count = 10000;
    store->setWalkFunction(walkWithUnwrittenPlugs(std::make_shared<std::atomic<int>>(count), true));
    scan();
    open();
    ASSERT_TRUE(waitFor([this] { return view->model()->upToDate(); }));
    // Every thousandth is left to the walk, which finds no bundle of it.
    ASSERT_EQ(view->model()->rowCount(), count - count / 1000);
    QSet<QString> ids;
    for (const PluginItem &plugin : store->items())
        ids.insert(plugin.id);
    const auto rowsWithout = [this](const QString &modes) {
        int without = 0;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            without += view->model()->row(r).modesText == modes ? 0 : 1;
        return without;
    };

    HeldPool held;
    ASSERT_TRUE(held.allHeld());
    ASSERT_TRUE(store->createMode(QStringLiteral("Everything"), ids, std::nullopt, std::nullopt));
    drainEvents();
    EXPECT_EQ(rowsWithout(QStringLiteral("Everything")), 0);
    store->setLang(Lang::de);
    drainEvents();
    EXPECT_EQ(rowsWithout(QStringLiteral("Everything")), 0);
    EXPECT_FALSE(held.watchdogReleased()) << "the main thread waited for the held threads";
}

// Space switches the check boxes of the selected rows, each as its own click would; the rows not selected stay.
TEST_F(Table, SpaceSwitchesTheSelectedRowsOnceEach)
{
    const QString a = install(PluginFormat::au, QStringLiteral("Alpha"));
    const QString b = install(PluginFormat::vst3, QStringLiteral("Bravo"), false);
    const QString c = install(PluginFormat::au, QStringLiteral("Charlie"));
    const QString c3 = install(PluginFormat::vst3, QStringLiteral("Charlie"), false);
    const QString d = install(PluginFormat::au, QStringLiteral("Delta"));
    scan();
    open();
    ASSERT_TRUE(RealInput::activate(view.get()));
    const auto space = [] {
        RealInput::press(Qt::Key_Space);
        drainEvents();
    };
    // A key held down repeats its press.
    const auto heldSpace = [] {
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(RealInput::keyTarget(), &repeated);
        drainEvents();
    };

    // On, off and mixed rows: each takes the value its click gives.
    userSelect({QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie")});
    ASSERT_EQ(QApplication::focusWidget(), view->table());
    space();
    EXPECT_EQ(store->pending(), (QHash<QString, bool>{{a, false}, {b, true}, {c3, true}}));
    // Held down, the key switches once.
    heldSpace();
    EXPECT_EQ(store->pending(), (QHash<QString, bool>{{a, false}, {b, true}, {c3, true}}));
    space();
    EXPECT_EQ(store->pending(), (QHash<QString, bool>{{c, false}}));
    store->discardPending();
    drainEvents();

    // The current cell on the check box, which takes Space itself in a plain table: one switch, not two.
    userSelect({QStringLiteral("delta")});
    RealInput::press(Qt::Key_Left);
    ASSERT_EQ(view->table()->currentIndex().column(), int(PluginTableModel::onColumn));
    space();
    EXPECT_EQ(store->pending(), (QHash<QString, bool>{{d, false}}));

    // Nothing selected: the current row.
    const QRect delta = view->table()->visualRect(cell(QStringLiteral("delta"), PluginTableModel::nameColumn));
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, Qt::ControlModifier, delta.center());
    drainEvents();
    ASSERT_TRUE(view->selection().isEmpty());
    space();
    EXPECT_TRUE(store->pending().isEmpty());
}

// Out of sight, the rows follow nothing; shown again, they catch up at once with every change of the store and of
// the query made meanwhile, and are the rows a table made then would show.
TEST_F(Table, RowsOutOfSightCatchUpWithEverythingThatChangedMeanwhile)
{
    const QString alpha = install(PluginFormat::au, QStringLiteral("Alpha"));
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    install(PluginFormat::vst3, QStringLiteral("Bravo"));
    scan();
    const auto describe = [](const PluginTableModel &model) {
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            const PluginTableRow &row = model.row(r);
            QStringList badges;
            for (const PluginTableRow::Badge &badge : row.badges)
                badges.append(PluginFormats::rawValue(badge.format) + (badge.on ? QString() : QStringLiteral(" off"))
                              + (badge.pending ? QStringLiteral(" staged") : QString()));
            rows.append(QStringList{row.group.id, badges.join(QLatin1Char(',')), QString::number(int(row.check)),
                                    row.sizeText, row.modesText}
                            .join(QLatin1Char('|')));
        }
        return rows;
    };
    struct Case {
        const char *what;
        std::function<void(PluginTableModel &)> change;
    };
    const QList<Case> cases{
        {"a rescan that finds one more",
         [this](PluginTableModel &) {
             install(PluginFormat::clap, QStringLiteral("Charlie"));
             scan();
         }},
        {"a staged change", [this, alpha](PluginTableModel &) { store->setDesired(item(alpha), false); }},
        {"a search and a filter",
         [](PluginTableModel &model) {
             model.setSearch(QStringLiteral("a"));
             model.setFilter(PluginFormat::vst3);
         }},
        {"sizes measured under a size sort",
         [this](PluginTableModel &model) {
             model.setSortOrder({GroupSortKey{GroupSortKey::Column::size, false}});
             store->computeSizes();
             waitFor([this] { return !store->computingSizes(); });
         }},
        {"a new mode and a rescan with a query",
         [this, alpha](PluginTableModel &model) {
             store->createMode(QStringLiteral("Live"), {alpha}, std::nullopt, std::nullopt);
             install(PluginFormat::vst, QStringLiteral("Delta"));
             scan();
             model.setSearch(QStringLiteral("l"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PluginTableModel model(*store);
        model.setPaused(true);
        const QStringList before = describe(model);
        c.change(model);
        drainEvents();
        EXPECT_EQ(describe(model), before) << "out of sight, nothing followed";
        model.setPaused(false);
        PluginTableModel fresh(*store);
        fresh.setFilter(model.query().filter);
        fresh.setSearch(model.query().search);
        fresh.setSortOrder(model.query().sortOrder);
        EXPECT_EQ(describe(model), describe(fresh));
    }
}

TEST_F(Table, TheMenuActsOnTheClickedRowOrTheWholeSelection)
{
    const QString a = install(PluginFormat::au, QStringLiteral("Alpha"));
    const QString a3 = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    const QString b = install(PluginFormat::au, QStringLiteral("Bravo"));
    const QString c = install(PluginFormat::vst3, QStringLiteral("Charlie"));
    scan();
    open();
    userSelect({QStringLiteral("alpha"), QStringLiteral("bravo")});
    const auto at = [this](const QString &id) {
        return view->table()->visualRect(cell(id, PluginTableModel::nameColumn)).center();
    };
    EXPECT_EQ(view->contextMenuIDs(at(QStringLiteral("bravo"))), (QSet<QString>{a, a3, b}));
    EXPECT_EQ(view->contextMenuIDs(at(QStringLiteral("charlie"))), (QSet<QString>{c}));
    const QPoint below(20, view->table()->viewport()->height() - 5);
    EXPECT_TRUE(view->contextMenuIDs(below).isEmpty());
    EXPECT_EQ(view->contextMenu(below), nullptr);

    // Show in Finder lists the items in the store's order.
    std::unique_ptr<QMenu> menu(view->contextMenu(at(QStringLiteral("alpha"))));
    ASSERT_TRUE(menu);
    menu->actions().last()->trigger();
    ASSERT_EQ(files->calls.size(), 1);
    EXPECT_EQ(files->calls[0].size(), 3);
}

// The row a menu is opened on is marked before the menu acts: a right-click (or Shift+F10) outside the chosen
// rows chooses the clicked row alone, one on a chosen row keeps the whole choice, and Disable in the menu stages
// exactly the marked rows.
TEST_F(Table, TheMenuMarksTheRowItActsOnBeforeItOpens)
{
    const QString a = install(PluginFormat::au, QStringLiteral("Alpha"));
    const QString b = install(PluginFormat::au, QStringLiteral("Bravo"));
    const QString c = install(PluginFormat::vst3, QStringLiteral("Charlie"));
    scan();
    struct Case {
        const char *what;
        QStringList chosenBefore;
        QString clicked; // none: Shift+F10 on the keyboard's row
        QSet<QString> chosenAfter;
        QSet<QString> staged;
    };
    const QString alpha = QStringLiteral("alpha"), bravo = QStringLiteral("bravo"), charlie = QStringLiteral("charlie");
    const QList<Case> cases{
        {"outside a single choice", {alpha}, charlie, {charlie}, {c}},
        {"outside a choice of two", {alpha, bravo}, charlie, {charlie}, {c}},
        {"nothing chosen", {}, bravo, {bravo}, {b}},
        {"inside a choice of two", {alpha, bravo}, bravo, {alpha, bravo}, {a, b}},
        {"Shift+F10 on the row the keyboard came to", {}, {}, {alpha}, {a}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        store->discardPending();
        open();
        userSelect(test.chosenBefore);
        ASSERT_EQ(view->selection().size(), test.chosenBefore.size());
        QTableView *table = view->table();
        if (test.clicked.isEmpty()) {
            ASSERT_TRUE(RealInput::activate(view.get()));
            table->setFocus(Qt::TabFocusReason);
            RealInput::press(Qt::Key_F10, Qt::ShiftModifier);
        } else {
            RealInput::rightClick(table, cell(test.clicked, PluginTableModel::nameColumn));
        }
        ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // What the menu is about is marked while it is open.
        EXPECT_EQ(view->selection(), test.chosenAfter);
        const QModelIndex current = table->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_TRUE(test.chosenAfter.contains(view->model()->row(current.row()).group.id));
        QAction *disable = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Disable"))
                disable = action;
        }
        ASSERT_NE(disable, nullptr);
        RealInput::click(menu, disable);
        drainEvents();
        EXPECT_EQ(QSet<QString>(store->pending().keyBegin(), store->pending().keyEnd()), test.staged);
        EXPECT_EQ(view->selection(), test.chosenAfter);
    }
}

TEST_F(Table, TheInspectorKeepsOnlyTheDetailsOfTheProductShownNow)
{
    install(PluginFormat::au, QStringLiteral("Alpha"));
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    install(PluginFormat::au, QStringLiteral("Bravo"));
    scan();
    open();
    userSelect({QStringLiteral("alpha")});
    GroupInspector *inspector = view->groupInspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->runsOnText(), QStringLiteral("\u2026"));
    EXPECT_EQ(inspector->modifiedText(), QStringLiteral("\u2013"));
    ASSERT_EQ(loads.size(), 1);
    EXPECT_TRUE(loadedPaths[0].endsWith(QStringLiteral(".component"))); // the first copy in format order

    userSelect({QStringLiteral("bravo")});
    ASSERT_EQ(view->groupInspector(), inspector); // one product after another: the same inspector
    ASSERT_EQ(loads.size(), 2);
    const QDateTime march5(QDate(2024, 3, 5), QTime(14, 7));
    loads[1]->addResult(PluginMeta{march5, QStringLiteral("Intel")});
    loads[1]->finish();
    drainEvents();
    EXPECT_EQ(inspector->runsOnText(), QStringLiteral("Intel"));
    loads[0]->addResult(PluginMeta{QDateTime(QDate(1999, 1, 1), QTime(0, 0)), QStringLiteral("Apple Silicon")});
    loads[0]->finish();
    drainEvents();
    EXPECT_EQ(inspector->runsOnText(), QStringLiteral("Intel"));
    EXPECT_EQ(inspector->modifiedText(), Formatting::dateTime(march5, Lang::en));

    // The date is worded as the interface's other dates are, in its language, and follows a change of language.
    for (const Lang lang : {Lang::pl, Lang::de, Lang::ja, Lang::en}) {
        store->setLang(lang);
        drainEvents();
        EXPECT_EQ(view->groupInspector()->modifiedText(), Formatting::dateTime(march5, lang)) << Langs::code(lang).toStdString();
        EXPECT_NE(view->groupInspector()->modifiedText(), QStringLiteral("2024-03-05 14:07"));
    }
    inspector = view->groupInspector();

    // Staging through the inspector's switch redraws it and the row without a new load.
    inspector->formatSwitch(0)->click();
    drainEvents();
    EXPECT_EQ(store->pending().size(), 1);
    EXPECT_EQ(loads.size(), 2);
    EXPECT_EQ(inspector->runsOnText(), QStringLiteral("Intel"));

    // An answer that comes from a worker thread after the screen is gone reaches nobody.
    userSelect({QStringLiteral("alpha")});
    ASSERT_EQ(loads.size(), 3);
    view.reset();
    std::thread worker([load = loads[2]] {
        load->addResult(PluginMeta{QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QStringLiteral("Intel")});
        load->finish();
    });
    worker.join();
    drainEvents();
}

TEST_F(Table, SaveAsModeTrimsTheNameAndLeavesTheSelection)
{
    const QString a = install(PluginFormat::au, QStringLiteral("Alpha"));
    scan();
    open();
    userSelect({QStringLiteral("alpha")});
    view->saveAsMode({a});
    SaveAsModeDialog *dialog = view->saveAsModeDialog();
    ASSERT_TRUE(dialog);
    dialog->nameField()->setText(QStringLiteral("  Live  "));
    dialog->createButton()->click();
    drainEvents();
    ASSERT_EQ(store->modes().size(), 1);
    EXPECT_EQ(store->modes()[0].name, QStringLiteral("Live"));
    EXPECT_EQ(view->model()->row(0).modesText, QStringLiteral("Live"));
    EXPECT_EQ(view->selection(), QSet<QString>{QStringLiteral("alpha")});

    view->saveAsMode({a});
    view->saveAsModeDialog()->nameField()->setText(QStringLiteral("\n \t"));
    view->saveAsModeDialog()->createButton()->click();
    drainEvents();
    EXPECT_EQ(store->modes().size(), 1);
}

TEST_F(Table, TheCurrentOnCellDrawsNoFocusFrameBesideItsCheckBox)
{
    install(PluginFormat::au, QStringLiteral("Aurora"));
    install(PluginFormat::au, QStringLiteral("Borealis"));
    scan();
    open();
    // The row clicked, then Left onto its On cell: that cell is current; unselected, only a focus frame would mark it.
    const QRect name = view->table()->visualRect(cell(QStringLiteral("aurora"), PluginTableModel::nameColumn));
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, Qt::NoModifier, name.center());
    QTest::keyClick(view->table(), Qt::Key_Left);
    view->table()->selectionModel()->clearSelection();
    drainEvents();
    ASSERT_EQ(view->table()->currentIndex(), cell(QStringLiteral("aurora"), PluginTableModel::onColumn));
    const QImage whole = view->table()->viewport()->grab().toImage();
    const QRect current = view->table()->visualRect(cell(QStringLiteral("aurora"), PluginTableModel::onColumn));
    // Past the box the cell is its row's colour alone, unless a frame is drawn there. The ring of the keyboard's
    // row runs along the row's top and bottom edges, through every cell; inside those edges nothing is drawn.
    const int boxEnd = 26;
    const int rowRing = AppStyle::focusRingMargin + 1;
    int differing = 0;
    for (int x = current.left() + boxEnd; x <= current.right(); ++x) {
        for (int dy = rowRing; dy < current.height() - rowRing; ++dy) {
            const QColor a = whole.pixelColor(x, current.top() + dy);
            const QColor b = whole.pixelColor(x, current.top() + rowRing);
            differing += a != b ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "a frame drawn beside the box";
}
