/*
 * Tests drive the apply sheet dialog over a PluginStore whose fixture tree holds three plugin
 * bundles. They check its phases (confirm, working, done, launching), its keys and buttons, and
 * how it clears the store's pending changes, open-after-apply host and show-apply flag. Each test
 * stages changes and opens a sheet on a shown window, then waits on the phase or on the recording
 * workspace's list of opened applications. A shared log records itemsChanged and phaseChanged
 * signals in order, so a test can check that the rescan published before the sheet reached done.
 */
#include "ApplyFixture.h"
#include "InstalledPlugins.h"
#include "RealInput.h"
#include "RecordingWorkspace.h"

#include "Platform/Workspace.h"
#include "Views/Window/ApplySheet.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh store, window and log, because gtest builds a new fixture per test.
struct SheetFixture : ApplyFixture, ::testing::Test {
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>(tree.paths);
    std::unique_ptr<PluginStore> store;
    QWidget window;
    // Holds "items" for each itemsChanged and "phaseN" for each phase change, in arrival order;
    // index 3 is the done phase.
    QStringList log;

    // The tree starts with one enabled VST3 and two disabled bundles, one VST3 and one AU. The
    // store is given the fixture's file layer, privileged runner and recording workspace.
    void SetUp() override
    {
        bundle(QStringLiteral("/Library/Audio/Plug-Ins/VST3/One.vst3"));
        bundle(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Two.vst3.disabled"));
        bundle(QStringLiteral("/Library/Audio/Plug-Ins/Components/Three.component.disabled"));
        StoreServices s = services();
        s.files = files;
        s.privileged = runner;
        s.workspace = workspace;
        store = std::make_unique<PluginStore>(s);
        scanAndWait(*store);
        window.resize(600, 400);
        window.show();
        // Connected only after the first scan finishes, so that scan's itemsChanged never enters
        // the log.
        QObject::connect(store.get(), &PluginStore::itemsChanged, &window, [this] { log.append(QStringLiteral("items")); });
    }

    // The phase slot is connected before open(), so the phase set on opening is logged too. Delays
    // default to {50, 10}, and tests that time a host launch pass their own pair.
    ApplySheet *open(ApplySheet::Delays delays = {50, 10})
    {
        auto *sheet = new ApplySheet(*store, &window, delays);
        QObject::connect(sheet, &ApplySheet::phaseChanged, &window, [this](ApplySheet::Phase phase) {
            log.append(QStringLiteral("phase%1").arg(int(phase)));
        });
        sheet->open();
        return sheet;
    }

    // Disabling One and enabling Two and Three gives "2 to enable", "1 to disable" and a total of
    // 3.
    void stageThree()
    {
        store->setDesired(item(*store, QStringLiteral("One")), false);
        store->setDesired(item(*store, QStringLiteral("Two")), true);
        store->setDesired(item(*store, QStringLiteral("Three")), true);
    }

    // au picks the format list, and test 133 relies on an AU host waiting the longer delay.
    static HostApp host(bool au)
    {
        return {QStringLiteral("com.cockos.reaper"), QStringLiteral("REAPER"),
                au ? QList<PluginFormat>{PluginFormat::au} : QList<PluginFormat>{PluginFormat::vst3},
                QStringLiteral("/Applications/REAPER.app")};
    }
};

} // namespace

