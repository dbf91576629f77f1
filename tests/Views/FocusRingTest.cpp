#include "FocusRing.h"
#include "FocusWalk.h"
#include "RealInput.h"
#include "ShellFixture.h"

#include "Views/Kit/SegmentedControl.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Modes/NewModeSheet.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/Settings.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/Sidebar.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct FocusRings : ShellFixture, ::testing::Test {
    std::unique_ptr<MainWindow> window;

    void populate()
    {
        install(PluginFormat::vst3, QStringLiteral("Alpha"));
        install(PluginFormat::au, QStringLiteral("Beta"));
        install(PluginFormat::clap, QStringLiteral("Gamma"));
        scan();
    }

    void open()
    {
        window = std::make_unique<MainWindow>(*store, preferences);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(RealInput::activate(window.get()));
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    // The destination chosen with a click, then the keyboard in the sidebar.
    void choose(const Pane &pane)
    {
        Sidebar &sidebar = *window->sidebar();
        RealInput::click(&sidebar, sidebar.rows()->index(sidebar.rowOf(pane), 0));
        drainEvents();
        ASSERT_EQ(window->selection(), pane);
    }

    PluginTableView *table() const { return qobject_cast<PluginTableView *>(window->currentScreen()); }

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
TEST_F(FocusRings, EveryKindOfStopShowsTheWholeRingInBothPalettes)
{
    populate();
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
             return ringAlong(window.get(), inWindow(sidebar.viewport(), sidebar.visualRect(sidebar.currentIndex())),
                              -12, 0);
         }},
        {QStringLiteral("Rescan"), Pane::all(), named(QStringLiteral("Rescan")), around},
        {QStringLiteral("a segment of the format filter"), Pane::all(), named(QStringLiteral("All")), around},
        {QStringLiteral("a table heading"), Pane::all(), named(QStringLiteral("Name")),
         [](QWidget *w) {
             auto *header = qobject_cast<QHeaderView *>(w);
             return ringAlong(w->window(), sectionRect(header, PluginTableModel::nameColumn), -4, 0);
         }},
        {QStringLiteral("the table's first row"), Pane::all(), named(QStringLiteral("All plugins")),
         [](QWidget *w) { return ringAlong(w->window(), rowRect(qobject_cast<QTableView *>(w), 0), -4, 0); }},
        {QStringLiteral("a Home card"), Pane::dashboard(), named(QStringLiteral("Sibelius")), around},
    };
    for (const QString look : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(look.toStdString());
        preferences.setAppearance(look);
        open();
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
        window.reset();
    }
}

// A window that opens over another takes the keyboard without a key pressed in it; its first stop shows the ring
// all the same, and so do the stops a person reaches in it.
TEST_F(FocusRings, SheetsAndSettingsShowTheRingFromTheirFirstStop)
{
    populate();
    for (const QString look : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(look.toStdString());
        preferences.setAppearance(look);
        open();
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
        window.reset();

        SettingsWindow settings(*store, preferences, *login, *dialogs);
        ASSERT_TRUE(RealInput::activate(&settings));
        QWidget *segment = tabTo([&settings](QWidget *w) {
            return settings.general()->appearanceButtons().contains(qobject_cast<QToolButton *>(w));
        });
        ASSERT_NE(segment, nullptr);
        drainEvents();
        EXPECT_TRUE(ringAround(segment).whole()) << ringAround(segment).describe();
    }
}

// Tab into a table puts the keyboard on a row it shows: the first one, or the first chosen one. With nothing chosen
// yet, the first Up or Down chooses that row, and the arrows go on from there.
TEST_F(FocusRings, TheFirstArrowInATableChoosesTheRowTheKeyboardIsOn)
{
    populate();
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
        open(); // a window of its own, so the table has no keyboard row yet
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
        EXPECT_TRUE(ringAlong(window.get(), rowRect(view, keyboardRow), -4, 0).whole());
        EXPECT_EQ(table()->selectedRows(), c.chosenBefore ? QList<int>{*c.chosenBefore} : QList<int>{});
        for (qsizetype i = 0; i < c.keys.size(); ++i) {
            RealInput::press(c.keys[i]);
            drainEvents();
            EXPECT_EQ(table()->selectedRows(), QList<int>{c.chosen[i]}) << "after key " << i + 1;
            EXPECT_TRUE(ringAlong(window.get(), rowRect(view, c.chosen[i]), -4, 0).whole());
        }
    }
}
