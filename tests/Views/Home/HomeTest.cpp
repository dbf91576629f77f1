/*
 * Tests the model behind the home dashboard and the view that shows it, against a sample library
 * that the InstalledPlugins fixture installs into a fake file tree. Model tests install plugins,
 * scan, build a HomeModel from the fixture's store and clock, and check card and row texts,
 * badges, tints, disabled buttons and targets. View tests count rebuilds and page builds: one
 * event-loop pass builds the page at most once, a pass that leaves the model as it was keeps the
 * widgets and the focus, and the first scan's dashboard appears in one painted frame. A language
 * pass checks that every shown text changes at once.
 */
#include "FrameWatch.h"
#include "InstalledPlugins.h"

#include "Platform/ReferenceDate.h"
#include "Views/Home/HomeModel.h"
#include "Views/Home/HomeView.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/Label.h"
#include "Views/Modes/ModeDetailModel.h"
#include "Views/Tools/DiskUsageModel.h"
#include "Views/Window/ApplySheet.h"
#include "Views/Window/ShellToolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSemaphore>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Home : InstalledPlugins, ::testing::Test {
    // Passed to every model() build, so formatted numbers and dates come out in English to match
    // the expected strings.
    const QLocale english{QLocale::English, QLocale::UnitedStates};

    // Uses the store as it stands and the fake clock's current time, so a clock->advance() before
    // this call moves relative badges such as "1 hour ago". The hosts given here are what
    // suggestion cards are drawn from.
    HomeModel model(const QList<HostApp> &hosts = {})
    {
        return HomeModel::build(*store, hosts, ReferenceDate::toDateTime(clock->now()), english);
    }

    // Returns the nth card of the kind (counting from 0) in model order. nth is decremented only
    // on a match, so nth 1 skips the first match. With no match it records a non-fatal failure and
    // returns a static default card, so the test goes on with empty fields instead of crashing.
    static const HomeCard &card(const HomeModel &m, HomeCard::Kind kind, int nth = 0)
    {
        for (const HomeCard &c : m.cards) {
            if (c.kind == kind && nth-- == 0)
                return c;
        }
        ADD_FAILURE() << "no such card";
        static const HomeCard none;
        return none;
    }
    // A card found in a temporary model would dangle as soon as the statement ends.
    static const HomeCard &card(HomeModel &&, HomeCard::Kind, int = 0) = delete;

    // Returns a copy of the first row of the kind, so unlike card() it is safe on a temporary
    // model. Callers ASSERT on the optional before using ->.
    static std::optional<HomeRow> row(const HomeModel &m, HomeRow::Kind kind)
    {
        for (const HomeRow &r : m.rows) {
            if (r.kind == kind)
                return r;
        }
        return std::nullopt;
    }

    // Applies what is staged, waits until the store stops working, then drains events so whatever
    // the finished work posted has run before the next check.
    void apply()
    {
        store->applyPending();
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    // Writes an application bundle under the fake system root, then looks it up among the
    // installed hosts by identifier. The write is only EXPECTed, so a failed write also ends in
    // "host not found" and an empty HostApp.
    HostApp installHost(const QString &path, const QString &identifier)
    {
        EXPECT_TRUE(SampleLibrary::writeApplication(tree.sys(path), identifier));
        for (const HostApp &host : HostApp::installed(*store->services().workspace)) {
            if (host.id == identifier)
                return host;
        }
        ADD_FAILURE() << "host not found";
        return {};
    }
};

} // namespace

// With nothing installed: 0 of 0, an enabled and unbadged all-on card, and disk usage as the only
// row, with an ellipsis in its text and no value because no sizes have been measured.
TEST_F(Home, AnEmptyLibraryShowsZeroOfZeroAndOnlyTheDiskRowWaitingForSizes)
{
    scan();
    const HomeModel m = model();
    EXPECT_EQ(m.status, QStringLiteral("Plugins on: 0 of 0."));
    const HomeCard &allOn = card(m, HomeCard::Kind::allOn);
    EXPECT_FALSE(allOn.primaryDisabled);
    EXPECT_TRUE(allOn.badge.isEmpty());
    ASSERT_EQ(m.rows.size(), 1);
    EXPECT_EQ(m.rows[0].kind, HomeRow::Kind::diskUsage);
    EXPECT_EQ(m.rows[0].detail, QStringLiteral("Plugins on this Mac take …."));
    EXPECT_TRUE(m.rows[0].value.isEmpty());
    EXPECT_EQ(m.rows[0].target, Pane::diskUsage());
}

