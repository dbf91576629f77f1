#include "Platform/FileOperations.h"
#include "Platform/WorkPool.h"
#include "Platform/FolderWatcher.h"
#include "Platform/PropertyList.h"
#include "Platform/TextRules.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <unistd.h>

namespace {

const QString vst3Folder = QStringLiteral("/Library/Audio/Plug-Ins/VST3");

QString bundle(const QString &path, const QString &identifier = QStringLiteral("com.acme.plugin"),
               const QString &version = QStringLiteral("1.0"), bool binary = false)
{
    EXPECT_TRUE(SampleLibrary::writeBundle(path, identifier, version, QString(), binary));
    return path;
}

const PluginItem *itemWithID(const QList<PluginItem> &items, const QString &id)
{
    for (const PluginItem &item : items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// A bundle made for a join test, with what the item order sorts it by.
struct JoinExpected {
    QString id;
    QString key; // the lower-cased name
    QString extension;
};

// The ids in item order: by name, then by the format's text, the roots' order among equals (the order given).
QStringList idsInItemOrder(std::vector<JoinExpected> expected)
{
    const auto rawFormat = [](const QString &extension) {
        return PluginFormats::rawValue(*PluginFormats::fromExtension(extension.toStdString()));
    };
    std::stable_sort(expected.begin(), expected.end(), [&](const JoinExpected &a, const JoinExpected &b) {
        if (a.key != b.key)
            return scalarLess(a.key, b.key);
        return scalarLess(rawFormat(a.extension), rawFormat(b.extension));
    });
    QStringList ids;
    for (const JoinExpected &e : expected)
        ids.append(e.id);
    return ids;
}

PluginStore::WalkResult walkFixture(const StoreFixture &fixture, bool includeAAX = true)
{
    return LibraryWalk::walk(fixture.makeStore()->scanRoots(), includeAAX);
}

TEST(Scan, WalkFindsBundlesByTheirNames)
{
    StoreFixture fixture;
    const FixtureTree &tree = fixture.tree;
    const QString vst3 = tree.sys(vst3Folder);
    const QString vst = tree.sys("/Library/Audio/Plug-Ins/VST");

    // Twins: one item, the enabled one.
    bundle(vst3 + "/Twin.vst3");
    bundle(vst3 + "/Twin.vst3.disabled");
    // Folders down to six levels below a root are listed.
    bundle(vst3 + "/1/2/3/4/5/6/Deep6.vst3");
    bundle(vst3 + "/1/2/3/4/5/6/7/Deep7.vst3");
    // A bundle is never entered, nor is a folder named like one.
    bundle(vst3 + "/Outer.vst3/Contents/Inner.vst3");
    bundle(vst + "/Resources.bundle/Inside.vst");
    // Inside a Waves plug-in folder only the top is scanned, and there ".bundle" is a Waves shell.
    const QString waves = tree.sys("/Applications/Waves/Plug-Ins V15");
    bundle(waves + "/Shell.bundle");
    bundle(waves + "/Sub/Deep.bundle");
    bundle(waves + "/Sub/Other.vst3");
    // Hidden entries are skipped, files and folders alike.
    FixtureTree::bare(vst3 + "/.Hidden.vst3");
    bundle(vst3 + "/.cache/Cached.vst3");
    // The name says it all: a bare folder is a disabled AU, a file is a bundle too.
    QDir().mkpath(tree.sys("/Library/Audio/Plug-Ins/Components/Bare.component.disabled"));
    QFile(vst3 + "/Flat.vst3").open(QIODevice::WriteOnly);
    bundle(vst3 + "/Foo.bar.vst3");
    bundle(tree.sys("/Library/Application Support/Avid/Audio/Plug-Ins/Pro.aaxplugin"));
    // Folders reached through a link are walked.
    bundle(tree.dir.path() + "/elsewhere/Linked.vst3");
    QFile::link(tree.dir.path() + "/elsewhere", vst3 + "/Link");

    const PluginStore::WalkResult result = walkFixture(fixture);
    const QStringList found = idsOf(result.items);
    const QStringList expected{vst3 + "/Twin.vst3",
                               vst3 + "/1/2/3/4/5/6/Deep6.vst3",
                               vst3 + "/Outer.vst3",
                               waves + "/Shell.bundle",
                               tree.sys("/Library/Audio/Plug-Ins/Components/Bare.component"),
                               vst3 + "/Flat.vst3",
                               vst3 + "/Foo.bar.vst3",
                               tree.sys("/Library/Application Support/Avid/Audio/Plug-Ins/Pro.aaxplugin"),
                               vst3 + "/Link/Linked.vst3"};
    EXPECT_EQ(QSet<QString>(found.begin(), found.end()), QSet<QString>(expected.begin(), expected.end()));
    EXPECT_EQ(found.size(), expected.size());

    const PluginItem *twin = itemWithID(result.items, vst3 + "/Twin.vst3");
    ASSERT_TRUE(twin);
    EXPECT_TRUE(twin->enabled);
    EXPECT_EQ(twin->currentPath, vst3 + "/Twin.vst3");

    const PluginItem *bare = itemWithID(result.items, tree.sys("/Library/Audio/Plug-Ins/Components/Bare.component"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->format, PluginFormat::au);
    EXPECT_FALSE(bare->enabled);
    EXPECT_EQ(bare->name, QStringLiteral("Bare"));
    EXPECT_EQ(itemWithID(result.items, waves + "/Shell.bundle")->format, PluginFormat::waves);
    EXPECT_EQ(itemWithID(result.items, vst3 + "/Foo.bar.vst3")->name, QStringLiteral("Foo.bar"));
    // Only a path through a link needs asking where it really leads before the bundle is touched.
    EXPECT_TRUE(itemWithID(result.items, vst3 + "/Link/Linked.vst3")->linkOnPath);
    EXPECT_FALSE(itemWithID(result.items, vst3 + "/1/2/3/4/5/6/Deep6.vst3")->linkOnPath);

    // The listed folders are the ones to watch: never a bundle, never past the depth limit.
    EXPECT_TRUE(result.folders.contains(vst3));
    EXPECT_TRUE(result.folders.contains(vst3 + "/1/2/3/4/5/6"));
    EXPECT_FALSE(result.folders.contains(vst3 + "/1/2/3/4/5/6/7"));
    EXPECT_TRUE(result.folders.contains(waves));
    EXPECT_FALSE(result.folders.contains(waves + "/Sub"));
    EXPECT_FALSE(result.folders.contains(vst3 + "/Outer.vst3"));
    EXPECT_FALSE(result.folders.contains(vst3 + "/.cache"));

    const QStringList withoutAAX = idsOf(walkFixture(fixture, false).items);
    EXPECT_EQ(withoutAAX.size(), expected.size() - 1);
    EXPECT_FALSE(withoutAAX.contains(tree.sys("/Library/Application Support/Avid/Audio/Plug-Ins/Pro.aaxplugin")));
}

// The walk tells bundles by their names' bytes: the extension in any ASCII case, ".disabled" after it in any case;
// other names, whatever they contain, are not bundles. The id is the name without ".disabled".
TEST(Scan, WalkClassifiesNamesByTheirEndings)
{
    struct Case {
        const char *name;
        std::optional<PluginFormat> format; // none: not listed
        bool enabled;
    };
    const Case cases[] = {
        {"A.vst3", PluginFormat::vst3, true},
        {"B.VST3", PluginFormat::vst3, true},
        {"C.vst3.disabled", PluginFormat::vst3, false},
        {"D.Vst3.DISABLED", PluginFormat::vst3, false},
        {"E.vst3x", std::nullopt, false},
        {"F.disabled", std::nullopt, false},
        {"G..vst3", PluginFormat::vst3, true},
        {"H.component", PluginFormat::au, true},
        {"I.aaxplugin", PluginFormat::aax, true},
        {"J.clap", PluginFormat::clap, true},
        {"K.bundle", std::nullopt, false}, // a Waves shell only in a Waves folder
        {"L.vst.disabled", PluginFormat::vst, false},
        {"vst3", std::nullopt, false},
        {"M.disabled.vst3", PluginFormat::vst3, true},
        {"N.vst3.disabled.disabled", std::nullopt, false},
        {"Ö Ü.vst3", PluginFormat::vst3, true},
        {"\u212Aelvin.vst3", PluginFormat::vst3, true},
        {"İ.vst3", PluginFormat::vst3, true},
        {"O.VsT", PluginFormat::vst, true},
        {"P.clap.Disabled", PluginFormat::clap, false},
    };
    StoreFixture fixture;
    const QString folder = fixture.tree.sys(vst3Folder);
    for (const Case &c : cases)
        QDir().mkpath(folder + QLatin1Char('/') + QString::fromUtf8(c.name));

    const QList<PluginItem> items = walkFixture(fixture).items;
    EXPECT_EQ(items.size(), std::count_if(std::begin(cases), std::end(cases), [](const Case &c) { return c.format; }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString full = folder + QLatin1Char('/') + QString::fromUtf8(c.name);
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&full](const PluginItem &item) { return item.currentPath == full; });
        ASSERT_EQ(found != items.end(), c.format.has_value());
        if (!c.format)
            continue;
        EXPECT_EQ(found->format, *c.format);
        EXPECT_EQ(found->enabled, c.enabled);
        EXPECT_EQ(found->id, c.enabled ? full : full.chopped(disabledSuffix.size()));
    }
}

// An installer that puts a plug-in back leaves X.vst3 beside the user's X.vst3.disabled. Hosts load the enabled
// copy, so it is the item (its version, its path), whichever of the two the folder lists first, and it says that the
// other one lies beside it. A folder reached through two roots still gives each plug-in once.
TEST(Scan, TheEnabledTwinIsTheItemWhicheverTheFolderListsFirst)
{
    StoreFixture fixture;
    const QString vst3 = fixture.tree.sys(vst3Folder);
    // Enough pairs, made in both orders, that the folder lists some of them either way round.
    QStringList twins;
    for (int i = 0; i < 16; ++i) {
        const QString on = vst3 + QStringLiteral("/Twin%1.vst3").arg(i);
        twins.append(on);
        for (const QString &path : i % 2 ? QStringList{on + ".disabled", on} : QStringList{on, on + ".disabled"})
            bundle(path, "com.acme.plugin", path == on ? "2.0" : "1.0");
    }
    bundle(vst3 + "/Alone.vst3");
    bundle(vst3 + "/Off.vst3.disabled");
    const QStringList listing = *FileOperations().listDirectory(vst3);
    qsizetype enabledFirst = 0;
    for (const QString &on : std::as_const(twins)) {
        const QString name = on.section('/', -1);
        enabledFirst += listing.indexOf(name) < listing.indexOf(name + ".disabled") ? 1 : 0;
    }
    ASSERT_GT(enabledFirst, 0) << "the fixture lists every enabled copy first";
    ASSERT_LT(enabledFirst, twins.size()) << "the fixture lists every disabled copy first";
    fixture.defaults->setStringArray(PluginStore::customKey, {fixture.tree.sys("/Library/Audio/Plug-Ins")});

    const QList<PluginItem> items = walkFixture(fixture).items;
    EXPECT_EQ(items.size(), twins.size() + 2);
    for (const QString &on : std::as_const(twins)) {
        SCOPED_TRACE(on.toStdString());
        const PluginItem *item = itemWithID(items, on);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->enabled);
        EXPECT_EQ(item->currentPath, on);
        EXPECT_EQ(item->version, QStringLiteral("2.0"));
        EXPECT_TRUE(item->disabledTwinBeside);
    }
    EXPECT_FALSE(itemWithID(items, vst3 + "/Alone.vst3")->disabledTwinBeside);
    EXPECT_FALSE(itemWithID(items, vst3 + "/Off.vst3")->disabledTwinBeside);
}

TEST(Scan, ReadsVendorAndVersionFromInfoPlist)
{
    StoreFixture fixture;
    const QString vst3 = fixture.tree.sys(vst3Folder);
    bundle(vst3 + "/Xml.vst3", "com.fabfilter.ProQ", "3.2", false);
    bundle(vst3 + "/Binary.vst3", "com.soundtoys.EchoBoy", "5.1", true);
    PropertyList::writeDictionary(FixtureTree::bare(vst3 + "/OnlyBundleVersion.vst3") + "/Contents/Info.plist",
                                  {{"CFBundleVersion", "7"}, {"CFBundleIdentifier", "com.vst3.x"},
                                   {"NSHumanReadableCopyright", "© 2024 Acme Audio Ltd."}});
    PropertyList::writeDictionary(FixtureTree::bare(vst3 + "/NumberVersion.vst3") + "/Contents/Info.plist",
                                  {{"CFBundleShortVersionString", qint64(2)}, {"CFBundleVersion", "2.0"},
                                   {"CFBundleIdentifier", "com.u-he.Diva"}},
                                  true);
    FixtureTree::bare(vst3 + "/NoPlist.vst3");
    QFile damaged(FixtureTree::bare(vst3 + "/Damaged.vst3") + "/Contents/Info.plist");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>CFBundleIdentifier</key><string>com.x");
    damaged.close();

    const QList<PluginItem> items = walkFixture(fixture).items;
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"/Xml.vst3", "fabfilter", "3.2"},
        {"/Binary.vst3", "soundtoys", "5.1"},
        {"/OnlyBundleVersion.vst3", "Acme Audio", "7"},
        {"/NumberVersion.vst3", "u-he", "2.0"},
        {"/NoPlist.vst3", "", ""},
        {"/Damaged.vst3", "", ""},
    };
    for (const auto &[name, vendor, version] : cases) {
        const PluginItem *item = itemWithID(items, vst3 + QString::fromUtf8(name));
        ASSERT_TRUE(item) << name;
        EXPECT_EQ(item->vendor, QString::fromUtf8(vendor)) << name;
        EXPECT_EQ(item->version, QString::fromUtf8(version)) << name;
        EXPECT_EQ(LibraryWalk::basicMeta(item->currentPath), std::make_pair(item->vendor, item->version)) << name;
    }
}

