/*
 * Drives the application object through its main window, tray menu, command actions and CSV
 * export, against the shell fixture's store, defaults and recording dialogs. A test changes
 * fixture fields such as trayAvailable, hostName or the dialogs' answer before the code that reads
 * them runs, then calls start() or a command. Afterwards it settles or drains events, so the
 * checks see the scan's and the staging's results.
 */
#include "ShellFixture.h"

#include "Model/StoreSummary.h"
#include "Views/ApplySheet.h"
#include "Views/ContentView.h"
#include "Views/ElidedLabel.h"
#include "Views/Label.h"
#include "Views/MenuBarMenu.h"
#include "Views/Settings.h"
#include "Views/SymbolView.h"
#include "Views/ToggleSwitch.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct App : ShellFixture, ::testing::Test {
    // Null until start(), so a test can first install plug-ins, set a walk function or choose tray
    // availability.
    std::unique_ptr<VelmorApp> app;

    // Builds the app from the fixture's store, preferences and services, starts it, then settles.
    // The first scan is counted in start(), so tests read the store only after this returns.
    void start()
    {
        app = std::make_unique<VelmorApp>(*store, preferences, appServices());
        app->start();
        settle();
    }

    // Waiting for the store alone is not enough: whatever the finished work posted to the main
    // thread is still queued until the events are drained.
    void settle()
    {
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    // The setup items of a tray menu: the actions between the first two separators.
    static QList<QAction *> setupItems(QMenu *menu)
    {
        // Only the run after the first separator counts. For actions [header, separator, All,
        // Sibelius, separator, Rescan, Quit], separators is 1 for All and Sibelius, and 2 from
        // Rescan on, giving those two.
        QList<QAction *> items;
        int separators = 0;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                ++separators;
            else if (separators == 1)
                items.append(action);
        }
        return items;
    }
};

} // namespace

TEST_F(App, ClosingTheLastWindowQuitsOnlyWhenNoTrayMenuCanBringItBack)
{
    // stored is what the defaults hold under the menu-bar key (none means the key is removed),
    // tray is whether a tray is offered, and quits is the expected answer.
    struct Case {
        std::optional<DefaultsValue> stored;
        bool tray;
        bool quits;
    };
    // With a tray, only an explicit false quits; a missing key or an unreadable value like
    // "garbage" keeps the tray menu. Without a tray every case quits.
    const QList<Case> cases{
        {std::nullopt, true, false},
        {true, true, false},
        {false, true, true},
        {QStringLiteral("garbage"), true, false},
        {std::nullopt, false, true},
        {true, false, true},
    };
    for (const Case &c : cases) {
        if (c.stored)
            defaults->setValue(AppPreferences::showMenuBarKey, *c.stored);
        else
            defaults->remove(AppPreferences::showMenuBarKey);
        // Set before each construction, because the quit choice is checked right after the app is
        // built.
        trayAvailable = c.tray;
        VelmorApp velmor(*store, preferences, appServices());
        EXPECT_EQ(velmor.quitsOnLastWindowClosed(), c.quits);
        // The app's own answer and Qt's global flag must agree.
        EXPECT_EQ(QApplication::quitOnLastWindowClosed(), c.quits);
    }
    // Without a tray the stored choice is left as it was.
    EXPECT_EQ(defaults->boolean(AppPreferences::showMenuBarKey), true);
}

