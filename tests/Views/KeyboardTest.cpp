#include "FocusWalk.h"
#include "RealInput.h"
#include "ShellFixture.h"

#include "Model/Store/PluginStore.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/AppStyle.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/SegmentStrip.h"
#include "Views/Kit/SegmentedControl.h"
#include "Views/Modes/NewModeSheet.h"
#include "Views/Library/DuplicatesView.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Modes/ModeDetailView.h"
#include "Views/Modes/PluginPickerSheet.h"
#include "Views/Tools/DiskUsageView.h"
#include "Views/Window/ApplySheet.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/Settings.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/Sidebar.h"

#include <QAccessible>
#include <QDialog>
#include <QListView>
#include <QPushButton>
#include <QMenu>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTableView>
#include <QComboBox>

#include <gtest/gtest.h>

namespace {

struct KeyboardFixture : ShellFixture, ::testing::Test {
    std::unique_ptr<MainWindow> window;

    void open()
    {
        window = std::make_unique<MainWindow>(*store, preferences);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setFileDialogs(dialogs);
        window->show();
        window->activateWindow();
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    // A mouse click on the destination's row, then focus on that row as a keyboard user would have it.
    void choose(const Pane &pane)
    {
        Sidebar &sidebar = *window->sidebar();
        const int row = sidebar.rowOf(pane);
        ASSERT_GE(row, 0);
        const QRect rect = sidebar.visualRect(sidebar.rows()->index(row, 0));
        QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {}, rect.center());
        sidebar.setFocus(Qt::MouseFocusReason);
        drainEvents();
        ASSERT_EQ(window->selection(), pane);
    }

    // Opens a mode screen's plug-in picker from the keyboard ("Edit Plugins…"); none unless it came up and has the
    // keys.
    PluginPickerSheet *openPicker(const Pane &pane)
    {
        choose(pane);
        QWidget *edit = tabTo(named(QStringLiteral("Edit Plugins…")));
        if (!edit)
            return nullptr;
        QTest::keyClick(edit, Qt::Key_Space);
        auto *mode = qobject_cast<ModeDetailView *>(window->currentScreen());
        PluginPickerSheet *picker = mode ? mode->editSheet() : nullptr;
        if (!picker || !waitFor([picker] { return QApplication::activeWindow() == picker; }))
            return nullptr;
        return picker;
    }

    void populate()
    {
        install(PluginFormat::vst3, QStringLiteral("Alpha"));
        install(PluginFormat::au, QStringLiteral("Alpha"));
        install(PluginFormat::vst3, QStringLiteral("Alpha"), true, Where::home);
        install(PluginFormat::vst, QStringLiteral("Beta"), false);
        install(PluginFormat::clap, QStringLiteral("Gamma"));
        scan();
    }
};

} // namespace

// Every destination, walked both ways from the sidebar: the keys come back round, reach every control, and every
// stop has a name. The Disk Usage tabs and a product's inspector are destinations of their own here.
TEST_F(KeyboardFixture, TabAndShiftTabGoRoundEveryDestinationAndNameEveryStop)
{
    populate();
    const std::optional<PluginMode> mode
        = store->createMode(QStringLiteral("Mixing"), {store->items().constFirst().id}, std::nullopt, std::nullopt);
    open();
    struct Case {
        Pane pane;
        std::function<void()> then; // what the user does on the screen before walking it
        QString what;
    };
    const auto diskTab = [this](int index) {
        return [this, index] {
            auto *screen = qobject_cast<DiskUsageView *>(window->currentScreen());
            ASSERT_NE(screen, nullptr);
            QTabBar *bar = screen->tabs()->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
            drainEvents();
            window->sidebar()->setFocus(Qt::TabFocusReason);
        };
    };
    const QList<Case> cases{
        {Pane::dashboard(), {}, QStringLiteral("home")},
        {Pane::all(), {}, QStringLiteral("table")},
        {Pane::all(),
         [this] {
             auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
             ASSERT_NE(screen, nullptr);
             QTableView *table = screen->table();
             const QModelIndex first = table->model()->index(0, PluginTableModel::nameColumn);
             QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
             drainEvents();
             ASSERT_EQ(screen->selection().size(), 1);
         },
         QStringLiteral("table with a product selected")},
        {Pane::allOn(), {}, QStringLiteral("all on")},
        {Pane::sibelius(), {}, QStringLiteral("sibelius")},
        {Pane::mode(mode->id), {}, QStringLiteral("saved mode")},
        {Pane::diskUsage(), {}, QStringLiteral("disk usage overview")},
        {Pane::diskUsage(), diskTab(1), QStringLiteral("disk usage formats")},
        {Pane::diskUsage(), diskTab(2), QStringLiteral("disk usage libraries")},
        {Pane::diskUsage(), diskTab(3), QStringLiteral("disk usage vendors")},
        {Pane::duplicates(), {}, QStringLiteral("duplicates")},
        {Pane::problemFinder(), {}, QStringLiteral("find problem")},
        {Pane::libraryCheck(), {}, QStringLiteral("library check")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        choose(c.pane);
        if (c.then)
            c.then();
        QWidget *start = QApplication::focusWidget();
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
            ASSERT_EQ(QApplication::focusWidget(), start);
            const FocusWalk walk = walkFocus(window.get(), forward);
            EXPECT_TRUE(walk.returned) << "stuck at " << walk.trap.toStdString() << " after\n"
                                       << walk.chain().toStdString();
            EXPECT_EQ(unreached(window.get(), walk), QStringList()) << walk.chain().toStdString();
            EXPECT_EQ(unnamed(walk), QStringList());
            EXPECT_EQ(alike(walk), QStringList());
        }
    }
}

