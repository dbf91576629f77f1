/*
 * Tests for the Find Problem and Disk Usage tool screens, in two layers. Pure helpers in
 * FindProblem and DiskFigures are checked against tables of cases with their expected text and
 * numbers. Fixtures built on InstalledPlugins then install sample bundles, scan them into the
 * store, show the real views and drive them with mouse clicks and key presses. The effects are
 * read back from the store, the ProblemFinder, and recording clipboard, file-manager and workspace
 * doubles. Each screen test installs and scans before building its view, and calls drainEvents
 * after showing or clicking so that queued refreshes run before the assertions read widgets.
 */
#include "Contrast.h"
#include "InstalledPlugins.h"
#include "RealInput.h"
#include "RecordingFileManager.h"
#include "RecordingWorkspace.h"

#include "Model/Diagnostics/LibrarySizes.h"
#include "Model/Diagnostics/ProblemFinder.h"
#include "Platform/Clipboard.h"
#include "Platform/Workspace.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/Theme.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Tools/DiskUsageModel.h"
#include "Views/Tools/DiskUsageView.h"
#include "Views/Tools/ProblemFinderModel.h"
#include "Views/Tools/ProblemFinderView.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTabBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

namespace {

using F = PluginFormat;
// A fixed US English locale for logText, so the expected sentences do not depend on the locale of
// the machine running the tests.
const QLocale english{QLocale::English, QLocale::UnitedStates};

// The id is "/p/" plus the name, a dot and the format's raw value, so one name in two formats
// gives two distinct ids. A disabled item's currentPath gains a ".disabled" suffix while its id
// stays unchanged, and every field not set here keeps its default.
PluginItem libraryItem(const QString &name, F format, bool enabled = true, const QString &vendor = {})
{
    PluginItem i;
    i.id = QStringLiteral("/p/") + name + QLatin1Char('.') + PluginFormats::rawValue(format);
    i.name = name;
    i.format = format;
    i.currentPath = enabled ? i.id : i.id + QStringLiteral(".disabled");
    i.enabled = enabled;
    i.vendor = vendor;
    return i;
}

// Aggregate-initialises a HostApp whose last field is a bundle path under /Applications named
// after the app. The formats list is the set of plugin formats the helpers treat as loadable by
// that host.
HostApp host(const QString &id, const QString &name, QList<F> formats)
{
    return {id, name, formats, QStringLiteral("/Applications/") + name + QStringLiteral(".app")};
}

// Keeps only the text of the last setText call, so a test can read what a copy action placed on
// the clipboard.
struct RecordingClipboard : Clipboard {
    QString text;
    void setText(const QString &t) override { text = t; }
};

} // namespace

// --- Find problem -----------------------------------------------------------------------------------------------

