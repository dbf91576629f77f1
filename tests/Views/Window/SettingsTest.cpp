/*
 * Tests for the settings window and the XDG autostart login item. The fixture builds a
 * SettingsWindow over ShellFixture's store, preferences, fake login item and fake dialogs. Tests
 * drive the window with clicks and then check what reached the defaults, the store's scans, the
 * login item and the dialogs. Several tests wait until the store stops working before they read
 * the rows, because adding, removing or rescanning folders makes the store start working. The
 * AutostartEntry tests call XdgAutostartLoginItem directly: the quoting of the Exec value, the
 * choice of the program to start, and writing and removing the entry file.
 */
#include "RealInput.h"
#include "ShellFixture.h"

#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/SymbolView.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/MenuBarMenu.h"
#include "Views/Window/Settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Until open() runs, window is null, so general(), locations() and the row helpers may only be
// used after it.
struct SettingsFixture : ShellFixture, ::testing::Test {
    std::unique_ptr<SettingsWindow> window;

    void open()
    {
        window = std::make_unique<SettingsWindow>(*store, preferences, *login, *dialogs);
        window->show();
        // Pending events are processed so the shown window is laid out and its initial state
        // applied before a test inspects it.
        drainEvents();
    }
    GeneralSettings &general() { return *window->general(); }
    LocationsSettings &locations() { return *window->locations(); }

    // Only layout items holding an ElidedLabel named "path" count as folder rows. This skips the
    // "No folders added." placeholder and any other widgets. The rows' object names are returned
    // in layout order.
    QStringList customRows()
    {
        QStringList paths;
        for (int i = 0; i < locations().customSection()->rows()->count(); ++i) {
            QWidget *row = locations().customSection()->rows()->itemAt(i)->widget();
            if (row && row->findChild<ElidedLabel *>(QStringLiteral("path")))
                paths.append(row->objectName());
        }
        return paths;
    }
    // Rows are named by their folder path, so this finds a row by path and gives null if there is
    // none.
    QWidget *rowFor(const QString &path) { return locations().findChild<QWidget *>(path); }
};

} // namespace

TEST_F(SettingsFixture, OpeningAndRetranslatingRunsNoHandler)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    // The baseline is taken after install and scan, so only writes caused by the window and the
    // language changes are counted.
    const int writes = defaults->writeCount();
    QSignalSpy working(store.get(), &PluginStore::workingChanged);
    open();
    window->hide();
    window->show();
    store->setLang(Lang::fr);
    drainEvents();
    store->setLang(Lang::en);
    drainEvents();
    // Activating the application makes the window re-read the login status, as the login test
    // shows; here it must not call the login item's setter.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    drainEvents();
    EXPECT_EQ(working.count(), 0) << "no rescan";
    EXPECT_EQ(login->setCalls, 0) << "no login-item change";
    // Each setLang is one write; opening, hiding, showing and activating add none.
    EXPECT_EQ(defaults->writeCount(), writes + 2) << "only the two language changes were written";

    // Nothing stored: Auto, the tray menu on, refresh on.
    EXPECT_TRUE(general().appearanceButtons()[0]->isChecked());
    EXPECT_TRUE(general().showMenuBarSwitch()->isChecked());
    EXPECT_TRUE(general().autoRefreshSwitch()->isChecked());
    EXPECT_TRUE(general().showAAXSwitch()->isChecked());
}

