/*
 * Tests drive the application object end to end on a live Qt event loop: window lifetime and
 * placement, the tray menu, choosing setups, menu commands and shortcuts, CSV export, quitting
 * while work runs, translated texts, handing a later start to the running copy, and merging
 * settings between copies. The App fixture builds a VelmorApp over the shared fixture's store,
 * preferences and services. start() and settle() wait until the store is idle and posted events
 * are delivered, so each assertion sees a finished state. runUntilQuit enters QApplication::exec
 * so quit paths run as they do in the real program, and a watchdog turns a hang into a failure.
 * Input goes through RealInput and QTest clicks and key presses rather than triggering actions
 * directly.
 */
#include "FileSizeLimit.h"
#include "RealInput.h"
#include "RealProgram.h"
#include "ShellFixture.h"

#include "Model/Store/StoreSummary.h"
#include "Platform/SingleInstance.h"
#include "Platform/ItemMover.h"
#include "Platform/UserDefaults.h"
#include "Views/Tools/DiskUsageModel.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Kit/SymbolView.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Window/ApplySheet.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/MenuBarMenu.h"
#include "Views/Window/QtTexts.h"
#include "Views/Window/Settings.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/Sidebar.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QMutex>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <sys/stat.h>

namespace {

struct App : ShellFixture, ::testing::Test {
    // Null until start(); tests reset it to drop the application between cases, and a later
    // start() builds a fresh one over the same store and preferences.
    std::unique_ptr<VelmorApp> app;

    void start()
    {
        app = std::make_unique<VelmorApp>(*store, preferences, appServices());
        // Starting shows the main window, whose first show begins a rescan, so start() settles
        // before any test looks at the store.
        app->start();
        settle();
    }

