/*
 * Tests host application lookup: mapping a bundle identifier to a row of the known-hosts table, by
 * identifier pattern or by the installed application's name, building candidate identifier lists,
 * and finding the newest installed version through a LocalWorkspace built over a fixture tree. It
 * also tests natural name ordering and the workspace's remembered identifiers, both after an
 * application is rewritten in place and under look-ups from many threads. Each test builds its own
 * HostFixture, so no bundle or remembered identifier carries from one test to the next.
 */
#include "Model/Types/HostApp.h"
#include "Platform/Workspace.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The registry is the set of ".app" bundles under the fixture's Applications folders.
struct HostFixture {
    // Declared before workspace on purpose: members are built in declaration order, and the
    // workspace's initializer reads tree.paths.
    FixtureTree tree;
    LocalWorkspace workspace{tree.paths};

    // Writes an application bundle at "/Applications/" plus relative and returns its system path;
    // relative may hold folders, which the tests use to probe search depth. A failed write is
    // recorded with EXPECT, so the test goes on and fails later at the look-up.
    QString app(const QString &relative, const QString &identifier)
    {
        const QString path = tree.sys(QStringLiteral("/Applications/") + relative);
        EXPECT_TRUE(SampleLibrary::writeApplication(path, identifier));
        return path;
    }
};

// Linear search of HostApp::known() by row name; an unknown name throws, which ends the calling
// test with a failure instead of handing back a bad reference.
const HostApp::Entry &row(const QString &name)
{
    for (const HostApp::Entry &entry : HostApp::known()) {
        if (entry.name == name)
            return entry;
    }
    throw std::runtime_error("no row");
}

// No application is written here, so every answer comes from the identifier patterns alone. A
// trailing version number matches its row, while the bare prefix, a letter after the number,
// another letter case, or a twenty-digit run matches none.
TEST(HostApp, EntryByIdentifierPattern)
{
    HostFixture f;
    const std::pair<const char *, const char *> cases[] = {
        {"com.steinberg.cubase14", "Cubase"},
        {"com.steinberg.cubasesoft9", "Cubase"},
        {"com.steinberg.cubase99", "Cubase"},
        {"com.steinberg.cubase", nullptr},
        {"com.steinberg.cubase14b", nullptr},
        {"com.harrisonconsoles.Mixbus32C-10", "Mixbus"},
        {"com.harrisonconsoles.Mixbus10", "Mixbus"},
        {"org.ardour.Ardour", "Ardour"},
        {"com.apple.logic10", "Logic Pro"},
        {"com.apple.LOGIC10", nullptr},
        {"com.presonus.studioone+6", "Studio One"},
        {"com.presonus.studioone99999999999999999999", nullptr},
    };
    for (const auto &[identifier, name] : cases) {
        const auto entry = HostApp::entry(f.workspace, QString::fromLatin1(identifier));
        // ASSERT stops at the first wrong presence, so entry-> below is only reached when a row
        // was found.
        ASSERT_EQ(entry.has_value(), name != nullptr) << identifier;
        if (name) {
            EXPECT_EQ(entry->name, QString::fromLatin1(name)) << identifier;
        }
    }
}

// Identifiers no pattern knows are matched through the installed bundle's name. A name with a word
// after its version matches no row, and an identifier with no installed bundle gives nothing.
TEST(HostApp, EntryByApplicationNameForUnlistedIdentifiers)
{
    HostFixture f;
    f.app("Waveform 13.app", "com.tracktion.waveform13");
    f.app("Studio One 6 Demo.app", "com.example.demo");
    EXPECT_EQ(HostApp::entry(f.workspace, "com.tracktion.waveform13")->name, QStringLiteral("Waveform"));
    EXPECT_FALSE(HostApp::entry(f.workspace, "com.example.demo"));
    EXPECT_FALSE(HostApp::entry(f.workspace, "com.example.missing"));
}

// Candidates count down from 60 to 1 for each numbered prefix: two prefixes give 2 × 60 = 120,
// with index 59 the first prefix's 1 and index 60 the second prefix's 60. A row whose identifier
// also stands bare gives 60 + 1 = 61, the bare one last, and a row without identifier patterns
// gives none.
TEST(HostApp, CandidatesCountDownFromSixty)
{
    const QStringList cubase = HostApp::candidates(row("Cubase"));
    ASSERT_EQ(cubase.size(), 120);
    EXPECT_EQ(cubase.first(), QStringLiteral("com.steinberg.cubase60"));
    EXPECT_EQ(cubase.at(59), QStringLiteral("com.steinberg.cubase1"));
    EXPECT_EQ(cubase.at(60), QStringLiteral("com.steinberg.cubasesoft60"));
    const QStringList ardour = HostApp::candidates(row("Ardour"));
    EXPECT_EQ(ardour.size(), 61);
    EXPECT_EQ(ardour.last(), QStringLiteral("org.ardour.Ardour"));
    EXPECT_TRUE(HostApp::candidates(row("LUNA")).isEmpty());
}

