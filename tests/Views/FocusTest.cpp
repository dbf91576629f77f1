#include "FocusRing.h"
#include "FocusWalk.h"
#include "RealInput.h"
#include "ShellFixture.h"

#include "Views/Kit/SegmentedControl.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Library/GroupInspector.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Modes/NewModeSheet.h"
#include "Views/Window/ApplySheet.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/Settings.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/Sidebar.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The whole application on a few plug-ins, so that its shortcuts (Ctrl+R, Ctrl+Return) and its sheets are there.
struct Focus : ShellFixture, ::testing::Test {
    std::unique_ptr<VelmorApp> app;
    MainWindow *window = nullptr;

    void SetUp() override
    {
        install(PluginFormat::vst3, QStringLiteral("Alpha"));
        install(PluginFormat::au, QStringLiteral("Beta"));
        install(PluginFormat::clap, QStringLiteral("Gamma"));
        scan();
    }

    // A fresh application and main window (the table without a keyboard row, the stored look applied).
    void start()
    {
        app.reset();
        app = std::make_unique<VelmorApp>(*store, preferences, appServices());
        app->start();
        window = app->mainWindow();
        ASSERT_TRUE(RealInput::activate(window));
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    // The destination chosen with a click; the keyboard is in the sidebar then.
    void choose(const Pane &pane)
    {
        Sidebar &sidebar = *window->sidebar();
        RealInput::click(&sidebar, sidebar.rows()->index(sidebar.rowOf(pane), 0));
        drainEvents();
        ASSERT_EQ(window->selection(), pane);
    }

    PluginTableView *table() const { return qobject_cast<PluginTableView *>(window->currentScreen()); }

    // The product's row clicked, so that the inspector shows it.
    void inspect(int row)
    {
        QTableView *view = table()->table();
        RealInput::click(view, view->model()->index(row, PluginTableModel::nameColumn));
        drainEvents();
    }

    // Scans whose walk waits until the gate opens.
    QSemaphore gate;
    void holdScans()
    {
        store->setWalkFunction([this](const QStringList &roots, bool aax) {
            gate.acquire();
            return LibraryWalk::walk(roots, aax);
        });
    }
    void openGate()
    {
        gate.release();
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    static std::string describe(QWidget *widget)
    {
        return widget ? focusStop(widget).describe().toStdString() : std::string("nothing");
    }

    // Where the keyboard is while a control is away: a control a person can use, on the same screen.
    void expectOnTheScreen(QWidget *away)
    {
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr) << "the keyboard is nowhere";
        EXPECT_NE(now, away);
        EXPECT_TRUE(window->detail()->isAncestorOf(now)) << describe(now);
        EXPECT_TRUE(now->isVisible() && now->isEnabled()) << describe(now);
        EXPECT_TRUE(now->focusPolicy() & Qt::TabFocus) << describe(now);
    }

    // A rectangle of a widget, in its window's coordinates.
    static QRect inWindow(const QWidget *widget, const QRect &rect)
    {
        return rect.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
    }

    static QRect rowRect(QTableView *view, int row)
    {
        QRect rect;
        for (int column = 0; column < view->model()->columnCount(); ++column)
            rect |= view->visualRect(view->model()->index(row, column));
        return inWindow(view->viewport(), rect.intersected(view->viewport()->rect()));
    }

    static QRect sectionRect(QHeaderView *header, int section)
    {
        return inWindow(header->viewport(), QRect(header->sectionViewportPosition(section), 0,
                                                   header->sectionSize(section), header->viewport()->height()));
    }
};

} // namespace