    void settle()
    {
        // Waiting only for the store to go idle is not enough: the finished work's results still
        // reach the views through queued events, which drainEvents then delivers.
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    // Runs the application's own event loop, with `inLoop` as its first step, until the program quits or the time
    // is up; true when it quit.
    static bool runUntilQuit(const std::function<void()> &inLoop, int timeoutMs = 8000)
    {
        // A zero-delay timer runs inLoop only after exec has begun, so quit requests made there
        // meet a running loop rather than none.
        QTimer::singleShot(0, qApp, inLoop);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // The watchdog exits with 99, so a run that never quits returns false instead of blocking
        // the test for good.
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        watchdog.start(timeoutMs);
        // Only an exit code of 0, as a normal quit gives, counts as quitting; the watchdog's 99
        // does not.
        return QApplication::exec() == 0;
    }

    // Chooses a command in the main window's menu bar with the mouse.
    void chooseFromMenu(QAction *command)
    {
        QMenuBar *bar = app->mainWindow()->menuBar();
        for (QAction *title : bar->actions()) {
            // Skips titles with no menu and menus that lack the command, so only the top-level
            // menu actually holding it is opened; a command found nowhere ends in FAIL below.
            if (!title->menu() || !title->menu()->actions().contains(command))
                continue;
            // Clicking the title's centre opens its popup the way a person would; the popup must
            // be exposed before its item can take a click.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(title->menu()));
            RealInput::click(title->menu(), command);
            return;
        }
        FAIL() << "not in the menu bar: " << command->text().toStdString();
    }

    // The settings window's language picker, with the keyboard on it.
    QComboBox *focusLanguagePicker()
    {
        QComboBox *picker = app->showSettings()->general()->languagePicker();
        // With keyboard focus on the picker, QTest key clicks sent to it choose entries as typing
        // would.
        picker->setFocus();
        drainEvents();
        return picker;
    }

    // Clicks "Quit Velmor" in the tray's menu.
    void quitFromTray()
    {
        // tray() is null without a tray, so callers set trayAvailable first.
        QMenu *menu = app->tray()->menu().menu();
        menu->popup(QPoint(10, 10));
        // The quit command is the menu's last action, as the tray-menu test checks by its text.
        RealInput::click(menu, menu->actions().constLast());
    }

    // The setup items of a tray menu: the actions between the first two separators.
    static QList<QAction *> setupItems(QMenu *menu)
    {
        QList<QAction *> items;
        int separators = 0;
        // Counts separators as it goes and keeps only non-separator actions seen while exactly one
        // has passed. For [title, sep, A, B, sep, Rescan, Quit] the result is [A, B]; the title
        // has count 0 and the trailing actions count 2.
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
    struct Case {
        std::optional<DefaultsValue> stored;
        bool tray;
        bool quits;
    };
    // Each case gives the stored show-menu-bar value (or none), whether a tray exists, and whether
    // closing the last window should quit. With a tray only a stored false quits; a missing or
    // non-boolean value counts as keeping the tray menu. Without a tray it always quits.
    const QList<Case> cases{
        {std::nullopt, true, false},
        {true, true, false},
        {false, true, true},
        {QStringLiteral("garbage"), true, false},
        {std::nullopt, false, true},
        {true, false, true},
    };
    for (const Case &c : cases) {
        // Each case writes or removes the key itself, so no case depends on what an earlier one
        // left in the defaults.
        if (c.stored)
            defaults->setValue(AppPreferences::showMenuBarKey, *c.stored);
        else
            defaults->remove(AppPreferences::showMenuBarKey);
        trayAvailable = c.tray;
        // Constructing the application, without start(), already decides the quit policy and sets
        // Qt's global flag to match.
        VelmorApp velmor(*store, preferences, appServices());
        EXPECT_EQ(velmor.quitsOnLastWindowClosed(), c.quits);
        EXPECT_EQ(QApplication::quitOnLastWindowClosed(), c.quits);
    }
    // Without a tray the stored choice is left as it was.
    EXPECT_EQ(defaults->boolean(AppPreferences::showMenuBarKey), true);
}

TEST_F(App, TheMainWindowIsMadeAfreshWhenReopenedAndRescansEachTime)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    // A shared atomic counter: the walk function is a copy held by the store, and the test reads
    // the same count it bumps.
    auto walks = std::make_shared<std::atomic<int>>(0);
    store->setWalkFunction([walks](const QStringList &roots, bool aax) {
        ++*walks;
        // Delegates to the real walk so the counted walks still find what is installed on disk.
        return LibraryWalk::walk(roots, aax);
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
    // Expected size: the ideal size clipped to the screen's available area, then grown back to at
    // least the minimum. On a screen smaller than the ideal the window fills the screen, unless
    // that is below the minimum, which wins.
    EXPECT_EQ(first->size(), MainWindow::idealWindowSize.boundedTo(first->screen()->availableGeometry().size())
                                 .expandedTo(MainWindow::minimumWindowSize));
    // Selecting the duplicates pane gives the window state that a merely reshown window would
    // keep; the second window's dashboard selection then shows it is new.
    const QModelIndex duplicates = first->sidebar()->rows()->index(first->sidebar()->rowOf(Pane::duplicates()), 0);
    RealInput::click(first->sidebar(), duplicates);
    ASSERT_EQ(first->selection(), Pane::duplicates());
    first->close();
    drainEvents();
    // The QPointer going null shows closing deletes the window once events drain, rather than
    // hiding it.
    EXPECT_FALSE(first);

    // Installed after the last scan, so only the rescan on reopening can bring the count to two.
    install(PluginFormat::au, QStringLiteral("Beta"));
    MainWindow *second = app->showMainWindow();
    EXPECT_TRUE(store->working()) << "reopening rescans";
    settle();
    EXPECT_EQ(store->items().size(), 2);
    EXPECT_EQ(walks->load(), 3);
    EXPECT_EQ(second->selection(), Pane::dashboard());
}

// A start opens the main window where the settings say it was left, fitted to this machine's screen, and closing
// it keeps where the person left it.
TEST_F(App, TheMainWindowOpensWhereItWasLeft)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A frame wholly on the primary screen, so fitting leaves its position as stored.
    const QRect left(screen.topLeft() + QPoint(0, 20), MainWindow::minimumWindowSize);
    preferences.setWindowFrame({left, false});
    start();
    QPointer<MainWindow> window = app->mainWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(QRect(window->pos(), window->size()),
              WindowPlacement::fitted(left, {screen}, screen, MainWindow::minimumWindowSize));
    EXPECT_EQ(window->pos(), left.topLeft());

    // Moved and resized just before closing; the frame read back afterwards must be this one, so
    // closing writes the window's last frame.
    window->move(screen.topLeft() + QPoint(0, 10));
    window->resize(MainWindow::minimumWindowSize + QSize(4, 4));
    window->close();
    drainEvents();
    EXPECT_EQ(preferences.windowFrame(),
              (AppPreferences::WindowFrame{QRect(screen.topLeft() + QPoint(0, 10), MainWindow::minimumWindowSize + QSize(4, 4)), false}));
}

TEST_F(App, TrayMenuNamesTheSetupMarksActiveOnesAndDisablesThemWhileWorking)
{
    const QString alpha = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    // The menu is built on the store alone, without a running application, so its items follow the
    // store's state directly.
    MenuBarMenu menu(*store, {});
    QList<QAction *> items = setupItems(menu.menu());
    ASSERT_EQ(items.size(), 2) << "no modes: the two built-in setups";
    // The first action names the current setup and is disabled, serving as a label rather than a
    // command.
    EXPECT_EQ(menu.menu()->actions().constFirst()->text(), QStringLiteral("All Plugins On"));
    EXPECT_FALSE(menu.menu()->actions().constFirst()->isEnabled());
    EXPECT_TRUE(items[0]->isChecked());
    // The active setup is checked and disabled, since choosing it again would change nothing.
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->text(), QStringLiteral("Sibelius"));
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[1]->isEnabled());