// A screen built again under the keyboard user (a switch flipped, a rescan, Mark as Checked) gives focus back to
// the control that had it, now a new widget, so the next Tab goes on from there and not from the sidebar.
TEST_F(KeyboardFixture, FocusReturnsToTheSameControlAfterTheScreenIsBuiltAgain)
{
    populate();
    const std::optional<PluginMode> mode
        = store->createMode(QStringLiteral("Mixing"), {store->items().constFirst().id}, std::nullopt, std::nullopt);
    open();
    struct Case {
        QString what;
        Pane pane;
        QString control;
        std::function<void(QWidget *)> act;
    };
    const auto space = [](QWidget *w) { QTest::keyClick(w, Qt::Key_Space); };
    const QList<Case> cases{
        {QStringLiteral("a mode's format switch"), Pane::mode(mode->id), QStringLiteral("VST 3"), space},
        {QStringLiteral("a rescan under a mode screen"), Pane::mode(mode->id), QStringLiteral("Edit Plugins…"),
         [this](QWidget *) { scan(); }},
        {QStringLiteral("Mark as Checked"), Pane::libraryCheck(), QStringLiteral("Mark as Checked"), space},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        choose(c.pane);
        QPointer<QWidget> before = tabTo(named(c.control));
        ASSERT_NE(before, nullptr);
        const int rebuilds = qobject_cast<ModeDetailView *>(window->currentScreen())
                                 ? qobject_cast<ModeDetailView *>(window->currentScreen())->rebuildCount()
                                 : -1;
        c.act(before);
        drainEvents();
        if (rebuilds >= 0) {
            EXPECT_GT(qobject_cast<ModeDetailView *>(window->currentScreen())->rebuildCount(), rebuilds);
        }
        QWidget *after = QApplication::focusWidget();
        ASSERT_NE(after, nullptr);
        EXPECT_TRUE(window->currentScreen()->isAncestorOf(after)) << focusStop(after).describe().toStdString();
        EXPECT_EQ(accessibleText(after, QAccessible::Name), c.control);
    }
}

// After a mode's Apply the sheet closes on the keyboard and focus is back in the window, beside the control that
// opened it: Apply is disabled now (the mode is on), so the control nearest to it on screen takes the keyboard (the
// toolbar's Rescan right above it), not the next one in Tab order at the page's far end ("Edit Plugins…" on
// Sibelius, a format switch below "What it does" on a saved mode).
TEST_F(KeyboardFixture, ClosingTheApplySheetGivesFocusBackToTheScreenThatOpenedIt)
{
    populate();
    const std::optional<PluginMode> mode
        = store->createMode(QStringLiteral("Mixing"), {store->items().constFirst().id}, std::nullopt, std::nullopt);
    open();
    ApplySheetPresenter presenter(*store, nullptr, ApplySheet::Delays{0, 0});
    presenter.setWindow(window.get());
    struct Case {
        const char *what;
        Pane pane;
        QString nearest;
    };
    const QList<Case> cases{
        {"Sibelius", Pane::sibelius(), QStringLiteral("Rescan")},
        {"a saved mode", Pane::mode(mode->id), QStringLiteral("Rescan")},
        {"All Plugins On", Pane::allOn(), QStringLiteral("Rescan")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Something for Apply to do: the first plug-in switched the other way.
        const PluginItem &first = store->items().constFirst();
        store->setDesired(first, !store->effectiveEnabled(first));
        drainEvents();
        choose(c.pane);
        QWidget *apply = tabTo(named(QStringLiteral("Apply")));
        ASSERT_NE(apply, nullptr);
        ASSERT_TRUE(apply->isEnabled());
        QTest::keyClick(apply, Qt::Key_Space);
        drainEvents();
        ApplySheet *sheet = presenter.sheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitFor([sheet] { return QApplication::activeWindow() == sheet; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Apply now
        drainEvents();
        ASSERT_TRUE(waitFor([this, sheet] { return sheet->phase() == ApplySheet::Phase::done && !store->working(); }));
        drainEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window.get(); }));
        drainEvents();
        QWidget *after = QApplication::focusWidget();
        ASSERT_NE(after, nullptr);
        EXPECT_TRUE(window->detail()->isAncestorOf(after)) << focusStop(after).describe().toStdString();
        EXPECT_EQ(accessibleText(after, QAccessible::Name), c.nearest) << focusStop(after).describe().toStdString();
    }
}

namespace {

// A folder panel that is a real window: it takes the activation while it is open, as the desktop's panel does, and
// answers when it closes.
struct WindowedFileDialogs : FakeFileDialogs {
    std::optional<QString> openFolder(QWidget *parent, const QString &prompt, const QString &message) override
    {
        QDialog panel(parent);
        panel.setWindowModality(Qt::ApplicationModal);
        panel.show();
        panel.activateWindow();
        waitFor([&panel] { return QApplication::activeWindow() == &panel; });
        panel.hide();
        drainEvents();
        return FakeFileDialogs::openFolder(parent, prompt, message);
    }
};

} // namespace

// Add folder… chosen with the keyboard: once the panel closes, Settings is the active window again and keys reach
// it; removing the folder with the keyboard leaves focus on the Locations page.
TEST_F(KeyboardFixture, SettingsTakesTheKeyboardBackAfterTheFolderPanelAndAfterARemove)
{
    WindowedFileDialogs panels;
    const QString folder = tree.inHome(QStringLiteral("Plugins"));
    QDir().mkpath(folder);
    panels.answer = folder;
    SettingsWindow settings(*store, preferences, *login, panels);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(waitFor([&settings] { return QApplication::activeWindow() == &settings; }));
    QTabBar *tabBar = settings.tabs()->tabBar();
    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(1).center());
    drainEvents();

    QWidget *add = tabTo(named(QStringLiteral("Add folder…")));
    ASSERT_NE(add, nullptr);
    QTest::keyClick(add, Qt::Key_Space);
    waitFor([this] { return !store->working(); });
    drainEvents();
    ASSERT_EQ(store->customLocations(), QStringList{folder});
    EXPECT_EQ(QApplication::activeWindow(), &settings);
    ASSERT_NE(QApplication::focusWidget(), nullptr);

    QWidget *remove = tabTo(named(QStringLiteral("Remove"), folder));
    ASSERT_NE(remove, nullptr);
    QTest::keyClick(remove, Qt::Key_Space);
    waitFor([this] { return !store->working(); });
    drainEvents();
    EXPECT_EQ(store->customLocations(), QStringList());
    QWidget *after = QApplication::focusWidget();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(settings.locations()->isAncestorOf(after)) << focusStop(after).describe().toStdString();
}