TEST_F(SheetFixture, ConfirmWorkingDoneLeavesWorkingOnlyAfterTheRescanPublished)
{
    stageThree();
    QPointer<ApplySheet> sheet = open();
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("2 to enable")));
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("1 to disable")));
    EXPECT_EQ(sheet->headerSymbol(), QStringLiteral("questionmark.circle"));
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // Return is Apply here; once working, Escape and close() must leave the sheet visible.
    QTest::keyClick(sheet, Qt::Key_Return); // Return is Apply now
    EXPECT_EQ(sheet->phase(), ApplySheet::Phase::working);
    EXPECT_EQ(sheet->total(), 3);
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("Applying 3 changes…")));
    QTest::keyClick(sheet, Qt::Key_Escape); // nothing closes it while working
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());

    ASSERT_TRUE(waitFor([&] { return sheet->phase() == ApplySheet::Phase::done; }));
    // The rescan after the renames published before the sheet left its working phase.
    const qsizetype itemsAt = log.lastIndexOf(QStringLiteral("items"));
    const qsizetype doneAt = log.indexOf(QStringLiteral("phase3"));
    EXPECT_GE(itemsAt, 0);
    EXPECT_LT(itemsAt, doneAt);
    EXPECT_FALSE(store->lastError());
    EXPECT_TRUE(sheet->visibleTexts().contains(store->lastMessage()));
    EXPECT_EQ(sheet->headerSymbol(), QStringLiteral("checkmark.circle"));
    EXPECT_TRUE(QFileInfo::exists(tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/One.vst3.disabled"))));
    EXPECT_TRUE(QFileInfo::exists(tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Two.vst3"))));

    // The flag is set again so the test can see that closing the sheet clears it.
    store->setShowApply(true);
    QTest::keyClick(sheet, Qt::Key_Return); // Return is Close
    drainEvents();
    // The sheet may already be deleted after closing, so the QPointer is checked for null first.
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_FALSE(store->showApply());
}

// With nothing staged, Apply skips the working phase and goes straight to done.
TEST_F(SheetFixture, NothingStagedGoesStraightToDoneWithNoChanges)
{
    ApplySheet *sheet = open();
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("0 to enable")));
    RealInput::click(sheet->applyButton());
    EXPECT_EQ(sheet->phase(), ApplySheet::Phase::done);
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("No changes.")));
    EXPECT_TRUE(sheet->closeButton()->isVisible());
}

// Escape keeps the three staged changes but clears the host and the show flag. The host is set
// again before the second sheet so that Discard's clearing of it is actually tested.
TEST_F(SheetFixture, CancelKeepsTheChangesDiscardDropsThemBothForgetTheHost)
{
    stageThree();
    store->setOpenAfterApply(host(false));
    store->setShowApply(true);
    ApplySheet *sheet = open();
    QTest::keyClick(sheet, Qt::Key_Escape); // Escape is Cancel
    EXPECT_EQ(store->pending().size(), 3);
    EXPECT_FALSE(store->openAfterApply());
    EXPECT_FALSE(store->showApply());

    store->setOpenAfterApply(host(false));
    ApplySheet *second = open();
    EXPECT_EQ(second->phase(), ApplySheet::Phase::confirm);
    RealInput::click(second->discardButton());
    EXPECT_TRUE(store->pending().isEmpty());
    EXPECT_FALSE(store->openAfterApply());
}

// A 300 ms first delay keeps the launching phase up long enough to check its text and that Escape
// is ignored.
TEST_F(SheetFixture, ACleanApplyWithAHostLaunchesItAfterTheWaitAndCloses)
{
    stageThree();
    store->setOpenAfterApply(host(true));
    store->setShowApply(true);
    QPointer<ApplySheet> sheet = open({300, 10});
    RealInput::click(sheet->applyButton());
    ASSERT_TRUE(waitFor([&] { return sheet && sheet->phase() == ApplySheet::Phase::launching; }));
    EXPECT_TRUE(sheet->visibleTexts().contains(loc(LKey::waitingRegistrar, Lang::en)));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(workspace->openedApplications.isEmpty()); // an AU host waits its longer delay
    ASSERT_TRUE(waitFor([&] { return !workspace->openedApplications.isEmpty(); }));
    EXPECT_EQ(workspace->openedApplications, QStringList{QStringLiteral("/Applications/REAPER.app")});
    drainEvents();
    EXPECT_FALSE(store->openAfterApply());
    EXPECT_FALSE(store->showApply());
    // The sheet goes from launching to closing, so "phase3" never appears in the log.
    EXPECT_FALSE(log.contains(QStringLiteral("phase3"))); // no done phase
}

// Renaming One fails and the privileged runner answers cancel, so the apply ends in an error.
TEST_F(SheetFixture, AFailedApplyShowsTheFailureAndNeverOpensTheHost)
{
    stageThree();
    files->failingSources.insert(item(*store, QStringLiteral("One")).currentPath);
    runner->answer = RecordingRunner::Answer::cancel;
    store->setOpenAfterApply(host(false));
    ApplySheet *sheet = open();
    RealInput::click(sheet->applyButton());
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == ApplySheet::Phase::done; }));
    EXPECT_TRUE(store->lastError());
    EXPECT_EQ(sheet->headerSymbol(), QStringLiteral("exclamationmark.triangle"));
    // Waits as long as the default first delay, so a host launch would already have shown up.
    QTest::qWait(50);
    EXPECT_TRUE(workspace->openedApplications.isEmpty());
    EXPECT_FALSE(store->openAfterApply());
}