// Only AU, VST and VST3 count for this card, so a lone CLAP plugin gives 0 and 0. Once the mode is
// staged and applied the badge is "On now" and the button disabled; staging one VST back on puts
// the staged state one plugin away from the mode, shown as an orange "+1" with the button enabled
// again.
TEST_F(Home, SibeliusCardCountsBadgesAndDisablesByTheStagedState)
{
    install(PluginFormat::clap, QStringLiteral("Only Clap"));
    scan();
    const HomeModel first = model();
    const HomeCard &none = card(first, HomeCard::Kind::sibelius);
    EXPECT_EQ(none.text, QStringLiteral("Turns off AU, VST and VST3 plugins: 0. Stay on: 0."));
    EXPECT_EQ(none.badge, QStringLiteral("Built in"));
    EXPECT_FALSE(none.primaryDisabled);

    install(PluginFormat::au, QStringLiteral("Synth"));
    const QString vst = install(PluginFormat::vst, QStringLiteral("Delay"));
    scan();
    store->stageSibeliusMode();
    apply();
    HomeModel m = model();
    EXPECT_EQ(card(m, HomeCard::Kind::sibelius).badge, QStringLiteral("On now"));
    EXPECT_TRUE(card(m, HomeCard::Kind::sibelius).primaryDisabled);

    store->setDesired(item(vst), true);
    m = model();
    EXPECT_EQ(card(m, HomeCard::Kind::sibelius).badge, QStringLiteral("+1"));
    EXPECT_EQ(card(m, HomeCard::Kind::sibelius).badgeTint, Theme::SystemColor::orange);
    EXPECT_FALSE(card(m, HomeCard::Kind::sibelius).primaryDisabled);
}

// Staging an off without applying leaves the all-on card "On now" and disabled, since the card
// follows what is on disk, not what is staged.
TEST_F(Home, AllOnFollowsTheDiskEvenWithOffsStaged)
{
    const QString vst = install(PluginFormat::vst, QStringLiteral("Delay"));
    scan();
    store->setDesired(item(vst), false);
    const HomeModel m = model();
    const HomeCard &allOn = card(m, HomeCard::Kind::allOn);
    EXPECT_EQ(allOn.badge, QStringLiteral("On now"));
    EXPECT_TRUE(allOn.primaryDisabled);
}

// "Only A" would turn B off, so while both are on it is unbadged; "Both" matches the disk and
// reads "On now". After applying "Only A" and then "Both", 3600 seconds on the clock make the
// first card's badge the time since its last apply, "1 hour ago", with its button enabled.
TEST_F(Home, ModeBadgesSayOnNowTheLastApplyOrNothing)
{
    const QString a = install(PluginFormat::vst, QStringLiteral("A"));
    const QString b = install(PluginFormat::vst, QStringLiteral("B"));
    scan();
    const auto onlyA = store->createMode(QStringLiteral("Only A"), {a}, std::nullopt, std::nullopt);
    const auto both = store->createMode(QStringLiteral("Both"), {a, b}, std::nullopt, std::nullopt);
    ASSERT_TRUE(onlyA && both);
    HomeModel m = model();
    EXPECT_TRUE(card(m, HomeCard::Kind::mode, 0).badge.isEmpty()); // never applied, not active
    EXPECT_EQ(card(m, HomeCard::Kind::mode, 0).text, QStringLiteral("Turns off: 1. Keeps on: 1."));
    EXPECT_EQ(card(m, HomeCard::Kind::mode, 1).badge, QStringLiteral("On now"));
    EXPECT_TRUE(card(m, HomeCard::Kind::mode, 1).primaryDisabled);

    store->stageMode(*onlyA);
    apply();
    store->stageMode(*both);
    apply();
    clock->advance(3600);
    m = model();
    EXPECT_EQ(card(m, HomeCard::Kind::mode, 0).badge, QStringLiteral("1 hour ago"));
    EXPECT_FALSE(card(m, HomeCard::Kind::mode, 0).primaryDisabled);
}