TEST_F(SettingsFixture, AppearanceIsStoredAndAppliedAtOnceAndUnknownValuesFollowTheSystem)
{
    // The current palette is recorded so that choosing Auto has a system palette to return to.
    AppAppearance::captureSystemPalette();
    open();
    // Button 2 stores "dark" and button 0 stores "auto", as the stored strings below show.
    QTest::mouseClick(general().appearanceButtons()[2], Qt::LeftButton);
    EXPECT_EQ(defaults->string(AppPreferences::appearanceKey), QStringLiteral("dark"));
    EXPECT_TRUE(Theme::isDark(QApplication::palette()));
    QTest::mouseClick(general().appearanceButtons()[0], Qt::LeftButton);
    EXPECT_EQ(defaults->string(AppPreferences::appearanceKey), QStringLiteral("auto"));
    EXPECT_FALSE(Theme::isDark(QApplication::palette()));

    // Matching is case-sensitive: "Dark" is no stored value, so it falls back to the system look
    // just like "sepia".
    EXPECT_EQ(AppAppearance::lookFor(QStringLiteral("sepia")), AppAppearance::Look::system);
    EXPECT_EQ(AppAppearance::lookFor(QStringLiteral("Dark")), AppAppearance::Look::system);
    defaults->setString(AppPreferences::appearanceKey, QStringLiteral("sepia"));
    // A new window reads the stored value when it is built. The unique_ptr assignment destroys the
    // previous window after the new one is made.
    window = std::make_unique<SettingsWindow>(*store, preferences, *login, *dialogs);
    window->show();
    EXPECT_TRUE(general().appearanceButtons()[0]->isChecked());
}

TEST_F(SettingsFixture, SwitchesWriteTheirSettingsAndAaxRescansEachTime)
{
    open();
    QSignalSpy menuBar(&preferences, &AppPreferences::showMenuBarChanged);
    // The tray-menu switch starts on, so one click stores false, and the spy sees exactly one
    // change.
    QTest::mouseClick(general().showMenuBarSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults->boolean(AppPreferences::showMenuBarKey), false);
    EXPECT_EQ(menuBar.count(), 1);
    QTest::mouseClick(general().autoRefreshSwitch(), Qt::LeftButton);
    EXPECT_EQ(defaults->boolean(PluginStore::autoRefreshKey), false);

    // Unlike the other switches, the AAX switch changes the store's includeAAX at once and starts
    // a rescan, seen as working with the scanning message. The test waits for each scan to end so
    // that the second click starts a scan of its own.
    QTest::mouseClick(general().showAAXSwitch(), Qt::LeftButton);
    EXPECT_FALSE(store->includeAAX());
    EXPECT_TRUE(store->working());
    EXPECT_EQ(store->lastMessage(), loc(LKey::scanning, Lang::en));
    waitFor([this] { return !store->working(); });
    QTest::mouseClick(general().showAAXSwitch(), Qt::LeftButton);
    EXPECT_TRUE(store->includeAAX());
    EXPECT_TRUE(store->working());
    waitFor([this] { return !store->working(); });
}