// The sidebar is built again on every change of the store. Each move of its current row is announced to screen
// readers as the sidebar's row taking the focus, so a rebuild that keeps the destination keeps the current row
// where it is: no move at all while the keyboard is in a sheet over the window.
TEST_F(KeyboardFixture, RebuildingTheSidebarLeavesItsCurrentRowAlone)
{
    populate();
    open();
    choose(Pane::all());
    QDialog sheet(window.get());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    ASSERT_TRUE(waitFor([&sheet] { return QApplication::activeWindow() == &sheet; }));
    QSignalSpy moves(window->sidebar()->selectionModel(), &QItemSelectionModel::currentChanged);
    const int rowsBefore = window->sidebar()->rows()->rowCount();
    store->createMode(QStringLiteral("Tracking"), {store->items().constFirst().id}, std::nullopt, std::nullopt);
    install(PluginFormat::vst3, QStringLiteral("Delta"));
    scan();
    store->setLang(Lang::de);
    drainEvents();
    EXPECT_EQ(window->sidebar()->rows()->rowCount(), rowsBefore + 1);
    EXPECT_EQ(window->sidebar()->badgeOf(Pane::all()), int(store->items().size()));
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(window->sidebar()->currentIndex().row(), window->sidebar()->rowOf(Pane::all()));
    EXPECT_EQ(window->selection(), Pane::all());
}

// What the mouse did alone before: Shift+F10 opens the table's actions menu like the Menu key, a mode card on Home
// opens its mode with Return, and once the changes since the last check are built again, Mark as Checked still
// comes before Choose Export File… in Tab order, as on screen.
TEST_F(KeyboardFixture, ContextMenuKeyCardsAndTabOrderFollowTheScreen)
{
    populate();
    open();

    choose(Pane::all());
    QWidget *table = tabTo(named(QStringLiteral("All plugins")));
    ASSERT_NE(table, nullptr);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().isEmpty());
    QTest::keyClick(menu, Qt::Key_Escape);
    // The offscreen platform activates every window it shows, a menu too, and activates nothing when it closes.
    window->activateWindow();
    ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window.get(); }));

    choose(Pane::dashboard());
    QWidget *card = tabTo([](QWidget *w) {
        return w->inherits("ModeCard") && accessibleText(w, QAccessible::Name) == QStringLiteral("All Plugins On");
    });
    ASSERT_NE(card, nullptr);
    QTest::keyClick(card, Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(window->selection(), Pane::allOn());

    choose(Pane::libraryCheck());
    QWidget *mark = tabTo(named(QStringLiteral("Mark as Checked")));
    ASSERT_NE(mark, nullptr);
    QTest::keyClick(mark, Qt::Key_Space);
    drainEvents();
    // A plug-in installed since: only the changes above are built again.
    install(PluginFormat::vst3, QStringLiteral("Delta"));
    scan();
    window->sidebar()->setFocus(Qt::TabFocusReason);
    const QStringList order = walkFocus(window.get()).names();
    const qsizetype markAt = order.indexOf(QStringLiteral("Mark as Checked"));
    const qsizetype chooseAt = order.indexOf(QStringLiteral("Choose Export File…"));
    ASSERT_GE(markAt, 0);
    ASSERT_GE(chooseAt, 0);
    EXPECT_LT(markAt, chooseAt) << order.join(QStringLiteral(" | ")).toStdString();
}

// The sheets and the Settings window, opened from the keyboard, walked both ways like the destinations.
TEST_F(KeyboardFixture, SheetsAndSettingsGoRoundAndNameEveryStop)
{
    populate();
    open();
    const auto walkBothWays = [](QWidget *top) {
        ASSERT_TRUE(waitFor([top] { return QApplication::activeWindow() == top; }));
        drainEvents();
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
            const FocusWalk walk = walkFocus(top, forward);
            EXPECT_TRUE(walk.returned) << "stuck at " << walk.trap.toStdString() << " after\n"
                                       << walk.chain().toStdString();
            EXPECT_EQ(unreached(top, walk), QStringList()) << walk.chain().toStdString();
            EXPECT_EQ(unnamed(walk), QStringList());
            EXPECT_EQ(alike(walk), QStringList());
        }
        EXPECT_FALSE(accessibleText(top, QAccessible::Name).isEmpty());
    };

    {
        SCOPED_TRACE("new mode sheet");
        choose(Pane::dashboard());
        QWidget *card = tabTo([](QWidget *w) { return w->inherits("NewModeCard"); });
        ASSERT_NE(card, nullptr);
        QTest::keyClick(card, Qt::Key_Space);
        QDialog *sheet = window->newModeSheet();
        ASSERT_NE(sheet, nullptr);
        walkBothWays(sheet);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window.get(); }));
    }
    {
        SCOPED_TRACE("picker sheet");
        choose(Pane::sibelius());
        QWidget *edit = tabTo(named(QStringLiteral("Edit Plugins…")));
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_Space);
        auto *screen = qobject_cast<ModeDetailView *>(window->currentScreen());
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->editSheet(), nullptr);
        walkBothWays(screen->editSheet());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window.get(); }));
    }
    {
        SCOPED_TRACE("settings");
        SettingsWindow settings(*store, preferences, *login, *dialogs);
        settings.show();
        settings.activateWindow();
        walkBothWays(&settings);
        QTabBar *tabBar = settings.tabs()->tabBar();
        QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(1).center());
        walkBothWays(&settings);
    }
}

