/*
 * Tests the main window's navigation through injected factories. The fixture wraps the standard
 * screen factory to record every pane it builds, whether that pane was given a mode-deleted
 * callback, and the last callbacks it was handed. It also replaces the new-mode sheet factory with
 * a plain dialog that records its preset and creation callback. The tests then drive the sidebar
 * through its selection model or its signals, call the recorded callbacks directly, and check the
 * selection, titles, badges, row texts and how many screens were built.
 */
#include "ShellFixture.h"

#include "Model/StoreSummary.h"
#include "Views/ContentView.h"
#include "Views/HomeView.h"
#include "Views/PlaceholderScreen.h"
#include "Views/ShellToolbar.h"
#include "Views/Sidebar.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStandardItemModel>

#include "Views/PluginTableView.h"

#include <gtest/gtest.h>

namespace {

// made grows by one for each screen the window asks for, so its size shows whether a rebuild made
// a screen again. lastCallbacks always holds the callbacks of the newest screen.
struct MainWindowFixture : ShellFixture, ::testing::Test {
    struct Made {
        Pane pane;
        bool hasModeDeleted = false;
    };
    QList<Made> made;
    ScreenCallbacks lastCallbacks;
    struct SheetRequest {
        std::optional<HostApp> preset;
        std::function<void(const PluginMode &)> onCreated;
    };
    QList<SheetRequest> sheets;

    std::unique_ptr<MainWindow> window;