TEST(Scan, ACustomFolderAroundADefaultOneGivesOneItem)
{
    StoreFixture fixture;
    bundle(fixture.tree.sys(vst3Folder) + "/Once.vst3");
    fixture.defaults->setStringArray(PluginStore::customKey, {fixture.tree.sys("/Library/Audio/Plug-Ins")});
    const QList<PluginItem> items = walkFixture(fixture).items;
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().id, fixture.tree.sys(vst3Folder) + "/Once.vst3");
}

// However a root is written, an id is its folders joined by one separator: a bundle reached from a root and from an
// ancestor written with a trailing slash is one item, and the root "/" gives "/Name", never "//Name".
TEST(Scan, RootsAreJoinedByPathComponent)
{
    const struct {
        QString path, text;
    } folderTexts[] = {
        {"/", "/"},           {"//", "/"},           {"/.", "/"},          {"/a/", "/a"},   {"/a//b/./", "/a/b"},
        {"/a/../b", "/a/../b"}, {"a/b/", "a/b"},     {"./", "."},          {"", ""},
    };
    for (const auto &c : folderTexts)
        EXPECT_EQ(Paths::folderText(c.path), c.text) << c.path.toStdString();
    EXPECT_EQ(Paths::joined("/", u"Library"), QStringLiteral("/Library"));
    EXPECT_EQ(Paths::joined("/a", u"b.vst3"), QStringLiteral("/a/b.vst3"));
    EXPECT_EQ(Paths::joined("/a/", u"b.vst3"), QStringLiteral("/a/b.vst3"));
    EXPECT_EQ(Paths::joined(Paths::folderText("/"), {}), QStringLiteral("/"));

    for (const char *written : {"/", "//", "/./", "//.//"}) {
        SCOPED_TRACE(written);
        StoreFixture fixture;
        const QString vst3 = fixture.tree.sys(vst3Folder);
        bundle(vst3 + "/Sub/Once.vst3");
        const QString ancestor = fixture.tree.sys("/Library/Audio/Plug-Ins") + written;
        fixture.defaults->setStringArray(PluginStore::customKey, {ancestor, vst3 + written});
        const PluginStore::WalkResult result = walkFixture(fixture);
        EXPECT_EQ(idsOf(result.items), QStringList{vst3 + "/Sub/Once.vst3"});
        for (const QString &folder : result.folders)
            EXPECT_FALSE(folder.contains("//") || folder.endsWith('/')) << folder.toStdString();

        // The ancestor walked first: its text is the one the id is built on.
        const PluginStore::WalkResult fromAncestor = LibraryWalk::walk({ancestor}, true);
        EXPECT_EQ(idsOf(fromAncestor.items), QStringList{vst3 + "/Sub/Once.vst3"});
    }
}