// Escape in a search field clears the search; a second Escape leaves the empty field: in the window for the rows it
// searches, in a sheet to the sheet, which closes as Escape closes it from anywhere else in it.
TEST_F(KeyboardFixture, EscapeClearsASearchAndThenLeavesTheField)
{
    populate();
    open();
    choose(Pane::all());
    auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    QLineEdit *search = screen->searchField();
    ASSERT_EQ(tabTo([search](QWidget *w) { return w == search; }), search);
    const qsizetype all = screen->model()->rowCount();
    QTest::keyClicks(search, QStringLiteral("alp"));
    drainEvents();
    ASSERT_EQ(screen->model()->rowCount(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(screen->model()->rowCount(), all);
    EXPECT_EQ(QApplication::focusWidget(), search);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), screen->table());

    QPointer<PluginPickerSheet> picker = openPicker(Pane::sibelius());
    ASSERT_NE(picker, nullptr);
    QLineEdit *pickerSearch = picker->searchField();
    ASSERT_EQ(tabTo([pickerSearch](QWidget *w) { return w == pickerSearch; }), pickerSearch);
    QTest::keyClicks(pickerSearch, QStringLiteral("alp"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_TRUE(pickerSearch->text().isEmpty());
    ASSERT_TRUE(picker && picker->isVisible()) << "the first Escape only clears";
    EXPECT_EQ(QApplication::focusWidget(), pickerSearch);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&picker] { return !picker || !picker->isVisible(); }));
}

// Find (Ctrl+F) puts the keyboard in the search field of the screen or sheet in front, its text selected so that
// typing starts a new search; a screen without a search field leaves the keyboard where it is, also while a screen
// with one is kept out of sight.
TEST_F(KeyboardFixture, FindPutsTheKeyboardInTheSearchFieldInFront)
{
    populate();
    open();
    choose(Pane::all());
    auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    QLineEdit *search = screen->searchField();
    ASSERT_EQ(tabTo([search](QWidget *w) { return w == search; }), search);
    RealInput::type(QStringLiteral("gam"));
    QWidget *table = tabTo([screen](QWidget *w) { return w == screen->table(); });
    ASSERT_NE(table, nullptr);
    RealInput::press(QKeySequence::Find);
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(search->selectedText(), QStringLiteral("gam"));
    RealInput::type(QStringLiteral("alp"));
    drainEvents();
    EXPECT_EQ(search->text(), QStringLiteral("alp"));
    EXPECT_EQ(screen->model()->rowCount(), 1);

    choose(Pane::dashboard());
    QWidget *before = QApplication::focusWidget();
    RealInput::press(QKeySequence::Find);
    EXPECT_EQ(QApplication::focusWidget(), before) << "Home has no search field";

    PluginPickerSheet *picker = openPicker(Pane::sibelius());
    ASSERT_NE(picker, nullptr);
    RealInput::press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), picker->searchField());
    RealInput::press(QKeySequence::Find);
    EXPECT_EQ(QApplication::focusWidget(), picker->searchField());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// A strip of segments is one stop, as a radio group is: Tab lands on the chosen segment, Left and Right choose the
// one beside it and take the ring along (and stay at either end), and screen readers hear radio buttons. The table's
// format filter, the picker's filter and the new-mode sheet's kind, each with its second segment chosen by a click.
TEST_F(KeyboardFixture, ASegmentStripIsOneStopWhoseArrowsMoveTheChoiceAndTheRingTogether)
{
    populate();
    const std::optional<PluginMode> mode
        = store->createMode(QStringLiteral("Mixing"), {store->items().constFirst().id}, std::nullopt, std::nullopt);
    open();
    SettingsWindow settings(*store, preferences, *login, *dialogs);
    struct Case {
        const char *what;
        // Opens the strip's screen or sheet; returns its segments left to right.
        std::function<QList<QAbstractButton *>()> open;
        // What the choice reached, when it tells: the chosen segment's text (in any case).
        std::function<QString()> shownChoice;
    };
    const auto inOrder = [](QList<QAbstractButton *> buttons) {
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) { return a->x() < b->x(); });
        return buttons;
    };
    const QList<Case> cases{
        {"format filter",
         [this, inOrder] {
             choose(Pane::all());
             auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
             return screen ? inOrder(screen->formatFilter()->segments()->findChildren<QAbstractButton *>())
                           : QList<QAbstractButton *>();
         },
         [this] {
             auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
             const std::optional<PluginFormat> filter = screen->model()->query().filter;
             return filter ? PluginFormats::rawValue(*filter) : QStringLiteral("All");
         }},
        {"picker filter",
         [this, &mode] {
             PluginPickerSheet *picker = openPicker(Pane::mode(mode->id));
             if (!picker)
                 return QList<QAbstractButton *>();
             return QList<QAbstractButton *>{picker->filter()->button(0), picker->filter()->button(1)};
         },
         {}},
        {"new mode kind",
         [this] {
             choose(Pane::dashboard());
             QWidget *card = tabTo([](QWidget *w) { return w->inherits("NewModeCard"); });
             if (!card)
                 return QList<QAbstractButton *>();
             QTest::keyClick(card, Qt::Key_Space);
             auto *sheet = qobject_cast<NewModeSheet *>(window->newModeSheet());
             if (!sheet || !waitFor([sheet] { return QApplication::activeWindow() == sheet; }))
                 return QList<QAbstractButton *>();
             SegmentedControl *kind = sheet->kindControl();
             return QList<QAbstractButton *>{kind->button(0), kind->button(1), kind->button(2)};
         },
         {}},
        {"appearance in Settings",
         [&settings] {
             if (!RealInput::activate(&settings))
                 return QList<QAbstractButton *>();
             QList<QAbstractButton *> buttons;
             for (QToolButton *button : settings.general()->appearanceButtons())
                 buttons.append(button);
             return buttons;
         },
         [this] { return preferences.appearance(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<QAbstractButton *> segments = c.open();
        ASSERT_GE(segments.size(), 2);
        QWidget *top = segments[0]->window();
        drainEvents();
        RealInput::click(segments[1]);
        drainEvents();
        ASSERT_TRUE(segments[1]->isChecked());

        const FocusWalk walk = walkFocus(top);
        QList<QAbstractButton *> reached;
        for (QAbstractButton *segment : segments) {
            if (walk.reached(segment))
                reached.append(segment);
        }
        EXPECT_EQ(reached, QList<QAbstractButton *>{segments[1]}) << walk.chain().toStdString();

        ASSERT_EQ(tabTo([&segments](QWidget *w) { return w == segments[1]; }), segments[1]);
        // Each key, then the segment that is chosen and ringed after it.
        QList<QPair<Qt::Key, qsizetype>> steps{{Qt::Key_Left, 0}, {Qt::Key_Left, 0}, {Qt::Key_Right, 1}};
        if (segments.size() > 2)
            steps.append({Qt::Key_Right, 2});
        else
            steps.append({Qt::Key_Right, 1});
        for (const auto &[key, expected] : steps) {
            RealInput::press(key);
            drainEvents();
            for (qsizetype i = 0; i < segments.size(); ++i) {
                SCOPED_TRACE(segments[i]->text().toStdString());
                EXPECT_EQ(segments[i]->isChecked(), i == expected);
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(segments[i]);
                ASSERT_NE(face, nullptr);
                EXPECT_EQ(face->role(), QAccessible::RadioButton);
                EXPECT_EQ(bool(face->state().checked), i == expected);
            }
            EXPECT_EQ(QApplication::focusWidget(), segments[expected]);
            if (c.shownChoice)
                EXPECT_EQ(c.shownChoice().toLower(), segments[expected]->text().toLower());
        }
        if (top != window.get() && top != &settings) {
            RealInput::press(Qt::Key_Escape);
            ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window.get(); }));
        }
    }
}

