/*
 * Tests the mode screens, the plugin picker, the new-mode sheet and the duplicates view, using a
 * fixture that installs sample plug-ins and host apps and scans them into a PluginStore. Tests
 * call both the ModeDetail free functions and the real widgets. The fixture builds the store over
 * a RecordingWorkspace, so a test can set which apps are running and read back which were opened.
 * Views that reveal files get a RecordingFileManager. A test typically installs, scans, creates
 * modes through the store, then builds a view and checks what got staged through pending() and
 * showApply(), while Busy and the slow-scan helpers hold the store in its working state.
 */
#include "InstalledPlugins.h"
#include "RealInput.h"
#include "RecordingFileManager.h"
#include "RecordingWorkspace.h"

#include "Model/Types/Vendor.h"
#include "Platform/Workspace.h"
#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/SegmentedControl.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Model/Diagnostics/LibrarySizes.h"
#include "Views/Library/DuplicatesView.h"
#include "Views/Library/PluginGrouping.h"
#include "Views/Modes/ModeDetailModel.h"
#include "Views/Modes/ModeDetailView.h"
#include "Views/Modes/NewModeSheet.h"
#include "Views/Modes/PluginPickerSheet.h"
#include "Views/Tools/DiskUsageView.h"

#include <QComboBox>
#include <QMenu>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using F = PluginFormat;

// Adds gtest to the InstalledPlugins helpers. Members are initialised in declaration order, so the
// workspace is built from tree.paths before the constructor body replaces the store.
struct ModeScreens : InstalledPlugins, ::testing::Test {
    // Shared between the store and the tests: tests write `running` to choose which apps count as
    // open, and read `openedApplications` to see what was launched.
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>(tree.paths);
    // Records reveal requests in `calls`; the duplicates test checks it after reveal().
    std::shared_ptr<RecordingFileManager> files = std::make_shared<RecordingFileManager>();
    // Parent for the views and sheets the tests create with new, so Qt deletes them together with
    // the fixture.
    QWidget window;

    ModeScreens()
    {
        // Starts from the base's services and swaps in only the recording workspace, keeping every
        // other service as services() gives it.
        StoreServices s = services();
        s.workspace = workspace;
        store = std::make_unique<PluginStore>(s);
        // The default size; the duplicates test widens the window to 1300 to get two columns, and
        // the scroll test shrinks it to 700×260.
        window.resize(900, 700);
    }

    // Writes an application bundle at a path inside the sample tree, then looks it up by
    // identifier through the workspace. If either step fails, the EXPECTs record it and a default
    // HostApp comes back, so the test keeps running.
    HostApp installHost(const QString &path, const QString &identifier)
    {
        EXPECT_TRUE(SampleLibrary::writeApplication(tree.sys(path), identifier));
        const auto host = HostApp::find(*workspace, identifier);
        EXPECT_TRUE(host.has_value());
        return host.value_or(HostApp{});
    }

    // Creates a mode through the store, turning the id list into a set so that repeated ids
    // collapse. Formats and appID stay unset unless given. A failed create records a failure and
    // returns a default PluginMode.
    PluginMode makeMode(const QString &name, const QStringList &ids, std::optional<QList<F>> formats = std::nullopt,
                        std::optional<QString> appID = std::nullopt)
    {
        auto mode = store->createMode(name, QSet<QString>(ids.cbegin(), ids.cend()), formats, appID);
        EXPECT_TRUE(mode.has_value());
        return mode.value_or(PluginMode{});
    }

    // Holds the store in `working` with a scan whose walk waits for release().
    struct Busy {
        // A QSemaphore starts with zero permits, so the first acquire() in the walk blocks until
        // release() is called once.
        QSemaphore gate;
        void release() { gate.release(); }
    };
    // Replaces the store's walk with one that blocks on the gate, starts a scan and asserts that
    // the store reports working. The walk captures busy by reference, so busy must stay alive
    // until the walk has passed the gate, that is, until finishSlowScan returns.
    void startSlowScan(Busy &busy)
    {
        store->setWalkFunction([&busy](const QStringList &roots, bool includeAAX) {
            busy.gate.acquire();
            return LibraryWalk::walk(roots, includeAAX);
        });
        store->scan(false);
        drainEvents();
        // In a void helper, ASSERT_TRUE returns only from the helper, so on failure the calling
        // test goes on with the store possibly idle.
        ASSERT_TRUE(store->working());
    }
    void finishSlowScan(Busy &busy)
    {
        // Releases the one blocked walk, waits until the store leaves working, then flushes queued
        // updates so the views show the finished state.
        busy.release();
        waitFor([this] { return !store->working(); });
        drainEvents();
    }
};

} // namespace

// --- Apply and "Apply and Open" --------------------------------------------------------------------------------

TEST_F(ModeScreens, ApplyAndOpenChecksTheHostThenStagesThenOpensAtOnceOrThroughTheSheet)
{
    // Alpha and Beta are installed on and Gamma is installed off, which the false third argument
    // selects, as the later tests also rely on.
    const QString a = install(F::vst3, QStringLiteral("Alpha"));
    const QString b = install(F::vst3, QStringLiteral("Beta"));
    const QString c = install(F::vst3, QStringLiteral("Gamma"), false);
    scan();
    const HostApp cubase = installHost(QStringLiteral("/Applications/Cubase 14.app"), QStringLiteral("com.steinberg.cubase14"));
    ASSERT_EQ(cubase.id, QStringLiteral("com.steinberg.cubase14"));
    // inEffect names exactly the two plug-ins that are on, so applying it changes nothing on disk.
    // needsWork leaves out Beta, so applying it must stage Beta off.
    const PluginMode inEffect = makeMode(QStringLiteral("On disk"), {a, b}, QList<F>{F::vst3}, cubase.id);
    const PluginMode needsWork = makeMode(QStringLiteral("Only Alpha"), {a}, QList<F>{F::vst3}, cubase.id);

    struct Case {
        const char *what;
        PluginMode mode;
        QStringList running;
        ModeDetail::OpenOutcome outcome;
        bool pending;
    };
    // The first two cases show that a running app counts as the host both under its own identifier
    // and under the older-version identifier given. The third shows that an unrelated running app
    // does not block opening a mode that is already in effect.
    const Case cases[] = {
        {"the host itself runs", needsWork, {QStringLiteral("com.steinberg.cubase14")}, ModeDetail::OpenOutcome::hostRunning, false},
        {"an older version of the host runs", needsWork, {QStringLiteral("com.steinberg.cubase13")}, ModeDetail::OpenOutcome::hostRunning, false},
        {"the mode is in effect", inEffect, {QStringLiteral("com.other.app")}, ModeDetail::OpenOutcome::openedAtOnce, false},
        {"something to change", needsWork, {}, ModeDetail::OpenOutcome::applySheet, true},
    };
    // Each case resets staging, the sheet flag, the open-after-apply target and the recorder, so
    // nothing from one case leaks into the next.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        store->discardPending();
        store->setShowApply(false);
        store->setOpenAfterApply(std::nullopt);
        workspace->openedApplications.clear();
        workspace->running = test.running;

        // The outcome decides everything else: hostRunning stages nothing, openedAtOnce opens the
        // host's url without staging, and applySheet stages the changes, asks for the sheet and
        // remembers the host to open afterwards.
        const auto outcome = ModeDetail::applyAndOpen(*store, *workspace, ModeKind::user(test.mode.id), test.mode, cubase);
        EXPECT_EQ(outcome, test.outcome);
        EXPECT_EQ(!store->pending().isEmpty(), test.pending);
        EXPECT_EQ(store->showApply(), test.pending);
        EXPECT_EQ(store->openAfterApply().has_value(), test.pending);
        EXPECT_EQ(workspace->openedApplications,
                  test.outcome == ModeDetail::OpenOutcome::openedAtOnce ? QStringList{cubase.url} : QStringList{});
    }
    // c is needed only so that Gamma is installed; Q_UNUSED silences the unused-variable warning.
    Q_UNUSED(c);
}