// Many roots, more than walk at once, some listing the same folders: the result is that of one walk through the
// roots in their order. Bundles of one name and format keep the walk's order, so the ids show which root met each
// first; a folder met again is listed again, its bundles are not.
TEST(Scan, RootsGiveTheirItemsAndFoldersInTheirOrder)
{
    QTemporaryDir dir;
    QStringList roots;
    QStringList expectedIds;
    QStringList expectedFolders;
    for (int i = 0; i < 24; ++i) {
        const QString root = dir.path() + QStringLiteral("/r%1").arg(i);
        bundle(root + "/Sub/Same.vst3");
        roots.append(root);
        expectedIds.append(root + "/Sub/Same.vst3");
        expectedFolders << root << root + "/Sub";
    }
    // Again, whole or from inside: nothing new is found.
    roots << roots[20] << roots[3] + "/Sub" << dir.path() + "/missing";
    expectedFolders << roots[20] << roots[20] + "/Sub" << roots[3] + "/Sub";
    // An ancestor walked first gives the ids of the root inside it.
    const QString outer = dir.path() + "/outer";
    bundle(outer + "/inner/Same.vst3");
    bundle(outer + "/Outer.vst3");
    roots.prepend(outer + "/inner");
    roots.prepend(outer);

    const PluginStore::WalkResult result = LibraryWalk::walk(roots, true);
    EXPECT_EQ(idsOf(result.items), (QStringList{outer + "/Outer.vst3", outer + "/inner/Same.vst3"} + expectedIds));
    const QStringList folders = result.folders.mid(3); // outer, its listing of inner, inner again
    EXPECT_EQ(result.folders.mid(0, 3), (QStringList{outer, outer + "/inner", outer + "/inner"}));
    EXPECT_EQ(folders, expectedFolders);
}