TEST(FindProblem, HostUnderTestByCanonicalName)
{
    // Both paths point nowhere, so nothing can be found on disk, and every match in this test has
    // to come from the hosts list given to each call.
    const LocalWorkspace workspace(Paths(QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent/home")));
    const HostApp cubase14 = host(QStringLiteral("com.steinberg.cubase14"), QStringLiteral("Cubase 14"), {F::vst3});
    const HostApp logic = host(QStringLiteral("com.apple.logic10"), QStringLiteral("Logic Pro"), {F::au});
    const QList<HostApp> hosts{logic, cubase14};
    BisectSession search;
    // The search's appID names an uninstalled version while only the newer one is in the list, and
    // the cases below expect the newer one to be chosen for it.
    search.appID = QStringLiteral("com.steinberg.cubase13"); // saved with the older version
    BisectSession elsewhere;
    elsewhere.appID = QStringLiteral("com.example.gone");

    // Each case holds a session, a picked id and the expected host id. The rows show the rules: a
    // search's host beats the picker, and a search whose host is not installed yields no host even
    // when something is picked.
    const struct {
        const char *name;
        std::optional<BisectSession> session;
        std::optional<QString> picked;
        std::optional<QString> expected;
    } cases[] = {
        {"nothing picked, no search", std::nullopt, std::nullopt, std::nullopt},
        {"the picker's host", std::nullopt, logic.id, logic.id},
        {"an older version's id finds the newer version", search, std::nullopt, cubase14.id},
        {"the search's host wins over the picker", search, logic.id, cubase14.id},
        {"the search's host is not installed", elsewhere, logic.id, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<HostApp> app = FindProblem::hostUnderTest(workspace, hosts, c.session, c.picked);
        EXPECT_EQ(app ? std::optional<QString>(app->id) : std::nullopt, c.expected) << c.name;
    }
    // pickOnAppear prefers the search's host when nothing is picked, and otherwise falls back to
    // the first host in the list, which is the second app here because it is listed first. An
    // empty list gives no pick.
    EXPECT_EQ(FindProblem::pickOnAppear(workspace, hosts, search, std::nullopt), cubase14.id);
    EXPECT_EQ(FindProblem::pickOnAppear(workspace, hosts, std::nullopt, std::nullopt), logic.id);
    EXPECT_EQ(FindProblem::pickOnAppear(workspace, hosts, search, logic.id), logic.id) << "a choice made stays";
    EXPECT_EQ(FindProblem::pickOnAppear(workspace, {}, std::nullopt, std::nullopt), std::nullopt);
    // The plugin count, a middle dot, then the format names joined by ", ", for example 42 with AU
    // and VST3 gives "42 · AU, VST3".
    EXPECT_EQ(FindProblem::pluginsItLoads(42, {F::au, F::vst3}), QStringLiteral("42 \u00B7 AU, VST3"));
}

TEST(FindProblem, BlockedNamesAndSuspect)
{
    // Twelve items in one format, so the names alone decide the order blockedNames uses.
    QList<PluginItem> items;
    for (int i = 1; i <= 12; ++i)
        items.append(libraryItem(QStringLiteral("Plug %1").arg(i), F::vst3));
    QStringList ids;
    for (const PluginItem &i : items)
        ids.append(i.id);
    // At most eight names are listed and the rest become "+N": 12 ids give "+4", 9 give "+1", and
    // exactly 8 give no suffix. The order is numeric, so "Plug 10" comes after "Plug 9" rather
    // than after "Plug 1", and the first eight are Plug 1 to Plug 8.
    EXPECT_EQ(FindProblem::blockedNames(items, ids),
              QStringLiteral("Plug 1, Plug 2, Plug 3, Plug 4, Plug 5, Plug 6, Plug 7, Plug 8 +4"))
        << "numbers by value";
    EXPECT_TRUE(FindProblem::blockedNames(items, ids.mid(0, 9)).endsWith(QStringLiteral("Plug 8 +1")));
    EXPECT_EQ(FindProblem::blockedNames(items, ids.mid(0, 8)),
              QStringLiteral("Plug 1, Plug 2, Plug 3, Plug 4, Plug 5, Plug 6, Plug 7, Plug 8"));

    // The same name appears in two formats, and one id matches no item. The result names "beta"
    // once, places "Alpha" first despite its capital, and drops the unknown id. A list of only
    // unknown ids gives an empty string.
    const QList<PluginItem> twice{libraryItem(QStringLiteral("beta"), F::vst),
                                  libraryItem(QStringLiteral("Alpha"), F::vst),
                                  libraryItem(QStringLiteral("beta"), F::vst3)};
    EXPECT_EQ(FindProblem::blockedNames(twice, {twice[0].id, twice[1].id, twice[2].id, QStringLiteral("/unknown")}),
              QStringLiteral("Alpha, beta"))
        << "named once, case ignored in the order, unknown ids dropped";
    EXPECT_EQ(FindProblem::blockedNames(twice, {QStringLiteral("/unknown")}), QString());

    // Three items share a name: an AU copy that is off, an enabled VST3 copy that the AU-only host
    // cannot load, and an enabled AU copy. Only the third passes both checks, so it is the
    // suspect, and the name is matched without regard to case.
    const QList<PluginItem> library{libraryItem(QStringLiteral("Reverb"), F::au, false),
                                    libraryItem(QStringLiteral("Reverb"), F::vst3),
                                    libraryItem(QStringLiteral("Reverb"), F::au)};
    const HostApp logic = host(QStringLiteral("com.apple.logic10"), QStringLiteral("Logic Pro"), {F::au});
    const std::optional<PluginItem> found = FindProblem::suspect(library, QStringLiteral("REVERB"), logic);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, library[2].id) << "enabled, in a format the host loads, letter case ignored";
    // Without a host there is no suspect, and a name that matches no item also gives none.
    EXPECT_FALSE(FindProblem::suspect(library, QStringLiteral("Reverb"), std::nullopt));
    EXPECT_FALSE(FindProblem::suspect(library, QStringLiteral("Delay"), logic));
}

TEST(FindProblem, LogText)
{
    // A default ScanLogResult renders its missing date as an en dash and its count as 0.
    ScanLogResult clean;
    EXPECT_EQ(FindProblem::logText(clean, Lang::en, english),
              QStringLiteral("Last scan on \u2013: plugins checked: 0, none stuck."));
    ScanLogResult stuck;
    // The stuck name is placed into the sentence verbatim, markup included, and the sentence
    // changes to one that names that plugin as the first suspect.
    stuck.stuck = QStringLiteral("<b>Bad</b>");
    EXPECT_EQ(FindProblem::logText(stuck, Lang::en, english),
              QStringLiteral("The last scan stopped at <b>Bad</b>. That plugin is the first suspect."));
}

TEST(FindProblem, Step2StateAndButtons)
{
    // The session states: round has no foundID, found has one, and restoring is a found session
    // with restoring set.
    BisectSession round;
    BisectSession found;
    found.foundID = QStringLiteral("/p/x");
    BisectSession restoring = found;
    restoring.restoring = true;
    // Each row maps a session and whether a host exists to the step-2 panel and to whether the
    // stop card shows. Without a host the panel stays at nothing even while a round runs, and
    // restoring both takes precedence over found and hides the stop card.
    const struct {
        std::optional<BisectSession> session;
        bool hasHost;
        FindProblem::Step2 state;
        bool stopCard;
    } states[] = {
        {std::nullopt, false, FindProblem::Step2::nothing, false},
        {std::nullopt, true, FindProblem::Step2::ready, false},
        {round, false, FindProblem::Step2::nothing, true},
        {round, true, FindProblem::Step2::round, true},
        {found, true, FindProblem::Step2::found, true},
        {restoring, true, FindProblem::Step2::restoring, false},
    };
    for (const auto &c : states) {
        EXPECT_EQ(FindProblem::step2State(c.session, c.hasHost), c.state);
        EXPECT_EQ(FindProblem::showsStopCard(c.session), c.stopCard);
    }

    // count, applied, running, working, pendingEmpty -> start, answers (and open), actions
    const struct {
        FindProblem::Step2Inputs in;
        bool start, answers, actions;
    } buttons[] = {
        {{3, true, false, false, true}, true, true, true},
        {{0, true, false, false, true}, false, true, true},
        {{3, false, false, false, true}, true, false, true},
        {{3, true, true, false, true}, false, false, true},
        {{3, true, false, true, true}, false, false, false},
        {{3, true, false, false, false}, false, true, true},
    };
    // The rows show these rules. Start needs a count above zero, nothing running or working, and
    // nothing pending. Answers, and open with them, need an applied round with nothing running or
    // working. Actions go off only while working.
    for (const auto &c : buttons) {
        const FindProblem::Step2Enabled e = FindProblem::step2Enabled(c.in);
        EXPECT_EQ(e.start, c.start);
        EXPECT_EQ(e.answers, c.answers);
        EXPECT_EQ(e.open, c.answers);
        EXPECT_EQ(e.actions, c.actions);
    }
    EXPECT_FALSE(FindProblem::isApplied(true, false)) << "something else staged is not an applied round";
    // Only these two inputs are checked: both flags true counts as applied, and a false second
    // flag does not.
    EXPECT_TRUE(FindProblem::isApplied(true, true));
}

// The fixture keeps ProblemFinder state in in-memory defaults, and captures report copies through
// a recording clipboard that SetUp hands to the store as a report service.
struct FindProblemScreen : InstalledPlugins, ::testing::Test {
    std::shared_ptr<MemoryUserDefaults> finderDefaults = std::make_shared<MemoryUserDefaults>();
    ProblemFinder finder{finderDefaults};
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();

    void SetUp() override
    {
        // One host app and three plugins: two VST3 and one AU. This gives the VST3 host exactly
        // two candidates to halve.
        ASSERT_TRUE(SampleLibrary::writeApplication(tree.sys(QStringLiteral("/Applications/Cubase 14.app")),
                                                    QStringLiteral("com.steinberg.cubase14")));
        install(F::vst3, QStringLiteral("Alpha"));
        install(F::vst3, QStringLiteral("Beta"));
        install(F::au, QStringLiteral("Gamma"));
        scan();
        PluginStore::ReportServices services;
        services.clipboard = clipboard;
        store->setReportServices(services);
    }

    // The log reader is replaced by one that always returns nullopt, so the view reads no scan
    // log. Events are drained before returning, so the view is built and its child widgets can be
    // looked up by name.
    std::unique_ptr<ProblemFinderView> show()
    {
        auto view = std::make_unique<ProblemFinderView>(*store, &finder);
        view->setLogReader([](const HostApp &, const QList<PluginItem> &) { return std::nullopt; });
        view->show();
        drainEvents();
        return view;
    }

    template <typename T> T *child(QWidget *view, const char *name)
    {
        // Returns null when no child has that objectName. The tests use this to check which step-2
        // panel currently exists.
        return view->findChild<T *>(QString::fromLatin1(name));
    }
};

TEST_F(FindProblemScreen, HalvingFromStartToStop)
{
    auto view = show();
    // Only one host is installed, so it is picked on its own and the picker starts enabled.
    ASSERT_EQ(view->hosts().size(), 1);
    EXPECT_EQ(view->pickedID(), QStringLiteral("com.steinberg.cubase14"));
    EXPECT_TRUE(view->picker()->isEnabled());
    QPushButton *start = child<QPushButton>(view.get(), "startHalving");
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isEnabled());

    // Clicking start creates a session and stages a round, which turns on the store's apply
    // prompt.
    RealInput::click(start);
    drainEvents();
    ASSERT_TRUE(finder.session());
    EXPECT_TRUE(store->showApply());
    EXPECT_FALSE(view->picker()->isEnabled()) << "the search's host is fixed while it runs";
    ASSERT_TRUE(child<QWidget>(view.get(), "step2Round"));
    QProgressBar *progress = child<QProgressBar>(view.get(), "roundProgress");
    EXPECT_EQ(progress->value(), 0);
    // The host loads only VST3, so its two VST3 plugins are the candidates: halving two takes one
    // round, hence a maximum of 1.
    EXPECT_EQ(progress->maximum(), 1) << "two candidates: one round";
    EXPECT_FALSE(child<QPushButton>(view.get(), "answer0")->isEnabled()) << "the round is not applied yet";

    // Stopping before anything was applied ends the search at once and takes the round's changes back.
    store->setShowApply(false);
    // The apply prompt is cleared first so that finish sees nothing applied. After that, the
    // session ends, the pending changes are emptied, and the ready panel and an enabled picker
    // come back.
    finder.finish(false, *store);
    drainEvents();
    EXPECT_FALSE(finder.session());
    EXPECT_TRUE(store->pending().isEmpty());
    EXPECT_TRUE(child<QWidget>(view.get(), "step2Ready"));
    EXPECT_TRUE(view->picker()->isEnabled());
}

TEST_F(FindProblemScreen, FoundReportNoteIsEnglishAndRefreshesMerge)
{
    // The interface is switched to German before the view is built, so the status message below is
    // checked against the German text.
    store->setLang(Lang::de);
    auto view = show();
    const HostApp cubase = *view->app();
    finder.start(cubase, *store);
    // With two candidates, a single "fine" answer is enough to name the culprit, so the session
    // has a foundID right after it.
    finder.answer(ProblemFinder::Answer::fine, *store);
    drainEvents();
    ASSERT_TRUE(finder.session() && finder.session()->foundID);
    QPushButton *copy = child<QPushButton>(view.get(), "copyReport");
    ASSERT_TRUE(copy);
    RealInput::click(copy);
    // The copied report's note stays in English under the German interface, while the status
    // message uses the German reportCopied text.
    EXPECT_TRUE(clipboard->text.contains(QStringLiteral(
        "Found with Velmor's Find Problem Plugin: Cubase 14 did not open with this plugin turned on and opened "
        "with it turned off.")));
    EXPECT_EQ(store->lastMessage(), loc(LKey::reportCopied, Lang::de));

    // Three changes that each emit a signal (apply prompt, message, staged round) must add exactly
    // one refresh, so the view has to coalesce a burst into a single rebuild.
    const int before = view->refreshCount();
    store->setShowApply(true);
    store->setLastMessage(StatusMessage::plain(QStringLiteral("x")));
    finder.stageRound(*store);
    drainEvents();
    EXPECT_EQ(view->refreshCount(), before + 1) << "a burst of store and finder signals refreshes once";
}

// --- Disk usage ----------------------------------------------------------------------------------------------------

TEST(DiskFigures, StorageBarSegments)
{
    using S = DiskFigures::BarSegment;
    // Each expected segment reads as the value's index, its left edge and its width. Zero values
    // get no segment, and a gap of 2 separates drawn parts. For example, 100 and 300 in width 302
    // leave 300 after one gap: 100/400·300 = 75 at x 0, and 300/400·300 = 225 at 75+2 = 77. A tiny
    // part is raised to width 2 while the other keeps its share of 298. A total below 1 counts as
    // 1, so 0.25 in width 100 draws 25.
    const struct {
        const char *name;
        QList<double> values;
        double width;
        QList<S> expected;
    } cases[] = {
        {"all zero: nothing drawn", {0, 0, 0}, 300, {}},
        {"two parts share the width less one gap", {100, 0, 300}, 302, {{0, 0, 75}, {2, 77, 225}}},
        {"a tiny part is still 2 wide", {1, 5e9}, 300, {{0, 0, 2}, {1, 4, 298 * (5e9 / (5e9 + 1))}}},
        {"a total below 1 counts as 1", {0.25}, 100, {{0, 0, 25}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DiskFigures::barSegments(c.values, c.width), c.expected) << c.name;
}

TEST(DiskFigures, HostsSwitchedOff)
{
    // offIDs splits the stored string on commas and drops empty parts, so leading, trailing and
    // doubled commas leave only "a" and "b".
    EXPECT_EQ(DiskFigures::offIDs(QStringLiteral(",a,,b,")), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(DiskFigures::offIDs(QString()).isEmpty());
    // switchHost adds the host when it is switched off and removes it when switched on. It keeps
    // ids it does not know, and writes the result sorted, comma-joined, without empty parts, so
    // ",b,,a," with c switched off becomes "a,b,c".
    const struct {
        const char *stored, *host;
        bool on;
        const char *expected;
    } cases[] = {
        {"z,b", "a", false, "a,b,z"},
        {"a", "a", true, ""},
        {"unknown.host,a", "a", true, "unknown.host"},
        {",b,,a,", "c", false, "a,b,c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DiskFigures::switchHost(QString::fromLatin1(c.stored), QString::fromLatin1(c.host), c.on),
                  QString::fromLatin1(c.expected));
}

TEST(DiskFigures, OverviewTexts)
{
    DiskFigures::Overview o;
    o.plugins = 5'000'000;
    o.copies = 1'000'000;
    o.copyCount = 3;
    o.libraries = 2'000'000'000;
    o.vendors = 7;
    const QPalette palette;
    const auto parts = DiskFigures::barParts(o, palette);
    // The plugin bar part is plugins minus copies (5,000,000 − 1,000,000 = 4,000,000), so the
    // copies, shown as their own part, are not counted twice.
    EXPECT_EQ(parts[0].first, 4'000'000);
    EXPECT_EQ(parts[1].first, 1'000'000);
    EXPECT_EQ(parts[2].first, 2'000'000'000);
    // usedText adds plugins and libraries: 5,000,000 + 2,000,000,000 = 2,005,000,000 bytes, shown
    // as 2.01 GB.
    EXPECT_EQ(DiskFigures::usedText(o, Lang::en), QStringLiteral("Plugins and their libraries: 2.01\u00a0GB"));
    auto recs = DiskFigures::recommendations(o, Lang::en);
    ASSERT_EQ(recs.size(), 3);
    EXPECT_EQ(recs[0].detail, QStringLiteral("Copies in formats none of your apps load: 3."));
    EXPECT_EQ(recs[0].value, QStringLiteral("1\u00a0MB"));
    EXPECT_EQ(recs[1].value, QStringLiteral("2\u00a0GB"));
    EXPECT_EQ(recs[2].value, QStringLiteral("7"));
    // The three recommendations point at tabs 1, 2 and 3, in that order.
    EXPECT_EQ((QList<int>{recs[0].tab, recs[1].tab, recs[2].tab}), (QList<int>{1, 2, 3}));

    // While libraries are still being measured, their recommendation and legend show an ellipsis
    // in place of a size.
    o.librariesComputing = true;
    recs = DiskFigures::recommendations(o, Lang::en);
    EXPECT_EQ(recs[1].value, QStringLiteral("\u2026"));
    EXPECT_EQ(DiskFigures::legends(o, Lang::en, palette)[2].value, QStringLiteral("\u2026"));
    // An all-default Overview shows its first legend as "Zero KB".
    EXPECT_EQ(DiskFigures::legends(DiskFigures::Overview{}, Lang::en, palette)[0].value,
              QStringLiteral("Zero\u00a0KB"));
}

// Sizes near the 64-bit limit: every figure made of several sizes stays at the limit instead of turning negative.
TEST(DiskFigures, SumsOfHugeSizesStopAtTheLargestCount)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 exa = 1'000'000'000'000'000'000;
    // The text for the largest qint64 is the expected result of every overflowing sum below, and
    // it must not read as a negative size.
    const QString largest = Formatting::bytes(max, Lang::en);
    ASSERT_FALSE(largest.contains(QLatin1Char('-')));

    DiskFigures::Overview o;
    // 5·10^18 + 5·10^18 = 10^19, and max + 1 in either order, all exceed qint64's limit of about
    // 9.22·10^18. Each must clamp to that limit.
    for (const auto &[plugins, libraries] : QList<std::pair<qint64, qint64>>{{5 * exa, 5 * exa}, {max, 1}, {1, max}}) {
        o.plugins = plugins;
        o.libraries = libraries;
        EXPECT_EQ(DiskFigures::usedText(o, Lang::en),
                  QStringLiteral("Plugins and their libraries: ") + largest)
            << plugins << " + " << libraries;
    }

    const QList<PluginItem> items{libraryItem(QStringLiteral("A"), F::vst3, true, QStringLiteral("fabfilter")),
                                  libraryItem(QStringLiteral("B"), F::vst3, true, QStringLiteral("fabfilter")),
                                  libraryItem(QStringLiteral("C"), F::vst3, true, QStringLiteral("fabfilter"))};
    // Three sizes of 4·10^18 sum to 1.2·10^19. sizeOf, the VST3 summary and the single vendor row
    // must each report the limit instead.
    const QHash<QString, qint64> sizes{{items[0].id, 4 * exa}, {items[1].id, 4 * exa}, {items[2].id, 4 * exa}};
    EXPECT_EQ(DiskFigures::sizeOf(items, sizes), max);
    EXPECT_EQ(DiskFigures::formatSummary(items, sizes, Lang::en), largest + QStringLiteral(" VST3"));
    const QList<DiskFigures::VendorRow> rows = DiskFigures::vendorRows(items, sizes, Lang::en);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].size, max);
}

TEST(DiskFigures, LargestProductsAndVendors)
{
    // Names repeat across formats and letter case, vendors are partly missing, and one vendor is
    // the generic word "plugin". Items 0, 6 and 7 have no entry in sizes.
    const QList<PluginItem> items{
        libraryItem(QStringLiteral("AAX One"), F::aax, true, QStringLiteral("fabfilter")),
        libraryItem(QStringLiteral("beta"), F::au, true),
        libraryItem(QStringLiteral("Beta"), F::vst3, false, QStringLiteral("fabfilter")),
        libraryItem(QStringLiteral("Gamma"), F::au, true, QStringLiteral("fabfilter")),
        libraryItem(QStringLiteral("Gamma"), F::vst3, true),
        libraryItem(QStringLiteral("Gamma"), F::aax, true),
        libraryItem(QStringLiteral("Delta"), F::vst, true),
        libraryItem(QStringLiteral("Eps"), F::vst, true, QStringLiteral("plugin")),
    };
    const QHash<QString, qint64> sizes{{items[1].id, 10}, {items[2].id, 20}, {items[3].id, 5}, {items[4].id, 5},
                                       {items[5].id, 20}};
    // Products group names without regard to case. "beta" totals 10+20 = 30 and "Gamma" totals
    // 5+5+20 = 30. The tie goes to the one seen first, and the product keeps its first item's
    // name. "AAX One" takes third among the unmeasured products by order of appearance. The vendor
    // comes from whichever item in the group carries it, and the lower-case id is shown in its
    // display form.
    const QList<DiskFigures::ProductSize> largest = DiskFigures::largestProducts(items, sizes, 3);
    ASSERT_EQ(largest.size(), 3);
    EXPECT_EQ(largest[0].name, QStringLiteral("beta")) << "30, ahead of 30 later in the store; first item's name";
    EXPECT_EQ(largest[0].vendor, QStringLiteral("FabFilter"));
    EXPECT_EQ(largest[1].name, QStringLiteral("Gamma"));
    EXPECT_EQ(largest[1].items.size(), 3);
    EXPECT_EQ(largest[2].name, QStringLiteral("AAX One")) << "equal sizes in first-appearance order";
    EXPECT_TRUE(DiskFigures::largestProducts({}, sizes).isEmpty());

    // The vendor row holds the three products that carry that vendor, with all six of their items,
    // and totals 10+20+5+5+20 = 60. Items with no vendor and those with the generic word merge
    // into one unknown-vendor row, which holds two products.
    const QList<DiskFigures::VendorRow> rows = DiskFigures::vendorRows(items, sizes, Lang::de);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("FabFilter"));
    EXPECT_EQ(rows[0].plugins, 3);
    EXPECT_EQ(rows[0].formats, (QList<F>{F::au, F::vst3, F::aax}));
    EXPECT_EQ(rows[0].size, 60);
    EXPECT_EQ(rows[0].items.size(), 6);
    EXPECT_EQ(rows[1].name, loc(LKey::unknownVendor, Lang::de)) << "no vendor and generic words make one row";
    EXPECT_TRUE(rows[1].vendor.isEmpty());
    EXPECT_EQ(rows[1].plugins, 2);

    // A vendor whose display name is the placeholder's text is still its own row.
    const QList<PluginItem> clash{libraryItem(QStringLiteral("A"), F::vst, true, QStringLiteral("unknown")),
                                  libraryItem(QStringLiteral("B"), F::vst, true)};
    // The vendor "unknown" and the unknown-vendor placeholder stay as two separate rows.
    EXPECT_EQ(DiskFigures::vendorRows(clash, {}, Lang::en).size(), 2);

    // The Overview's summary counts the vendors as the Vendors tab has rows and lists the same largest products.
    for (const QList<PluginItem> &library : {items, clash, QList<PluginItem>{}}) {
        // In each of the three libraries, summary.bytes is 60, the sum of every value in sizes.
        // This holds even for the clash and empty libraries, none of whose ids appear in sizes.
        const DiskFigures::PluginSummary summary = DiskFigures::pluginSummary(library, sizes, 3);
        EXPECT_EQ(summary.vendors, DiskFigures::vendorRows(library, sizes, Lang::en).size());
        QStringList names;
        for (const DiskFigures::ProductSize &product : DiskFigures::largestProducts(library, sizes, 3))
            names.append(product.name);
        QStringList summaryNames;
        for (const DiskFigures::ProductSize &product : summary.largest)
            summaryNames.append(product.name);
        EXPECT_EQ(summaryNames, names);
        EXPECT_EQ(summary.bytes, 60);
    }
}

TEST(DiskFigures, FormatsTab)
{
    const QList<PluginItem> copies{libraryItem(QStringLiteral("A"), F::au, true),
                                   libraryItem(QStringLiteral("B"), F::vst3, false),
                                   libraryItem(QStringLiteral("C"), F::vst3, true)};
    const QHash<QString, qint64> sizes{{copies[0].id, 250'000'000}, {copies[1].id, 700'000'000},
                                       {copies[2].id, 500'000'000}};
    // Disabled copies count toward their format: VST3 is 700M + 500M = 1.2 GB and AU is 250 MB.
    // The parts are ordered as text, and "1.2…" sorts before "250…".
    const QString summary = DiskFigures::formatSummary(copies, sizes, Lang::en);
    EXPECT_EQ(summary, QStringLiteral("1.2\u00a0GB VST3, 250\u00a0MB AU")) << "sorted by the text, not the figure";
    EXPECT_EQ(DiskFigures::copiesLine(3, summary, Lang::en),
              QStringLiteral("Copies none of these apps load: 3 (1.2\u00a0GB VST3, 250\u00a0MB AU)"));
    // With a count of 0 and an empty summary, the line has no parenthesised part.
    EXPECT_EQ(DiskFigures::copiesLine(0, DiskFigures::formatSummary({}, sizes, Lang::en), Lang::en),
              QStringLiteral("Copies none of these apps load: 0"));
    // Only copies that are still on are offered for turning off. The button is disabled when the
    // second flag is set or when every copy is already off.
    EXPECT_EQ(DiskFigures::copiesToTurnOff(copies), (QSet<QString>{copies[0].id, copies[2].id}));
    EXPECT_TRUE(DiskFigures::turnOffEnabled(copies, false));
    EXPECT_FALSE(DiskFigures::turnOffEnabled(copies, true));
    EXPECT_FALSE(DiskFigures::turnOffEnabled({copies[1]}, false)) << "every copy already off";

    QList<PluginItem> many;
    QHash<QString, qint64> manySizes;
    // Only indexes not divisible by 3 get a size of 100 + i/2: P1 100, P2 101, P4 and P5 102, P7
    // 103, P8 104, P10 and P11 105. P0, P3, P6 and P9 stay unmeasured.
    for (int i = 0; i < 12; ++i) {
        many.append(libraryItem(QStringLiteral("P%1").arg(i), F::vst));
        if (i % 3)
            manySizes.insert(many.last().id, 100 + i / 2);
    }
    // The result is capped at 10. The order is P10, P11, P8, P7, P4, P5, P2 and P1 by size, with
    // equal sizes in the given order, then the unmeasured P0 and P3.
    const QList<PluginItem> largest = DiskFigures::largestCopies(many, manySizes);
    ASSERT_EQ(largest.size(), 10);
    EXPECT_EQ(largest[0].name, QStringLiteral("P10")) << "105, ahead of P11 (105) by the given order";
    EXPECT_EQ(largest[7].name, QStringLiteral("P1"));
    EXPECT_EQ(largest[8].name, QStringLiteral("P0")) << "unmeasured last, in the given order";
}

TEST(DiskFigures, LibrariesAndAppNames)
{
    // leftHalf rounds up: 1 gives 1, 4 gives 2, and 5 gives 3.
    EXPECT_EQ(DiskFigures::leftHalf(1), 1);
    EXPECT_EQ(DiskFigures::leftHalf(5), 3);
    EXPECT_EQ(DiskFigures::leftHalf(4), 2);
    const struct {
        const char *shown, *name;
    } names[] = {{"Native Access.app", "Native Access"},
                 {"Foo.apparatus.app", "Foo.apparatus"},
                 {"Plain", "Plain"},
                 {".app", ""}};
    // Only a trailing ".app" is removed: an inner ".apparatus" stays, a name without the suffix is
    // unchanged, and ".app" alone gives an empty name.
    for (const auto &n : names)
        EXPECT_EQ(DiskFigures::appName(QString::fromLatin1(n.shown)), QString::fromLatin1(n.name));
    // With the first argument true, the header shows an ellipsis in place of a figure, followed by
    // the disk's name.
    EXPECT_EQ(DiskFigures::librariesHeader(true, 5, QStringLiteral("Disk"), Lang::en),
              QStringLiteral("\u2026 on Disk"));
}

// Chooses a tab of the Disk Usage screen as a person does: a click on its tab.
void chooseTab(DiskUsageView &view, int tab)
{
    // Clicking the tab bar runs the tab's own mouse handling, which setCurrentIndex, used further
    // down, does not. Draining afterwards lets the tab switch and any rebuild finish.
    QTabBar *bar = view.tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    drainEvents();
}

struct DiskUsageScreen : InstalledPlugins, ::testing::Test {
    // A library measurer with no libraries, a lister that returns no paths, and a measurer that
    // always returns 0, so the library figures never involve the disk.
    LibrarySizes libs{{}, [](const ContentLibrary &) { return QStringList(); },
                      [](const QString &, const MeasurementStop *) { return qint64(0); }};
    // Records the paths each show-files call receives, one list per call.
    std::shared_ptr<RecordingFileManager> files = std::make_shared<RecordingFileManager>();
};

TEST_F(DiskUsageScreen, TurnOffCopiesAndLiveHostChoice)
{
    ASSERT_TRUE(SampleLibrary::writeApplication(tree.sys(QStringLiteral("/Applications/Cubase 14.app")),
                                                QStringLiteral("com.steinberg.cubase14")));
    // Reverb is installed as VST3, VST and an AU that is off, and NotePerformer as VST and VST3.
    // The only host loads VST3.
    const QString vst3 = install(F::vst3, QStringLiteral("Reverb"));
    const QString vst = install(F::vst, QStringLiteral("Reverb"));
    install(F::au, QStringLiteral("Reverb"), false);
    install(F::vst, QStringLiteral("NotePerformer"));
    install(F::vst3, QStringLiteral("NotePerformer"));
    scan();
    // The stored off-list starts with an id no installed host has and with stray commas, to check
    // how both survive the switch below.
    defaults->setString(DiskFigures::appsOffKey, QStringLiteral(",zzz.unknown,"));
    DiskUsageView view(*store, files, &libs);
    view.show();
    drainEvents();
    ASSERT_EQ(view.hosts().size(), 1);
    // The copies no host loads are Reverb's VST and AU and NotePerformer's VST. The AU counts even
    // though it is already off.
    EXPECT_EQ(view.copies().size(), 3) << "VST and AU of Reverb, VST of NotePerformer";

    chooseTab(view, 1);
    QPushButton *turnOff = view.findChild<QPushButton *>(QStringLiteral("turnOffCopies"));
    ASSERT_TRUE(turnOff && turnOff->isEnabled());
    RealInput::click(turnOff);
    drainEvents();
    // Only Reverb's VST is staged. The AU is already off and is not staged again, and
    // NotePerformer's VST stays on.
    EXPECT_EQ(store->pending(), (QHash<QString, bool>{{vst, false}})) << "the playback engine is left on";
    EXPECT_TRUE(store->showApply());
    EXPECT_EQ(view.tabs()->currentIndex(), 1) << "the tab stays through the refresh";

    store->discardPending();

    // Switching Cubase off leaves no host: no copies, and the unknown id stays stored.
    RealInput::click(view.findChild<SwitchRow *>(QStringLiteral("com.steinberg.cubase14"))->toggle());
    drainEvents();
    // Switching the host off rewrites the key sorted, with the unknown id kept and the empty parts
    // gone.
    EXPECT_EQ(defaults->string(DiskFigures::appsOffKey), QStringLiteral("com.steinberg.cubase14,zzz.unknown"));
    EXPECT_TRUE(view.copies().isEmpty());
    EXPECT_FALSE(view.findChild<QPushButton *>(QStringLiteral("turnOffCopies"))->isEnabled());
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("largestCopies")));
    Q_UNUSED(vst3);
}