    // Staged Sibelius mode is marked at once; everything on disk is still on.
    store->createMode(QStringLiteral("A & B"), {alpha}, std::nullopt, std::nullopt);
    // Staging changes only what is pending; nothing on disk moves, so the all-on setup stays
    // checked beside the staged one.
    store->stageSibeliusMode();
    drainEvents();
    items = setupItems(menu.menu());
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(menu.menu()->actions().constFirst()->text(), QStringLiteral("All Plugins On"));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[1]->isEnabled());
    // QAction treats a single & as a mnemonic mark, so the mode name shows with it doubled.
    EXPECT_EQ(items[2]->text(), QStringLiteral("A && B"));
    EXPECT_TRUE(items[2]->isChecked());

    // A scan started in the background leaves the store working while the menu is rebuilt.
    store->scan(true);
    menu.rebuild();
    ASSERT_TRUE(store->working());
    for (QAction *item : setupItems(menu.menu()))
        EXPECT_FALSE(item->isEnabled());
    const QList<QAction *> all = menu.menu()->actions();
    // While working, every setup item is disabled, but the last two actions, the final one being
    // Quit, stay available.
    EXPECT_TRUE(all[all.size() - 2]->isEnabled());
    EXPECT_TRUE(all.constLast()->isEnabled());
    EXPECT_EQ(all.constLast()->text(), QStringLiteral("Quit Velmor"));
    // Lets the scan finish so no work outlives the test.
    settle();
}

TEST_F(App, ChoosingASetupWithTheWindowOpenStagesAndOpensTheSheet)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    start();
    // chooseSetup takes the staging step as a function and runs it itself, so it can decide when
    // staging happens.
    app->chooseSetup([this] { store->stageSibeliusMode(); });
    drainEvents();
    EXPECT_EQ(store->pending().size(), 1);
    EXPECT_TRUE(store->showApply());
    ASSERT_NE(app->sheets().sheet(), nullptr);
    EXPECT_EQ(app->sheets().sheet()->phase(), ApplySheet::Phase::confirm);
    // Rejecting the sheet closes it; the pending change stays until discarded below.
    app->sheets().sheet()->reject();
    drainEvents();

    // Nothing to stage: the window comes forward, no sheet.
    store->discardPending();
    // With everything already on, enabling all stages nothing, and no sheet opens.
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

    // With the window closed, choosing a setup reopens it, and reopening starts a rescan.
    app->chooseSetup([this] { store->stageSibeliusMode(); });
    ASSERT_TRUE(app->mainWindow());
    EXPECT_TRUE(store->working()) << "the window's own rescan runs first";
    // Nothing is staged yet: staging waits until the rescan publishes, so the rescan's results
    // cannot overwrite the choice.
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
    // Without a tray the show-menu-bar key is never written, so a stored choice survives runs on
    // machines without one.
    EXPECT_FALSE(defaults->contains(AppPreferences::showMenuBarKey));
}