// Each root's items are put in order apart and then merged: names from different roots interleave, bundles of one
// name and format keep the roots' order, and items a later root meets again are left out wherever they fall.
TEST(Scan, ItemsOfSeveralRootsInterleaveInTheItemOrder)
{
    QTemporaryDir dir;
    const QString r0 = dir.path() + "/r0";
    const QString r1 = dir.path() + "/r1";
    const QString r2 = dir.path() + "/r2";
    for (const QString &path : {r0 + "/Sub/b.vst3", r0 + "/Sub/D.vst", r0 + "/a.clap", r1 + "/B.vst3",
                                r1 + "/c.vst3", r1 + "/a.vst3.disabled", r2 + "/A.component", r2 + "/e.vst",
                                r2 + "/Sub/Z.vst"})
        bundle(path);

    const PluginStore::WalkResult result = LibraryWalk::walk({r0, r1, r0 + "/Sub", r2, r2 + "/Sub"}, true);
    EXPECT_EQ(idsOf(result.items),
              (QStringList{r2 + "/A.component", r0 + "/a.clap", r1 + "/a.vst3", r0 + "/Sub/b.vst3", r1 + "/B.vst3",
                           r1 + "/c.vst3", r0 + "/Sub/D.vst", r2 + "/e.vst", r2 + "/Sub/Z.vst"}));
}