// Keys only, in both palettes: each kind of focus stop the window has shows the kit's ring on all four sides,
// around the control (or, in a list, a table or its headings, inside the row or heading that has the keyboard).
TEST_F(Focus, EveryKindOfStopShowsTheWholeRingInBothPalettes)
{
    struct Case {
        QString what;
        Pane pane;
        std::function<bool(QWidget *)> stop;
        std::function<RingSides(QWidget *)> ring;
    };
    const auto around = [](QWidget *w) { return ringAround(w); };
    const QList<Case> cases{
        {QStringLiteral("the sidebar's row"), Pane::all(),
         [this](QWidget *w) { return w == window->sidebar(); },
         [this](QWidget *) {
             Sidebar &sidebar = *window->sidebar();
             return ringAlong(window, inWindow(sidebar.viewport(), sidebar.visualRect(sidebar.currentIndex())),
                              -12, 0);
         }},
        {QStringLiteral("Rescan"), Pane::all(), named(QStringLiteral("Rescan")), around},
        // The chosen segment, or the menu that stands for the segments in a narrow window, named as the filter.
        {QStringLiteral("a segment of the format filter"), Pane::all(),
         [](QWidget *w) { return named(QStringLiteral("All"))(w) || named(QStringLiteral("Format"))(w); }, around},
        {QStringLiteral("a table heading"), Pane::all(), named(QStringLiteral("Name")),
         [](QWidget *w) {
             auto *header = qobject_cast<QHeaderView *>(w);
             return ringAlong(w->window(), sectionRect(header, PluginTableModel::nameColumn), -4, 0);
         }},
        {QStringLiteral("the table's first row"), Pane::all(), named(QStringLiteral("All plugins")),
         [](QWidget *w) { return ringAlong(w->window(), rowRect(qobject_cast<QTableView *>(w), 0), -4, 0); }},
        {QStringLiteral("a Home card"), Pane::dashboard(), named(QStringLiteral("Sibelius")), around},
        // The bar is as wide as its page, up to the window's edge: the chosen tab is ringed.
        {QStringLiteral("the chosen tab of Disk Usage"), Pane::diskUsage(),
         [](QWidget *w) { return qobject_cast<QTabBar *>(w) != nullptr; },
         [](QWidget *w) {
             auto *bar = qobject_cast<QTabBar *>(w);
             return ringAlong(w->window(), inWindow(bar, bar->tabRect(bar->currentIndex())), -3, 0);
         }},
    };
    for (const QString &look : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(look.toStdString());
        preferences.setAppearance(look);
        start();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what.toStdString());
            choose(c.pane);
            RealInput::press(Qt::Key_Tab);
            QWidget *stop = tabTo(c.stop);
            ASSERT_NE(stop, nullptr);
            drainEvents();
            const RingSides sides = c.ring(stop);
            EXPECT_TRUE(sides.whole()) << sides.describe();
        }
    }
}

// A window that opens over another takes the keyboard without a key pressed in it; its first stop shows the ring
// all the same, and so do the stops a person reaches in it.
TEST_F(Focus, SheetsAndSettingsShowTheRingFromTheirFirstStop)
{
    for (const QString &look : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(look.toStdString());
        preferences.setAppearance(look);
        start();
        choose(Pane::all());
        Sidebar &sidebar = *window->sidebar();
        RealInput::press(Qt::Key_Down); // to Sibelius, then onto the New Mode button
        RealInput::press(Qt::Key_Down);
        RealInput::press(Qt::Key_Down);
        ASSERT_EQ(sidebar.currentIndex().row(), sidebar.newModeRow());
        RealInput::press(Qt::Key_Return);
        auto *sheet = qobject_cast<NewModeSheet *>(window->newModeSheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        drainEvents();
        QWidget *first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(ringAround(first).whole()) << focusStop(first).describe().toStdString() << ": "
                                               << ringAround(first).describe();
        // The choices are one stop; the arrows go along them.
        ASSERT_EQ(first, static_cast<QWidget *>(sheet->kindControl()->button(0)));
        RealInput::press(Qt::Key_Right);
        QWidget *choice = QApplication::focusWidget();
        ASSERT_EQ(choice, static_cast<QWidget *>(sheet->kindControl()->button(1)));
        drainEvents();
        EXPECT_TRUE(ringAround(choice).whole()) << ringAround(choice).describe();
        RealInput::press(Qt::Key_Escape);
        drainEvents();

        ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window; }));
        RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        SettingsWindow *settings = app->settingsWindow();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        QWidget *segment = tabTo([settings](QWidget *w) {
            return settings->general()->appearanceButtons().contains(qobject_cast<QToolButton *>(w));
        });
        ASSERT_NE(segment, nullptr);
        drainEvents();
        EXPECT_TRUE(ringAround(segment).whole()) << ringAround(segment).describe();
    }
}