TEST_F(App, PluginsMenuEnablementFollowsItemsPendingAndWork)
{
    const QString alpha = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    start();
    const VelmorApp::Commands &c = app->commands();
    // Settings answers Ctrl+Comma.
    EXPECT_EQ(c.settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Export needs only items; Review and Discard need pending changes.
    EXPECT_TRUE(c.exportCSV->isEnabled());
    EXPECT_FALSE(c.reviewChanges->isEnabled());
    EXPECT_FALSE(c.discard->isEnabled());
    store->setDesired(item(alpha), false);
    drainEvents();
    EXPECT_TRUE(c.reviewChanges->isEnabled());
    EXPECT_TRUE(c.discard->isEnabled());
    store->scan(true);
    drainEvents();
    // While the store works, Review and Discard are disabled, but Rescan and both setup commands
    // stay enabled.
    EXPECT_FALSE(c.reviewChanges->isEnabled());
    EXPECT_FALSE(c.discard->isEnabled());
    EXPECT_TRUE(c.rescan->isEnabled());
    EXPECT_TRUE(c.sibeliusMode->isEnabled());
    EXPECT_TRUE(c.enableAll->isEnabled());
    settle();

    // Removes the bundle whether install made it as a file or a folder, so the next scan finds no
    // items and export turns off.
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
    chooseFromMenu(app->commands().exportCSV);
    drainEvents();
    // No answer is set yet, so the dialog is cancelled: one save dialog shown, no file, and the
    // status message unchanged.
    ASSERT_EQ(dialogs->saves.size(), 1);
    EXPECT_EQ(dialogs->saves[0].proposedName, QStringLiteral("Velmor plugins - StudioAB.csv"));
    EXPECT_EQ(dialogs->saves[0].defaultSuffix, QStringLiteral("csv"));
    EXPECT_EQ(store->lastMessage(), before);

    // An empty host name falls back to "Mac" in the proposed name.
    hostName.clear();
    const QString path = tree.dir.path() + QStringLiteral("/out.csv");
    dialogs->answer = path;
    QSignalSpy finished(app.get(), &VelmorApp::csvExportFinished);
    chooseFromMenu(app->commands().exportCSV);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(dialogs->saves[1].proposedName, QStringLiteral("Velmor plugins - Mac.csv"));
    // One architecture probe for each of the two items, made for the export alone; the shared
    // library check stays empty.
    EXPECT_EQ(probes, 2);
    EXPECT_TRUE(libraryCheck.archs().isEmpty()) << "the shared check is not updated";
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the final newline, leaving the header and one row
    // for each item in name order.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Name,Vendor,Format,Version,Enabled,Architecture,Size (bytes),Path"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Alpha,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Beta,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",Apple silicon,"))) << "the probed architecture";
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Exported 2 items."));
    EXPECT_FALSE(store->lastError());

    // A path in a folder that does not exist fails the export; the message names the path and
    // marks itself as an error.
    dialogs->answer = tree.dir.path() + QStringLiteral("/missing/out.csv");
    chooseFromMenu(app->commands().exportCSV);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Not exported (no such file or folder): ") + *dialogs->answer + '.');
    EXPECT_TRUE(store->lastError());
}

// A report cut short on a full disk is an export error, not "Exported", and the earlier file stays as it was.
TEST_F(App, CsvExportOnAFullDiskIsAnErrorAndKeepsTheEarlierFile)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    start();
    const QString path = tree.dir.path() + QStringLiteral("/out.csv");
    // An earlier file at the target path, which a failed export must leave untouched.
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    dialogs->answer = path;
    QSignalSpy finished(app.get(), &VelmorApp::csvExportFinished);
    {
        // The size limit holds only inside this block, so the reads afterwards run without it.
        const FileSizeLimit diskFull(16);
        chooseFromMenu(app->commands().exportCSV);
        ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    }
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Not exported (the file is too large): ") + path + '.');
    EXPECT_TRUE(store->lastError());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    // Listing hidden files too shows the failed export left no other file behind in the folder.
    EXPECT_EQ(QDir(tree.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.csv")});
}

// The export reads a bundle's architectures only at its own path: a bundle whose name is not UTF-8 is not read through
// its text, which names the decoy beside it.
TEST_F(App, TheCsvExportNeverReadsADecoyForANameThatIsNotUtf8)
{
    const QByteArray folder = QFile::encodeName(tree.sys(folderOf(PluginFormat::vst3)));
    // The formats folder is made through QDir, but the bundles inside it below are made from raw
    // bytes.
    QDir().mkpath(tree.sys(folderOf(PluginFormat::vst3)));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const QByteArray top = QFile::encodeName(tree.dir.path());
    // A unique_ptr with a custom deleter acts as a scope guard: removeTree runs on the temporary
    // folder's bytes at the end of the test, even when an ASSERT returns early.
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray *)> cleanup(&top, [](const QByteArray *path) {
        removeTree(*path);
    });
    // Two bundles made with ::mkdir from raw bytes, so their names never pass through QString on
    // the way to disk.
    for (const QByteArray &name : {QByteArray("Bad\xff" "Name.vst3"), QByteArray("Bad\xef\xbf\xbd" "Name.vst3")})
        ASSERT_EQ(::mkdir(folder + '/' + name, 0755), 0);
    QMutex mutex;
    QStringList probed;
    AppServices services = appServices();
    // Records every path probed; the lock keeps appends from whatever thread runs the probe from
    // racing.
    services.readArchitectures = [&](const QString &path) {
        const QMutexLocker lock(&mutex);
        probed.append(path);
        return std::optional<Architectures>(Architectures{true, false});
    };
    app = std::make_unique<VelmorApp>(*store, preferences, services);
    app->start();
    settle();
    // Both folders are found as items by the scan.
    ASSERT_EQ(store->items().size(), 2);

    dialogs->answer = tree.dir.path() + QStringLiteral("/out.csv");
    QSignalSpy finished(app.get(), &VelmorApp::csvExportFinished);
    chooseFromMenu(app->commands().exportCSV);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    // Exactly one probe, at the second folder: the first folder's name does not survive conversion
    // to text, so its architectures go unread rather than being read at the path its text names.
    EXPECT_EQ(probed, QStringList{QFile::decodeName(folder + "/Bad\xef\xbf\xbd" "Name.vst3")});
}

// Quitting while a walk, an architecture check and the CSV export's probe wait on the disk: each stops at its next
// step and hands nothing back (the walk's list, the check's results, the export's file), and the program waits for
// them, but only a while.
TEST_F(App, QuittingStopsTheWorkStillRunningAndWaitsForItOnlyAWhile)
{
    // Forty items give the check and the export probe many reads to do, so a count of one read
    // each afterwards shows each stopped after its first.
    for (int i = 0; i < 40; ++i)
        install(PluginFormat::vst3, QStringLiteral("P%1").arg(i));
    std::promise<void> release;
    // The shared future is a gate: every read below blocks on disk.wait() until
    // release.set_value().
    const std::shared_future<void> disk = release.get_future().share();
    std::atomic<int> checkReads{0};
    std::atomic<int> probeReads{0};
    // The application gets its own library check whose reader blocks on the gate.
    LibraryCheck check(defaults, clock, [&](const QString &) {
        ++checkReads;
        disk.wait();
        return std::optional<Architectures>(Architectures{true, false});
    });
    AppServices services = appServices();
    services.libraryCheck = &check;
    services.readArchitectures = [&](const QString &) {
        ++probeReads;
        disk.wait();
        return std::optional<Architectures>(Architectures{true, false});
    };
    app = std::make_unique<VelmorApp>(*store, preferences, services);
    app->start();
    settle();
    ASSERT_EQ(store->items().size(), 40);

    HungWalks stuck;
    PluginStore::WalkResult more;
    // The hung walk would hand back twice the items; the count still at 40 at the end shows its
    // result was dropped.
    more.items = store->items() + store->items();
    store->setWalkFunction(stuck.walk(more));
    ASSERT_TRUE(RealInput::activate(app->mainWindow()));
    // Three pieces of work are started, each blocked on the disk: a rescan by Ctrl+R, the
    // architecture check, and a CSV export.
    RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_R));
    check.checkArchitectures(store->items());
    dialogs->answer = tree.dir.path() + QStringLiteral("/out.csv");
    chooseFromMenu(app->commands().exportCSV);
    // Quitting must only begin once the walk and both readers are actually blocked, or the test
    // would not show them stopping.
    ASSERT_TRUE(stuck.waitUntilWaiting(1));
    ASSERT_TRUE(waitFor([&] { return checkReads > 0 && probeReads > 0; }));

    // The program quits normally with all three still blocked.
    EXPECT_TRUE(runUntilQuit([] { RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_Q)); }));
    // A zero wait reports the work as not finished, since every piece is still held at the gate.
    EXPECT_FALSE(VelmorApp::waitForBackgroundWork(std::chrono::milliseconds(0)));
    release.set_value();
    stuck.release();
    // Once released, each piece ends within the wait, having taken no further step.
    EXPECT_TRUE(VelmorApp::waitForBackgroundWork(std::chrono::milliseconds(10000)));
    drainEvents();
    EXPECT_EQ(checkReads, 1);
    EXPECT_EQ(probeReads, 1);
    EXPECT_EQ(store->items().size(), 40);
    // The check's results are empty and no CSV exists: each stopped piece handed nothing back.
    EXPECT_TRUE(check.archs().isEmpty());
    EXPECT_FALSE(QFile::exists(tree.dir.path() + QStringLiteral("/out.csv")));
}