namespace {

// Where the focused control (with its ring) is cut off by a scroll area around it, or empty when it shows whole (or
// as much of it as fits).
QString keyboardOutOfView(QWidget *control)
{
    const int ring = AppStyle::focusRingMargin;
    for (QWidget *w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(control))
            continue;
        const QRect viewport = area->viewport()->rect();
        QRect shown = QRect(control->mapTo(area->viewport(), QPoint(0, 0)), control->size()).adjusted(-ring, -ring, ring, ring);
        shown.setSize(shown.size().boundedTo(viewport.size()));
        if (!viewport.contains(shown))
            return focusStop(control).describe() + QStringLiteral(" at y %1..%2 of %3")
                                                       .arg(shown.top())
                                                       .arg(shown.bottom())
                                                       .arg(viewport.height());
    }
    return {};
}

} // namespace

// The control Tab or Shift+Tab reaches is in view with its ring at once, whichever way the keys go round and also
// when they come into a page from outside it (the toolbar, the sidebar): Home at the smallest window with its cards
// below the fold, and Settings' Locations with more folders than fit.
TEST_F(KeyboardFixture, EveryStopOfAScrollingPageIsInViewWithItsRingAtOnce)
{
    populate();
    for (const QString &name : {QStringLiteral("Mixing"), QStringLiteral("Mastering"), QStringLiteral("Tracking"),
                                QStringLiteral("Editing"), QStringLiteral("Live")})
        store->createMode(name, {store->items().constFirst().id}, std::nullopt, std::nullopt);
    for (int i = 0; i < 12; ++i) {
        const QString folder = tree.inHome(QStringLiteral("Folder %1").arg(i));
        QDir().mkpath(folder);
        store->addCustomLocation(folder);
    }
    waitFor([this] { return !store->working(); });
    open();
    window->resize(MainWindow::minimumWindowSize);
    drainEvents();
    SettingsWindow settings(*store, preferences, *login, *dialogs);
    struct Case {
        const char *what;
        std::function<QWidget *()> open; // returns the window to walk, its start focused
    };
    const QList<Case> cases{
        {"Home",
         [this]() -> QWidget * {
             choose(Pane::dashboard());
             return window.get();
         }},
        {"Locations",
         [&settings]() -> QWidget * {
             if (!RealInput::activate(&settings))
                 return nullptr;
             QTabBar *tabBar = settings.tabs()->tabBar();
             QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(1).center());
             drainEvents();
             return &settings;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *top = c.open();
        ASSERT_NE(top, nullptr);
        int inPages = 0;
        QStringList outOfView;
        const auto look = [&](QWidget *stop) {
            for (QWidget *w = stop->parentWidget(); w; w = w->parentWidget()) {
                if (qobject_cast<QScrollArea *>(w)) {
                    ++inPages;
                    break;
                }
            }
            if (const QString cut = keyboardOutOfView(stop); !cut.isEmpty())
                outOfView.append(cut);
        };
        // Twice round each way: the second round comes into the page scrolled to its far end by the first.
        for (const bool forward : {true, true, false, false}) {
            const FocusWalk walk = walkFocus(top, forward, 300, look);
            ASSERT_TRUE(walk.returned) << walk.trap.toStdString();
        }
        EXPECT_GT(inPages, 8);
        EXPECT_EQ(outOfView, QStringList());
    }
}

// The Settings window closes from the keyboard as other settings windows do.
TEST_F(KeyboardFixture, SettingsClosesWithEscapeAndCtrlW)
{
    SettingsWindow settings(*store, preferences, *login, *dialogs);
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_W)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        ASSERT_TRUE(RealInput::activate(&settings));
        // From a control inside a tab, where a person's key lands.
        settings.general()->languagePicker()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        drainEvents();
        EXPECT_FALSE(settings.isVisible());
    }
}

// The table sorts from the keyboard: the headings are a Tab stop, Right chooses Size, Return sorts by it and
// Return again turns the order round.
TEST_F(KeyboardFixture, TheTableSortsFromItsHeadingsByKeyboard)
{
    populate();
    open();
    choose(Pane::all());
    auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    QHeaderView *header = screen->table()->horizontalHeader();
    ASSERT_EQ(tabTo([header](QWidget *w) { return w == header; }), header);
    EXPECT_EQ(accessibleText(header, QAccessible::Name), QStringLiteral("Name"));
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_EQ(accessibleText(header, QAccessible::Name), QStringLiteral("Size"));
    QTest::keyClick(header, Qt::Key_Return);
    ASSERT_FALSE(screen->model()->query().sortOrder.isEmpty());
    EXPECT_EQ(screen->model()->query().sortOrder.first().column, GroupSortKey::Column::size);
    EXPECT_TRUE(screen->model()->query().sortOrder.first().ascending);
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_FALSE(screen->model()->query().sortOrder.first().ascending);
    EXPECT_EQ(header->sortIndicatorSection(), int(PluginTableModel::sizeColumn));
    // Tab goes on from the headings to the rows below them.
    QTest::keyClick(header, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->table());
}