TEST_F(Home, SuggestionsSkipHostsWithAModeAndHostsOfHiddenFormats)
{
    install(PluginFormat::vst, QStringLiteral("Delay"));
    scan();
    const HostApp logic = installHost(QStringLiteral("/Applications/Logic Pro.app"), QStringLiteral("com.apple.logic10"));
    const HostApp reaper = installHost(QStringLiteral("/Applications/REAPER.app"), QStringLiteral("com.cockos.reaper"));
    const HostApp proTools = installHost(QStringLiteral("/Applications/Pro Tools.app"), QStringLiteral("com.avid.ProTools"));
    const HostApp cubase = installHost(QStringLiteral("/Applications/Cubase 14.app"), QStringLiteral("com.steinberg.cubase14"));
    const QList<HostApp> hosts{logic, reaper, proTools, cubase};
    const QSet<QString> members{store->items().first().id};
    // A mode tied to the first host's identifier keeps that host out of the suggestions.
    ASSERT_TRUE(store->createMode(QStringLiteral("Logic"), members, std::nullopt, logic.id));
    // A mode made for another version of a host covers the installed one.
    ASSERT_TRUE(store->createMode(QStringLiteral("Cubase"), members, std::nullopt, QStringLiteral("com.steinberg.cubase13")));

    // Reduces hosts to their display names so the expected suggestions, order included, compare as
    // a string list.
    const auto names = [](const QList<HostApp> &list) {
        QStringList result;
        for (const HostApp &h : list)
            result.append(h.name);
        return result;
    };
    EXPECT_EQ(names(HomeModel::suggestions(*store, hosts)), (QStringList{QStringLiteral("REAPER"), QStringLiteral("Pro Tools")}));
    // With AAX excluded, the third host no longer counts as a suggestion, leaving only the second.
    store->setIncludeAAX(false);
    EXPECT_EQ(names(HomeModel::suggestions(*store, hosts)), QStringList{QStringLiteral("REAPER")});

    // Built after AAX was excluded, so the one suggestion card is for the host that remains, with
    // its formats joined by the English separator.
    const HomeModel withHosts = model(hosts);
    const HomeCard &suggestion = card(withHosts, HomeCard::Kind::suggestion);
    EXPECT_EQ(suggestion.text, QStringLiteral("REAPER loads AU, VST, VST3, CLAP. Pick the plugins you use."));
    EXPECT_EQ(suggestion.badge, QStringLiteral("Suggested"));
    EXPECT_EQ(suggestion.primary, QStringLiteral("Set Up…"));
    EXPECT_FALSE(suggestion.primaryDisabled);
}

// Every list of formats a language shows has that language's one separator: Home's suggestion cards, a mode's
// subtitle, Disk Usage's "loads" lines, and the Sibelius card's own wording.
TEST_F(Home, ListsOfFormatsShareTheLanguagesOneSeparator)
{
    install(PluginFormat::vst, QStringLiteral("Delay"));
    scan();
    const HostApp reaper = installHost(QStringLiteral("/Applications/REAPER.app"), QStringLiteral("com.cockos.reaper"));
    const std::optional<PluginMode> mode =
        store->createMode(QStringLiteral("Mix"), {store->items().first().id}, std::nullopt, std::nullopt);
    ASSERT_TRUE(mode);
    const QList<PluginFormat> three{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3};
    // For each language: three names join with that language's separator (ja's own, ", " for the
    // rest), one name stands alone and none gives an empty string. The same joined list must then
    // appear in the suggestion card, at the end of the mode's subtitle and in the disk-usage
    // "loads" text.
    for (const Lang lang : Langs::allCases()) {
        SCOPED_TRACE(Langs::code(lang).toStdString());
        const QString separator = lang == Lang::ja ? QStringLiteral("\u3001") : QStringLiteral(", ");
        EXPECT_EQ(Formatting::list({QStringLiteral("AU"), QStringLiteral("VST"), QStringLiteral("VST3")}, lang),
                  QStringLiteral("AU%1VST%1VST3").arg(separator));
        EXPECT_EQ(Formatting::list({QStringLiteral("AU")}, lang), QStringLiteral("AU"));
        EXPECT_EQ(Formatting::list({}, lang), QString());
        // The model and the subtitle read the language from the store, while Formatting::list and
        // loadsText are given it directly; setting it here keeps both sides in the same language.
        store->setLang(lang);
        const QString reaperFormats = Formatting::list(PluginFormats::rawValues(reaper.formats), lang);
        ASSERT_GT(reaper.formats.size(), 1);
        const HomeModel home = model({reaper});
        EXPECT_TRUE(card(home, HomeCard::Kind::suggestion).text.contains(reaperFormats))
            << card(home, HomeCard::Kind::suggestion).text.toStdString();
        const QString subtitle = ModeDetail::subtitle(*store, ModeKind::user(mode->id), *mode, std::nullopt);
        EXPECT_TRUE(subtitle.endsWith(Formatting::list(PluginFormats::rawValues(store->formats(*mode)), lang)))
            << subtitle.toStdString();
        EXPECT_TRUE(DiskFigures::loadsText(three, lang).contains(QStringLiteral("AU%1VST%1VST3").arg(separator)))
            << DiskFigures::loadsText(three, lang).toStdString();
        // No other separator between format names anywhere in the language's texts.
        const QString other = lang == Lang::ja ? QStringLiteral("AU, VST") : QStringLiteral("AU\u3001VST");
        // Every localized text of the language is searched for the other languages' separator and
        // for one more separator between format names, so no hand-written list differs from what
        // Formatting::list produces.
        for (const LKey key : LKeys::allCases()) {
            EXPECT_FALSE(loc(key, lang).contains(other)) << loc(key, lang).toStdString();
            EXPECT_FALSE(loc(key, lang).contains(QStringLiteral("AU\u30FBVST"))) << loc(key, lang).toStdString();
        }
    }
    // The ja wording of that card's description must itself contain the formatter's joined list.
    EXPECT_TRUE(loc(LKey::sibCardDesc, Lang::ja).contains(Formatting::list({QStringLiteral("AU"), QStringLiteral("VST"), QStringLiteral("VST3")}, Lang::ja)));
}