TEST_F(App, TheMainWindowIsMadeAfreshWhenReopenedAndRescansEachTime)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    // Shared and atomic so the lambda copy held by the store and the test see one count, wherever
    // the store runs its walk.
    auto walks = std::make_shared<std::atomic<int>>(0);
    store->setWalkFunction([walks](const QStringList &roots, bool aax) {
        ++*walks;
        return PluginStore::walk(roots, aax);
    });
    start();
    QPointer<MainWindow> first = app->mainWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_EQ(walks->load(), 1) << "one walk for the first show, started before the window was built";
    // Shown again after hiding: a show of its own, with its own rescan.
    first->hide();
    first->show();
    settle();
    EXPECT_EQ(walks->load(), 2);
    // The ideal size is clipped to the screen's free area, then raised to the minimum, so on a
    // screen smaller than the minimum the minimum still wins.
    EXPECT_EQ(first->size(), MainWindow::idealWindowSize.boundedTo(first->screen()->availableGeometry().size())
                                 .expandedTo(MainWindow::minimumWindowSize));
    // A non-default pane, so the dashboard seen later proves the second window was newly made and
    // not restored.
    first->setSelection(Pane::duplicates());
    first->close();
    drainEvents();
    // The guarded pointer goes null once the closed window is destroyed.
    EXPECT_FALSE(first);

    install(PluginFormat::au, QStringLiteral("Beta"));
    MainWindow *second = app->showMainWindow();
    EXPECT_TRUE(store->working()) << "reopening rescans";
    settle();
    EXPECT_EQ(store->items().size(), 2);
    EXPECT_EQ(walks->load(), 3);
    EXPECT_EQ(second->selection(), Pane::dashboard());
}

TEST_F(App, TrayMenuNamesTheSetupMarksActiveOnesAndDisablesThemWhileWorking)
{
    const QString alpha = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    MenuBarMenu menu(*store, {});
    QList<QAction *> items = setupItems(menu.menu());
    ASSERT_EQ(items.size(), 2) << "no modes: the two built-in setups";
    EXPECT_EQ(menu.menu()->actions().constFirst()->text(), QStringLiteral("All Plugins On"));
    EXPECT_FALSE(menu.menu()->actions().constFirst()->isEnabled());
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->text(), QStringLiteral("Sibelius"));
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[1]->isEnabled());

    // Staged Sibelius mode is marked at once; everything on disk is still on.
    store->createMode(QStringLiteral("A & B"), {alpha}, std::nullopt, std::nullopt);
    store->stageSibeliusMode();
    drainEvents();
    items = setupItems(menu.menu());
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(menu.menu()->actions().constFirst()->text(), QStringLiteral("All Plugins On"));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[1]->isEnabled());
    // A lone ampersand in action text marks a shortcut letter, so the mode name shows its
    // ampersand doubled.
    EXPECT_EQ(items[2]->text(), QStringLiteral("A && B"));
    EXPECT_TRUE(items[2]->isChecked());

    store->scan(true);
    menu.rebuild();
    ASSERT_TRUE(store->working());
    for (QAction *item : setupItems(menu.menu()))
        EXPECT_FALSE(item->isEnabled());
    const QList<QAction *> all = menu.menu()->actions();
    // During a scan the setup items are disabled, but the last two actions stay usable, the last
    // being Quit.
    EXPECT_TRUE(all[all.size() - 2]->isEnabled());
    EXPECT_TRUE(all.constLast()->isEnabled());
    EXPECT_EQ(all.constLast()->text(), QStringLiteral("Quit Velmor"));
    settle();
}

TEST_F(App, ChoosingASetupWithTheWindowOpenStagesAndOpensTheSheet)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    start();
    // The staging is passed as a callable so the app decides when it runs.
    app->chooseSetup([this] { store->stageSibeliusMode(); });
    drainEvents();
    EXPECT_EQ(store->pending().size(), 1);
    EXPECT_TRUE(store->showApply());
    ASSERT_NE(app->sheets().sheet(), nullptr);
    EXPECT_EQ(app->sheets().sheet()->phase(), ApplySheet::Phase::confirm);
    app->sheets().sheet()->reject();
    drainEvents();

    // Nothing to stage: the window comes forward, no sheet.
    store->discardPending();
    app->chooseSetup([this] { store->stageEnableAll(); });
    drainEvents();
    EXPECT_TRUE(store->pending().isEmpty());
    EXPECT_FALSE(store->showApply());
}

TEST_F(App, ChoosingASetupWithTheWindowClosedStagesAfterItsRescanPublished)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    trayAvailable = true;
    start();
    app->mainWindow()->close();
    drainEvents();
    ASSERT_FALSE(app->mainWindow());

    // The window is closed, so choosing reopens it, and its rescan must publish before the staging
    // runs. Pending stays empty while the store works.
    app->chooseSetup([this] { store->stageSibeliusMode(); });
    ASSERT_TRUE(app->mainWindow());
    EXPECT_TRUE(store->working()) << "the window's own rescan runs first";
    EXPECT_TRUE(store->pending().isEmpty());
    settle();
    EXPECT_EQ(store->pending().size(), 1) << "the choice survives the rescan";
    ASSERT_NE(app->sheets().sheet(), nullptr);
    EXPECT_EQ(app->sheets().sheet()->phase(), ApplySheet::Phase::confirm);
}