// Tab into a table puts the keyboard on a row it shows: the first one, or the first chosen one. With nothing chosen
// yet, the first Up or Down chooses that row, and the arrows go on from there.
TEST_F(Focus, TheFirstArrowInATableChoosesTheRowTheKeyboardIsOn)
{
    struct Case {
        QString what;
        std::optional<int> chosenBefore; // a row clicked before the keyboard comes back
        QList<Qt::Key> keys;
        QList<int> chosen; // after each key
    };
    const QList<Case> cases{
        {QStringLiteral("Down"), std::nullopt, {Qt::Key_Down, Qt::Key_Down}, {0, 1}},
        {QStringLiteral("Up"), std::nullopt, {Qt::Key_Up, Qt::Key_Down}, {0, 1}},
        {QStringLiteral("Down from a chosen row"), 1, {Qt::Key_Down}, {2}},
        {QStringLiteral("Up from a chosen row"), 2, {Qt::Key_Up}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        start(); // a fresh window, so the table has no keyboard row yet
        choose(Pane::all());
        QTableView *view = table()->table();
        if (c.chosenBefore) {
            RealInput::click(view, view->model()->index(*c.chosenBefore, PluginTableModel::nameColumn));
            drainEvents();
            window->sidebar()->setFocus(Qt::MouseFocusReason);
        }
        RealInput::press(Qt::Key_Tab);
        ASSERT_EQ(tabTo(named(QStringLiteral("All plugins"))), view);
        drainEvents();
        const int keyboardRow = c.chosenBefore.value_or(0);
        EXPECT_EQ(view->currentIndex().row(), keyboardRow);
        EXPECT_TRUE(ringAlong(window, rowRect(view, keyboardRow), -4, 0).whole());
        EXPECT_EQ(table()->selectedRows(), c.chosenBefore ? QList<int>{*c.chosenBefore} : QList<int>{});
        for (qsizetype i = 0; i < c.keys.size(); ++i) {
            RealInput::press(c.keys[i]);
            drainEvents();
            EXPECT_EQ(table()->selectedRows(), QList<int>{c.chosen[i]}) << "after key " << i + 1;
            EXPECT_TRUE(ringAlong(window, rowRect(view, c.chosen[i]), -4, 0).whole());
        }
    }
}

// Work that takes a control away under the keyboard (Rescan swapped for a spinner, the inspector's switches and
// buttons disabled while the store works): the keyboard waits on the same screen meanwhile, never on a hidden page, the sidebar or
// nothing, and the control has it again once the work is done.
TEST_F(Focus, ControlsAwayDuringWorkTakeTheKeyboardBackAfterIt)
{
    start();
    struct Case {
        QString what;
        Pane pane;
        std::function<QWidget *()> reach; // keys to the control; returns it
        std::function<void()> startWork;
    };
    const auto rescan = [this] { return tabTo(named(QStringLiteral("Rescan"))); };
    const auto formatSwitch = [this] {
        inspect(0);
        return tabTo(named(QStringLiteral("Alpha VST3")));
    };
    const auto severalModes = [this] {
        inspect(0);
        QTableView *view = table()->table();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view->visualRect(view->model()->index(1, PluginTableModel::nameColumn)).center());
        drainEvents();
        return tabTo(named(QStringLiteral("Modes")));
    };
    const auto rescanKey = [] { RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_R)); };
    const QList<Case> cases{
        {QStringLiteral("Rescan on Home"), Pane::dashboard(), rescan, [] { RealInput::press(Qt::Key_Space); }},
        {QStringLiteral("Rescan over the table"), Pane::all(), rescan, [] { RealInput::press(Qt::Key_Space); }},
        {QStringLiteral("a copy's switch in the inspector"), Pane::all(), formatSwitch, rescanKey},
        {QStringLiteral("the Modes button of several products"), Pane::all(), severalModes, rescanKey},
    };
    holdScans();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        choose(c.pane);
        QPointer<QWidget> control = c.reach();
        ASSERT_NE(control, nullptr);
        const QString name = accessibleText(control, QAccessible::Name);
        c.startWork();
        drainEvents();
        ASSERT_TRUE(store->working());
        expectOnTheScreen(control);
        openGate();
        QWidget *after = QApplication::focusWidget();
        EXPECT_EQ(after ? accessibleText(after, QAccessible::Name) : QString(), name) << describe(after);
        EXPECT_TRUE(after && after->isVisible() && after->isEnabled());
    }
}