TEST_F(DiskUsageScreen, RecommendationsOpenTabsAndToolbarFollowsMeasuring)
{
    install(F::vst3, QStringLiteral("Reverb"));
    scan();
    DiskUsageView view(*store, files, &libs);
    view.show();
    drainEvents();
    // The recommendation rows sit on the Overview, so each pass returns to tab 0 before it clicks
    // the row that should open its tab.
    for (int tab : {1, 2, 3}) {
        chooseTab(view, 0);
        RecRow *rec = view.findChild<RecRow *>(QStringLiteral("rec%1").arg(tab));
        ASSERT_TRUE(rec);
        RealInput::click(rec->button());
        EXPECT_EQ(view.tabs()->currentIndex(), tab);
    }
    // Once measuring is done, the recompute button shows, the progress bar hides, and the toolbar
    // has one primary item.
    EXPECT_FALSE(view.recomputeButton()->isHidden());
    EXPECT_TRUE(view.progressBar()->isHidden());
    EXPECT_EQ(view.toolbarItems().primary.size(), 1);
}

TEST_F(DiskUsageScreen, VendorWithoutManagerShowsItsBundlesAsTheyLieOnDisk)
{
    const QString on = install(F::vst3, QStringLiteral("Reverb"));
    const QString off = install(F::au, QStringLiteral("Delay"), false);
    scan();
    DiskUsageView view(*store, files, &libs);
    view.show();
    chooseTab(view, 3);
    // A single vendor row holds both bundles, and it has no manager app, so its button shows the
    // files instead.
    ASSERT_EQ(view.vendorModel()->rows().size(), 1);
    EXPECT_EQ(view.vendorModel()->index(0, VendorTableModel::uninstall).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Show in Finder"));
    const QRect button = view.vendorButtonRect(0);
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(view.vendorTable()->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(files->calls.size(), 1);
    QStringList shown = files->calls[0];
    // Sorted because the order within the call is not part of what is checked. The disabled bundle
    // is shown at its ".disabled" path.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{off + QStringLiteral(".disabled"), on}));
}

struct DiskUsageVendorButtons : DiskUsageScreen {
    // The store is rebuilt in SetUp over a recording workspace, so a vendor button that opens an
    // app leaves its path in openedApplications rather than launching it.
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>(tree.paths);

    void SetUp() override
    {
        StoreServices s = services();
        s.workspace = workspace;
        store = std::make_unique<PluginStore>(s);
    }

    // One plug-in for each of `count` vendors.
    void installVendors(int count)
    {
        // The vendor is "maker" plus two letters, from i % 26 and then i / 26, so i = 0 gives
        // "makeraa" and i = 27 gives "makerbb". Every count up to 676 gets distinct vendors.
        for (int i = 0; i < count; ++i) {
            const QString vendor = QStringLiteral("maker") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26);
            ASSERT_TRUE(SampleLibrary::writeBundle(tree.sys(folderOf(F::vst3)) + QStringLiteral("/P%1.vst3").arg(i),
                                                   QStringLiteral("com.") + vendor + QStringLiteral(".plugin"),
                                                   QStringLiteral("1.0"), {}, false));
        }
    }
};

// The drawn button of a vendor row runs that row's action, by mouse on the button only, and by Return, Enter or
// Space on the table's current row.
TEST_F(DiskUsageVendorButtons, ButtonRunsItsRowsActionByMouseAndKeyboard)
{
    const QString manager = tree.sys(QStringLiteral("/Applications/Native Access.app"));
    ASSERT_TRUE(SampleLibrary::writeApplication(manager, QStringLiteral("com.native-instruments.nativeaccess2")));
    // A bundle under the manager's vendor, next to the manager app, gives that vendor a row whose
    // button opens the app. Reverb's row, having no manager, gets the show-files button.
    ASSERT_TRUE(SampleLibrary::writeBundle(tree.sys(folderOf(F::vst3)) + QStringLiteral("/Massive.vst3"),
                                           QStringLiteral("com.native-instruments.massive"), QStringLiteral("1.0"),
                                           {}, false));
    const QString reverb = install(F::vst3, QStringLiteral("Reverb"));
    scan();
    DiskUsageView view(*store, files, &libs);
    view.resize(1000, 700);
    view.show();
    drainEvents();
    chooseTab(view, 3);
    VendorTableModel *model = view.vendorModel();
    QTableView *table = view.vendorTable();
    ASSERT_EQ(model->rows().size(), 2);
    // The row order is not assumed, so the manager vendor's row is found by its name.
    const int ni = model->rows()[0].name == QStringLiteral("Native Instruments") ? 0 : 1;
    const int other = 1 - ni;
    ASSERT_EQ(model->rows()[ni].name, QStringLiteral("Native Instruments"));
    const QModelIndex niButton = model->index(ni, VendorTableModel::uninstall);
    EXPECT_EQ(niButton.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Open Native Access"));
    EXPECT_EQ(niButton.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Native Instruments"));
    EXPECT_EQ(model->index(other, VendorTableModel::uninstall).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Show in Finder"));

    // A click beside the button, and a press on it released beside it, do nothing.
    const QRect button = view.vendorButtonRect(ni);
    const QRect cell = table->visualRect(niButton);
    ASSERT_TRUE(cell.contains(button));
    // A point 6 pixels right of the button that is still inside the same cell. A click there, or a
    // press on the button released there, must trigger neither action.
    const QPoint beside(button.right() + 6, button.center().y());
    ASSERT_TRUE(cell.contains(beside));
    QWidget *viewport = table->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, beside);
    QTest::mousePress(viewport, Qt::LeftButton, {}, button.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, beside);
    drainEvents();
    EXPECT_TRUE(workspace->openedApplications.isEmpty());
    EXPECT_TRUE(files->calls.isEmpty());

    // A full click on the button opens the manager app. The other row's button shows Reverb's
    // single bundle.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, button.center());
    EXPECT_EQ(workspace->openedApplications, QStringList{manager});
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view.vendorButtonRect(other).center());
    ASSERT_EQ(files->calls.size(), 1);
    EXPECT_EQ(files->calls[0], QStringList{reverb});

    // The keyboard: the current row's action, whichever row that is.
    const struct {
        Qt::Key key;
        int row;
    } keys[] = {{Qt::Key_Return, other}, {Qt::Key_Space, ni}, {Qt::Key_Enter, ni}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        // Clicking the vendor cell makes that row current, so the key then runs that row's action
        // and no other.
        RealInput::click(table, model->index(k.row, VendorTableModel::vendor));
        ASSERT_EQ(table->currentIndex().row(), k.row);
        const qsizetype opened = workspace->openedApplications.size();
        const qsizetype shown = files->calls.size();
        QTest::keyClick(table, k.key);
        EXPECT_EQ(workspace->openedApplications.size() - opened, k.row == ni ? 1 : 0);
        EXPECT_EQ(files->calls.size() - shown, k.row == ni ? 0 : 1);
    }
}

// The vendors' buttons are drawn, not made: a table of many vendors has no more widgets than one of a few.
TEST_F(DiskUsageVendorButtons, WidgetsUnderTheTableDoNotGrowWithTheVendors)
{
    QList<qsizetype> counts;
    for (const int vendors : {3, 60}) {
        SCOPED_TRACE(vendors);
        // The second pass writes P0 to P59, rewriting P0 to P2 with the same vendors, so there are
        // 60 rows and not 63.
        installVendors(vendors);
        scan();
        DiskUsageView view(*store, files, &libs);
        view.resize(1000, 700);
        view.show();
        drainEvents();
        chooseTab(view, 3);
        ASSERT_EQ(view.vendorModel()->rows().size(), vendors);
        counts.append(view.vendorTable()->findChildren<QWidget *>().size());
    }
    // Equal child-widget counts for 3 and 60 rows show that the row buttons add no widgets of
    // their own.
    EXPECT_EQ(counts[0], counts[1]);
}

TEST_F(DiskUsageScreen, AMeasurementMovesOnlyTheProgressBarAndItsResultRebuildsTheTabOnce)
{
    QStringList bundles;
    // 400 bundles, so that a measurement takes long enough to report progress before its result
    // arrives.
    for (int i = 0; i < 400; ++i)
        bundles.append(install(F::vst3, QStringLiteral("Plugin %1").arg(i)));
    scan();
    DiskUsageView view(*store, files, &libs);
    view.resize(1000, 700);
    view.show();
    drainEvents();
    for (const int tab : {0, 3}) { // the Overview, and the Vendors table with one row per vendor
        SCOPED_TRACE(tab);
        chooseTab(view, tab);
        // Something to find: the sizes differ from the last measurement's.
        QFile grown(bundles[tab] + QStringLiteral("/Contents/grown"));
        ASSERT_TRUE(grown.open(QIODevice::WriteOnly));
        // A different length per tab (1000 and 1003 bytes) makes each recompute find changed
        // sizes, which gives it a result to rebuild for.
        grown.write(QByteArray(1000 + tab, 'x'));
        grown.close();

        const int before = view.refreshCount();
        QSignalSpy progress(store.get(), &PluginStore::sizeProgressChanged);
        RealInput::click(view.recomputeButton());
        // Waits for measuring to end before counting. Progress signals may come many times, but
        // the refresh count must rise by exactly one.
        ASSERT_TRUE(waitFor([&] { return !store->computingSizes(); }));
        drainEvents();
        EXPECT_GE(progress.count(), 1);
        EXPECT_EQ(view.refreshCount() - before, 1) << "one rebuild, for the measured sizes";
        EXPECT_TRUE(view.progressBar()->isHidden());
        EXPECT_FALSE(view.recomputeButton()->isHidden());
    }
}

// The screen is built in the pass that shows it, once, with the hosts looked up for the show: the first frame shows
// the figures, and no second build (and second frame) follows. A screen never shown is built in the next pass.
TEST_F(DiskUsageScreen, BuiltOnceInThePassThatShowsIt)
{
    install(F::vst3, QStringLiteral("Reverb"));
    install(F::vst, QStringLiteral("Reverb"));
    scan();
    {
        DiskUsageView view(*store, files, &libs);
        view.show();
        // No events are drained after show, so the build has to happen inside show itself, with
        // the largest-plugins section already present.
        EXPECT_EQ(view.refreshCount(), 1);
        EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("largestPlugins")));
        // The content libraries' figures, measured as the screen shows, rightly build it again when they come.
        QSignalSpy libraries(&libs, &LibrarySizes::changed);
        ASSERT_TRUE(waitFor([&] { return !libs.computing(); }));
        drainEvents();
        // Each library-sizes change rebuilds once more, so the total is one plus the number of
        // changed signals.
        EXPECT_EQ(view.refreshCount(), 1 + libraries.count());
    }
    {
        // A view that is never shown is still built exactly once after the next event pass.
        DiskUsageView view(*store, files, &libs);
        drainEvents();
        EXPECT_EQ(view.refreshCount(), 1);
        EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("largestPlugins")));
    }
}