// "Reverb" in AU and VST3 and "reverb" in VST compare equal once lower-cased, so they count as one
// product in several formats: value 1. The turned-off row shows a count (1) until sizes are
// measured, then the off plugin's size formatted in English; the disk row gets a value too.
TEST_F(Home, LibraryRowsCountFormatsByLowerCasedNameAndSizeTheTurnedOff)
{
    install(PluginFormat::au, QStringLiteral("Reverb"));
    install(PluginFormat::vst3, QStringLiteral("Reverb"));
    install(PluginFormat::vst, QStringLiteral("reverb"));
    const QString off = install(PluginFormat::vst, QStringLiteral("Old"), false);
    scan();
    HomeModel m = model();
    ASSERT_TRUE(row(m, HomeRow::Kind::severalFormats));
    EXPECT_EQ(row(m, HomeRow::Kind::severalFormats)->value, QStringLiteral("1"));
    EXPECT_EQ(row(m, HomeRow::Kind::severalFormats)->target, Pane::all());
    ASSERT_TRUE(row(m, HomeRow::Kind::turnedOff));
    EXPECT_EQ(row(m, HomeRow::Kind::turnedOff)->value, QStringLiteral("1")); // sizes not measured yet: the count
    EXPECT_EQ(row(m, HomeRow::Kind::turnedOff)->target, Pane::all());

    store->computeSizes();
    waitFor([this] { return !store->computingSizes(); });
    drainEvents();
    m = model();
    ASSERT_GT(store->sizes().value(off), 0);
    EXPECT_EQ(row(m, HomeRow::Kind::turnedOff)->value, Formatting::bytes(store->sizes().value(off), Lang::en));
    EXPECT_FALSE(row(m, HomeRow::Kind::diskUsage)->value.isEmpty());
}

// After construction, show and one drain the view has rebuilt once. Four store changes made before
// the next drain add exactly one rebuild, not four. The all-on card's button then stages B on (A's
// staged off was discarded) and brings up Apply; a click on its title calls the navigation
// callback, recorded in visited.
TEST_F(Home, ViewStagesOpensNavigatesAndRebuildsOncePerPass)
{
    const QString a = install(PluginFormat::vst, QStringLiteral("A"));
    const QString b = install(PluginFormat::vst, QStringLiteral("B"), false);
    scan();
    QList<Pane> visited;
    HomeView view(*store, [&visited](const Pane &pane) { visited.append(pane); }, [](const std::optional<HostApp> &) {});
    view.resize(1000, 800);
    view.show();
    drainEvents();
    // Made and shown in one pass, with the hosts looked up: built once.
    EXPECT_EQ(view.rebuildCount(), 1);

    // A burst of changes in one pass builds the page once.
    const int before = view.rebuildCount();
    store->setDesired(item(a), false);
    store->setDesired(item(b), true);
    store->setStatus(StatusMessage::plain(QStringLiteral("x")), false);
    store->discardPending();
    drainEvents();
    EXPECT_EQ(view.rebuildCount(), before + 1);

    // The all-on card is found by its title text, since nothing ties findChildren order to the
    // order of the cards.
    QList<ModeCard *> cards = view.findChildren<ModeCard *>();
    ASSERT_GE(cards.size(), 2);
    ModeCard *allOn = nullptr;
    for (ModeCard *c : cards) {
        if (c->titleLabel()->text() == QStringLiteral("All Plugins On"))
            allOn = c;
    }
    ASSERT_NE(allOn, nullptr);
    QTest::mouseClick(allOn->button(), Qt::LeftButton);
    EXPECT_EQ(store->pending().value(b), true);
    EXPECT_TRUE(store->showApply());
    QTest::mouseClick(allOn->titleLabel(), Qt::LeftButton);
    EXPECT_EQ(visited, QList<Pane>{Pane::allOn()});
}