// State shown only by colour is read out too: a format badge says its format and whether that copy is on.
TEST_F(KeyboardFixture, FormatBadgesSayTheirFormatAndWhetherTheCopyIsOn)
{
    const struct {
        PluginFormat format;
        bool on;
    } cases[] = {{PluginFormat::vst3, true}, {PluginFormat::au, false}, {PluginFormat::clap, true}};
    for (const auto &c : cases) {
        FormatTag tag(c.format, c.on, false);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&tag);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), PluginFormats::rawValue(c.format));
        EXPECT_EQ(bool(face->state().checked), c.on);
        tag.setState(!c.on, false);
        EXPECT_EQ(bool(face->state().checked), !c.on);
    }
}

namespace {

// The copies' list of the Duplicates screen, and the copy of an id in it.
QTableView *keyboardCopiesView(MainWindow &window)
{
    auto *screen = qobject_cast<DuplicatesView *>(window.currentScreen());
    return screen ? screen->copiesView() : nullptr;
}

} // namespace

// The copies of Duplicates are entered by Tab with the keyboard on a copy, never on a group's header (the list's
// first line): the ring is there at once and the first key acts, each key as it does after a click. Two columns: A's
// two copies on the left, B's two on the right.
TEST_F(KeyboardFixture, TheCopiesOfDuplicatesTakeTheKeyboardOnACopyAndTheFirstKeyActs)
{
    const QString a1 = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    const QString a2 = install(PluginFormat::vst3, QStringLiteral("Alpha"), true, Where::home);
    const QString b1 = install(PluginFormat::clap, QStringLiteral("Beta"));
    const QString b2 = install(PluginFormat::clap, QStringLiteral("Beta"), true, Where::home);
    scan();
    open();
    window->resize(1500, 820);
    drainEvents();
    struct Case {
        const char *what;
        QList<Qt::Key> keys;
        QString current; // the copy the keyboard is on after them
        QString flipped; // the copy staged off, if any
    };
    const QList<Case> cases{
        {"Tab alone", {}, a1, {}},
        {"Down", {Qt::Key_Down}, a2, {}},
        {"Up at the first copy", {Qt::Key_Up}, a1, {}},
        {"End", {Qt::Key_End}, a2, {}},
        {"End, then Home", {Qt::Key_End, Qt::Key_Home}, a1, {}},
        {"PageDown", {Qt::Key_PageDown}, a2, {}},
        {"Right", {Qt::Key_Right}, b1, {}},
        {"Right, then End", {Qt::Key_Right, Qt::Key_End}, b2, {}},
        {"Space", {Qt::Key_Space}, a1, a1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store->discardPending();
        choose(Pane::dashboard());
        choose(Pane::duplicates());
        QTableView *copies = keyboardCopiesView(*window);
        ASSERT_NE(copies, nullptr);
        ASSERT_EQ(copies->model()->columnCount(), 2);
        ASSERT_EQ(tabTo([copies](QWidget *w) { return w == copies; }), copies);
        for (const Qt::Key key : c.keys)
            RealInput::press(key);
        drainEvents();
        auto *model = static_cast<DuplicatesModel *>(copies->model());
        const PluginItem *current = model->copyAt(copies->currentIndex());
        ASSERT_NE(current, nullptr) << "the keyboard is on no copy";
        EXPECT_EQ(current->id, c.current);
        if (c.flipped.isEmpty())
            EXPECT_TRUE(store->pending().isEmpty());
        else
            EXPECT_EQ(store->pending(), (QHash<QString, bool>{{c.flipped, false}}));
    }

    // The copy the keyboard was on stays its place through a rescan, which lays the lines out anew.
    store->discardPending();
    QTableView *copies = keyboardCopiesView(*window);
    RealInput::press(Qt::Key_Down);
    scan();
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), copies);
    const PluginItem *kept = static_cast<DuplicatesModel *>(copies->model())->copyAt(copies->currentIndex());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id, a2);
}

namespace {

// The check boxes' state changes that screen readers were sent: the view, the cell and the state it reports.
struct HeardCheck {
    QObject *view = nullptr;
    int row = -1;
    int column = -1;
    bool checked = false;
};

// Hears the check boxes' state changes sent to screen readers, through the program's own ear for them (Qt hands
// events to none while no screen reader listens, and the offscreen platform has none).
struct CheckEar {
    QList<HeardCheck> heard;
    Accessibility::Listener before;

    CheckEar()
    {
        before = Accessibility::setListener([this](QAccessibleEvent *event) {
            if (event->type() != QAccessible::StateChanged
                || !static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().checked)
                return;
            QAccessibleInterface *face = event->accessibleInterface();
            if (!face)
                return;
            HeardCheck check;
            check.view = event->object();
            if (QAccessibleTableCellInterface *cell = face->tableCellInterface()) {
                check.row = cell->rowIndex();
                check.column = cell->columnIndex();
            }
            check.checked = face->state().checked;
            heard.append(check);
        });
    }
    ~CheckEar() { Accessibility::setListener(before); }
};

} // namespace

