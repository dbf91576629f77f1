#include "FocusWalk.h"
#include "RealInput.h"
#include "ShellFixture.h"

#include "Views/Kit/AppStyle.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/SegmentStrip.h"
#include "Views/Kit/SegmentedControl.h"
#include "Views/Modes/NewModeSheet.h"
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

#include <QDialog>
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