// A person who uses the keyboard while Rescan is away keeps it where they are: a key that moves it on, and one
// that acts on the control standing in (the inspector button's Space) alike.
TEST_F(Focus, AKeyPressedMeanwhileKeepsTheKeyboardWhereItIs)
{
    start();
    choose(Pane::all());
    holdScans();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Space");
        ASSERT_NE(tabTo(named(QStringLiteral("Rescan"))), nullptr);
        RealInput::press(Qt::Key_Space);
        drainEvents();
        ASSERT_TRUE(store->working());
        RealInput::press(key);
        drainEvents();
        QWidget *chosen = QApplication::focusWidget();
        ASSERT_NE(chosen, nullptr);
        openGate();
        EXPECT_EQ(QApplication::focusWidget(), chosen) << describe(QApplication::focusWidget());
    }
}

// The inspector's switch stages a change, Ctrl+Return opens the apply sheet, Return applies, Return closes: at each
// step the keyboard is where the person is, and at the end it is back on the switch (built anew by the rescan,
// its bundle renamed), ringed.
TEST_F(Focus, TheApplySheetGivesTheKeyboardBackToTheSwitchThatOpenedIt)
{
    start();
    choose(Pane::all());
    inspect(0);
    QWidget *toggle = tabTo(named(QStringLiteral("Alpha VST3")));
    ASSERT_NE(toggle, nullptr);
    RealInput::press(Qt::Key_Space);
    drainEvents();
    ASSERT_EQ(store->pending().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), toggle);

    RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    drainEvents();
    ApplySheet *sheet = app->sheets().sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_EQ(QApplication::focusWidget(), sheet->applyButton());

    RealInput::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([this, sheet] { return sheet->phase() == ApplySheet::Phase::done && !store->working(); }));
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), sheet->closeButton());

    RealInput::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window; }));
    drainEvents();
    QWidget *after = QApplication::focusWidget();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(qobject_cast<ToggleSwitch *>(after)) << describe(after);
    EXPECT_EQ(accessibleText(after, QAccessible::Name), QStringLiteral("Alpha VST3")) << describe(after);
    EXPECT_TRUE(ringAround(after).whole()) << ringAround(after).describe();
}

// A Home card's Apply opens the sheet; Escape closes it. The keyboard is back on that Apply when it can take it,
// else on its neighbour on Home, ringed either way.
TEST_F(Focus, EscapeInTheSheetOfAHomeCardLeavesARingedControlOnHome)
{
    start();
    choose(Pane::dashboard());
    QWidget *apply = tabTo(named(QStringLiteral("Apply"), QStringLiteral("Sibelius")));
    ASSERT_NE(apply, nullptr);
    RealInput::press(Qt::Key_Space);
    drainEvents();
    ApplySheet *sheet = app->sheets().sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    RealInput::press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window; }));
    drainEvents();
    QWidget *after = QApplication::focusWidget();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(window->currentScreen()->isAncestorOf(after)) << describe(after);
    EXPECT_TRUE(after->isEnabled() && after->isVisible());
    EXPECT_TRUE(ringAround(after).whole()) << describe(after) << ": " << ringAround(after).describe();
}