TEST_F(App, WithoutATrayThereIsNoTrayMenuAndTheLastWindowQuits)
{
    trayAvailable = false;
    start();
    EXPECT_EQ(app->tray(), nullptr);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(defaults->contains(AppPreferences::showMenuBarKey));
}

TEST_F(App, PluginsMenuEnablementFollowsItemsPendingAndWork)
{
    const QString alpha = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    start();
    const VelmorApp::Commands &c = app->commands();
    EXPECT_EQ(c.settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(c.exportCSV->isEnabled());
    EXPECT_FALSE(c.reviewChanges->isEnabled());
    EXPECT_FALSE(c.discard->isEnabled());
    // One pending change enables review and discard. Starting a scan disables them again while
    // rescan and the setup commands stay enabled.
    store->setDesired(item(alpha), false);
    drainEvents();
    EXPECT_TRUE(c.reviewChanges->isEnabled());
    EXPECT_TRUE(c.discard->isEnabled());
    store->scan(true);
    drainEvents();
    EXPECT_FALSE(c.reviewChanges->isEnabled());
    EXPECT_FALSE(c.discard->isEnabled());
    EXPECT_TRUE(c.rescan->isEnabled());
    EXPECT_TRUE(c.sibeliusMode->isEnabled());
    EXPECT_TRUE(c.enableAll->isEnabled());
    settle();

    // Both removals, since the installed bundle may be a file or a folder.
    QFile::remove(alpha);
    QDir(alpha).removeRecursively();
    scan();
    EXPECT_FALSE(c.exportCSV->isEnabled());

    // Both windows' menus list the commands.
    const QStringList menus{app->mainWindow()->menuBar()->actions()[0]->text(),
                            app->mainWindow()->menuBar()->actions()[1]->text()};
    EXPECT_EQ(menus, (QStringList{QStringLiteral("Velmor"), QStringLiteral("Plugins")}));
}

TEST_F(App, CsvExportProposesTheHostsNameProbesMissingArchitecturesAndReports)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    install(PluginFormat::au, QStringLiteral("Beta"));
    start();

    // Cancelled: nothing written, nothing said.
    hostName = QStringLiteral("Studio/A:B");
    const QString before = store->lastMessage();
    app->exportCSV();
    drainEvents();
    // No answer is set yet, so the save dialog is cancelled: one request recorded, and the store's
    // message unchanged.
    ASSERT_EQ(dialogs->saves.size(), 1);
    EXPECT_EQ(dialogs->saves[0].proposedName, QStringLiteral("Velmor plugins - StudioAB.csv"));
    EXPECT_EQ(dialogs->saves[0].defaultSuffix, QStringLiteral("csv"));
    EXPECT_EQ(store->lastMessage(), before);

    hostName.clear();
    const QString path = tree.dir.path() + QStringLiteral("/out.csv");
    dialogs->answer = path;
    // The export finishes on its own, so the test waits on the signal count instead of draining.
    QSignalSpy finished(app.get(), &VelmorApp::csvExportFinished);
    app->exportCSV();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(dialogs->saves[1].proposedName, QStringLiteral("Velmor plugins - Mac.csv"));
    // One architecture probe per exported item, two here. The results stay local to the export.
    EXPECT_EQ(probes, 2);
    EXPECT_TRUE(libraryCheck.archs().isEmpty()) << "the shared check is not updated";
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Name,Vendor,Format,Version,Enabled,Architecture,Size (bytes),Path"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Alpha,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Beta,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",Apple silicon,"))) << "the probed architecture";
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Exported 2 items."));
    EXPECT_FALSE(store->lastError());

    // A folder that does not exist makes the write fail, which is reported as an error message.
    dialogs->answer = tree.dir.path() + QStringLiteral("/missing/out.csv");
    app->exportCSV();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Export error."));
    EXPECT_TRUE(store->lastError());
}