// Asking for either installed version yields the newer one, even one folder down. Its name is the
// bundle's file name without ".app", its url the bundle path, and its formats the row's. An absent
// identifier finds nothing.
TEST(HostApp, FindGivesTheNewestInstalledVersion)
{
    HostFixture f;
    f.app("Cubase 13.app", "com.steinberg.cubase13");
    const QString newest = f.app("Steinberg/Cubase 14.app", "com.steinberg.cubase14");
    for (const char *asked : {"com.steinberg.cubase13", "com.steinberg.cubase14"}) {
        const auto host = HostApp::find(f.workspace, QString::fromLatin1(asked));
        ASSERT_TRUE(host) << asked;
        EXPECT_EQ(host->id, QStringLiteral("com.steinberg.cubase14"));
        EXPECT_EQ(host->name, QStringLiteral("Cubase 14"));
        EXPECT_EQ(host->url, newest);
        EXPECT_EQ(host->formats, QList<PluginFormat>{PluginFormat::vst3});
    }
    EXPECT_FALSE(HostApp::find(f.workspace, std::nullopt));
}

// The highest version is chosen by natural order, so 10 beats 6 although '1' sorts before '6' as
// text. The bundle two folders down is not seen by the name search, so 13 wins over 14. The demo
// is rejected by its name, and the id is the chosen bundle's own.
TEST(HostApp, NameMatchedRowsPickTheHighestVersionByNumericOrder)
{
    HostFixture f;
    f.app("Waveform 12.app", "com.tracktion.waveform12");
    f.app("Waveform 13.app", "com.tracktion.waveform13");
    f.app("Studio One 6.app", "com.example.s6");
    f.app("Studio One 10.app", "com.example.s10");
    f.app("Studio One 6 Demo.app", "com.example.demo");
    f.app("Tracktion/Deep/Waveform 14.app", "com.tracktion.waveform14"); // two folders down: not found by name
    EXPECT_EQ(HostApp::newest(f.workspace, row("Waveform"))->name, QStringLiteral("Waveform 13"));
    EXPECT_EQ(HostApp::newest(f.workspace, row("Studio One"))->name, QStringLiteral("Studio One 10"));
    EXPECT_EQ(HostApp::newest(f.workspace, row("Studio One"))->id, QStringLiteral("com.example.s10"));
}

// The first appNames() pair's pattern takes each accepted spelling with or without a version
// number, but not a word after the number.
TEST(HostApp, StudioOnePattern)
{
    const QRegularExpression pattern(HostApp::appNames().first().second);
    for (const char *name : {"Fender Studio Pro 7", "Studio One 6", "Studio Pro", "Studio One"})
        EXPECT_TRUE(pattern.match(QString::fromLatin1(name)).hasMatch()) << name;
    EXPECT_FALSE(pattern.match(QStringLiteral("Studio One 6 Demo")).hasMatch());
}

// An empty tree gives no installed host. A row with no version number is still listed by
// installedForFormats, while an unknown application is left out there yet still found by find(),
// named after its bundle and with no formats.
TEST(HostApp, UnknownApplicationAndSibelius)
{
    HostFixture f;
    EXPECT_TRUE(HostApp::installed(f.workspace).isEmpty());
    EXPECT_TRUE(HostApp::installedForFormats(f.workspace).isEmpty());

    f.app("Sibelius.app", "com.avid.sibelius");
    f.app("Some Editor.app", "com.example.editor");
    const QList<HostApp> forFormats = HostApp::installedForFormats(f.workspace);
    ASSERT_EQ(forFormats.size(), 1);
    EXPECT_EQ(forFormats.first().name, QStringLiteral("Sibelius"));

    const auto editor = HostApp::find(f.workspace, QStringLiteral("com.example.editor"));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->name, QStringLiteral("Some Editor"));
    EXPECT_TRUE(editor->formats.isEmpty());
}