namespace {

// What a right click on a text field offers, as the field's own context menu shows it.
QStringList contextMenuTexts()
{
    QLineEdit field;
    field.setText(QStringLiteral("text"));
    field.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&field));
    // The click goes to the field's window handle; the popup it opens is found as the active popup
    // widget.
    QTest::mouseClick(field.windowHandle(), Qt::RightButton, {}, field.rect().center());
    QStringList texts;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // No popup gives an empty list, which the comparisons then fail on.
    if (!menu)
        return texts;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    menu->close();
    return texts;
}

// NativeText renders modifier names through Qt's loaded translations, which is how a language
// switch shows up in shortcut texts.
QString shortcutText(const QKeySequence &keys) { return keys.toString(QKeySequence::NativeText); }

} // namespace

TEST_F(App, QtsOwnTextsFollowTheLanguageChosenInTheSettings)
{
    start();
    ASSERT_EQ(shortcutText(app->commands().rescan->shortcut()), QStringLiteral("Ctrl+R"));
    QComboBox *picker = focusLanguagePicker();
    // Typing D moves the combo box to the first entry starting with that letter.
    QTest::keyClick(picker, Qt::Key_D); // Deutsch
    drainEvents();
    ASSERT_EQ(store->lang(), Lang::de);
    EXPECT_EQ(shortcutText(app->commands().rescan->shortcut()), QStringLiteral("Strg+R"));
    EXPECT_EQ(shortcutText(app->commands().sibeliusMode->shortcut()), QStringLiteral("Strg+Umschalt+S"));
    EXPECT_EQ(contextMenuTexts(),
              (QStringList{"&Rückgängig\tStrg+Z", "Wieder&herstellen\tStrg+Y", "&Ausschneiden\tStrg+X",
                           "&Kopieren\tStrg+C", "Einf&ügen\tStrg+V", "Löschen", "Alles auswählen\tStrg+A"}));

    // Home selects the picker's first entry.
    QTest::keyClick(picker, Qt::Key_Home); // English
    drainEvents();
    ASSERT_EQ(store->lang(), Lang::en);
    EXPECT_EQ(shortcutText(app->commands().rescan->shortcut()), QStringLiteral("Ctrl+R"));
    EXPECT_EQ(contextMenuTexts().value(0), QStringLiteral("&Undo\tCtrl+Z"));

    // The stored language applies from the start, and the catalog goes with the application.
    app.reset();
    store->setLang(Lang::es);
    start();
    EXPECT_EQ(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_R)), QStringLiteral("Control+R"));
    app.reset();
    // Once the application is gone, shortcut texts revert to English, so its translations are
    // removed with it.
    EXPECT_EQ(shortcutText(QKeySequence(Qt::CTRL | Qt::Key_R)), QStringLiteral("Ctrl+R"));
}