// Roots apart from one another, more of them than walk at once, each holding the same few names in several formats,
// cases and subfolders: the joined list is one stable sort of the roots' items in the roots' order, so among equal
// names and formats the earlier root's item comes first, and every item is there once.
TEST(Scan, ItemsOfSeparateRootsAreJoinedInTheItemOrder)
{
    QTemporaryDir dir;
    const QStringList names{"b", "B", "a", "Ab", "ab", "Zz", QString::fromUtf8("\xc3\xa9"), "a-very-long-name-past-16",
                            "a-very-long-name-past-17", "A-VERY-LONG-NAME-PAST-16"};
    const QStringList extensions{"vst3", "vst", "clap", "component"};
    QStringList roots;
    std::vector<JoinExpected> expected;
    for (int r = 0; r < 17; ++r) {
        const QString root = dir.path() + QStringLiteral("/r%1").arg(r);
        roots.append(root);
        // Each root holds a different mix, and one name at most once per format: ties only across roots.
        for (int n = 0; n < names.size(); ++n) {
            if ((n + r) % 3 == 0)
                continue;
            const QString &extension = extensions[size_t(n * 7 + r) % size_t(extensions.size())];
            const QString folder = root + ((n + r) % 2 ? QStringLiteral("/Sub/") : QStringLiteral("/"));
            // "b" and "B" (and the long names) are one name to the order: each root gets one of them per format.
            if (std::any_of(expected.begin(), expected.end(), [&](const JoinExpected &e) {
                    return e.id.startsWith(root + QLatin1Char('/')) && e.key == names[n].toLower()
                           && e.extension == extension;
                }))
                continue;
            expected.push_back({bundle(folder + names[n] + QLatin1Char('.') + extension), names[n].toLower(), extension});
        }
    }
    const QStringList expectedIds = idsInItemOrder(expected);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(idsOf(LibraryWalk::walk(roots, true).items), expectedIds);
    }
}

// A list of thousands of items is joined by several threads, each merging a stretch of the order from every root:
// where the stretches meet, every name ties across all roots, so a stretch bounded wrongly in one root shows.
TEST(Scan, ThousandsOfItemsTiedAcrossRootsAreJoinedInTheItemOrder)
{
    QTemporaryDir dir;
    const QStringList extensions{"vst3", "vst", "clap", "component"};
    std::vector<JoinExpected> expected;
    QStringList roots;
    for (int r = 0; r < 8; ++r) {
        const QString root = dir.path() + QStringLiteral("/r%1").arg(r);
        roots.append(root);
        for (int n = 0; n < 105; ++n) {
            // The same names in every root, in either case: one name to the order.
            const QString name = QStringLiteral("%1%2")
                                     .arg((n + r) % 2 ? QLatin1Char('N') : QLatin1Char('n'))
                                     .arg(n, 3, 10, QLatin1Char('0'));
            for (const QString &extension : extensions) {
                const QString folder = root + ((n + r) % 3 ? QStringLiteral("/") : QStringLiteral("/Sub/"));
                // A bundle folder alone is an item: thousands of them are made quickly.
                const QString id = folder + name + QLatin1Char('.') + extension;
                ASSERT_TRUE(QDir().mkpath(id));
                expected.push_back({id, name.toLower(), extension});
            }
        }
    }
    EXPECT_EQ(idsOf(LibraryWalk::walk(roots, true).items), idsInItemOrder(expected));
}

// A bundle is one item however often the walk reaches it: through a custom folder that is a link to a plug-in folder
// or lies inside one, through links to it from two folders, or through a link to a folder of the same root. It keeps
// the path of the root walked first (the plug-in folders come before the custom ones); a copy is no link and stays.
TEST(Scan, ABundleReachedTwiceIsListedOnceUnderTheRootWalkedFirst)
{
    // The custom folders to scan, and the items expected beside A, B and C of the plug-in folder.
    struct Made {
        QStringList custom;
        QStringList moreIds;
    };
    struct Case {
        const char *name;
        // Makes the links and further bundles in the plug-in folder and a folder outside.
        std::function<Made(const QString &vst3, const QString &outside)> make;
        // Where the walk's order within one root decides the path: only the names, in item order.
        QStringList names = {};
    };
    const Case cases[] = {
        {"a custom folder that is a link to a plug-in folder",
         [](const QString &vst3, const QString &outside) {
             EXPECT_TRUE(QFile::link(vst3, outside + "/Custom"));
             return Made{{outside + "/Custom"}, {}};
         }},
        {"a custom folder that is a link to a folder inside a plug-in folder",
         [](const QString &vst3, const QString &outside) {
             EXPECT_TRUE(QFile::link(vst3 + "/Vendor", outside + "/Custom"));
             return Made{{outside + "/Custom"}, {}};
         }},
        {"a custom folder below a link to a plug-in folder",
         [](const QString &vst3, const QString &outside) {
             EXPECT_TRUE(QFile::link(vst3, outside + "/Custom"));
             return Made{{outside + "/Custom/Vendor"}, {}};
         }},
        {"a custom folder inside a plug-in folder",
         [](const QString &vst3, const QString &) { return Made{{vst3 + "/Vendor"}, {}}; }},
        {"a plug-in folder's link to a custom folder",
         [](const QString &vst3, const QString &outside) {
             bundle(outside + "/Mine/D.vst3");
             EXPECT_TRUE(QFile::link(outside + "/Mine", vst3 + "/Mine"));
             return Made{{outside + "/Mine"}, {vst3 + "/Mine/D.vst3"}};
         }},
        {"a bundle linked from two folders and lying in a third",
         [](const QString &vst3, const QString &outside) {
             bundle(outside + "/Shared/S.vst3");
             EXPECT_TRUE(QFile::link(outside + "/Shared/S.vst3", vst3 + "/Vendor/S.vst3"));
             QDir().mkpath(outside + "/Mine");
             EXPECT_TRUE(QFile::link(outside + "/Shared/S.vst3", outside + "/Mine/S.vst3"));
             return Made{{outside + "/Mine", outside + "/Shared"}, {vst3 + "/Vendor/S.vst3"}};
         }},
        {"a bundle that is a file, linked from two folders",
         [](const QString &vst3, const QString &outside) {
             QDir().mkpath(outside + "/Mine");
             QFile flat(outside + "/Flat.vst3");
             EXPECT_TRUE(flat.open(QIODevice::WriteOnly));
             EXPECT_TRUE(QFile::link(outside + "/Flat.vst3", vst3 + "/Vendor/F.vst3"));
             EXPECT_TRUE(QFile::link(outside + "/Flat.vst3", outside + "/Mine/F.vst3"));
             return Made{{outside + "/Mine"}, {vst3 + "/Vendor/F.vst3"}};
         }},
        {"a switched-off twin beside the bundle",
         [](const QString &vst3, const QString &outside) {
             bundle(vst3 + "/Vendor/T.vst3.disabled");
             bundle(vst3 + "/Vendor/T.vst3");
             EXPECT_TRUE(QFile::link(vst3 + "/Vendor", outside + "/Custom"));
             return Made{{outside + "/Custom"}, {vst3 + "/Vendor/T.vst3"}};
         }},
        {"a link to a folder of the same root",
         [](const QString &vst3, const QString &) {
             EXPECT_TRUE(QFile::link(vst3 + "/Vendor", vst3 + "/Alias"));
             return Made{};
         },
         {"A", "B", "C"}},
        {"a copy of a bundle in a custom folder",
         [](const QString &, const QString &outside) {
             bundle(outside + "/Mine/C.vst3");
             return Made{{outside + "/Mine"}, {outside + "/Mine/C.vst3"}};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        const QString vst3 = fixture.tree.sys(vst3Folder);
        const QString outside = fixture.tree.dir.path() + "/outside";
        QDir().mkpath(outside);
        bundle(vst3 + "/Vendor/A.vst3");
        bundle(vst3 + "/Vendor/B.vst3");
        bundle(vst3 + "/C.vst3");
        const Made made = c.make(vst3, outside);
        fixture.defaults->setStringArray(PluginStore::customKey, made.custom);
        const QList<PluginItem> items = walkFixture(fixture).items;

        if (!c.names.isEmpty()) {
            QStringList names;
            for (const PluginItem &item : items)
                names.append(item.name);
            EXPECT_EQ(names, c.names);
            continue;
        }
        const QStringList expected = QStringList{vst3 + "/Vendor/A.vst3", vst3 + "/Vendor/B.vst3", vst3 + "/C.vst3"}
                                     + made.moreIds;
        const QStringList found = idsOf(items);
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()), QSet<QString>(expected.begin(), expected.end()));
        EXPECT_EQ(found.size(), expected.size());
        if (const PluginItem *twin = itemWithID(items, vst3 + "/Vendor/T.vst3")) {
            EXPECT_TRUE(twin->enabled);
            EXPECT_TRUE(twin->disabledTwinBeside);
        }
    }
}