TEST_F(Home, APassThatLeavesThePageAsItWasKeepsItsWidgetsAndTheFocus)
{
    install(PluginFormat::vst, QStringLiteral("A"));
    scan();
    HomeView view(*store, [](const Pane &) {}, [](const std::optional<HostApp> &) {});
    view.resize(1000, 800);
    view.show();
    // QApplication::focusWidget() reports focus only in the active window, so the window is
    // activated before setFocus is checked.
    QApplication::setActiveWindow(&view);
    drainEvents();
    ASSERT_EQ(view.pageBuildCount(), 1);
    const QList<ModeCard *> cards = view.findChildren<ModeCard *>();
    ASSERT_FALSE(cards.isEmpty());
    QPushButton *focused = cards.first()->button(); // Sibelius mode's Apply: "A" is a VST it would turn off
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), focused);

    // A message, and a change staged and taken back within the pass, show nowhere on the page.
    store->setStatus(StatusMessage::plain(QStringLiteral("x")), false);
    store->setDesired(store->items().first(), false);
    store->discardPending();
    drainEvents();
    EXPECT_EQ(view.pageBuildCount(), 1);
    EXPECT_EQ(view.findChildren<ModeCard *>(), cards);
    EXPECT_EQ(QApplication::focusWidget(), focused);

    // A scan that finds one more plug-in changes the count at the top: the page is built again.
    install(PluginFormat::vst3, QStringLiteral("B"));
    scan();
    drainEvents();
    EXPECT_EQ(view.pageBuildCount(), 2);
    EXPECT_TRUE(view.model().status.contains(QStringLiteral("2")));
}

// However long the library's first scan takes, the page says that it is scanning and shows no figure; the dashboard
// then comes whole, in one frame.
TEST_F(Home, UntilTheFirstScanPublishesThePageSaysItIsScanningThenTheWholeDashboardComesInOneFrame)
{
    // The store's walk blocks on the semaphore until the test releases it, holding the first scan
    // open across several event-loop passes.
    install(PluginFormat::vst, QStringLiteral("A"));
    QSemaphore release;
    const auto heldWalk = [&release](const QStringList &roots, bool aax) {
        release.acquire();
        return LibraryWalk::walk(roots, aax);
    };
    store->setWalkFunction(heldWalk);
    store->scan(true);
    HomeView view(*store, [](const Pane &) {}, [](const std::optional<HostApp> &) {});
    view.resize(1000, 1200);
    // Per frame that painted anything of the dashboard: whether every card and row on screen and the count line
    // were in it.
    QList<bool> dashboardFrames;
    // For each painted frame: frames that painted none of the cards, rows or count line are
    // skipped; otherwise it records whether every part with a visible region was painted in that
    // same frame. The first recorded value must be true, meaning the dashboard never shows half
    // drawn.
    const FrameWatch frames(&view, [&view, &dashboardFrames](const FrameWatch &frame) {
        QList<QWidget *> parts;
        for (QWidget *card : view.findChildren<ModeCard *>())
            parts.append(card);
        for (QWidget *row : view.findChildren<RecRow *>())
            parts.append(row);
        if (Label *status = view.findChild<Label *>(QStringLiteral("homeStatus")))
            parts.append(status);
        const bool any = std::any_of(parts.cbegin(), parts.cend(), [&frame](QWidget *w) { return frame.paintedWithin(w); });
        if (!any)
            return;
        dashboardFrames.append(std::all_of(parts.cbegin(), parts.cend(), [&frame](QWidget *w) {
            return w->visibleRegion().isEmpty() || frame.paintedWithin(w);
        }));
    });
    view.show();
    const auto shownTexts = [&view] {
        QStringList texts;
        for (const Label *label : view.findChildren<Label *>()) {
            if (label->isVisible())
                texts.append(label->text());
        }
        return texts;
    };
    // Three passes while the walk is held: the state title reads "Scanning…", there are no cards
    // or rows, no shown label has a "Plugins on" count, and the page was built once.
    for (int pass = 0; pass < 3; ++pass) {
        drainEvents();
        const Label *title = view.findChild<Label *>(QStringLiteral("stateTitle"));
        EXPECT_EQ(title ? title->text() : QString(), QStringLiteral("Scanning…"));
        EXPECT_TRUE(view.findChildren<ModeCard *>().isEmpty());
        EXPECT_TRUE(view.findChildren<RecRow *>().isEmpty());
        EXPECT_FALSE(shownTexts().join(QLatin1Char('|')).contains(QStringLiteral("Plugins on"))) << "no counts yet";
    }
    EXPECT_EQ(view.pageBuildCount(), 1);

    // Lets the held walk finish; once it publishes, the dashboard is the second and only further
    // page build.
    release.release();
    waitFor([this] { return !store->working(); });
    drainEvents();
    EXPECT_EQ(view.pageBuildCount(), 2) << "the dashboard, built once";
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Plugins on: 1 of 1.")));
    ASSERT_FALSE(dashboardFrames.isEmpty());
    EXPECT_TRUE(dashboardFrames.first()) << "the first frame of the dashboard shows all of it";

    // Once a library was published, a later scan leaves the dashboard as it is, and a page made meanwhile shows it.
    store->scan(true);
    HomeView second(*store, [](const Pane &) {}, [](const std::optional<HostApp> &) {});
    second.show();
    drainEvents();
    EXPECT_EQ(view.pageBuildCount(), 2);
    EXPECT_EQ(second.model().status, QStringLiteral("Plugins on: 1 of 1."));
    release.release();
    waitFor([this] { return !store->working(); });
}