TEST_F(SettingsFixture, LoginSwitchShowsTheRealStatusAfterFailuresApprovalsAndOutsideChanges)
{
    open();
    // The fake login item fails with this path and errno; EACCES shows in the label as "permission
    // denied".
    login->failWith = LoginItem::Failure{QStringLiteral("/home/u/.config/autostart/velmor.desktop"), EACCES};
    QTest::mouseClick(general().openAtLoginSwitch(), Qt::LeftButton);
    // After the failure the switch goes back to off: it shows the item's status, not the click.
    EXPECT_FALSE(general().openAtLoginSwitch()->isChecked());
    EXPECT_TRUE(general().loginErrorLabel()->isVisibleTo(window.get()));
    EXPECT_EQ(general().loginErrorLabel()->text(),
              QStringLiteral("Couldn’t change Open at login (permission denied): /home/u/.config/autostart/velmor.desktop"));

    login->failWith.reset();
    // When the change needs approval, the switch shows on, the system settings open once, and the
    // earlier error label is hidden again.
    login->needsApproval = true;
    QTest::mouseClick(general().openAtLoginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(general().openAtLoginSwitch()->isChecked());
    EXPECT_EQ(login->settingsOpened, 1);
    EXPECT_FALSE(general().loginErrorLabel()->isVisibleTo(window.get()));

    login->current = LoginItem::Status::notRegistered; // changed in the system's settings
    // Activation makes the window read the status again, so the outside change turns the switch
    // off.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(general().openAtLoginSwitch()->isChecked());
}

// The C++ literals double every backslash. Traced through the cases: a plain path stays unquoted.
// A space forces double quotes. A % is doubled whether quoted or not. Inside quotes, $, " and `
// each get two backslash characters before them, and one backslash becomes four. A newline becomes
// a backslash followed by n. A single quote and ; | & are only quoted, not escaped.
TEST(AutostartEntry, ExecValuesAreQuotedAsDesktopEntriesRequire)
{
    struct Case {
        QString program;
        QString exec;
    };
    const QList<Case> cases{
        {QStringLiteral("/usr/bin/velmor"), QStringLiteral("/usr/bin/velmor")},
        {QStringLiteral("/opt/My Apps/velmor"), QStringLiteral("\"/opt/My Apps/velmor\"")},
        {QStringLiteral("/opt/100%/velmor"), QStringLiteral("/opt/100%%/velmor")},
        {QStringLiteral("/opt/a b/50%"), QStringLiteral("\"/opt/a b/50%%\"")},
        {QStringLiteral("/opt/$HOME/velmor"), QStringLiteral("\"/opt/\\\\$HOME/velmor\"")},
        {QStringLiteral("/opt/say\"hi\"/velmor"), QStringLiteral("\"/opt/say\\\\\"hi\\\\\"/velmor\"")},
        {QStringLiteral("/opt/`x`/velmor"), QStringLiteral("\"/opt/\\\\`x\\\\`/velmor\"")},
        {QStringLiteral("/opt/back\\slash"), QStringLiteral("\"/opt/back\\\\\\\\slash\"")},
        {QStringLiteral("/opt/it's/velmor"), QStringLiteral("\"/opt/it's/velmor\"")},
        {QStringLiteral("/opt/a;b|c&d/velmor"), QStringLiteral("\"/opt/a;b|c&d/velmor\"")},
        {QStringLiteral("/opt/new\nline"), QStringLiteral("\"/opt/new\\nline\"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::quoteExecArgument(c.program), c.exec) << c.program.toStdString();
}

// Switched on from a build folder, the login starts the installed copy; an installed copy that runs starts itself,
// wherever it was installed.
TEST(AutostartEntry, StartsTheInstalledProgramRatherThanTheBuildFolders)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Creates an empty file with owner read, write and execute permissions, making its parent
    // folders first.
    const auto program = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // An installed layout is prefix/bin/velmor plus prefix/share/applications/velmor.desktop; the
    // lambda returns the program path.
    const auto installedAt = [&program](const QString &prefix) {
        program(prefix + QStringLiteral("/bin/velmor"));
        QDir().mkpath(prefix + QStringLiteral("/share/applications"));
        QFile entry(prefix + QStringLiteral("/share/applications/velmor.desktop"));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        return prefix + QStringLiteral("/bin/velmor");
    };
    const QString build = root + QStringLiteral("/build/src/velmor");
    program(build);
    const QString usr = installedAt(root + QStringLiteral("/usr"));
    const QString home = installedAt(root + QStringLiteral("/home/.local"));
    const QString notThere = root + QStringLiteral("/opt/bin/velmor");
    // This path exists, since installedAt made the desktop entry, but it is not an executable
    // program.
    const QString notAProgram = root + QStringLiteral("/usr/share/applications/velmor.desktop");
    // A program in a "bin" folder of a build is no installed copy without the desktop entry beside it.
    const QString buildBin = root + QStringLiteral("/build/bin/velmor");
    program(buildBin);

    struct Case {
        const char *what;
        QString running, installed, started;
    };
    // Run from a build, the result is the install location only if that location is an executable
    // file; otherwise it is the running path. A copy that has the desktop entry beside its bin
    // folder starts itself even when the install location points elsewhere. buildBin lacks that
    // entry, so it counts as a build and gets usr.
    const QList<Case> cases{
        {"from the build folder, installed", build, usr, usr},
        {"from the build folder, not installed", build, notThere, build},
        {"from the build folder, no install location", build, QString(), build},
        {"the install location is no program", build, notAProgram, build},
        {"a build's own bin folder", buildBin, usr, usr},
        {"an installed copy elsewhere", home, usr, home},
        {"the installed copy itself", usr, usr, usr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::programToStart(c.running, c.installed), c.started) << c.what;
}

TEST(AutostartEntry, EnablingWritesTheEntryAndDisablingRemovesIt)
{
    QTemporaryDir dir;
    // The autostart folder does not exist yet; setEnabled has to create it.
    XdgAutostartLoginItem item(dir.path() + QStringLiteral("/autostart"), QStringLiteral("/opt/My Apps/velmor"));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    // nullopt means success; a failure comes back as a value.
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    QFile file(item.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The Exec line uses the same quoting as quoteExecArgument: the space forces quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/My Apps/velmor\"\n")));
    file.close();
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    // A folder that cannot be made is reported.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostartLoginItem blocked(blocker.fileName() + QStringLiteral("/autostart"), QStringLiteral("/x"));
    EXPECT_TRUE(blocked.setEnabled(true).has_value());
    EXPECT_EQ(blocked.status(), LoginItem::Status::notRegistered);
}

TEST_F(SettingsFixture, BackupPanelsProposeAJsonNameAndOnlyActOnAChoice)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    open();
    // No answer is set yet, so the save panel is recorded but no file is written, as the check
    // below confirms.
    general().exportState();
    ASSERT_EQ(dialogs->saves.size(), 1);
    EXPECT_TRUE(dialogs->saves[0].proposedName.startsWith(QStringLiteral("Velmor - ")));
    EXPECT_TRUE(dialogs->saves[0].proposedName.endsWith(QStringLiteral(".json")));
    EXPECT_EQ(dialogs->saves[0].defaultSuffix, QStringLiteral("json"));
    EXPECT_EQ(dialogs->saves[0].prompt, QStringLiteral("Save"));
    const QString path = tree.dir.path() + QStringLiteral("/backup.json");
    EXPECT_FALSE(QFile::exists(path));

    // Once the fake dialog answers with a path, the next export writes that file.
    dialogs->answer = path;
    general().exportState();
    EXPECT_TRUE(QFile::exists(path));
    general().importState();
    EXPECT_EQ(dialogs->openFilters.constLast(), QStringLiteral("JSON (*.json)"));
}

TEST_F(SettingsFixture, LocationsListFoldersWithExistenceMarksAndEditTheCustomOnes)
{
    // Before any folder is added, the custom section shows only its placeholder, and the default
    // section offers no remove buttons.
    scan();
    open();
    drainEvents();
    EXPECT_TRUE(customRows().isEmpty());
    QStringList texts;
    for (Label *label : locations().customSection()->findChildren<Label *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("No folders added.")));
    ASSERT_NE(locations().addButton(), nullptr);
    EXPECT_EQ(locations().defaultSection()->findChildren<QToolButton *>(QStringLiteral("remove")).size(), 0);

    // A standard folder is not taken; a folder of the user's is.
    dialogs->answer = tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3"));
    locations().addFolder();
    waitFor([this] { return !store->working(); });
    drainEvents();
    EXPECT_TRUE(customRows().isEmpty());
    const QString mine = tree.dir.path() + QStringLiteral("/mine");
    const QString file = tree.dir.path() + QStringLiteral("/plain-file");
    QDir().mkpath(mine);
    QFile(file).open(QIODevice::WriteOnly);
    // A user folder and a plain file are both accepted, and the rows keep the order in which they
    // were added.
    for (const QString &path : {mine, file}) {
        dialogs->answer = path;
        locations().addFolder();
        waitFor([this] { return !store->working(); });
        drainEvents();
    }
    EXPECT_EQ(customRows(), (QStringList{mine, file}));
    EXPECT_EQ(rowFor(file)->findChild<SymbolView *>(QStringLiteral("mark"))->symbol(),
              QStringLiteral("checkmark.circle.fill"))
        << "a plain file counts as existing";

    // Deleting the folder and rescanning keeps its row but changes its mark to minus.circle with a
    // "Not on disk" tooltip.
    QDir(mine).removeRecursively();
    store->scan(false);
    waitFor([this] { return !store->working(); });
    drainEvents();
    SymbolView *mark = rowFor(mine)->findChild<SymbolView *>(QStringLiteral("mark"));
    EXPECT_EQ(mark->symbol(), QStringLiteral("minus.circle"));
    EXPECT_EQ(mark->toolTip(), QStringLiteral("Not on disk"));

    // The trash button removes only that row, and the store rescans before the rows are read.
    QTest::mouseClick(rowFor(mine)->findChild<QToolButton *>(QStringLiteral("remove")), Qt::LeftButton);
    waitFor([this] { return !store->working(); });
    drainEvents();
    EXPECT_EQ(customRows(), QStringList{file});
}