// Links are followed, but a folder already on the path being walked is not entered again (as `find -L` does), or
// every plug-in below it would be listed once more on every level down to the depth limit.
TEST(Scan, LinksBackUpThePathAreNotEnteredAgain)
{
    StoreFixture fixture;
    const FixtureTree &tree = fixture.tree;
    const QString vst = tree.sys("/Library/Audio/Plug-Ins/VST");
    bundle(vst + "/Vendor/Plug.vst");
    QFile::link(".", vst + "/loop");
    QFile::link("..", vst + "/Vendor/up");
    QFile::link(vst, vst + "/Vendor/Deeper/root");
    // Reached through a link, a plain folder can be on the path too: Shared/Inner is entered as ToInner, its link
    // leads to Shared, and Shared's plain folder Inner is where the walk came from.
    const QString shared = tree.dir.path() + "/Shared";
    bundle(shared + "/Inner/Deep.vst");
    QFile::link(shared + "/Inner", vst + "/ToInner");
    QFile::link(shared, shared + "/Inner/parent");

    const PluginStore::WalkResult result = walkFixture(fixture);
    const QStringList found = idsOf(result.items);
    EXPECT_EQ(QSet<QString>(found.begin(), found.end()),
              (QSet<QString>{vst + "/Vendor/Plug.vst", vst + "/ToInner/Deep.vst"}));
    EXPECT_EQ(found.size(), 2);
    EXPECT_FALSE(result.folders.contains(vst + "/loop"));
    EXPECT_FALSE(result.folders.contains(vst + "/Vendor/up"));
    EXPECT_FALSE(result.folders.contains(vst + "/Vendor/Deeper/root"));
    EXPECT_TRUE(result.folders.contains(vst + "/ToInner/parent")); // Shared itself is not on the path
    EXPECT_FALSE(result.folders.contains(vst + "/ToInner/parent/Inner"));
}