// The status line keeps what the last operation said, not the words: a switch of language rewrites it at once.
TEST_F(App, TheStatusLineFollowsTheLanguageChosenInTheSettings)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    install(PluginFormat::au, QStringLiteral("Beta"));
    start();
    ShellToolbar *toolbar = app->mainWindow()->detail()->toolbar();
    ASSERT_EQ(toolbar->subtitle(), QStringLiteral("Scanned: 2 plugins."));
    QComboBox *picker = focusLanguagePicker();
    // Typed after focusing the picker, D selects Deutsch; End below selects the last entry.
    QTest::keyClick(picker, Qt::Key_D); // Deutsch
    drainEvents();
    ASSERT_EQ(store->lang(), Lang::de);
    EXPECT_EQ(toolbar->subtitle(), locf(LKey::msgScanned, Lang::de, {qint64(2)}));
    QTest::keyClick(picker, Qt::Key_End); // 日本語
    drainEvents();
    EXPECT_EQ(toolbar->subtitle(), locf(LKey::msgScanned, Lang::ja, {qint64(2)}));
}

TEST(QtTexts, LanguagesWithoutACatalogKeepQtsEnglishAndPortugueseTakesTheBrazilianOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString undo = QStringLiteral("&Undo");
    // Translates in the same context Qt's line edit uses, so it shows what Qt's own texts would
    // read.
    const auto translatedUndo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
    {
        // An empty folder holds no catalogs: every language leaves Qt's English in place. This
        // QtTexts ends with its block, before the next one is made.
        QtTexts texts(folder.path());
        for (Lang lang : Langs::allCases()) {
            texts.setLanguage(lang);
            EXPECT_EQ(translatedUndo(), undo) << Langs::code(lang).toStdString();
        }
    }
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Only the Brazilian Portuguese and German catalogs are copied in; the Portuguese language
    // finds the former.
    ASSERT_TRUE(QFile::copy(qtFolder + QStringLiteral("/qtbase_pt_BR.qm"), folder.filePath(QStringLiteral("qtbase_pt_BR.qm"))));
    ASSERT_TRUE(QFile::copy(qtFolder + QStringLiteral("/qtbase_de.qm"), folder.filePath(QStringLiteral("qtbase_de.qm"))));
    QtTexts texts(folder.path());
    texts.setLanguage(Lang::pt);
    EXPECT_EQ(translatedUndo(), QStringLiteral("&Desfazer"));
    texts.setLanguage(Lang::de);
    EXPECT_EQ(translatedUndo(), QStringLiteral("&Rückgängig"));
    // A language without a catalog takes the previous one away.
    texts.setLanguage(Lang::hr);
    EXPECT_EQ(translatedUndo(), undo);
}