TEST_F(ModeScreens, TheScreenShowsTheQuitAlertAndApplyOpensTheSheetEvenWithNothingStaged)
{
    const QString a = install(F::vst3, QStringLiteral("Alpha"));
    install(F::vst3, QStringLiteral("Beta"), false);
    scan();
    const HostApp cubase = installHost(QStringLiteral("/Applications/Cubase 14.app"), QStringLiteral("com.steinberg.cubase14"));
    const PluginMode mode = makeMode(QStringLiteral("Mix"), {a}, QList<F>{F::vst3}, cubase.id);
    // Parented to the fixture window, so it is deleted with it and is shown when the window is
    // shown.
    auto *view = new ModeDetailView(*store, ModeKind::user(mode.id), &window);
    window.show();
    drainEvents();

    // In effect on disk: Apply is off, Apply and Open stays on.
    ASSERT_TRUE(view->applyAndOpenButton());
    // The mode is already in effect on disk (Alpha on, Beta off), so Apply has nothing to do and
    // is disabled. Apply and Open stays enabled so the host can still be launched.
    EXPECT_FALSE(view->applyButton()->isEnabled());
    EXPECT_TRUE(view->applyAndOpenButton()->isEnabled());
    EXPECT_EQ(view->applyAndOpenButton()->text(), QStringLiteral("Apply and Open Cubase 14"));
    // The subtitle joins the host's display name and the mode's formats with a middle dot
    // (U+00B7).
    EXPECT_EQ(view->findChild<Label *>(QStringLiteral("modeSubtitle"))->text(), QStringLiteral("Cubase 14 \u00B7 VST3"));

    // This running identifier is not the host's own, but the click still shows the quit alert. The
    // click neither stages anything nor opens the app.
    workspace->running = {QStringLiteral("com.steinberg.cubasesoft12")};
    view->applyAndOpenButton()->click();
    ASSERT_TRUE(view->quitAlert());
    EXPECT_TRUE(view->quitAlert()->isVisible());
    EXPECT_EQ(view->quitAlert()->text(), QStringLiteral("Quit Cubase 14 first"));
    EXPECT_TRUE(store->pending().isEmpty());
    EXPECT_TRUE(workspace->openedApplications.isEmpty());

    // "All Plugins On" over a library with one plug-in off: Apply stages it and opens the sheet.
    auto *allOn = new ModeDetailView(*store, ModeKind::allOn(), &window);
    // allOn has no host, so it has no Apply and Open button. Its Apply stages the single change,
    // turning Beta on, and asks for the sheet.
    EXPECT_FALSE(allOn->applyAndOpenButton());
    allOn->applyButton()->click();
    EXPECT_EQ(store->pending().size(), 1);
    EXPECT_TRUE(store->showApply());

    // A mode without members stages nothing, reports it, and the sheet still opens.
    store->discardPending();
    store->setShowApply(false);
    // A copy with no members is kept for the apply below, because the stored mode is deleted next.
    PluginMode empty = mode;
    empty.ids = QStringList{};
    // Deleting the mode that the open view shows sends that view to its placeholder, with no
    // toolbar items and an empty title.
    store->deleteMode(mode);
    drainEvents();
    EXPECT_TRUE(view->showsPlaceholder());
    EXPECT_TRUE(view->toolbarItems().primary.isEmpty());
    EXPECT_EQ(view->title(), QString());
    // Applying the member-less copy stages nothing and sets lastError, yet still asks for the
    // sheet.
    ModeDetail::apply(*store, ModeKind::user(empty.id), empty);
    EXPECT_TRUE(store->lastError());
    EXPECT_TRUE(store->showApply());
    EXPECT_TRUE(store->pending().isEmpty());
}