TEST_F(SettingsFixture, ALocationsPathSitsLevelWithItsMarkAndTrashButton)
{
    const QString mine = tree.dir.path() + QStringLiteral("/mine");
    QDir().mkpath(mine);
    scan();
    open();
    // The second tab is shown before the folder is added, so the row is laid out on a visible page
    // before it is grabbed.
    window->findChild<QTabWidget *>()->setCurrentIndex(1);
    dialogs->answer = mine;
    locations().addFolder();
    waitFor([this] { return !store->working(); });
    drainEvents();
    QWidget *row = rowFor(mine);
    ASSERT_NE(row, nullptr);
    auto *path = row->findChild<ElidedLabel *>(QStringLiteral("path"));
    auto *mark = row->findChild<SymbolView *>(QStringLiteral("mark"));
    auto *trash = row->findChild<QToolButton *>(QStringLiteral("remove"));
    ASSERT_TRUE(path && mark && trash);
    // The middle of the painted text, from the rows of the label that hold any ink.
    const QImage image = path->grab().toImage();
    // The top-right pixel is taken as the background; any pixel of another colour is ink.
    const QRgb background = image.pixel(image.width() - 1, 0);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                // top keeps the first inked row and bottom the last; each row stops at its first
                // inked pixel.
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0);
    // The label's origin is mapped into row coordinates so the text middle can be compared with
    // the siblings' geometry. For example, a label at y 4 with ink from rows 3 to 12 gives 4 + 7.5
    // = 11.5, and each sibling's centre must lie within 2 pixels of it.
    const double textMiddle = path->mapTo(row, QPoint(0, 0)).y() + (top + bottom) / 2.0;
    for (QWidget *beside : {static_cast<QWidget *>(mark), static_cast<QWidget *>(trash)}) {
        const double middle = beside->geometry().center().y();
        EXPECT_NEAR(textMiddle, middle, 2.0) << beside->objectName().toStdString();
    }
}

