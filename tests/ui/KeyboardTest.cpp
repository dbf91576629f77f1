/*
 * Checks keyboard navigation of the real main window: for each destination, reached with a click
 * on its sidebar row and sometimes a further click, focus is walked with Tab and then with
 * Shift+Tab from the widget that holds it. KeyboardFixture opens the window and fills the store.
 * walkFocus and its helpers judge each walk. Each case calls choose, then its extra step if any,
 * then the two walks in that order, because the backward walk starts where the forward walk must
 * have ended.
 */
#include "FocusWalk.h"
#include "ShellFixture.h"

#include "Views/ContentView.h"
#include "Views/DiskUsageView.h"
#include "Views/PluginTableModel.h"
#include "Views/PluginTableView.h"
#include "Views/Sidebar.h"

#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Owns the window through a unique_ptr for the length of one test. open and populate use the
// store, preferences and file dialogs that ShellFixture provides.
struct KeyboardFixture : ShellFixture, ::testing::Test {
    std::unique_ptr<MainWindow> window;

    void open()
    {
        window = std::make_unique<MainWindow>(*store, preferences);
        // With delete-on-close off, a close does not delete the window, which the unique_ptr owns.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setFileDialogs(dialogs);
        window->show();
        window->activateWindow();
        // Waits until the store reports it is no longer working, so the opening scan has ended
        // before any key is pressed.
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
        // Focus is set by hand after the click so the walk starts on the sidebar. An ASSERT
        // failing here returns only from choose, not from the test.
        sidebar.setFocus(Qt::MouseFocusReason);
        drainEvents();
        ASSERT_EQ(window->selection(), pane);
    }

    void populate()
    {
        // Alpha in two formats plus a second VST3 copy under Where::home gives the library a
        // duplicate. Beta and Gamma add more formats.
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
    // A saved mode holding the first item, so the sidebar has a mode row and the mode screen has
    // content to walk.
    const std::optional<PluginMode> mode
        = store->createMode(QStringLiteral("Mixing"), {store->items().constFirst().id}, std::nullopt, std::nullopt);
    open();
    struct Case {
        Pane pane;
        std::function<void()> then; // what the user does on the screen before walking it
        QString what;
    };
    // Builds the extra step for a Disk Usage tab: click tab index on the current DiskUsageView,
    // then give focus back to the sidebar so the walk still starts there. Index 0 is the overview
    // case, which has no step.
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
    // A failure message names the case and, below, the direction.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        choose(c.pane);
        if (c.then)
            c.then();
        // The widget to come back to. Both walks must end on it.
        QWidget *start = QApplication::focusWidget();
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
            // Fails the Shift+Tab pass if the Tab walk left focus anywhere but start.
            ASSERT_EQ(QApplication::focusWidget(), start);
            const FocusWalk walk = walkFocus(window.get(), forward);
            // A walk that never comes back reports the stop where it stuck and the chain of stops
            // before it.
            EXPECT_TRUE(walk.returned) << "stuck at " << walk.trap.toStdString() << " after\n"
                                       << walk.chain().toStdString();
            // The lists from unreached, unnamed and alike must all be empty. unreached is checked
            // against the whole window.
            EXPECT_EQ(unreached(window.get(), walk), QStringList()) << walk.chain().toStdString();
            EXPECT_EQ(unnamed(walk), QStringList());
            EXPECT_EQ(alike(walk), QStringList());
        }
    }
}