TEST_F(ModeScreens, IsOnReadsTheDiskExceptForSibelius)
{
    // Nothing scanned: neither built-in mode is on.
    scan();
    // With nothing installed, allOn is not on, and neither is the sibelius kind.
    EXPECT_FALSE(ModeDetail::isOn(*store, ModeKind::allOn(), std::nullopt));
    EXPECT_FALSE(ModeDetail::isOn(*store, ModeKind::sibelius(), std::nullopt));

    const QString a = install(F::au, QStringLiteral("Alpha"));
    const QString b = install(F::au, QStringLiteral("Beta"), false);
    install(F::vst3, QStringLiteral("NotePerformer 4"));
    scan();
    const PluginMode mode = makeMode(QStringLiteral("Alpha only"), {a}, QList<F>{F::au});

    struct Step {
        const char *what;
        std::function<void()> stage;
        bool allOn, sibelius, user;
    };
    // The user mode stays on in every step, because isOn reads the disk (Alpha on, Beta off)
    // whatever is staged. allOn stays false because Beta is off on disk, even after everything is
    // staged on. Only the sibelius kind follows staging, becoming true once its mode is staged.
    const Step steps[] = {
        {"as scanned", [] {}, false, false, true},
        {"all staged on", [this] { store->stageEnableAll(); }, false, false, true},
        {"Sibelius staged", [this] { store->stageSibeliusMode(); }, false, true, true},
        {"the mode staged", [&] { store->stageMode(mode); }, false, false, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // Each step starts from an empty stage, so the steps do not build on one another.
        store->discardPending();
        step.stage();
        EXPECT_EQ(ModeDetail::isOn(*store, ModeKind::allOn(), std::nullopt), step.allOn);
        EXPECT_EQ(ModeDetail::isOn(*store, ModeKind::sibelius(), std::nullopt), step.sibelius);
        EXPECT_EQ(ModeDetail::isOn(*store, ModeKind::user(mode.id), mode), step.user);
    }
    Q_UNUSED(b);
}

TEST_F(ModeScreens, TitlesSubtitlesAndWhatItDoes)
{
    const QString a = install(F::vst3, QStringLiteral("Alpha"));
    install(F::vst3, QStringLiteral("Beta"), false);
    install(F::au, QStringLiteral("Gamma"));
    scan();
    const PluginMode mode = makeMode(QStringLiteral("Plain"), {a});
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // With neither an appID nor formats, the subtitle reads "Any app" and then every format name
    // in this fixed order.
    EXPECT_EQ(ModeDetail::subtitle(*store, ModeKind::user(mode.id), mode, std::nullopt),
              QStringLiteral("Any app \u00B7 AU, VST, VST3, CLAP, Waves"));
    // Under an English locale the counts are plain digits. The first row is 2 because Beta and
    // Gamma are not members, the second is 1 for Alpha, and the third reads Never.
    const auto rows = ModeDetail::whatItDoes(*store, ModeKind::user(mode.id), mode, english);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value, QStringLiteral("2")); // Beta and Gamma
    EXPECT_EQ(rows[1].value, QStringLiteral("1"));
    EXPECT_EQ(rows[2].value, QStringLiteral("Never"));
    // allOn has a single "Turned off" row, counting 1, which matches Beta as the only plug-in off
    // as scanned.
    const auto allOn = ModeDetail::whatItDoes(*store, ModeKind::allOn(), std::nullopt, english);
    ASSERT_EQ(allOn.size(), 1);
    EXPECT_EQ(allOn[0].label, QStringLiteral("Turned off"));
    EXPECT_EQ(allOn[0].value, QStringLiteral("1"));
    EXPECT_EQ(ModeDetail::title(*store, ModeKind::sibelius(), std::nullopt), QStringLiteral("Sibelius"));

    // Sibelius not installed: the tile and no second button.
    ModeDetailView view(*store, ModeKind::sibelius());
    EXPECT_FALSE(view.applyAndOpenButton());
    EXPECT_TRUE(view.visibleTexts().contains(QStringLiteral("Built in")));
}

// --- Formats and members ----------------------------------------------------------------------------------------

TEST_F(ModeScreens, FormatsCardOrderLastFormatAndWhereANewFormatGoes)
{
    const QString a = install(F::vst3, QStringLiteral("Alpha"));
    scan();
    const PluginMode defaults = makeMode(QStringLiteral("Defaults"), {a});
    const PluginMode vst3Only = makeMode(QStringLiteral("VST3"), {a}, QList<F>{F::vst3});

    // Lists the formats of all rows in order; onOf below keeps only the rows that are switched on.
    auto formatsOf = [](const QList<ModeDetail::FormatLine> &lines) {
        QList<F> formats;
        for (const auto &line : lines)
            formats.append(line.format);
        return formats;
    };
    auto onOf = [](const QList<ModeDetail::FormatLine> &lines) {
        QList<F> formats;
        for (const auto &line : lines) {
            if (line.on)
                formats.append(line.format);
        }
        return formats;
    };

    // Without Waves: five rows, AAX last and off for a mode with the default formats.
    auto lines = ModeDetail::formatLines(*store, ModeKind::user(defaults.id), defaults);
    EXPECT_EQ(formatsOf(lines), (QList<F>{F::au, F::vst, F::vst3, F::clap, F::aax}));
    EXPECT_EQ(onOf(lines), (QList<F>{F::au, F::vst, F::vst3, F::clap}));

    // The only format of a mode cannot be switched off; switching another on appends it.
    ModeDetailView view(*store, ModeKind::user(vst3Only.id));
    ASSERT_EQ(view.formatRows().size(), 5);
    EXPECT_FALSE(view.formatRows()[2]->isEnabled());
    EXPECT_TRUE(view.formatRows()[0]->isEnabled());
    EXPECT_TRUE(ModeDetail::formatsFooter(*store, ModeKind::user(vst3Only.id), vst3Only).isEmpty());
    view.formatRows()[2]->toggle()->click(); // disabled: nothing happens
    // Switching AU on appends it after VST3 instead of sorting it, so the stored list becomes
    // VST3, AU. modes()[1] is vst3Only, the second mode created.
    view.formatRows()[0]->toggle()->click();
    EXPECT_EQ(store->modes()[1].formats, (QStringList{QStringLiteral("VST3"), QStringLiteral("AU")}));
    drainEvents();
    // After the events are processed, the view shows the AU note, because AU is now one of the
    // mode's formats.
    EXPECT_TRUE(view.visibleTexts().contains(loc(LKey::auNote, Lang::en)));
    view.formatRows()[2]->toggle()->click(); // now one of two: it may go
    EXPECT_EQ(store->modes()[1].formats, (QStringList{QStringLiteral("AU")}));

    // With Waves installed: six rows, Waves before AAX; switching AAX on puts it last.
    install(F::waves, QStringLiteral("WaveShell1-VST3 14.0"));
    scan();
    lines = ModeDetail::formatLines(*store, ModeKind::user(defaults.id), defaults);
    EXPECT_EQ(formatsOf(lines), (QList<F>{F::au, F::vst, F::vst3, F::clap, F::waves, F::aax}));
    ModeDetailView second(*store, ModeKind::user(defaults.id));
    // Row 5 is AAX. Switching it on appends it after F::waves, so the stored order matches the row
    // order.
    second.formatRows()[5]->toggle()->click();
    EXPECT_EQ(store->modes()[0].formats,
              (QStringList{"AU", "VST", "VST3", "CLAP", "Waves", "AAX"}));

    // Sibelius: fixed formats, every row read-only.
    ModeDetailView sibelius(*store, ModeKind::sibelius());
    // The sibelius kind has fixed formats, so every row is disabled. Only AU, VST and VST3 are on,
    // and the footer explains why.
    for (SwitchRow *row : sibelius.formatRows())
        EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(onOf(ModeDetail::formatLines(*store, ModeKind::sibelius(), std::nullopt)), (QList<F>{F::au, F::vst, F::vst3}));
    EXPECT_EQ(ModeDetail::formatsFooter(*store, ModeKind::sibelius(), std::nullopt), loc(LKey::sibFormatsNote, Lang::en));
}