// A language chosen with the mouse leaves the drop-down as it looked before: no outline of a focus the keyboard
// never gave it.
TEST_F(SettingsFixture, ALanguageChosenWithTheMouseLeavesNoOutline)
{
    open();
    QComboBox *picker = general().languagePicker();
    ASSERT_TRUE(RealInput::activate(window.get()));
    // The reference image is grabbed before any key is pressed, when the picker shows no focus
    // outline.
    const QImage before = picker->grab().toImage();
    // The keyboard was used in the window before (a Tab elsewhere): the style then marks a focused control.
    RealInput::press(Qt::Key_Tab);
    drainEvents();
    // The open list ignores a release for a double-click's time after it opens; here that time is no time.
    const int doubleClick = QApplication::doubleClickInterval();
    // The interval is set to zero so the release that follows the opening click selects an item;
    // the old value is restored at once afterwards so later tests see the real interval.
    QApplication::setDoubleClickInterval(0);
    // The click goes to the window at the picker's centre, mapped into window coordinates, so it
    // arrives as a real click on the window would.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, picker->mapTo(window.get(), picker->rect().center()));
    drainEvents();
    QAbstractItemView *list = picker->view();
    ASSERT_TRUE(list->isVisible());
    // The English row is found by its item data, int(Lang::en), not by its position in the list.
    const QModelIndex english = list->model()->index(picker->findData(int(Lang::en)), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(english).center());
    drainEvents();
    QApplication::setDoubleClickInterval(doubleClick);
    ASSERT_FALSE(list->isVisible());
    EXPECT_EQ(store->lang(), Lang::en);
    // The picker keeps the focus, yet after the earlier Tab it must still look exactly as it did
    // before.
    EXPECT_TRUE(picker->hasFocus());
    EXPECT_EQ(picker->grab().toImage(), before);
}