TEST_F(App, QuitClosesTheApplySheetAndWaitsForRenamesThatRun)
{
    const QString alpha = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    trayAvailable = true;
    // Quitting from the tray or by Ctrl+Q, while the sheet only confirms or while renames run.
    const struct {
        const char *name;
        bool fromTray;
        bool applying;
    } cases[] = {
        {"tray, confirming", true, false},
        {"Ctrl+Q, confirming", false, false},
        {"tray, renaming", true, true},
        {"Ctrl+Q, renaming", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ASSERT_TRUE(RealInput::activate(app->mainWindow()));
        // Toggles the item's desired state from whatever it is now, so each case stages a change
        // whatever the previous case left on disk.
        const bool wasOn = item(alpha).enabled;
        store->setDesired(item(alpha), !wasOn);
        drainEvents();
        RealInput::click(app->mainWindow()->detail()->toolbar()->reviewButton());
        drainEvents();
        QPointer<ApplySheet> sheet = app->sheets().sheet();
        ASSERT_TRUE(sheet);
        // The sheet must be the active window so Return below reaches it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));

        bool noteShown = false;
        const bool quit = runUntilQuit([&] {
            if (c.applying) {
                // Return applies, and the sheet is then working when the quit request arrives.
                RealInput::press(Qt::Key_Return); // Apply now
                EXPECT_EQ(sheet->phase(), ApplySheet::Phase::working);
            }
            if (c.fromTray)
                quitFromTray();
            else
                RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_Q));
            // Checked right after the quit request: while renames run, the sheet stays up and
            // shows the note; while only confirming, it closes.
            noteShown = sheet && sheet->isVisible()
                        && sheet->visibleTexts().contains(ShellTexts::quitWhenApplied(Lang::en));
        });
        EXPECT_TRUE(quit);
        EXPECT_EQ(noteShown, c.applying) << "the sheet says why the program is still there";
        EXPECT_FALSE(app->sheets().sheet());
        EXPECT_FALSE(app->mainWindow());
        // The renames ran to their end before the program went.
        const bool on = QFileInfo::exists(alpha);
        EXPECT_EQ(on, c.applying ? !wasOn : wasOn);
        EXPECT_NE(QFileInfo::exists(alpha + QStringLiteral(".disabled")), on);

        // Drops the application, clears pending changes and rescans so the next case starts from
        // what is on disk now.
        app.reset();
        store->discardPending();
        scan();
    }
}

TEST_F(App, MenuCommandsAnswerInEveryWindowOfTheApplication)
{
    const QString alpha = install(PluginFormat::vst3, QStringLiteral("Alpha"));
    trayAvailable = true;
    start();
    MainWindow *main = app->mainWindow();
    ASSERT_TRUE(RealInput::activate(main));

    // Settings… from the main window, then About from the main window's menu.
    RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Ctrl+Comma from the main window opens Settings, which must become active before the next
    // step.
    ASSERT_TRUE(app->settingsWindow());
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->settingsWindow()));
    ASSERT_TRUE(RealInput::activate(main));
    chooseFromMenu(app->commands().about);
    ASSERT_TRUE(app->aboutWindow());
    ASSERT_TRUE(RealInput::activate(app->aboutWindow()));

    // From About, Settings… again; from Settings, the Plugins menu's shortcuts.
    app->settingsWindow()->close();
    drainEvents();
    RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    ASSERT_TRUE(app->settingsWindow());
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->settingsWindow()));

    RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_TRUE(store->working()) << "Rescan";
    settle();
    RealInput::press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    drainEvents();
    // Staged from the Settings window, the mode turns alpha off.
    EXPECT_EQ(store->pending(), (QHash<QString, bool>{{alpha, false}})) << "Sibelius mode";
    RealInput::press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    drainEvents();
    // Enabling all undoes the staged change, since alpha is still on disk.
    EXPECT_TRUE(store->pending().isEmpty()) << "Enable all";
    store->setDesired(item(alpha), false);
    drainEvents();
    RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    drainEvents();
    EXPECT_TRUE(store->showApply()) << "Review Changes…";
    ASSERT_TRUE(app->sheets().sheet());
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->sheets().sheet()));
    RealInput::press(Qt::Key_Escape);
    drainEvents();

    // With the main window closed, Settings still answers; Ctrl+Q there ends the program.
    main->close();
    drainEvents();
    ASSERT_FALSE(app->mainWindow());
    ASSERT_TRUE(RealInput::activate(app->settingsWindow()));
    RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_TRUE(store->working());
    settle();
    EXPECT_TRUE(runUntilQuit([] { RealInput::press(QKeySequence(Qt::CTRL | Qt::Key_Q)); }));
}