TEST_F(ModeScreens, MembersCardShowsEightNamesOneRowPerNameAndNoneForUninstalledMembers)
{
    // Eight VST3s plus an AU copy of a1 make nine ids but eight names. The AU copy joins a1's
    // line, so that line lists AU and VST3.
    QStringList ids;
    for (const char *name : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"})
        ids.append(install(F::vst3, QString::fromLatin1(name)));
    ids.append(install(F::au, QStringLiteral("a1")));
    // Installed now but not a member, so that adding it later makes a ninth name.
    const QString ninth = install(F::vst3, QStringLiteral("a9"));
    scan();
    PluginMode mode = makeMode(QStringLiteral("Eight"), ids);
    auto members = ModeDetail::members(*store, ModeKind::user(mode.id), mode);
    // Exactly eight names fit, so `more` is 0.
    EXPECT_EQ(members.lines.size(), 8);
    EXPECT_EQ(members.more, 0);
    EXPECT_EQ(members.lines[0].formats, (QList<F>{F::au, F::vst3}));

    ids.append(ninth);
    // updateMode replaces the stored mode, so `mode` is read back from the store before the card
    // is rebuilt.
    store->updateMode(mode, mode.name, QSet<QString>(ids.cbegin(), ids.cend()));
    mode = store->modes()[0];
    members = ModeDetail::members(*store, ModeKind::user(mode.id), mode);
    EXPECT_EQ(members.lines.size(), 8);
    // The card still shows eight lines, and the ninth name becomes more = 1.
    EXPECT_EQ(members.more, 1);

    // The names in plain lower-cased order whatever the store's; equal ones as the store has them.
    QStringList mixed;
    // The ten names sorted lower-cased give alpha, beta, beta, delta, epsilon, eta, gamma, iota,
    // theta, zeta. The card keeps the first eight with their original case, cutting theta and
    // zeta.
    for (const char *name : {"zeta", "Beta", "delta", "beta", "Alpha", "eta", "Gamma", "epsilon", "theta", "iota"})
        mixed.append(install(F::vst, QString::fromLatin1(name)));
    scan();
    const PluginMode sorted = makeMode(QStringLiteral("Sorted"), mixed);
    QStringList shownNames;
    for (const ModeDetail::MemberLine &line : ModeDetail::members(*store, ModeKind::user(sorted.id), sorted).lines)
        shownNames.append(line.name);
    QStringList expected{"Alpha", "Beta", "beta", "delta", "epsilon", "eta", "Gamma", "iota"};
    // Equal lower-cased names keep the order in which the store lists them.
    const auto at = [this](const QString &name) {
        for (int i = 0; i < store->items().size(); ++i) {
            if (store->items().at(i).name == name)
                return i;
        }
        return -1;
    };
    if (at(QStringLiteral("beta")) < at(QStringLiteral("Beta")))
        expected.swapItemsAt(1, 2);
    EXPECT_EQ(shownNames, expected);

    // A member id that is not installed gives no lines and sets `none`, which the view shows as
    // "None".
    const PluginMode gone = makeMode(QStringLiteral("Gone"), {QStringLiteral("/nowhere/x.vst3")});
    members = ModeDetail::members(*store, ModeKind::user(gone.id), gone);
    EXPECT_TRUE(members.none);
    ModeDetailView view(*store, ModeKind::user(gone.id));
    EXPECT_TRUE(view.visibleTexts().contains(QStringLiteral("None")));
}

// --- Editing, renaming, deleting -------------------------------------------------------------------------------

TEST_F(ModeScreens, EditSheetsSaveToTheModeOrToTheSibeliusExceptions)
{
    const QString a = install(F::vst3, QStringLiteral("Alpha"));
    const QString b = install(F::vst3, QStringLiteral("Beta"));
    const QString engine = install(F::au, QStringLiteral("NotePerformer"));
    const QString clap = install(F::clap, QStringLiteral("Clappy"));
    scan();
    const PluginMode mode = makeMode(QStringLiteral("Mix"), {a}, QList<F>{F::vst3});
    ModeDetailView view(*store, ModeKind::user(mode.id));
    // For a user mode, the edit button opens a picker sheet that has a name field.
    view.editPluginsButton()->click();
    ASSERT_TRUE(view.editSheet());
    EXPECT_TRUE(view.editSheet()->nameField());
    view.editSheet()->setPicked(store->items()[1], true); // Beta
    // The name is saved trimmed, and picking Beta adds it to Alpha in the mode's ids.
    view.editSheet()->nameField()->setText(QStringLiteral("  Renamed  "));
    view.editSheet()->saveButton()->click();
    EXPECT_EQ(store->modes()[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(QSet<QString>(store->modes()[0].ids->cbegin(), store->modes()[0].ids->cend()), (QSet<QString>{a, b}));

    // Sibelius: the engine is shown locked and the CLAP id is not a Sibelius format, so it is dropped.
    ModeDetailView sibelius(*store, ModeKind::sibelius());
    // The sibelius sheet has no name field. Under "only picked" it lists just the locked engine
    // row, and unpicking that row is refused, so picked() stays empty.
    sibelius.editPluginsButton()->click();
    PluginPickerSheet *sheet = sibelius.editSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->nameField());
    sheet->setOnlyPicked(true);
    ASSERT_EQ(sheet->rows().size(), 1);
    EXPECT_EQ(sheet->rows()[0].id, engine);
    sheet->setPicked(sheet->rows()[0], false); // locked: no change
    EXPECT_TRUE(sheet->picked().isEmpty());
    QSet<QString> wanted{a, clap, QStringLiteral("/gone.vst3")};
    // Emits saved directly so the view's handler runs. Of the three ids only Alpha lands in
    // sibeliusKeep, because the CLAP id and the uninstalled path are dropped. No mode is created.
    emit sheet->saved(QString(), wanted);
    EXPECT_EQ(store->sibeliusKeep(), (QSet<QString>{a}));
    EXPECT_EQ(store->modes().size(), 1);
}

TEST_F(ModeScreens, RenameIgnoresABlankNameAndDeleteReportsBackOnce)
{
    const QString a = install(F::vst3, QStringLiteral("Alpha"));
    scan();
    const PluginMode mode = makeMode(QStringLiteral("Mix"), {a});
    auto *view = new ModeDetailView(*store, ModeKind::user(mode.id), &window);
    window.show();
    // One primary toolbar item and three menu actions: index 0 renames and index 2 deletes.
    ASSERT_EQ(view->toolbarItems().primary.size(), 1);
    ASSERT_EQ(view->moreMenu()->actions().size(), 3);
    EXPECT_EQ(view->moreMenu()->actions()[0]->text(), QStringLiteral("Rename…"));

    // A known status message lets the blank rename be shown to leave the status untouched.
    store->setStatus(StatusMessage::plain(QStringLiteral("before")), false);
    view->moreMenu()->actions()[0]->trigger();
    ASSERT_TRUE(view->renameDialog());
    EXPECT_EQ(view->renameField()->text(), QStringLiteral("Mix"));
    view->renameField()->setText(QStringLiteral("   "));
    view->renameDialog()->findChildren<QPushButton *>().last()->click(); // Save
    // A name of only spaces is ignored: the name stays Mix and no status message is set.
    EXPECT_EQ(store->modes()[0].name, QStringLiteral("Mix"));
    EXPECT_EQ(store->lastMessage(), QStringLiteral("before"));
    // Calling commitRename directly renames the mode, and the title follows after events are
    // processed.
    view->commitRename(QStringLiteral("Master"));
    drainEvents();
    EXPECT_EQ(view->title(), QStringLiteral("Master"));

    QSignalSpy deleted(view, &ModeDetailView::modeDeleted);
    // Triggering delete only asks for confirmation; the mode stays until the dialog's deleteButton
    // is clicked.
    view->moreMenu()->actions()[2]->trigger();
    ASSERT_TRUE(view->deleteConfirmation());
    EXPECT_TRUE(view->deleteConfirmation()->isVisible());
    EXPECT_TRUE(store->modes().size() == 1);
    view->deleteConfirmation()->findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
    // Confirming emits modeDeleted once and removes the mode from the store.
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_TRUE(store->modes().isEmpty());
    { auto saved = defaults->value(PluginStore::modesKey); ASSERT_TRUE(saved && std::holds_alternative<QByteArray>(*saved)); EXPECT_EQ(PluginModeJson::decodeList(std::get<QByteArray>(*saved)), QList<PluginMode>{}); }
    view->confirmDelete(); // gone: nothing more
    EXPECT_EQ(deleted.count(), 1);
}

// --- The picker ---------------------------------------------------------------------------------------------------

TEST_F(ModeScreens, PickerRowsAndCount)
{
    const QString alpha = install(F::vst3, QStringLiteral("Alpha"));
    const QString alphaAU = install(F::au, QStringLiteral("alpha"));
    const QString beta = install(F::vst3, QStringLiteral("Beta"));
    const QString engine = install(F::vst3, QStringLiteral("NotePerformer"));
    const QString clap = install(F::clap, QStringLiteral("Clappy"));
    scan();
    // Filtering to AU and VST3 leaves out the CLAP plug-in. picked holds Alpha, the CLAP id and a
    // path that is not installed.
    const QList<F> formats{F::au, F::vst3};
    const QSet<QString> picked{alpha, clap, QStringLiteral("/gone.vst3")};

    struct Case {
        const char *what;
        QString search;
        bool onlyPicked;
        bool locked;
        QStringList ids;
    };
    // Search is a plain case-insensitive substring of the name exactly as typed: " alp" with its
    // leading space matches nothing, and "a.*" is taken literally. The AU alpha comes before the
    // VST3 Alpha in store order. Passing locked true adds the engine row under "selected only".
    const Case cases[] = {
        {"everything, one product in two formats in store order", {}, false, false, {alphaAU, alpha, beta, engine}},
        {"case-insensitive substring", QStringLiteral("ALP"), false, false, {alphaAU, alpha}},
        {"spaces are searched for", QStringLiteral(" alp"), false, false, {}},
        {"no regular expressions", QStringLiteral("a.*"), false, false, {}},
        {"selected only", {}, true, false, {alpha}},
        {"selected only lists locked rows", {}, true, true, {alpha, engine}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(idsOf(PickerRows::rows(store->items(), formats, picked, test.search, test.onlyPicked, test.locked)), test.ids);
    }
    // onCount counts picked ids among rows of the given formats: Alpha alone gives 1, and with
    // locked the engine adds one for 2. CLAP and AAX with nothing picked give 0 even with locked,
    // because the engine is a VST3.
    EXPECT_EQ(PickerRows::onCount(store->items(), formats, picked, false), 1);
    EXPECT_EQ(PickerRows::onCount(store->items(), formats, picked, true), 2);
    EXPECT_EQ(PickerRows::onCount(store->items(), {F::clap, F::aax}, {}, true), 0);
}

TEST_F(ModeScreens, PickerSaveHandsBackHiddenAndForeignIdsAndTheNameAsTyped)
{
    const QString alpha = install(F::vst3, QStringLiteral("Alpha"));
    const QString beta = install(F::vst3, QStringLiteral("Beta"));
    const QString foreign = install(F::au, QStringLiteral("Other"));
    scan();
    // picked mixes Alpha, an AU id outside the VST3-only formats, and a path that is not
    // installed; the name carries spaces on both sides.
    PickerSetup setup;
    setup.title = QStringLiteral("Pick");
    setup.formats = {F::vst3};
    setup.nameField = true;
    setup.name = QStringLiteral(" Name ");
    setup.picked = {alpha, foreign, QStringLiteral("/gone.vst3")};
    auto *sheet = new PluginPickerSheet(*store, setup, &window);
    QSignalSpy saved(sheet, &PluginPickerSheet::saved);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Segment 1 counts picked rows that can be shown: only Alpha, so 1.
    EXPECT_EQ(sheet->filter()->segmentText(1), QStringLiteral("Selected only (1)"));
    RealInput::click(sheet->searchField());
    // Typing "bet" narrows the rows to Beta but leaves the count unchanged, since the count
    // ignores the search.
    RealInput::type(QStringLiteral("bet"));
    EXPECT_EQ(sheet->filter()->segmentText(1), QStringLiteral("Selected only (1)"));
    ASSERT_EQ(sheet->rows().size(), 1);
    RealInput::click(sheet->list(), sheet->list()->model()->index(0, 0));
    // Clicking Beta's row picks it, and the count becomes 2.
    EXPECT_EQ(sheet->filter()->segmentText(1), QStringLiteral("Selected only (2)"));
    RealInput::click(sheet->searchField());
    // Select-all followed by typing replaces the search with "zzz". No rows match, and the
    // no-results view quotes the search in curly quotes.
    RealInput::press(QKeySequence(QKeySequence::SelectAll));
    RealInput::type(QStringLiteral("zzz"));
    drainEvents();
    EXPECT_TRUE(sheet->rows().isEmpty());
    EXPECT_EQ(sheet->noResultsView()->title(), QStringLiteral("No Results for \u201Czzz\u201D"));
    EXPECT_EQ(sheet->noResultsView()->text(), QStringLiteral("Check the spelling or try a new search."));
    // Save hands back the name untrimmed and every picked id, including the AU id and the
    // uninstalled path that were never shown, and then closes the sheet.
    RealInput::click(sheet->saveButton());
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].toString(), QStringLiteral(" Name "));
    EXPECT_EQ(saved[0][1].value<QSet<QString>>(), (QSet<QString>{alpha, beta, foreign, QStringLiteral("/gone.vst3")}));
    EXPECT_FALSE(sheet->isVisible());

    // Unticking under "Selected only" drops the row at once; Cancel hands nothing back.
    auto *second = new PluginPickerSheet(*store, setup, &window);
    QSignalSpy none(second, &PluginPickerSheet::saved);
    second->open();
    // Switching to "Selected only" leaves just Alpha. Clicking it unpicks it, and the row
    // disappears at once.
    RealInput::click(second->filter()->button(1));
    ASSERT_EQ(second->rows().size(), 1);
    RealInput::click(second->list(), second->list()->model()->index(0, 0));
    drainEvents();
    EXPECT_TRUE(second->rows().isEmpty());
    // Cancel closes the sheet without emitting saved.
    RealInput::click(second->cancelButton());
    EXPECT_EQ(none.count(), 0);
}

// --- The new-mode sheet -----------------------------------------------------------------------------------------

TEST_F(ModeScreens, NewModeNameFollowsTheAppOnlyWhileTheUserHasNotTypedOne)
{
    install(F::vst3, QStringLiteral("Alpha"));
    scan();
    const HostApp cubase = installHost(QStringLiteral("/Applications/Cubase 14.app"), QStringLiteral("com.steinberg.cubase14"));
    const HostApp reaper = installHost(QStringLiteral("/Applications/REAPER.app"), QStringLiteral("com.cockos.reaper"));

    // With no host given, the sheet opens with the cubase.id host selected and the mode named
    // after it. Both installed hosts appear in the app picker.
    auto *sheet = new NewModeSheet(*store, std::nullopt, &window);
    sheet->open();
    EXPECT_EQ(sheet->appID(), cubase.id);
    EXPECT_EQ(sheet->name(), QStringLiteral("Cubase 14"));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Cubase 14"));
    EXPECT_EQ(sheet->appPicker()->count(), 2);
    // While the user has not typed a name, choosing another app renames the mode after it. This
    // host shows the default formats.
    sheet->chooseApp(reaper.id);
    EXPECT_EQ(sheet->name(), QStringLiteral("REAPER"));
    EXPECT_EQ(sheet->formatsValue()->text(), QStringLiteral("AU, VST, VST3, CLAP"));
    // Once a name has been typed, choosing another app keeps it.
    sheet->nameField()->clear();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("My mix"));
    sheet->chooseApp(cubase.id);
    EXPECT_EQ(sheet->name(), QStringLiteral("My mix"));

    // The same trim as the store's: line breaks alone never enable the button.
    for (const QString &blank : {QStringLiteral("   "), QStringLiteral("\t"), QStringLiteral("\n\n")}) {
        sheet->setName(blank);
        EXPECT_FALSE(sheet->primaryButton()->isEnabled()) << blank.toStdString();
    }
    sheet->setName(QStringLiteral("x"));
    EXPECT_TRUE(sheet->primaryButton()->isEnabled());
    sheet->reject();

    // With a host given, the sheet opens on that host and takes its name.
    auto *preset = new NewModeSheet(*store, reaper, &window);
    preset->open();
    EXPECT_EQ(preset->appID(), reaper.id);
    EXPECT_EQ(preset->name(), QStringLiteral("REAPER"));
    EXPECT_EQ(preset->appPicker()->currentText(), QStringLiteral("REAPER"));
}