TEST_F(DiskUsageScreen, VendorColumnsCannotBeDraggedNarrowerThanTheirContent)
{
    install(F::vst3, QStringLiteral("Reverb"));
    scan();
    DiskUsageView view(*store, files, &libs);
    view.resize(1100, 700);
    view.show();
    chooseTab(view, 3);
    QHeaderView *header = view.vendorTable()->horizontalHeader();
    const struct {
        int column;
        int least;
    } cases[] = {{VendorTableModel::formats, 120}, {VendorTableModel::uninstall, 150}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        // The grip at the column's trailing edge, dragged far to the left.
        const int edge = header->sectionViewportPosition(c.column) + header->sectionSize(c.column) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(header->viewport(), QPoint(edge - 250, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 250, y));
        EXPECT_EQ(header->sectionSize(c.column), c.least);
    }
}

TEST_F(DiskUsageScreen, LibrarySizesStandInOneColumnWithOrWithoutAManagerButton)
{
    ASSERT_TRUE(SampleLibrary::writeApplication(tree.sys(QStringLiteral("/Applications/Native Access.app")),
                                                QStringLiteral("com.example.manager")));
    // Only the first library names the installed manager app's id, so exactly one openManager
    // button is expected. The other two rows have none.
    const QList<ContentLibrary> libraries{
        {QStringLiteral("Small"), QStringLiteral("one"), {}, QStringLiteral("com.example.manager")},
        {QStringLiteral("Large"), QStringLiteral("two"), {}, QStringLiteral("zzz.none")},
        {QStringLiteral("Middle"), QStringLiteral("three"), {}, QStringLiteral("zzz.none")}};
    const QHash<QString, qint64> bytes{{QStringLiteral("one"), 1'000}, {QStringLiteral("two"), 12'300'000'000},
                                       {QStringLiteral("three"), 450'000'000}};
    // The lister returns each library's detail as its only path, and the measurer looks that path
    // up in bytes, which gives three sizes from 1,000 to 12,300,000,000.
    LibrarySizes measured{libraries, [](const ContentLibrary &library) { return QStringList{library.detail}; },
                          [bytes](const QString &path, const MeasurementStop *) { return bytes.value(path); }};
    install(F::vst3, QStringLiteral("Reverb"));
    scan();
    DiskUsageView view(*store, files, &measured);
    view.resize(1000, 700);
    view.show();
    view.tabs()->setCurrentIndex(2);
    measured.computeIfNeeded();
    waitFor([&measured] { return measured.sizes().size() == 3; });
    drainEvents();
    const QList<Label *> sizes = view.findChildren<Label *>(QStringLiteral("librarySize"));
    ASSERT_EQ(sizes.size(), 3);
    ASSERT_EQ(view.findChildren<QPushButton *>(QStringLiteral("openManager")).size(), 1);
    QSet<int> rightEdges;
    for (Label *size : sizes)
        rightEdges.insert(size->mapTo(&view, QPoint(size->width(), 0)).x());
    EXPECT_EQ(rightEdges.size(), 1) << "the sizes end at " << rightEdges.size() << " different places";
}