TEST(Scan, ItemOrder)
{
    const auto item = [](const QString &name, PluginFormat format, const QString &where = QString()) {
        PluginItem plugin;
        plugin.name = name;
        plugin.format = format;
        plugin.id = where + name;
        return plugin;
    };
    const QString piano = QString::fromUtf8("\xf0\x9f\x8e\xb9"); // above U+FFFF
    const QString replacement = QString(QChar(0xFFFD));
    const QString longName = QStringLiteral("Very Long Shared Prefix Name ");
    // In the order the walk found them; the expected order below.
    const QList<PluginItem> found{
        item("B", PluginFormat::vst),          item("b", PluginFormat::au),
        item("Alpha", PluginFormat::vst3, "1"), item("alpha", PluginFormat::au),
        item("Alpha", PluginFormat::vst3, "2"), item(QString::fromUtf8("\xc3\xa9" "clair"), PluginFormat::au),
        item("Zeta", PluginFormat::au),        item(piano, PluginFormat::au),
        item(replacement, PluginFormat::au),   item(longName + "B", PluginFormat::au),
        item(longName + "A", PluginFormat::au), item("Pro 2", PluginFormat::au),
        item("Pro", PluginFormat::au),         item("Same", PluginFormat::waves),
        item("Same", PluginFormat::vst3),      item("Same", PluginFormat::aax),
        item("Same", PluginFormat::clap),      item("SAME", PluginFormat::vst),
    };
    QList<PluginItem> sorted = found;
    LibraryWalk::sortItems(sorted);
    QStringList order;
    for (const PluginItem &plugin : sorted)
        order.append(plugin.id + QLatin1Char('/') + PluginFormats::rawValue(plugin.format));
    const QStringList expected{"alpha/AU",   "1Alpha/VST3", "2Alpha/VST3", "b/AU",   "B/VST",   "Pro/AU",
                               "Pro 2/AU",   "Same/AAX",    "Same/CLAP",   "SAME/VST", "Same/VST3", "Same/Waves",
                               longName + "A/AU", longName + "B/AU", "Zeta/AU",
                               QString::fromUtf8("\xc3\xa9" "clair/AU"), replacement + "/AU", piano + "/AU"};
    EXPECT_EQ(order, expected);
}

TEST(Scan, PublishesItemsEmptiesPendingAndLeavesTheErrorFlag)
{
    StoreFixture fixture;
    bundle(fixture.tree.sys(vst3Folder) + "/One.vst3");
    bundle(fixture.tree.sys("/Library/Application Support/Avid/Audio/Plug-Ins/Two.aaxplugin"));
    const auto store = fixture.makeStore();
    StoreFixture::scanAndWait(*store);
    ASSERT_EQ(store->items().size(), 2);

    store->setDesired(store->items().first(), false);
    store->setStatus(StatusMessage::plain(QStringLiteral("Something failed")), true);
    StoreFixture::scanAndWait(*store);
    EXPECT_TRUE(store->pending().isEmpty());
    EXPECT_TRUE(store->lastError());
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Something failed"));

    QSignalSpy messages(store.get(), &PluginStore::lastMessageChanged);
    StoreFixture::scanAndWait(*store, true);
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Scanned: 2 plugins."));
    EXPECT_TRUE(store->lastError());
    EXPECT_EQ(messages.count(), 2); // "Scanning…", then the result

    EXPECT_EQ(store->visibleFormats(), (QList<PluginFormat>{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3,
                                                            PluginFormat::clap, PluginFormat::aax}));
    store->setIncludeAAX(false);
    StoreFixture::scanAndWait(*store);
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_FALSE(store->visibleFormats().contains(PluginFormat::aax));
    EXPECT_FALSE(store->hasWaves());
}

TEST(Scan, CustomFolders)
{
    StoreFixture fixture;
    const QString mine = fixture.tree.inHome("/Plugins");
    bundle(mine + "/Mine.vst3");
    fixture.defaults->setStringArray(PluginStore::customKey, {mine});
    const auto store = fixture.makeStore();

    const QStringList unchanged[] = {{"~/Plugins/"}, {fixture.tree.sys(vst3Folder)}, {""}};
    for (const QStringList &path : unchanged) {
        store->addCustomLocation(path.first());
        EXPECT_FALSE(store->working()) << path.first().toStdString();
        EXPECT_EQ(store->customLocations(), QStringList{mine});
    }

    const QString other = fixture.tree.dir.path() + "/Other";
    store->addCustomLocation(other + "//./");
    EXPECT_TRUE(store->working());
    EXPECT_EQ(store->customLocations(), (QStringList{mine, other}));
    EXPECT_EQ(fixture.defaults->stringArray(PluginStore::customKey), (QStringList{mine, other}));
    waitFor([&store] { return !store->working(); });
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Scanned: 1 plugins."));

    store->removeCustomLocation(mine);
    waitFor([&store] { return !store->working(); });
    EXPECT_EQ(store->customLocations(), QStringList{other});
    EXPECT_TRUE(store->items().isEmpty());
    // Removing what is not there still saves and rescans.
    store->removeCustomLocation("/nowhere");
    EXPECT_TRUE(store->working());
    waitFor([&store] { return !store->working(); });
}