// Looking for many identifiers at once walks the folders once and must answer, for each, what a look-up of that
// identifier alone answers: the home folder before the local one, the same first of two copies, the same depth.
TEST(HostApp, ManyIdentifiersAtOnceFindWhatOneAtATimeFinds)
{
    // Several copies share identifiers here so that the batch look-up has to make the same choice
    // as a single one.
    HostFixture f;
    const QString home = f.tree.inHome(QStringLiteral("/Applications/Live.app"));
    ASSERT_TRUE(SampleLibrary::writeApplication(home, QStringLiteral("com.ableton.live")));
    f.app("Live.app", "com.ableton.live");
    f.app("Copy A.app", "com.example.twice");
    f.app("Copy B.app", "com.example.twice");
    f.app("Vendor/Suite/Deep.app", "com.example.deep");
    f.app("Vendor/Suite/Deeper/Hidden Away.app", "com.example.toodeep");
    f.app("Editor.app", "com.example.editor");
    const QStringList identifiers{QStringLiteral("com.ableton.live"), QStringLiteral("com.example.twice"),
                                  QStringLiteral("com.example.deep"), QStringLiteral("com.example.toodeep"),
                                  QStringLiteral("com.example.missing"), QString(), QStringLiteral("com.example.editor")};
    // The empty identifier is in the list on purpose: neither look-up may answer for it.
    const QHash<QString, QString> found = f.workspace.applicationPaths(identifiers);
    for (const QString &identifier : identifiers) {
        const std::optional<QString> alone = f.workspace.applicationPath(identifier);
        // Every identifier is compared, misses as well as hits, so the two look-ups must agree on
        // absence too.
        EXPECT_EQ(found.contains(identifier), alone.has_value()) << identifier.toStdString();
        if (alone) {
            EXPECT_EQ(found.value(identifier), *alone) << identifier.toStdString();
        }
    }
    // The home folder's copy wins over the local Applications copy of the same identifier.
    EXPECT_EQ(found.value(QStringLiteral("com.ableton.live")), home);
    // Two folders down is still found by identifier, though the name search above stops before
    // that depth; three folders down is not. The four found are the two-copy, home, deep and
    // editor identifiers.
    EXPECT_TRUE(found.contains(QStringLiteral("com.example.deep")));
    EXPECT_FALSE(found.contains(QStringLiteral("com.example.toodeep")));
    EXPECT_EQ(found.size(), 4);
}

// A name starting with "." hides an entry from the file manager, not from the listing of applications.
TEST(HostApp, HiddenApplicationsAndFoldersAreListed)
{
    HostFixture f;
    const QString hidden = f.app(".Hidden.app", "com.example.hidden");
    const QString inHiddenFolder = f.app(".Tracktion/Waveform 13.app", "com.tracktion.waveform13");
    const QString hiddenInFolder = f.app("Vendor/.Inner.app", "com.example.inner");
    // Both lists are sorted before comparing because the listing's order is not part of what is
    // checked.
    QStringList listed = HostApp::applications(f.workspace);
    listed.sort();
    QStringList expected{hidden, inHiddenFolder, hiddenInFolder};
    expected.sort();
    EXPECT_EQ(listed, expected);

    EXPECT_EQ(f.workspace.applicationPath("com.example.hidden"), hidden);
    EXPECT_EQ(f.workspace.applicationPath("com.example.inner"), hiddenInFolder);
    const auto waveform = HostApp::newest(f.workspace, row("Waveform"));
    ASSERT_TRUE(waveform);
    // The name search reaches into a hidden folder one level down.
    EXPECT_EQ(waveform->url, inHiddenFolder);
}

// The bundles are written in an order different from the result, so the result's order comes from
// the table. Names keep the bundle's version text where it has one.
TEST(HostApp, InstalledFollowsTableOrder)
{
    HostFixture f;
    f.app("REAPER.app", "com.cockos.reaper");
    f.app("Logic Pro.app", "com.apple.logic10");
    f.app("Waveform 13.app", "com.tracktion.waveform13");
    QStringList names;
    for (const HostApp &host : HostApp::installed(f.workspace))
        names.append(host.name);
    EXPECT_EQ(names, (QStringList{"Logic Pro", "REAPER", "Waveform 13"}));
}

} // namespace

#include "Platform/NaturalCompare.h"

namespace {

// Digit runs compare by numeric value and letters ignore case. Leading zeros don't count, a name
// that is a prefix of another sorts first, and a letter sorts after a digit at the same place.
TEST(NaturalCompare, DigitRunsCompareByValue)
{
    const std::tuple<const char *, const char *, int> cases[] = {
        {"Waveform 13", "Waveform 12", 1}, {"Studio One 10", "Studio One 6", 1}, {"Cubase 9", "Cubase 10", -1},
        {"logic", "Logic", 0},             {"App 007", "App 7", 0},            {"Waveform", "Waveform 12", -1},
        {"Waveform Free", "Waveform 13", 1},
    };
    for (const auto &[a, b, expected] : cases) {
        const int result = naturalCompare(QString::fromLatin1(a), QString::fromLatin1(b));
        // Only the sign is checked: (r > 0) - (r < 0) maps any positive result to 1 and any
        // negative one to -1.
        EXPECT_EQ((result > 0) - (result < 0), expected) << a << " vs " << b;
    }
}

} // namespace