TEST_F(ModeScreens, NewModeWithoutHostsAndFromWhatIsOnNow)
{
    const QString on = install(F::vst3, QStringLiteral("Alpha"));
    const QString off = install(F::vst3, QStringLiteral("Beta"), false);
    install(F::aax, QStringLiteral("Avid"));
    scan();
    // Staging Beta on does not count as on now: fromNow reads the disk state. The installed AAX
    // plug-in is left out as well, so enabledNow is only Alpha.
    store->setDesired(item(off), true); // staged on: not counted

    auto *sheet = new NewModeSheet(*store, std::nullopt, &window);
    QSignalSpy created(sheet, &NewModeSheet::created);
    sheet->open();
    // No hosts are installed, so the picker is empty. The default "for an app" kind cannot proceed
    // even though a name is set.
    EXPECT_EQ(sheet->appPicker()->count(), 0);
    sheet->setName(QStringLiteral("Now"));
    EXPECT_FALSE(sheet->primaryButton()->isEnabled()); // for an app, without apps
    // The pick kind needs no app, so the button becomes enabled, and the default formats are
    // listed.
    sheet->setKind(NewModeSheet::Kind::pick);
    EXPECT_TRUE(sheet->primaryButton()->isEnabled());
    EXPECT_EQ(sheet->formatsValue()->text(), QStringLiteral("AU, VST, VST3, CLAP"));
    sheet->setKind(NewModeSheet::Kind::fromNow);
    EXPECT_EQ(sheet->enabledNow(), (QSet<QString>{on}));
    EXPECT_EQ(sheet->description()->text(), QStringLiteral("Saves the plugins that are on now as a mode: 1."));
    EXPECT_EQ(sheet->primaryButton()->text(), QStringLiteral("Create"));
    // Create emits created with a mode whose ids are only Alpha and which has neither formats nor
    // an app, then closes the sheet.
    sheet->primaryButton()->click();
    ASSERT_EQ(created.count(), 1);
    const PluginMode mode = created[0][0].value<PluginMode>();
    EXPECT_EQ(mode.ids, QStringList{on});
    EXPECT_FALSE(mode.formats);
    EXPECT_FALSE(mode.appID);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ModeScreens, PickerSaveClosesBothSheetsBeforeTheNewModeIsReported)
{
    const QString alpha = install(F::vst3, QStringLiteral("Alpha"));
    scan();
    const HostApp cubase = installHost(QStringLiteral("/Applications/Cubase 14.app"), QStringLiteral("com.steinberg.cubase14"));
    window.show();

    // Runs twice. With nothing picked, the sheet closes and no created signal follows. With Alpha
    // picked, the sheet closes first and created follows, and its handler sees the sheet already
    // hidden.
    for (bool tickSomething : {false, true}) {
        SCOPED_TRACE(tickSomething ? "a plug-in picked" : "nothing picked");
        auto *sheet = new NewModeSheet(*store, std::nullopt, &window);
        QStringList order;
        // Both handlers append to `order`, so the check below shows whether finished came before
        // created.
        QObject::connect(sheet, &QDialog::finished, &window, [&] { order.append(QStringLiteral("closed")); });
        QObject::connect(sheet, &NewModeSheet::created, &window, [&](const PluginMode &mode) {
            order.append(QStringLiteral("created:") + mode.name);
            EXPECT_FALSE(sheet->isVisible());
        });
        sheet->open();
        // continueOn opens the picker for the chosen host, titled with its name and limited to its
        // formats, here VST3.
        sheet->continueOn();
        PluginPickerSheet *picker = sheet->picker();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->setup().title, QStringLiteral("Cubase 14"));
        EXPECT_EQ(picker->setup().formats, (QList<F>{F::vst3}));
        if (tickSomething)
            picker->setPicked(item(alpha), true);
        picker->saveButton()->click();
        EXPECT_FALSE(picker->isVisible());
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(order, tickSomething ? (QStringList{"closed", "created:Cubase 14"}) : QStringList{"closed"});
    }
    // Only the second pass created a mode. It is bound to the host and stores VST3 as its format.
    ASSERT_EQ(store->modes().size(), 1);
    EXPECT_EQ(store->modes()[0].appID, cubase.id);
    EXPECT_EQ(store->modes()[0].formats, QStringList{QStringLiteral("VST3")});
}