TEST_F(Home, ALanguageChangeRedrawsEveryTextAtOnce)
{
    install(PluginFormat::vst, QStringLiteral("A"));
    install(PluginFormat::vst3, QStringLiteral("a"));
    install(PluginFormat::au, QStringLiteral("Off"), false);
    scan();
    store->setDesired(store->items().first(), false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The home screen sits in a screen host with its toolbar, and an apply sheet is opened over
    // the window, so toolbar and sheet texts are checked as well as the page's.
    auto *host = new ScreenHost(*store);
    host->setScreen(new HomeView(*store, [](const Pane &) {}, [](const std::optional<HostApp> &) {}),
                    [this] { return Pane::dashboard().shellTitle(store->lang()); });
    layout->addWidget(host);
    window.resize(1100, 800);
    window.show();
    ApplySheet *sheet = new ApplySheet(*store, &window);
    sheet->open();
    drainEvents();

    // Every English text that no German text reads the same as.
    QSet<QString> english, german;
    for (LKey key : LKeys::allCases()) {
        english.insert(loc(key, Lang::en));
        german.insert(loc(key, Lang::de));
    }
    // Removes texts that read the same in English and German, which would still be shown after the
    // switch and fail the check below without being untranslated.
    english.subtract(german);
    const auto shownTexts = [&] {
        QStringList texts;
        for (QWidget *root : {static_cast<QWidget *>(&window), static_cast<QWidget *>(sheet)}) {
            for (Label *label : root->findChildren<Label *>())
                texts << label->text();
            for (ElidedLabel *label : root->findChildren<ElidedLabel *>())
                texts << label->text();
            for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
                texts << button->text().replace(QStringLiteral("&&"), QStringLiteral("&")) << button->toolTip();
        }
        return texts;
    };
    int englishBefore = 0;
    for (const QString &text : shownTexts())
        englishBefore += english.contains(text) ? 1 : 0;
    // More than ten English-only texts must be on screen first, or the check after the switch
    // would pass with nothing to prove.
    EXPECT_GT(englishBefore, 10);

    // A single drain after the switch must be enough: every label, button and tooltip is German at
    // once, and the toolbar's subtitle counts the one change staged above.
    store->setLang(Lang::de);
    drainEvents();
    for (const QString &text : shownTexts())
        EXPECT_FALSE(english.contains(text)) << text.toStdString();
    EXPECT_EQ(host->toolbar()->title(), loc(LKey::home, Lang::de));
    EXPECT_EQ(host->toolbar()->subtitle(), locf(LKey::changesCount, Lang::de, {qint64(1)}));
}