namespace {

// Lookups remember identifiers between calls; an application updated in place must be seen at once.
TEST(LocalWorkspace, AnApplicationRewrittenInPlaceIsSeenUnderItsNewIdentifier)
{
    // Remembered identifiers must be checked against the disk on each look-up. After the rewrite
    // the old identifier no longer resolves, and once the bundle is gone the new one doesn't
    // either.
    HostFixture f;
    const QString path = f.app("Cubase 13.app", "com.steinberg.cubase13");
    EXPECT_EQ(f.workspace.applicationPath("com.steinberg.cubase13"), path);
    ASSERT_TRUE(SampleLibrary::writeApplication(path, "com.steinberg.cubase14"));
    EXPECT_FALSE(f.workspace.applicationPath("com.steinberg.cubase13"));
    EXPECT_EQ(f.workspace.applicationPath("com.steinberg.cubase14"), path);
    QDir(path).removeRecursively();
    EXPECT_FALSE(f.workspace.applicationPath("com.steinberg.cubase14"));
}

// Host look-ups run on worker threads as well as the main one, all through one workspace and its remembered
// identifiers. Each round starts with nothing remembered, so the threads fill the same table at once, while one
// application keeps changing its identifier and another keeps coming and going.
TEST(LocalWorkspace, LookUpsFromManyThreadsAtOnce)
{
    HostFixture f;
    constexpr int appCount = 160;
    QStringList paths;
    for (int i = 0; i < appCount; ++i)
        paths.append(f.app(QStringLiteral("Vendor %1/App %2.app").arg(i % 4).arg(i), QStringLiteral("com.example.app%1").arg(i)));
    const QString changing = f.app("Changing.app", "com.example.changing.a");
    const QString coming = f.tree.sys("/Applications/Coming.app");

    // A fresh workspace each round starts with nothing remembered, so all six readers fill the
    // same table at once.
    for (int round = 0; round < 8; ++round) {
        LocalWorkspace workspace(f.tree.paths);
        std::atomic<bool> stop = false;
        std::atomic<int> wrong = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                for (int n = 0; n < appCount; ++n) {
                    // Offsetting by t * 37 makes each thread walk the bundles in another order, so
                    // threads hit the same entries at different times.
                    const int i = (t * 37 + n) % appCount;
                    if (workspace.bundleIdentifier(paths[i]) != QStringLiteral("com.example.app%1").arg(i))
                        ++wrong;
                    const auto identifier = workspace.bundleIdentifier(changing);
                    // A failed read while the writer rewrites the bundle is allowed; only an
                    // identifier outside the two written ones counts as wrong.
                    if (identifier && !identifier->startsWith(QStringLiteral("com.example.changing.")))
                        ++wrong;
                    // The answer for the coming-and-going bundle is not checked; the call only has
                    // to run against concurrent creation and removal.
                    workspace.bundleIdentifier(coming);
                    // n % 40 == t holds for n = t, t + 40, t + 80 and t + 120, so each thread also
                    // does four path look-ups.
                    if (n % 40 == t && workspace.applicationPath(QStringLiteral("com.example.app%1").arg(i)) != paths[i])
                        ++wrong;
                }
            });
        }
        std::thread writer([&] {
            for (int n = 0; !stop; ++n) {
                SampleLibrary::writeApplication(changing, n % 2 ? QStringLiteral("com.example.changing.b")
                                                                : QStringLiteral("com.example.changing.a"));
                if (n % 2)
                    QDir(coming).removeRecursively();
                else
                    SampleLibrary::writeApplication(coming, QStringLiteral("com.example.coming"));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        for (std::thread &thread : threads)
            thread.join();
        // stop is set only after all readers are done, so the writer keeps changing files through
        // every read.
        stop = true;
        writer.join();
        EXPECT_EQ(wrong, 0) << "round " << round;
        // Once the files stand still, every answer is the file's.
        SampleLibrary::writeApplication(changing, QStringLiteral("com.example.changing.c"));
        // After the writes stop, a stale remembered identifier must not answer.
        EXPECT_EQ(workspace.bundleIdentifier(changing), QStringLiteral("com.example.changing.c"));
        EXPECT_EQ(workspace.applicationPath(QStringLiteral("com.example.app3")), paths[3]);
    }
}

} // namespace