    void open()
    {
        // Delegates to Screens::standard so the real screens are shown, and records each request
        // first.
        ScreenFactory screens = [this](PluginStore &s, const Pane &pane, const ScreenCallbacks &callbacks) {
            made.append({pane, bool(callbacks.modeDeleted)});
            lastCallbacks = callbacks;
            return Screens::standard(s, pane, callbacks);
        };
        // Returns an empty dialog parented to the window instead of the real sheet, so a test can
        // reject it or call the stored onCreated itself.
        NewModeSheetFactory sheet = [this](PluginStore &, const std::optional<HostApp> &preset,
                                           std::function<void(const PluginMode &)> onCreated, QWidget *parent) {
            sheets.append({preset, onCreated});
            return new QDialog(parent);
        };
        window = std::make_unique<MainWindow>(*store, preferences, screens, sheet);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    Sidebar &sidebar() { return *window->sidebar(); }

    // What a user's click on a row does to the list's selection.
    void click(const Pane &pane)
    {
        const int row = sidebar().rowOf(pane);
        ASSERT_GE(row, 0);
        // Acts as a click by setting the current index with ClearAndSelect, without mouse events.
        // rowOf must find the pane or the helper stops at the assertion.
        sidebar().selectionModel()->setCurrentIndex(sidebar().rows()->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect);
    }

    bool rowSelected(const Pane &pane)
    {
        const int row = sidebar().rowOf(pane);
        // A pane with no row counts as not selected.
        return row >= 0 && sidebar().selectionModel()->isRowSelected(row, {});
    }

    PluginMode addMode(const QString &name)
    {
        // The mode's only member id matches no installed item, so a mode can exist in an empty
        // library.
        std::optional<PluginMode> mode = store->createMode(name, {QStringLiteral("/nowhere")}, std::nullopt, std::nullopt);
        EXPECT_TRUE(mode);
        drainEvents();
        return *mode;
    }
};

} // namespace

TEST_F(MainWindowFixture, StartsAtHomeAndClearingTheSelectionShowsHome)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    open();
    EXPECT_EQ(window->selection(), Pane::dashboard());
    EXPECT_TRUE(rowSelected(Pane::dashboard()));
    EXPECT_EQ(window->title(), QStringLiteral("Home"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Home — Velmor"));
    EXPECT_NE(qobject_cast<HomeView *>(window->currentScreen()), nullptr);
    // The window must not shrink below 980 by 760.
    EXPECT_GE(window->minimumWidth(), 980);
    EXPECT_GE(window->minimumHeight(), 760);

    click(Pane::all());
    EXPECT_EQ(window->selection(), Pane::all());
    EXPECT_EQ(window->title(), QStringLiteral("All plugins"));

    // With no row selected, the window reports no selection yet still shows Home.
    sidebar().selectionModel()->clearSelection();
    EXPECT_EQ(window->selection(), std::nullopt);
    EXPECT_NE(qobject_cast<HomeView *>(window->currentScreen()), nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Home"));
}

TEST_F(MainWindowFixture, RebuildingTheSidebarKeepsTheSelectionAndNeverGoesHome)
{
    // The ampersand and tags in this name must appear unchanged as the title, not read as markup
    // or a mnemonic.
    const PluginMode mode = addMode(QStringLiteral("Mix & <b>Master</b>"));
    open();
    click(Pane::mode(mode.id));
    ASSERT_EQ(window->selection(), Pane::mode(mode.id));
    EXPECT_EQ(window->title(), QStringLiteral("Mix & <b>Master</b>"));
    // Counts paneChosen emissions from here on. A rebuild caused by the store must emit none.
    QSignalSpy chosen(&sidebar(), &Sidebar::paneChosen);
    const int screensBefore = int(made.size());

    addMode(QStringLiteral("Another"));                                  // a mode added
    store->renameMode(mode, QStringLiteral("Renamed"));                  // renamed
    store->setLang(Lang::de);                                            // the language
    drainEvents();
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(window->selection(), Pane::mode(mode.id));
    EXPECT_TRUE(rowSelected(Pane::mode(mode.id)));
    EXPECT_EQ(made.size(), screensBefore) << "no screen is made again by a rebuild";
    EXPECT_EQ(window->title(), QStringLiteral("Renamed"));

    // A selected mode that disappears stays selected; its page shows only the "Modes" notice, without a title.
    store->deleteMode(store->modes().constFirst());
    drainEvents();
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(window->selection(), Pane::mode(mode.id));
    EXPECT_EQ(window->title(), QString());
}

// Also checks the sidebar rows in German: the Sibelius row is fixed in the modes section and
// untranslated, and the new-mode row ends with an ellipsis.
TEST_F(MainWindowFixture, RowsBadgesAndTheFixedSibeliusRow)
{
    open();
    EXPECT_EQ(sidebar().badgeOf(Pane::all()), 0);
    EXPECT_EQ(sidebar().badgeOf(Pane::duplicates()), 0);

    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    install(PluginFormat::vst3, QStringLiteral("Alpha"), true, Where::home);
    install(PluginFormat::au, QStringLiteral("Beta"));
    addMode(QStringLiteral("Zeta"));
    addMode(QStringLiteral("alpha"));
    scan();
    // Three installs give All a badge of 3, and the two VST3 copies of Alpha give Duplicates a
    // badge of 1.
    EXPECT_EQ(sidebar().badgeOf(Pane::all()), 3);
    EXPECT_EQ(sidebar().badgeOf(Pane::duplicates()), 1);

    store->setLang(Lang::de);
    drainEvents();
    // Zeta stays ahead of alpha, which a case-insensitive alphabetical order would reverse.
    const QStringList rows = sidebar().rowTexts();
    const QStringList expected{loc(LKey::secLibrary, Lang::de),   loc(LKey::home, Lang::de),
                               loc(LKey::allPlugins, Lang::de),   loc(LKey::secModes, Lang::de),
                               loc(LKey::allPluginsOn, Lang::de), QStringLiteral("Sibelius"),
                               QStringLiteral("Zeta"),            QStringLiteral("alpha"),
                               loc(LKey::newModeCard, Lang::de) + QStringLiteral("…"),
                               loc(LKey::secTools, Lang::de),     loc(LKey::diskUsage, Lang::de),
                               loc(LKey::duplicates, Lang::de),   loc(LKey::findProblem, Lang::de),
                               loc(LKey::libraryCheck, Lang::de)};
    EXPECT_EQ(rows, expected);
}

// Each click must build a screen for that pane, set its title, and give it a real screen rather
// than a placeholder.
TEST_F(MainWindowFixture, EachDestinationGetsItsScreenTitleAndCallbacks)
{
    const PluginMode mode = addMode(QStringLiteral("Tracking"));
    open();
    struct Case {
        Pane pane;
        QString title;
    };
    const QList<Case> cases{
        {Pane::all(), QStringLiteral("All plugins")},
        {Pane::allOn(), QStringLiteral("All Plugins On")},
        {Pane::sibelius(), QStringLiteral("Sibelius")},
        {Pane::mode(mode.id), QStringLiteral("Tracking")},
        {Pane::duplicates(), QStringLiteral("Duplicates")},
        {Pane::diskUsage(), QStringLiteral("Disk Usage")},
        {Pane::problemFinder(), QStringLiteral("Find Problem Plugin")},
        {Pane::libraryCheck(), QStringLiteral("Library Check")},
    };
    for (const Case &c : cases) {
        click(c.pane);
        EXPECT_EQ(made.constLast().pane, c.pane);
        EXPECT_EQ(window->title(), c.title);
        if (c.pane == Pane::all()) {
            // The plug-in table sets its own subtitle: the counts of its rows.
            EXPECT_EQ(window->subtitle(), statusLine(*store, QStringLiteral("Plugins: 0, files: 0")));
            ASSERT_NE(qobject_cast<PluginTableView *>(window->currentScreen()), nullptr);
            continue;
        }
        EXPECT_EQ(window->subtitle(), statusLine(*store));
        ASSERT_NE(window->currentScreen(), nullptr);
        EXPECT_EQ(qobject_cast<PlaceholderScreen *>(window->currentScreen()), nullptr);
    }

    // The dashboard moves the selection; only a saved mode's screen goes home when its mode is deleted.
    click(Pane::allOn());
    // On a non-mode screen, the mode-deleted callback leaves the selection where it is.
    lastCallbacks.modeDeleted();
    EXPECT_EQ(window->selection(), Pane::allOn());
    click(Pane::mode(mode.id));
    // On the saved mode's screen, the same callback sends the selection back to Home.
    lastCallbacks.modeDeleted();
    EXPECT_EQ(window->selection(), Pane::dashboard());
    EXPECT_TRUE(rowSelected(Pane::dashboard()));
    // navigate must move both the window's selection and the sidebar row.
    lastCallbacks.navigate(Pane::libraryCheck());
    EXPECT_EQ(window->selection(), Pane::libraryCheck());
    EXPECT_TRUE(rowSelected(Pane::libraryCheck()));
}

TEST_F(MainWindowFixture, NewModeOpensTheSheetWithoutMovingTheSelectionAndACreatedModeIsSelected)
{
    open();
    click(Pane::diskUsage());
    const QModelIndex button = sidebar().rows()->index(sidebar().newModeRow(), 0);
    // Emits the sidebar's clicked signal for the new-mode row directly, as a click on it would.
    emit sidebar().clicked(button);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_FALSE(sheets[0].preset);
    // While the sheet is open the request is pending, but the selection stays on Disk Usage.
    // Rejecting the sheet clears the request.
    EXPECT_TRUE(window->newModeRequest());
    EXPECT_EQ(window->selection(), Pane::diskUsage());
    window->newModeSheet()->reject();
    drainEvents();
    EXPECT_FALSE(window->newModeRequest());
    EXPECT_EQ(window->selection(), Pane::diskUsage());

    // From the dashboard, with a host; the sheet reports the mode it made.
    lastCallbacks.newMode(HostApp{});
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_TRUE(sheets[1].preset);
    const PluginMode mode = addMode(QStringLiteral("New"));
    // Calling the sheet's creation callback by hand selects the new mode, in the window and in the
    // sidebar.
    sheets[1].onCreated(mode);
    EXPECT_EQ(window->selection(), Pane::mode(mode.id));
    EXPECT_TRUE(rowSelected(Pane::mode(mode.id)));
}

TEST_F(MainWindowFixture, EveryRealShowRescansWithAnnouncementAndTheSheetFollowsTheFlag)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    open();
    ASSERT_EQ(store->items().size(), 1);
    QSignalSpy working(store.get(), &PluginStore::workingChanged);
    // Hiding and showing again must start a rescan at once, seen as working right after show.
    window->hide();
    window->show();
    EXPECT_TRUE(store->working());
    waitFor([this] { return !store->working(); });

    // The apply sheet follows the store's showApply flag: setting it opens a window-modal sheet,
    // and rejecting the sheet clears the flag without moving the selection.
    ApplySheetPresenter presenter(*store);
    presenter.setWindow(window.get());
    click(Pane::duplicates());
    store->setShowApply(true);
    drainEvents();
    ASSERT_NE(presenter.sheet(), nullptr);
    EXPECT_EQ(presenter.sheet()->windowModality(), Qt::WindowModal);
    presenter.sheet()->reject();
    drainEvents();
    EXPECT_FALSE(store->showApply());
    EXPECT_EQ(window->selection(), Pane::duplicates());
}