// A scan started while another runs: only the newest result is published. The older walk holds nothing: `working`
// falls when the newest scan publishes, whether that walk comes back later or never.
TEST(Scan, OnlyTheNewestOfOverlappingScansPublishes)
{
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    const auto named = [](const char *name) {
        PluginItem item;
        item.id = item.name = QString::fromLatin1(name);
        return PluginStore::WalkResult{{item}, {}};
    };
    HungWalks older;
    QSignalSpy working(store.get(), &PluginStore::workingChanged);
    QSignalSpy itemsChanged(store.get(), &PluginStore::itemsChanged);

    store->setWalkFunction(older.walk(named("older")));
    store->scan(false);
    store->setWalkFunction([&named](const QStringList &, bool) { return named("newer"); });
    store->scan(false);
    ASSERT_TRUE(waitFor([&store] { return !store->items().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(store->items().first().name, QStringLiteral("newer"));
    EXPECT_FALSE(store->working());
    EXPECT_EQ(working.count(), 2); // on once, off once

    older.release();
    ASSERT_TRUE(older.waitUntilFinished(1));
    drainEvents();
    EXPECT_EQ(store->items().first().name, QStringLiteral("newer"));
    EXPECT_FALSE(store->working());
    EXPECT_EQ(working.count(), 2);
    EXPECT_EQ(itemsChanged.count(), 1);
}

// Walks stuck for good, more of them than the shared thread pool has threads, neither keep a later scan from
// running nor keep the store from going away; a walk that comes back after the store is gone touches nothing.
TEST(Scan, StuckWalksDoNotStopLaterScans)
{
    StoreFixture fixture;
    bundle(fixture.tree.sys(vst3Folder + "/A.vst3"));
    auto store = fixture.makeStore();
    HungWalks stuck;
    const int count = workPool().maxThreadCount() + 1;
    store->setWalkFunction(stuck.walk());
    for (int i = 0; i < count; ++i)
        store->scan(false);
    EXPECT_TRUE(stuck.waitUntilWaiting(count));
    EXPECT_TRUE(store->working()); // the newest scan is still out

    store->setWalkFunction(realWalk);
    store->scan(true);
    ASSERT_TRUE(waitFor([&store] { return !store->working(); }));
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Scanned: 1 plugins."));

    // The store goes first, then the walks come back.
    store->setWalkFunction(stuck.walk());
    store->scan(false);
    EXPECT_TRUE(stuck.waitUntilWaiting(count + 1));
    store.reset();
    stuck.release();
    EXPECT_TRUE(stuck.waitUntilFinished(count + 1));
    drainEvents();
}

// At quit the walks stop: a walk lists no further folder once its stop is set, a walk of the store stopped then
// publishes nothing (its list would show the plug-ins it did not reach as gone), and quitting waits for the walks'
// threads, but not forever. A scan asked for afterwards walks as usual.
TEST(Scan, WalksStopAtQuitAndAreWaitedForAWhile)
{
    StoreFixture fixture;
    bundle(fixture.tree.sys(vst3Folder + "/A.vst3"));
    MeasurementStop stopped;
    stopped.stop();
    const PluginStore::WalkResult nothing =
        LibraryWalk::walk(fixture.makeStore()->scanRoots(), true, &stopped);
    EXPECT_TRUE(nothing.items.isEmpty());
    EXPECT_TRUE(nothing.folders.isEmpty());

    const auto store = fixture.makeStore();
    store->scan(false);
    store->stopWalking();
    EXPECT_TRUE(LibraryWalk::waitForWalks(QDeadlineTimer(10000)));
    drainEvents();
    EXPECT_TRUE(store->items().isEmpty());

    HungWalks stuck;
    store->setWalkFunction(stuck.walk());
    store->scan(false);
    ASSERT_TRUE(stuck.waitUntilWaiting(1));
    EXPECT_FALSE(LibraryWalk::waitForWalks(QDeadlineTimer(0)));
    stuck.release();
    EXPECT_TRUE(LibraryWalk::waitForWalks(QDeadlineTimer(10000)));

    store->setWalkFunction(realWalk);
    StoreFixture::scanAndWait(*store);
    EXPECT_EQ(store->items().size(), 1);
}

// The process quits while a walk is stuck for good: nothing waits for the walk's thread.
TEST(ScanDeathTest, QuittingDoesNotWaitForAStuckWalk)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(30); // a quit that waits for the walk ends here instead
            StoreFixture fixture;
            const auto store = fixture.makeStore();
            const auto *stuck = new HungWalks; // never released
            store->setWalkFunction(stuck->walk());
            store->scan(false);
            stuck->waitUntilWaiting(1);
            fixture.tree.dir.remove();
            // What returning from main does: the application object goes (it waits for the shared thread pool),
            // then the process exits. main's own frame is never left, so its application is not destroyed twice.
            QCoreApplication::instance()->~QCoreApplication();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Hears the watch list a scan's publication asks for, in the middle of that publication.
class CallbackFolderWatcher final : public FolderWatcher {
public:
    std::function<void()> onWatch;

    QStringList watch(const QStringList &paths) override
    {
        if (onWatch)
            std::exchange(onWatch, nullptr)();
        return paths;
    }
};

// A scan that starts in the same pass as another one publishes (as an apply's rescan does): observers never see
// `working` fall in between.
TEST(Scan, WorkingThatFallsAndRisesInOnePassIsNotSignalled)
{
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    auto *watcher = new CallbackFolderWatcher;
    store->setFolderWatcher(watcher);
    QList<bool> seen;
    QObject::connect(store.get(), &PluginStore::workingChanged, [&] { seen.append(store->working()); });

    watcher->onWatch = [&store] {
        EXPECT_FALSE(store->working());
        store->scan(false);
    };
    store->scan(false);
    ASSERT_TRUE(waitFor([&] { return !watcher->onWatch && !store->working(); }));
    drainEvents();
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

} // namespace