// Making the VST3 folder unwritable sends the renames to the privileged runner, whose gate blocks
// until release is set.
TEST_F(SheetFixture, AHostIsNotOpenedWhileThePasswordPromptStillWaits)
{
    stageThree();
    files->unwritableFolders.insert(tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3")));
    std::promise<void> release;
    runner->gate = release.get_future().share();
    store->setOpenAfterApply(host(false));
    // A scan is already running when Apply now is pressed, and finishes while the renames still wait.
    store->scan(false);
    ApplySheet *sheet = open({20, 20});
    RealInput::click(sheet->applyButton());
    ASSERT_TRUE(waitFor([&] { return !runner->runs().isEmpty(); }));
    // This wait is far longer than the {20, 20} delays, so the sheet must still be working and
    // nothing may be opened yet.
    QTest::qWait(300);
    EXPECT_EQ(sheet->phase(), ApplySheet::Phase::working);
    EXPECT_TRUE(workspace->openedApplications.isEmpty());
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return !workspace->openedApplications.isEmpty(); }));
    EXPECT_FALSE(store->lastError());
}

// The presenter watches the store's show flag. Without a window it holds no sheet, and setWindow
// presents the pending request parented to that window.
TEST_F(SheetFixture, ARequestMadeBeforeTheWindowExistsIsPresentedOnceItDoes)
{
    ApplySheetPresenter presenter(*store);
    store->setShowApply(true);
    drainEvents();
    EXPECT_EQ(presenter.sheet(), nullptr);
    presenter.setWindow(&window);
    ASSERT_NE(presenter.sheet(), nullptr);
    EXPECT_TRUE(presenter.sheet()->isVisible());
    EXPECT_EQ(presenter.sheet()->parentWidget(), &window);
    // Cancel drops the presenter's sheet and clears the flag. A later request presents a new one.
    RealInput::click(presenter.sheet()->cancelButton());
    drainEvents();
    EXPECT_EQ(presenter.sheet(), nullptr);
    EXPECT_FALSE(store->showApply());

    store->setShowApply(true);
    drainEvents();
    EXPECT_NE(presenter.sheet(), nullptr);
}

// A result of several lines, in a language whose font draws taller lines, keeps the Close button inside the sheet.
TEST_F(SheetFixture, ALongResultKeepsCloseInsideTheSheetInEveryLanguage)
{
    // Each language rescans and restages. Deleting two bundles makes the result list two notes
    // with their paths, which is enough to wrap over several lines.
    for (const Lang lang : {Lang::ja, Lang::en, Lang::pl}) {
        SCOPED_TRACE(Langs::code(lang).toStdString());
        store->setLang(lang);
        scanAndWait(*store);
        stageThree();
        // Two bundles vanish before the apply: two notes with their paths.
        QDir(item(*store, QStringLiteral("One")).currentPath).removeRecursively();
        QDir(item(*store, QStringLiteral("Three")).currentPath).removeRecursively();
        ApplySheet *sheet = open({0, 0});
        RealInput::click(sheet->applyButton());
        ASSERT_TRUE(waitFor([&] { return sheet->phase() == ApplySheet::Phase::done; }));
        drainEvents();
        QPushButton *close = sheet->closeButton();
        ASSERT_TRUE(close->isVisible());
        // Maps the button's origin into sheet coordinates, so its whole rect can be tested against
        // the sheet's rect.
        const QRect inSheet(close->mapTo(sheet, QPoint(0, 0)), close->size());
        EXPECT_TRUE(sheet->rect().contains(inSheet)) << sheet->height() << " " << inSheet.bottom();
        RealInput::click(close);
        drainEvents();
        // Recreates the two removed bundles so the next language starts from the same three
        // plugins.
        bundle(QStringLiteral("/Library/Audio/Plug-Ins/VST3/One.vst3"));
        bundle(QStringLiteral("/Library/Audio/Plug-Ins/Components/Three.component.disabled"));
    }
}