// A check box of a list flipped by Space or by a click is announced as the state change of its cell, with the new
// state, as a check box widget announces its own: the plug-in table's On column, the picker's rows and the copies of
// Duplicates.
TEST_F(KeyboardFixture, AFlipByKeyOrClickIsAnnouncedAsTheStateChangeOfItsCell)
{
    populate();
    open();
    CheckEar ear;
    struct Case {
        const char *what;
        // Opens the screen or sheet with the keyboard in the list; returns the list.
        std::function<QAbstractItemView *()> open;
        // The cell the flip acts on, and where a click flips it, in the list's viewport.
        std::function<QModelIndex(QAbstractItemView *)> cell;
        std::function<QPoint(QAbstractItemView *, const QModelIndex &)> clickAt;
    };
    const QList<Case> cases{
        {"plug-in table",
         [this]() -> QAbstractItemView * {
             choose(Pane::all());
             auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
             return screen ? qobject_cast<QAbstractItemView *>(tabTo(named(QStringLiteral("All plugins")))) : nullptr;
         },
         [](QAbstractItemView *view) { return view->model()->index(view->currentIndex().row(), PluginTableModel::onColumn); },
         [](QAbstractItemView *view, const QModelIndex &cell) {
             const QRect rect = view->visualRect(cell);
             return QPoint(rect.left() + 10, rect.center().y());
         }},
        {"picker",
         [this]() -> QAbstractItemView * {
             PluginPickerSheet *picker = openPicker(Pane::sibelius());
             if (!picker)
                 return nullptr;
             return qobject_cast<QAbstractItemView *>(
                 tabTo([](QWidget *w) { return qobject_cast<QListView *>(w) != nullptr; }));
         },
         [](QAbstractItemView *view) { return view->currentIndex(); },
         [](QAbstractItemView *view, const QModelIndex &cell) { return view->visualRect(cell).center(); }},
        {"duplicates",
         [this]() -> QAbstractItemView * {
             choose(Pane::duplicates());
             QTableView *copies = keyboardCopiesView(*window);
             return copies ? qobject_cast<QAbstractItemView *>(tabTo([copies](QWidget *w) { return w == copies; }))
                           : nullptr;
         },
         [](QAbstractItemView *view) { return view->currentIndex(); },
         [this](QAbstractItemView *view, const QModelIndex &cell) {
             return qobject_cast<DuplicatesView *>(window->currentScreen())->switchRect(cell).center();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QAbstractItemView *view = c.open();
        ASSERT_NE(view, nullptr);
        if (!view->currentIndex().isValid())
            RealInput::press(Qt::Key_Down);
        const QModelIndex cell = c.cell(view);
        ASSERT_TRUE(cell.isValid());
        const bool was = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(byKey ? "Space" : "click");
            ear.heard.clear();
            const bool checkedBefore = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            if (byKey)
                QTest::keyClick(view, Qt::Key_Space);
            else
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, c.clickAt(view, cell));
            drainEvents();
            ASSERT_NE(cell.data(Qt::CheckStateRole).toInt() == Qt::Checked, checkedBefore) << "the flip happened";
            ASSERT_EQ(ear.heard.size(), 1);
            const HeardCheck &heard = ear.heard.constFirst();
            EXPECT_EQ(heard.view, view);
            EXPECT_EQ(heard.row, cell.row());
            EXPECT_EQ(heard.column, cell.column());
            EXPECT_EQ(heard.checked, !checkedBefore);
        }
        EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt() == Qt::Checked, was) << "flipped twice: as it was";
        if (view->window() != window.get()) {
            RealInput::press(Qt::Key_Escape);
            ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window.get(); }));
        }
        store->discardPending();
        drainEvents();
    }
}

// A control on Home that opens another screen (a mode card's Return, "Show" of the plug-ins turned off) hands the
// keyboard to that screen's first control, so that Tab goes on from there and not from the sidebar.
TEST_F(KeyboardFixture, OpeningAScreenFromHomeGivesTheKeyboardToItsFirstControl)
{
    populate();
    open();
    struct Case {
        const char *what;
        std::function<bool(QWidget *)> control;
        Qt::Key key;
        Pane opens;
    };
    const QList<Case> cases{
        {"a mode card",
         [](QWidget *w) {
             return w->inherits("ModeCard") && accessibleText(w, QAccessible::Name) == QStringLiteral("All Plugins On");
         },
         Qt::Key_Return, Pane::allOn()},
        {"Show of the plug-ins turned off",
         [](QWidget *w) {
             for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
                 if (auto *row = qobject_cast<RecRow *>(p))
                     return w == row->button() && row->titleLabel()->text() == QStringLiteral("Turned off");
             }
             return false;
         },
         Qt::Key_Space, Pane::all()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        choose(Pane::dashboard());
        QWidget *control = tabTo(c.control);
        ASSERT_NE(control, nullptr);
        QTest::keyClick(control, c.key);
        drainEvents();
        ASSERT_EQ(window->selection(), c.opens);
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr) << "the keyboard is nowhere";
        EXPECT_TRUE(window->currentScreen()->isAncestorOf(now)) << focusStop(now).describe().toStdString();
        EXPECT_TRUE(now->isVisible() && now->isEnabled() && (now->focusPolicy() & Qt::TabFocus));
        // The first: Shift+Tab leaves the screen for the bar above it.
        RealInput::press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_FALSE(window->currentScreen()->isAncestorOf(QApplication::focusWidget()))
            << focusStop(QApplication::focusWidget()).describe().toStdString();
    }
}

// Home, PageUp and Ctrl+Home in the sidebar go to its first destination, past the header above it; End to its last.
TEST_F(KeyboardFixture, TheSidebarsKeysToItsEndsGoPastItsHeaders)
{
    populate();
    open();
    const struct {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Pane from;
        Pane to;
    } cases[] = {
        {"Home", Qt::Key_Home, Qt::NoModifier, Pane::libraryCheck(), Pane::dashboard()},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier, Pane::libraryCheck(), Pane::dashboard()},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, Pane::libraryCheck(), Pane::dashboard()},
        {"End", Qt::Key_End, Qt::NoModifier, Pane::all(), Pane::libraryCheck()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        choose(c.from);
        QTest::keyClick(window->sidebar(), c.key, c.modifiers);
        drainEvents();
        EXPECT_EQ(window->sidebar()->currentIndex().row(), window->sidebar()->rowOf(c.to));
        EXPECT_EQ(window->selection(), c.to);
    }
}