// --- Duplicates ---------------------------------------------------------------------------------------------------

TEST_F(ModeScreens, DuplicatesAlternateColumnsSwitchEachCopyAndRestWhileWorking)
{
    // With nothing installed, the view shows its empty state.
    scan();
    {
        DuplicatesView empty(*store, files);
        EXPECT_TRUE(empty.showsEmptyView());
        EXPECT_EQ(empty.emptyView()->title(), QStringLiteral("No duplicates."));
    }
    QStringList ids;
    // Each name is installed twice as VST3, once in the system folder and once under Where::home,
    // which gives five duplicate groups. The AU A has a different key, so it forms no group.
    for (const char *name : {"A", "B", "C", "D", "E"}) {
        ids.append(install(F::vst3, QString::fromLatin1(name)));
        install(F::vst3, QString::fromLatin1(name), true, Where::home);
    }
    install(F::au, QStringLiteral("A")); // another format: no duplicate of the VST3s
    scan();

    window.resize(1300, 700); // wide enough for two columns
    auto *view = new DuplicatesView(*store, files, &window);
    view->resize(window.size());
    ASSERT_TRUE(RealInput::activate(&window));
    // Groups alternate between the columns in key order: A, C and E on the left, B and D on the
    // right. A key is the lower-cased name and the format joined by "|".
    EXPECT_EQ(view->leftKeys(), (QStringList{"a|VST3", "c|VST3", "e|VST3"}));
    EXPECT_EQ(view->rightKeys(), (QStringList{"b|VST3", "d|VST3"}));
    QTableView *copies = view->copiesView();
    const auto checked = [&](const QString &id) {
        return view->model()->indexOf(id).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    };
    const auto clickSwitch = [&](const QString &id) {
        const QModelIndex cell = view->model()->indexOf(id);
        copies->scrollTo(cell);
        QTest::mouseClick(copies->viewport(), Qt::LeftButton, {}, view->switchRect(cell).center());
        drainEvents();
    };

    // A's copies lead the left column, B's the right one, each under its header.
    EXPECT_EQ(view->model()->indexOf(ids[0]), view->model()->index(1, 0));
    EXPECT_EQ(view->model()->indexOf(ids[1]), view->model()->index(1, 1));
    ASSERT_TRUE(checked(ids[0]));
    // A click inside the switch rect stages the copy off. A second click returns it to the disk
    // state, which removes the pending entry rather than storing true.
    clickSwitch(ids[0]);
    EXPECT_EQ(store->pending().value(ids[0], true), false);
    EXPECT_FALSE(checked(ids[0]));
    clickSwitch(ids[0]);
    EXPECT_FALSE(store->pending().contains(ids[0])); // back to the disk state: no entry

    // A click beside the switch only puts the keyboard there; Space flips the copy the keyboard is on.
    const QModelIndex first = view->model()->indexOf(ids[0]);
    // Offset 30,18 from the cell's top-left lies beside the switch. The click moves only focus and
    // the current index and stages nothing.
    QTest::mouseClick(copies->viewport(), Qt::LeftButton, {}, copies->visualRect(first).topLeft() + QPoint(30, 18));
    EXPECT_TRUE(store->pending().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), copies);
    RealInput::press(Qt::Key_Space);
    drainEvents();
    EXPECT_EQ(store->pending().value(ids[0], true), false);
    // The staged change is cleared so that the arrow-key checks start clean. The current index
    // stays on A's first copy.
    store->discardPending();
    drainEvents();
    // The arrows move between copies, past the next group's header, and across to the other column.
    RealInput::press(Qt::Key_Down);
    RealInput::press(Qt::Key_Down);
    EXPECT_EQ(view->model()->copyAt(copies->currentIndex())->name, QStringLiteral("C"));
    RealInput::press(Qt::Key_Right);
    EXPECT_EQ(copies->currentIndex().column(), 1);

    // Narrower, the right column's groups go below the left column's, as on the other pages of two columns.
    view->resize(900, 700);
    drainEvents();
    EXPECT_EQ(view->model()->columnCount(), 1);
    EXPECT_GT(view->model()->indexOf(ids[1]).row(), view->model()->indexOf(ids[4]).row());
    view->resize(window.size());
    drainEvents();

    // reveal passes the copy's current path to the file manager exactly once.
    view->reveal(ids[1]);
    EXPECT_EQ(files->calls, QList<QStringList>{{item(ids[1]).currentPath}});

    Busy busy;
    // While the scan is held, the copies lose ItemIsEnabled, and a click on a switch stages
    // nothing. They are enabled again once the scan finishes.
    startSlowScan(busy);
    drainEvents();
    EXPECT_FALSE(view->model()->indexOf(ids[0]).flags() & Qt::ItemIsEnabled);
    clickSwitch(ids[0]);
    EXPECT_TRUE(store->pending().isEmpty()); // resting copies do not switch
    finishSlowScan(busy);
    EXPECT_TRUE(view->model()->indexOf(ids[0]).flags() & Qt::ItemIsEnabled);
}