// A later start of the program brings the running copy's main window forward, shown, raised and active, wherever
// it was.
TEST_F(App, ALaterStartBringsTheMainWindowForward)
{
    trayAvailable = true;
    start();
    QTemporaryDir run;
    const QString settings = run.filePath(QStringLiteral("defaults.json"));
    // The test's copy claims the settings first, and the application answers later starts through
    // it.
    SingleInstance running(settings, run.path());
    ASSERT_EQ(running.claim(), SingleInstance::Claim::first);
    app->answerLaterStarts(running);
    // A later start, on a thread of its own: it waits for the answer, which comes from this thread's event loop.
    SingleInstance::Waits later;
    // The later start may wait up to a minute for an answer, with zero for its end wait.
    later.answer = std::chrono::minutes(1);
    later.end = std::chrono::milliseconds(0);
    const auto laterStart = [&] {
        // The later start claims on its own thread; waitFor keeps this thread's events flowing
        // meanwhile, which is where the answer comes from.
        auto claimed = std::async(std::launch::async,
                                  [&] { return SingleInstance(settings, run.path(), later).claim(); });
        EXPECT_TRUE(waitFor(
            [&] { return claimed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 120000));
        return claimed.get();
    };

    QWidget other;
    const struct {
        const char *where;
        std::function<void()> leave;
    } cases[] = {
        {"closed to the tray", [this] { app->mainWindow()->close(); }},
        {"minimised", [this] { app->mainWindow()->showMinimized(); }},
        {"behind another window of the desktop's",
         [&other] {
             other.show();
             ASSERT_TRUE(RealInput::activate(&other));
         }},
    };
    const auto inFront = [this] {
        MainWindow *main = app->mainWindow();
        // In front means shown, not minimised, and the active window.
        return main && main->isVisible() && !main->isMinimized() && QApplication::activeWindow() == main;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        // Each case begins with the window in front, so only what leave() did can move it back.
        ASSERT_TRUE(waitFor(inFront));
        c.leave();
        drainEvents();
        ASSERT_FALSE(inFront());
        // The later start reports it handed over, and the window comes back to the front however
        // it was left.
        EXPECT_EQ(laterStart(), SingleInstance::Claim::handedOver);
        EXPECT_TRUE(waitFor(inFront));
        settle();
    }

    // Once quitting has begun, a later start is not sent to a window that will not come: it waits for the end.
    EXPECT_TRUE(runUntilQuit([this] { app->quit(); }));
    EXPECT_EQ(laterStart(), SingleInstance::Claim::noAnswer);
}

// The program itself, started twice on one settings file: the second start ends at once, with success, and leaves
// the first running; a start on other settings runs beside them.
TEST(LaterStart, EndsAndLeavesTheRunningCopyRunning)
{
    RealProgram program;
    const QString settings = program.settings();
    QProcess *first = program.start(settings);
    // The first copy listens once it has claimed its settings.
    ASSERT_TRUE(waitFor([&] { return program.listening(settings); }, 60000));

    QProcess *second = program.start(settings);
    // The second copy must end by itself, normally and with code 0, while the first keeps running.
    ASSERT_TRUE(second->waitForFinished(60000)) << "the second start still runs";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // A different settings file is a different claim, so this copy runs beside the first.
    const QString sampleSettings = program.settings("sample.json");
    QProcess *sample = program.start(sampleSettings);
    EXPECT_TRUE(waitFor([&] { return program.listening(sampleSettings); }, 60000));
    EXPECT_EQ(sample->state(), QProcess::Running);
}

// Each session of the user's (another display) runs a copy of its own on the same settings file. The settings that
// hold a set, changed in both copies, keep what each copy added and removed, whichever writes last: the custom
// folders, the plug-ins kept on in Sibelius mode, the hosts left out of Disk Usage.
TEST(Sessions, TwoCopiesOnOneSettingsFileKeepEachOthersChangesToASet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // diskAppsOff is held as one string, read and changed through DiskFigures rather than as
        // an array.
        file.write(R"({"customLocations": ["/shared"], "sibeliusKeep": ["Alpha"], "diskAppsOff": "host.a"})");
    }
    JsonFileUserDefaults first(path);
    JsonFileUserDefaults second(path);
    // Both copies opt in to merging before changing anything.
    VelmorApp::mergeSetsWithOtherCopies(first);
    VelmorApp::mergeSetsWithOtherCopies(second);

    first.setStringArray(PluginStore::customKey, {"/shared", "/first"});
    first.setStringArray(PluginStore::sibKeepKey, {"Alpha", "Beta"});
    // switchHost with false adds the host to the off list, as the final set shows.
    first.setString(DiskFigures::appsOffKey, DiskFigures::switchHost(*first.string(DiskFigures::appsOffKey),
                                                                     QStringLiteral("host.b"), false));
    first.synchronize();
    // The second copy read the file before the first wrote it.
    second.setStringArray(PluginStore::customKey, {"/second"});
    second.setStringArray(PluginStore::sibKeepKey, {});
    second.setString(DiskFigures::appsOffKey, DiskFigures::switchHost(*second.string(DiskFigures::appsOffKey),
                                                                      QStringLiteral("host.c"), false));
    second.synchronize();

    const JsonFileUserDefaults reread(path);
    // Each copy's additions and removals are merged against what it read: /shared was removed by
    // the second copy, /first and /second were added, Alpha was removed and Beta added, and all
    // three hosts end up off.
    EXPECT_EQ(reread.stringArray(PluginStore::customKey), (QStringList{"/first", "/second"}));
    EXPECT_EQ(reread.stringArray(PluginStore::sibKeepKey), (QStringList{"Beta"}));
    EXPECT_EQ(DiskFigures::offIDs(*reread.string(DiskFigures::appsOffKey)),
              (QSet<QString>{"host.a", "host.b", "host.c"}));
}