// A selected vendor row keeps its format badges readable in both appearances: the badge's colour is never laid on
// a selection of the same hue.
TEST_F(DiskUsageScreen, FormatBadgesStayReadableOnASelectedVendorRow)
{
    // Restores the light palette when the test ends, including when an ASSERT returns early, so
    // later tests are not left with a dark palette.
    struct PaletteBack {
        ~PaletteBack() { QApplication::setPalette(Theme::lightPalette()); }
    } back;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? Theme::darkPalette() : Theme::lightPalette());
        for (const F format : {F::au, F::vst, F::vst3, F::clap}) {
            SCOPED_TRACE(PluginFormats::rawValue(format).toStdString());
            // A fresh machine for each format, so the vendor table has exactly one row, in that
            // format.
            InstalledPlugins machine;
            machine.install(format, QStringLiteral("Reverb"));
            machine.scan();
            DiskUsageView view(*machine.store, files, &libs);
            view.resize(1000, 700);
            view.show();
            drainEvents();
            chooseTab(view, 3);
            QTableView *table = view.vendorTable();
            ASSERT_EQ(view.vendorModel()->rows().size(), 1);
            RealInput::click(table, view.vendorModel()->index(0, VendorTableModel::vendor));
            drainEvents();
            ASSERT_TRUE(table->selectionModel()->isRowSelected(0, {}));
            const QRect cell = table->visualRect(view.vendorModel()->index(0, VendorTableModel::formats));
            const QSize size = FormatTag::badgeSize(format);
            // The badge is assumed to start 4 pixels inside the cell, centred vertically, at the
            // size FormatTag reports for the format.
            const QRect badge(QPoint(cell.left() + 4, cell.center().y() - size.height() / 2), size);
            const QImage image = table->viewport()->grab().toImage();
            // Against the pixel just inside the badge's left edge.
            EXPECT_GE(Contrast::strongest(image, badge, QPoint(badge.left() + 2, badge.center().y())), 3.0);
        }
    }
}