TEST_F(ModeScreens, DuplicatesMakeNoWidgetPerCopy)
{
    // However many copies, the screen holds the same widgets: the copies are lines of one view.
    QList<qsizetype> widgets;
    // The second pass installs Copy 0 to Copy 59, reusing the first three names, so it has 60
    // groups. The widget count must be the same for 3 and for 60 groups.
    for (const int names : {3, 60}) {
        for (int i = 0; i < names; ++i) {
            const QString name = QStringLiteral("Copy %1").arg(i);
            install(F::vst3, name);
            install(F::vst3, name, true, Where::home);
        }
        scan();
        DuplicatesView view(*store, files);
        ASSERT_EQ(view.leftKeys().size() + view.rightKeys().size(), names);
        widgets.append(view.findChildren<QWidget *>().size());
    }
    EXPECT_EQ(widgets[0], widgets[1]);
}

// Scrolls with the mouse wheel over a widget, as a person does, by whole notches (down for a positive count).
void modeScreensWheel(QWidget *widget, int notches)
{
    const QPointF at = QRectF(widget->rect()).center();
    // angleDelta is in eighths of a degree and a standard notch is 120, with negative values
    // scrolling down. Two notches therefore send -240.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    drainEvents();
}

TEST_F(ModeScreens, ScreensBuiltAnewStayWhereTheUserScrolledThem)
{
    QStringList ids;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("Plugin %1").arg(i);
        ids.append(install(F::vst3, name));
        install(F::vst3, name, true, Where::home);
    }
    scan();
    // Putting all 40 ids in the sibelius exceptions gives that page a long list to scroll.
    store->replaceSibeliusKeep(QSet<QString>(ids.cbegin(), ids.cend()));
    // Sizes with no libraries, an empty path list and zero for every measurement feed the Disk
    // Usage view.
    LibrarySizes libs{{}, [](const ContentLibrary &) { return QStringList(); },
                      [](const QString &, const MeasurementStop *) { return qint64(0); }};
    const struct {
        const char *screen;
        std::function<Screen *()> make;
        std::function<QAbstractScrollArea *(Screen *)> scrolled;
    } cases[] = {
        {"Duplicates", [&] { return new DuplicatesView(*store, files); },
         [](Screen *s) { return static_cast<DuplicatesView *>(s)->copiesView(); }},
        {"Sibelius mode", [&] { return new ModeDetailView(*store, ModeKind::sibelius()); },
         [](Screen *s) { return static_cast<ModeDetailView *>(s)->page(); }},
        {"Disk Usage", [&] { return new DiskUsageView(*store, files, &libs); },
         [](Screen *s) { return static_cast<DiskUsageView *>(s)->overviewPage(); }},
    };
    // A short window makes each page taller than the view, so the wheel can scroll it.
    window.resize(700, 260);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.screen);
        // Switches back to English before each screen, so the later switch to German is always a
        // real change of language.
        store->setLang(Lang::en);
        drainEvents();
        std::unique_ptr<Screen> screen(test.make());
        screen->setParent(&window);
        screen->resize(window.size());
        ASSERT_TRUE(RealInput::activate(&window));
        screen->show();
        drainEvents();
        QAbstractScrollArea *area = test.scrolled(screen.get());
        // Disk Usage fills its page from measurements handed back by a worker, which a loaded machine may not
        // have finished within a few passes.
        waitFor([area] { return area->verticalScrollBar()->maximum() > 0; });
        // Two notches down must move the bar off zero; otherwise the check below would prove
        // nothing.
        modeScreensWheel(area->viewport(), 2);
        const int scrolled = area->verticalScrollBar()->value();
        ASSERT_GT(scrolled, 0) << "the page is taller than the window";

        // The texts change language: the screen is built anew.
        store->setLang(Lang::de);
        drainEvents();
        EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
    }
    // Restores English so that later tests start in the usual language.
    store->setLang(Lang::en);
}