// A round of Find Problem reads top to bottom: the round's buttons before the card that stops the search at the
// bottom. Each answer, and the stop, stages changes and opens the apply sheet over the window; once the sheet is
// applied or cancelled the keyboard is back on the screen, on the nearest control of what it shows now, not on the
// sidebar.
TEST_F(KeyboardFixture, FindProblemReadsTopToBottomAndKeepsTheKeyboardAfterAnAnswerAndTheStop)
{
    ASSERT_TRUE(SampleLibrary::writeApplication(tree.sys(QStringLiteral("/Applications/Cubase 14.app")),
                                                QStringLiteral("com.steinberg.cubase14")));
    for (const char *name : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"})
        install(PluginFormat::vst3, QString::fromLatin1(name));
    scan();
    open();
    ApplySheetPresenter presenter(*store, nullptr, ApplySheet::Delays{0, 0});
    presenter.setWindow(window.get());
    choose(Pane::problemFinder());
    const auto expectOnTheScreen = [this] {
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr) << "the keyboard is nowhere";
        EXPECT_TRUE(window->currentScreen()->isAncestorOf(now)) << focusStop(now).describe().toStdString();
        EXPECT_TRUE(now->isVisible() && now->isEnabled() && (now->focusPolicy() & Qt::TabFocus))
            << focusStop(now).describe().toStdString();
    };
    // Presses the control named so from the keyboard; the sheet it opens is applied, or cancelled, from the keyboard.
    const auto press = [this, &presenter](const QString &name, bool apply) {
        window->sidebar()->setFocus(Qt::TabFocusReason);
        QWidget *control = tabTo(named(name));
        ASSERT_NE(control, nullptr) << name.toStdString();
        QTest::keyClick(control, Qt::Key_Space);
        drainEvents();
        ApplySheet *sheet = presenter.sheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitFor([sheet] { return QApplication::activeWindow() == sheet; }));
        if (apply) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ASSERT_TRUE(waitFor([this, sheet] { return sheet->phase() == ApplySheet::Phase::done && !store->working(); }));
            drainEvents();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window.get(); }));
        drainEvents();
    };
    const QString stop = loc(LKey::stopRestore, Lang::en);
    const QString fine = loc(LKey::openedFine, Lang::en);
    {
        SCOPED_TRACE("the first round, applied");
        press(loc(LKey::startHalving, Lang::en), true);
        expectOnTheScreen();
    }

    window->sidebar()->setFocus(Qt::TabFocusReason);
    const QStringList order = walkFocus(window.get()).names();
    ASSERT_TRUE(order.contains(fine) && order.contains(stop)) << order.join(QStringLiteral(" | ")).toStdString();
    EXPECT_LT(order.indexOf(loc(LKey::notSure, Lang::en)), order.indexOf(stop));
    EXPECT_LT(order.indexOf(fine), order.indexOf(stop)) << order.join(QStringLiteral(" | ")).toStdString();

    {
        SCOPED_TRACE("an answer, its round cancelled");
        press(fine, false);
        expectOnTheScreen();
    }
    {
        SCOPED_TRACE("the stop, cancelled");
        press(stop, false);
        expectOnTheScreen();
    }
}

namespace {

// Every control that takes the keyboard while it lives, in order.
struct KeyboardFocusLog : QObject {
    QList<QPointer<QWidget>> focused;

    KeyboardFocusLog() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            focused.append(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

// Disk Usage reads top to bottom too: Recompute beside Rescan in the bar, then the tabs, then the page. "Review…"
// shows its tab with the keyboard on the tabs, never on the page itself; Recompute, giving way to the measurement's
// progress, leaves the keyboard beside it in the bar and takes it back when the measurement is done.
TEST_F(KeyboardFixture, DiskUsageReadsTopToBottomAndItsControlsThatGoLeaveTheKeyboardNearby)
{
    populate();
    open();
    choose(Pane::diskUsage());
    auto *screen = qobject_cast<DiskUsageView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    QWidget *recompute = screen->recomputeButton();
    QWidget *rescan = window->detail()->toolbar()->rescanButton();
    QWidget *tabs = screen->tabs()->tabBar();
    auto *review = screen->findChild<RecRow *>(QStringLiteral("rec1"));
    ASSERT_NE(review, nullptr);

    const FocusWalk walk = walkFocus(window.get());
    const auto at = [&walk](QWidget *w) {
        for (qsizetype i = 0; i < walk.stops.size(); ++i) {
            if (walk.stops[i].widget == w)
                return i;
        }
        return qsizetype(-1);
    };
    ASSERT_GE(at(recompute), 0) << walk.chain().toStdString();
    EXPECT_LT(at(recompute), at(rescan)) << walk.chain().toStdString();
    EXPECT_LT(at(rescan), at(tabs)) << walk.chain().toStdString();
    EXPECT_LT(at(tabs), at(review->button())) << walk.chain().toStdString();

    ASSERT_EQ(tabTo([review](QWidget *w) { return w == review->button(); }), review->button());
    QTest::keyClick(review->button(), Qt::Key_Space);
    drainEvents();
    EXPECT_EQ(screen->tabs()->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), tabs) << focusStop(QApplication::focusWidget()).describe().toStdString();

    ASSERT_EQ(tabTo([recompute](QWidget *w) { return w == recompute; }), recompute);
    KeyboardFocusLog log;
    QTest::keyClick(recompute, Qt::Key_Space);
    ASSERT_TRUE(store->computingSizes());
    waitFor([this] { return !store->computingSizes(); });
    drainEvents();
    EXPECT_EQ(log.focused, (QList<QPointer<QWidget>>{rescan, recompute})) << "while measuring, then after";
}

// The Vendors table keeps the keyboard's row, chosen and ringed, when its rows are made anew under it.
TEST_F(KeyboardFixture, TheVendorsTableKeepsTheKeyboardsRowWhenItsRowsAreMadeAnew)
{
    populate();
    open();
    choose(Pane::diskUsage());
    auto *screen = qobject_cast<DiskUsageView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    QTabBar *bar = screen->tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    drainEvents();
    QTableView *vendors = screen->vendorTable();
    ASSERT_GE(vendors->model()->rowCount(), 1);
    ASSERT_EQ(tabTo([vendors](QWidget *w) { return w == vendors; }), vendors);
    ASSERT_EQ(vendors->currentIndex().row(), 0) << "ringed, not chosen yet";
    scan();
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), vendors);
    EXPECT_EQ(vendors->currentIndex().row(), 0);
    EXPECT_FALSE(vendors->selectionModel()->isRowSelected(0, {}));
    RealInput::press(Qt::Key_Down);
    ASSERT_TRUE(vendors->selectionModel()->isRowSelected(0, {})) << "the first Down chooses the ringed row";
    scan();
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), vendors);
    EXPECT_EQ(vendors->currentIndex().row(), 0);
    EXPECT_TRUE(vendors->selectionModel()->isRowSelected(0, {}));
}