// A legend title wraps only where the row has no room: at a wide window every title keeps its one line, in every
// language (Japanese titles have no spaces, where a wrapped label broke inside the word).
TEST_F(DiskUsageScreen, LegendTitlesKeepOneLineWhereThereIsRoom)
{
    install(F::vst3, QStringLiteral("Reverb"));
    scan();
    for (const Lang lang : {Lang::ja, Lang::pl, Lang::de}) {
        SCOPED_TRACE(Langs::code(lang).toStdString());
        store->setLang(lang);
        DiskUsageView view(*store, files, &libs);
        view.resize(1240, 820);
        view.show();
        drainEvents();
        const QList<Legend *> legends = view.findChildren<Legend *>();
        ASSERT_EQ(legends.size(), 3);
        for (const Legend *legend : legends) {
            const Label *title = legend->titleLabel();
            // heightForWidth at 100000 is the title's height with no wrapping. An equal height
            // means the title stays on one line at this window size.
            EXPECT_EQ(title->height(), title->heightForWidth(100000)) << title->text().toStdString();
        }
    }
}

// The Vendors tab's headings read whole over their columns in every language, at the smallest window's width and
// at the ideal one: the fixed figure columns ("プラグイン" over the counts) are never narrower than their headings.
TEST_F(DiskUsageScreen, VendorHeadingsReadWholeInEveryLanguage)
{
    install(F::vst3, QStringLiteral("Reverb"));
    scan();
    // Every language at the smallest and the ideal width, each on a freshly built view.
    for (const Lang lang : Langs::allCases()) {
        store->setLang(lang);
        for (const int width : {740, 1000}) {
            SCOPED_TRACE(Langs::code(lang).toStdString() + " at " + std::to_string(width));
            DiskUsageView view(*store, files, &libs);
            view.resize(width, 700);
            view.show();
            drainEvents();
            chooseTab(view, 3);
            QHeaderView *header = view.vendorTable()->horizontalHeader();
            // Only the plugin-count and size columns are checked: each must be at least as wide as
            // its heading's size hint.
            for (const int section : {VendorTableModel::plugins, VendorTableModel::size})
                EXPECT_GE(header->sectionSize(section), header->sectionSizeHint(section))
                    << header->model()->headerData(section, Qt::Horizontal).toString().toStdString();
        }
    }
}