TEST_F(ModeScreens, PickerAndTableSearchTheNameAndTheVendorTextAsStored)
{
    const QString folder = tree.sys(folderOf(F::vst3));
    const QString echo = folder + QStringLiteral("/Echo.vst3");
    const QString proQ = folder + QStringLiteral("/Pro-Q.vst3");
    // Bundles written with these identifiers scan to a vendor text stored as "uaudio", whose
    // display name differs from that text.
    ASSERT_TRUE(SampleLibrary::writeBundle(echo, QStringLiteral("com.uaudio.echo"), QStringLiteral("1.0"), {}, false));
    ASSERT_TRUE(SampleLibrary::writeBundle(proQ, QStringLiteral("com.fabfilter.proq"), QStringLiteral("1.0"), {}, false));
    scan();
    ASSERT_EQ(item(echo).vendor, QStringLiteral("uaudio"));
    ASSERT_EQ(Vendor::displayName(item(echo).vendor), QStringLiteral("Universal Audio"));

    const struct {
        const char *search;
        QStringList ids;
    } cases[] = {
        {"universal", {}},             // the display name is not searched
        {"UAUD", {echo}},              // the vendor text as stored, in any case
        {"q", {proQ}},                 // the name
        {"", {echo, proQ}},
    };
    // Runs the library table's grouping with only the search text set and flattens the groups into
    // ids, so the table's search can be compared with the picker's.
    auto tableIds = [this](const QString &search) {
        QStringList ids;
        for (const PluginGroup &group : makeGroups(store->items(), {}, GroupQuery{std::nullopt, search, {}}))
            for (const PluginItem &copy : group.items)
                ids.append(copy.id);
        return ids;
    };

    // The picker, typed into as a person does.
    PickerSetup setup;
    setup.title = QStringLiteral("Pick");
    setup.formats = {F::vst3};
    auto *sheet = new PluginPickerSheet(*store, setup, &window);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    RealInput::click(sheet->searchField());
    for (const auto &c : cases) {
        const QString search = QString::fromLatin1(c.search);
        SCOPED_TRACE(c.search);
        // Select-all and Backspace clear the field before each case, so the empty case really
        // leaves the search blank.
        RealInput::press(QKeySequence(QKeySequence::SelectAll));
        RealInput::press(Qt::Key_Backspace);
        RealInput::type(search);
        drainEvents();
        ASSERT_EQ(sheet->searchField()->text(), search);
        EXPECT_EQ(idsOf(sheet->rows()), c.ids) << "the picker";
        EXPECT_EQ(tableIds(search), c.ids) << "the table";
    }
}

// The prominent Apply and the button beside it stand equally tall in a mode's header, in either appearance.
TEST_F(ModeScreens, ApplyIsAsTallAsTheButtonBesideIt)
{
    const QString a = install(F::vst3, QStringLiteral("Alpha"));
    scan();
    const HostApp cubase = installHost(QStringLiteral("/Applications/Cubase 14.app"), QStringLiteral("com.steinberg.cubase14"));
    const PluginMode mode = makeMode(QStringLiteral("Mix"), {a}, QList<F>{F::vst3}, cubase.id);
    // Covers a user mode bound to a host and the sibelius kind. Apply must be 32 high and, when
    // Apply and Open exists, just as tall as it.
    for (const ModeKind &kind : {ModeKind::user(mode.id), ModeKind::sibelius()}) {
        auto *view = new ModeDetailView(*store, kind, &window);
        view->resize(900, 700);
        window.show();
        view->show();
        drainEvents();
        ASSERT_TRUE(view->applyButton());
        EXPECT_EQ(view->applyButton()->height(), 32);
        if (view->applyAndOpenButton())
            EXPECT_EQ(view->applyButton()->height(), view->applyAndOpenButton()->height());
        // Deletes each view before the next is built, so the two never share the window.
        delete view;
    }
}
