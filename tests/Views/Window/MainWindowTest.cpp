#include "Contrast.h"
#include "RealInput.h"
#include "RecordingWorkspace.h"
#include "ShellFixture.h"

#include "Model/Store/StoreSummary.h"
#include "Views/Home/HomeView.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/ApplySheet.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/Settings.h"
#include "Views/Window/ShellToolbar.h"
#include "Platform/Desktop/DesktopFileManager.h"
#include "Views/Window/Sidebar.h"

#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QAbstractButton>
#include <QButtonGroup>

#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/PlainText.h"
#include "Views/Library/GroupInspector.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Window/Screens.h"
#include "Views/Modes/ModeDetailView.h"
#include "Views/Tools/DiskUsageView.h"

#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <QWindow>

#include <gtest/gtest.h>


namespace {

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
        ScreenFactory screens = [this](PluginStore &s, const Pane &pane, const ScreenCallbacks &callbacks) {
            made.append({pane, bool(callbacks.modeDeleted)});
            lastCallbacks = callbacks;
            return Screens::standard(s, pane, callbacks);
        };
        NewModeSheetFactory sheet = [this](PluginStore &, const std::optional<HostApp> &preset,
                                           std::function<void(const PluginMode &)> onCreated, QWidget *parent) {
            sheets.append({preset, onCreated});
            return new QDialog(parent);
        };
        window = std::make_unique<MainWindow>(*store, preferences, screens, sheet);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(RealInput::activate(window.get()));
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    Sidebar &sidebar() { return *window->sidebar(); }

    // A click on the row, where the list draws it.
    void click(const Pane &pane, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int row = sidebar().rowOf(pane);
        ASSERT_GE(row, 0);
        const QModelIndex index = sidebar().rows()->index(row, 0);
        sidebar().scrollTo(index);
        QTest::mouseClick(sidebar().viewport(), Qt::LeftButton, modifiers, sidebar().visualRect(index).center());
        drainEvents();
    }

    QModelIndex newModeRow() { return sidebar().rows()->index(sidebar().newModeRow(), 0); }

    bool rowSelected(const Pane &pane)
    {
        const int row = sidebar().rowOf(pane);
        return row >= 0 && sidebar().selectionModel()->isRowSelected(row, {});
    }

    PluginMode addMode(const QString &name)
    {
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
    EXPECT_GE(window->minimumWidth(), 980);
    EXPECT_GE(window->minimumHeight(), 760);

    click(Pane::all());
    EXPECT_EQ(window->selection(), Pane::all());
    EXPECT_EQ(window->title(), QStringLiteral("All plugins"));

    click(Pane::all(), Qt::ControlModifier); // Ctrl-click takes the selection off the row
    EXPECT_EQ(window->selection(), std::nullopt);
    EXPECT_NE(qobject_cast<HomeView *>(window->currentScreen()), nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Home"));
}

TEST_F(MainWindowFixture, RebuildingTheSidebarKeepsTheSelectionAndNeverGoesHome)
{
    const PluginMode mode = addMode(QStringLiteral("Mix & <b>Master</b>"));
    open();
    click(Pane::mode(mode.id));
    ASSERT_EQ(window->selection(), Pane::mode(mode.id));
    EXPECT_EQ(window->title(), QStringLiteral("Mix & <b>Master</b>"));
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

// Each change of the store rebuilds the sidebar once. Whatever the number of changes in a row, the one marked row
// is the screen's: a rebuild must not take the mark off a row that already has it.
TEST_F(MainWindowFixture, TheMarkedRowNamesTheScreenAfterEachChangeInARow)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    install(PluginFormat::au, QStringLiteral("Beta"));
    scan();
    open();
    ApplySheetPresenter presenter(*store, nullptr, ApplySheet::Delays{0, 0});
    presenter.setWindow(window.get());
    click(Pane::all());
    auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    QTableView *table = screen->table();
    const auto clickCheckBox = [table](int row) {
        const QRect rect = table->visualRect(table->model()->index(row, PluginTableModel::onColumn));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
        drainEvents();
    };
    const auto marked = [this] {
        const QModelIndexList rows = sidebar().selectionModel()->selectedRows();
        QStringList texts;
        for (const QModelIndex &row : rows)
            texts.append(row.data().toString());
        return texts;
    };
    struct Step {
        QString what;
        std::function<void()> act;
    };
    std::optional<PluginMode> mode;
    const QList<Step> steps{
        {QStringLiteral("a check box"), [&] { clickCheckBox(0); }},
        {QStringLiteral("a second check box"), [&] { clickCheckBox(1); }},
        {QStringLiteral("Review Changes, Apply now, Close"),
         [&] {
             RealInput::click(window->detail()->toolbar()->reviewButton());
             drainEvents();
             ApplySheet *sheet = presenter.sheet();
             ASSERT_NE(sheet, nullptr);
             RealInput::click(sheet->applyButton());
             ASSERT_TRUE(waitFor([&] { return sheet->phase() == ApplySheet::Phase::done && !store->working(); }));
             drainEvents();
             RealInput::click(sheet->closeButton());
             drainEvents();
         }},
        {QStringLiteral("a mode created"),
         [&] {
             mode = store->createMode(QStringLiteral("Tracking"), {store->items().constFirst().id}, std::nullopt,
                                      std::nullopt);
             drainEvents();
         }},
        {QStringLiteral("the mode renamed"),
         [&] {
             store->renameMode(*mode, QStringLiteral("Mixing"));
             drainEvents();
         }},
        {QStringLiteral("the mode deleted"),
         [&] {
             store->deleteMode(store->modes().constFirst());
             drainEvents();
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what.toStdString());
        step.act();
        EXPECT_EQ(window->selection(), Pane::all());
        EXPECT_EQ(marked(), QStringList{window->title()});
    }
}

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
    EXPECT_EQ(sidebar().badgeOf(Pane::all()), 3);
    EXPECT_EQ(sidebar().badgeOf(Pane::duplicates()), 1);

    store->setLang(Lang::de);
    drainEvents();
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
    }

    // The dashboard moves the selection; only a saved mode's screen goes home when its mode is deleted.
    click(Pane::allOn());
    lastCallbacks.modeDeleted();
    EXPECT_EQ(window->selection(), Pane::allOn());
    click(Pane::mode(mode.id));
    lastCallbacks.modeDeleted();
    EXPECT_EQ(window->selection(), Pane::dashboard());
    EXPECT_TRUE(rowSelected(Pane::dashboard()));
    lastCallbacks.navigate(Pane::libraryCheck());
    EXPECT_EQ(window->selection(), Pane::libraryCheck());
    EXPECT_TRUE(rowSelected(Pane::libraryCheck()));
}

TEST_F(MainWindowFixture, TheNewModeRowIsAButtonForMouseAndKeysAndNeverMovesTheSelection)
{
    open();
    click(Pane::diskUsage());
    ASSERT_EQ(window->selection(), Pane::diskUsage());
    const qsizetype screens = made.size();
    auto cancelSheet = [this] {
        ASSERT_TRUE(window->newModeSheet());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->newModeSheet()));
        RealInput::press(Qt::Key_Escape);
        drainEvents();
        EXPECT_FALSE(window->newModeRequest());
        // The desktop gives the focus back to the window under the sheet.
        ASSERT_TRUE(RealInput::activate(window.get()));
    };

    // A click: the sheet opens with no host over Disk Usage, and Disk Usage is still there after Cancel.
    QTest::mouseClick(sidebar().viewport(), Qt::LeftButton, {}, sidebar().visualRect(newModeRow()).center());
    drainEvents();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_FALSE(sheets[0].preset);
    EXPECT_TRUE(window->newModeRequest());
    EXPECT_EQ(window->selection(), Pane::diskUsage());
    cancelSheet();
    EXPECT_EQ(window->selection(), Pane::diskUsage());
    EXPECT_TRUE(rowSelected(Pane::diskUsage()));
    EXPECT_EQ(made.size(), screens) << "the screen was kept";
    EXPECT_NE(qobject_cast<DiskUsageView *>(window->currentScreen()), nullptr);

    // The keyboard: Down from Sibelius rests on the row without leaving Sibelius; Return and Space press it.
    click(Pane::sibelius());
    const qsizetype atSibelius = made.size();
    ASSERT_EQ(QApplication::focusWidget(), &sidebar());
    RealInput::press(Qt::Key_Down);
    EXPECT_EQ(sidebar().currentIndex(), newModeRow());
    EXPECT_EQ(window->selection(), Pane::sibelius());
    EXPECT_TRUE(rowSelected(Pane::sibelius()));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        const qsizetype before = sheets.size();
        ASSERT_EQ(QApplication::focusWidget(), &sidebar());
        RealInput::press(key);
        drainEvents();
        EXPECT_EQ(sheets.size(), before + 1) << "key " << key;
        cancelSheet();
        EXPECT_EQ(window->selection(), Pane::sibelius());
    }
    EXPECT_EQ(made.size(), atSibelius);

    // Past the row the arrows choose destinations again; back onto it they leave the choice alone.
    RealInput::press(Qt::Key_Down);
    EXPECT_EQ(window->selection(), Pane::diskUsage());
    RealInput::press(Qt::Key_Up);
    EXPECT_EQ(sidebar().currentIndex(), newModeRow());
    EXPECT_EQ(window->selection(), Pane::diskUsage());

    // From the dashboard, with a host; the sheet reports the mode it made.
    lastCallbacks.newMode(HostApp{});
    ASSERT_EQ(sheets.size(), 4);
    EXPECT_TRUE(sheets[3].preset);
    const PluginMode mode = addMode(QStringLiteral("New"));
    sheets[3].onCreated(mode);
    EXPECT_EQ(window->selection(), Pane::mode(mode.id));
    EXPECT_TRUE(rowSelected(Pane::mode(mode.id)));
}

TEST_F(MainWindowFixture, TabGoesAlongTheToolbarAsItReads)
{
    const QString reverb = install(PluginFormat::vst3, QStringLiteral("Reverb"));
    open();
    click(Pane::all());
    store->setDesired(item(reverb), false); // something staged, so Review Changes takes the focus too
    drainEvents();
    auto *table = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(table, nullptr);
    ShellToolbar *bar = window->findChild<ShellToolbar *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->reviewButton()->isEnabled());
    RealInput::click(table->searchField());
    QList<QWidget *> visited{QApplication::focusWidget()};
    while (visited.size() < 30 && visited.last() != bar->reviewButton()) {
        RealInput::press(Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    const qsizetype rescan = visited.indexOf(bar->rescanButton());
    const qsizetype review = visited.indexOf(bar->reviewButton());
    ASSERT_NE(review, -1) << "Tab never reached Review Changes";
    EXPECT_GT(rescan, 0) << "Rescan comes after the search field";
    EXPECT_EQ(review, rescan + 1) << "Review Changes follows Rescan";
}

TEST_F(MainWindowFixture, TypingInTheTableSearchKeepsTheFocusTheTextAndTheScreen)
{
    // Each further letter of "verb" matches one plug-in fewer, so every key changes the subtitle's count.
    for (const char *name : {"Reverb", "Vertigo", "Velvet", "Vox", "Delay", "Advanced EQ"})
        install(PluginFormat::vst3, QString::fromLatin1(name));
    open();
    click(Pane::all());
    auto *table = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(table, nullptr);
    QLineEdit *search = table->searchField();
    RealInput::click(search);
    ASSERT_EQ(QApplication::focusWidget(), search);

    auto expectStill = [&](const QString &text) {
        drainEvents();
        EXPECT_EQ(search->text(), text);
        EXPECT_EQ(QApplication::focusWidget(), search) << "after \"" << text.toStdString() << "\"";
        EXPECT_EQ(window->selection(), Pane::all());
        EXPECT_EQ(window->currentScreen(), table);
    };
    QStringList subtitles{window->subtitle()};
    QString typed;
    for (const QChar c : QStringLiteral("verb")) {
        RealInput::type(c);
        typed += c;
        expectStill(typed);
        subtitles.append(window->subtitle());
    }
    EXPECT_EQ(subtitles.last(), statusLine(*store, QStringLiteral("Plugins: 1, files: 1")));
    EXPECT_EQ(QSet<QString>(subtitles.cbegin(), subtitles.cend()).size(), 5) << "each key changed the subtitle";

    RealInput::press(Qt::Key_Backspace);
    expectStill(QStringLiteral("ver"));
    QGuiApplication::clipboard()->setText(QStringLiteral("b"));
    RealInput::press(QKeySequence(QKeySequence::Paste));
    expectStill(QStringLiteral("verb"));

    // Letters that the sidebar's type-ahead would take for "Advanced…" and then "Disk Usage".
    RealInput::press(QKeySequence(QKeySequence::SelectAll));
    RealInput::type(QStringLiteral("ad"));
    expectStill(QStringLiteral("ad"));
}

// A path whose name is not UTF-8 goes to the file manager as its bytes percent-encoded, so the entry shown is that
// one and not the decoy its text names; without a file manager the folder that opens is its own. A folder whose own
// path is not UTF-8 has no text to open it by, so the failure is told.
TEST_F(MainWindowFixture, TheFileManagerIsAskedForANameThatIsNotUtf8ByItsBytes)
{
    const struct {
        const char *what;
        QByteArray path;
        QString uri;
        QStringList opened;
        QStringList unshown;
    } cases[] = {
        {"the name", "/p/a b/Plug\xe9.vst3", QStringLiteral("file:///p/a%20b/Plug%E9.vst3"),
         {QStringLiteral("/p/a b")}, {}},
        {"a UTF-8 name as the text would go", "/p/#/Plug\xc3\xa9.vst3",
         QUrl::fromLocalFile(QStringLiteral("/p/#/Plug\u00e9.vst3")).toString(QUrl::FullyEncoded),
         {QStringLiteral("/p/#")}, {}},
        {"the folder", "/p/D\xe9/In.clap", QStringLiteral("file:///p/D%E9/In.clap"), {},
         {QFile::decodeName("/p/D\xe9")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto workspace = std::make_shared<RecordingWorkspace>(tree.paths);
        workspace->opensFolders = false;
        QStringList unshown;
        QList<QStringList> asked;
        DesktopFileManager files(
            workspace, [&unshown](const QString &folder) { unshown.append(folder); },
            [&asked](const QStringList &uris, std::function<void(bool)> answered) {
                asked.append(uris);
                answered(false);
            });
        files.showEntries({c.path});
        EXPECT_EQ(asked, QList<QStringList>{{c.uri}});
        EXPECT_EQ(workspace->openedFolders, c.opened);
        EXPECT_EQ(unshown, c.opened.isEmpty() ? c.unshown : c.opened);
    }
}

// Show in Finder where no file manager service answers: the desktop's default handler opens the bundle's folder,
// and when it cannot either, the status line says so instead of nothing happening.
TEST_F(MainWindowFixture, ShowInFinderWithoutAFileManagerOpensTheFolderOrSaysSo)
{
    const auto workspace = std::make_shared<RecordingWorkspace>(tree.paths);
    StoreServices services = this->services();
    services.workspace = workspace;
    store = std::make_unique<PluginStore>(services);
    const QString verb = install(PluginFormat::vst3, QStringLiteral("Verb"));
    const QString folder = verb.section(QLatin1Char('/'), 0, -2);
    scan();
    struct Case {
        const char *what;
        bool serviceShows;
        bool folderOpens;
        bool failureSaid;
    };
    const Case cases[] = {
        {"the file manager shows it", true, true, false},
        {"no file manager service, the folder opens", false, true, false},
        {"nothing can show it", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<QStringList> asked;
        const bool shows = c.serviceShows;
        DesktopFileManager::ShowItemsService service = [&asked, shows](const QStringList &uris,
                                                                       std::function<void(bool)> answered) {
            asked.append(uris);
            QTimer::singleShot(0, qApp, [answered, shows] { answered(shows); });
        };
        workspace->opensFolders = c.folderOpens;
        workspace->openedFolders.clear();
        store->setStatus(StatusMessage::plain(QStringLiteral("before")), false);
        ScreenFactory screens = [service](PluginStore &s, const Pane &pane, const ScreenCallbacks &callbacks) {
            ScreenCallbacks withService = callbacks;
            withService.fileManager = Screens::desktopFileManager(s, service);
            return Screens::standard(s, pane, withService);
        };
        window = std::make_unique<MainWindow>(*store, preferences, screens);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(RealInput::activate(window.get()));
        drainEvents();
        click(Pane::all());
        auto *table = qobject_cast<PluginTableView *>(window->currentScreen());
        ASSERT_NE(table, nullptr);
        RealInput::click(table->table(), table->model()->index(0, PluginTableModel::nameColumn));
        drainEvents();
        QPushButton *finder = table->groupInspector()->showInFinderButton();
        ASSERT_TRUE(finder->isVisible());
        RealInput::click(finder);
        drainEvents();

        EXPECT_EQ(asked, (QList<QStringList>{{QUrl::fromLocalFile(verb).toString(QUrl::FullyEncoded)}}));
        EXPECT_EQ(workspace->openedFolders, c.serviceShows ? QStringList() : QStringList{folder});
        EXPECT_EQ(store->lastError(), c.failureSaid);
        EXPECT_EQ(window->detail()->toolbar()->subtitle(),
                  c.failureSaid ? locf(LKey::msgRevealFailed, Lang::en, {folder})
                                : statusLine(*store, QStringLiteral("Plugins: 1, files: 1")));
    }
}

// Grouping a large library is the dear part of All plugins: the screen is kept between visits, starts each visit
// with a fresh screen's view state, and catches up then with what changed while another screen was shown.
TEST_F(MainWindowFixture, AllPluginsIsKeptBetweenVisitsAndEachVisitStartsAsAFreshOne)
{
    install(PluginFormat::au, QStringLiteral("Alpha"));
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    install(PluginFormat::vst3, QStringLiteral("Bravo"));
    const QString charlie = install(PluginFormat::au, QStringLiteral("Charlie"));
    open();
    click(Pane::all());
    QPointer<PluginTableView> table = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_TRUE(table);
    const auto madeTables = [this] {
        return std::count_if(made.cbegin(), made.cend(), [](const Made &m) { return m.pane == Pane::all(); });
    };
    ASSERT_EQ(madeTables(), 1);

    // A visit leaves its marks: a search, the VST3 filter, a size sort, a selected row, the inspector closed, the
    // name column widened.
    RealInput::click(table->searchField());
    RealInput::type(QStringLiteral("a"));
    RealInput::click(table->formatButtons()->button(int(PluginFormat::vst3)));
    QHeaderView *header = table->table()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(PluginTableModel::sizeColumn) + 10, header->height() / 2));
    const QModelIndex alpha = table->model()->index(table->model()->rowOf(QStringLiteral("alpha")),
                                                    PluginTableModel::nameColumn);
    RealInput::click(table->table(), alpha);
    RealInput::click(table->inspectorButton());
    header->resizeSection(PluginTableModel::nameColumn, 400);
    drainEvents();
    ASSERT_EQ(table->selection(), QSet<QString>{QStringLiteral("alpha")});
    ASSERT_FALSE(table->inspectorShown());
    ASSERT_EQ(table->model()->rowCount(), 2);

    // Away, the library changes (a plug-in more, one switched off), and so does the language.
    click(Pane::dashboard());
    ASSERT_TRUE(table) << "kept while Home is shown";
    EXPECT_FALSE(table->isVisible());
    install(PluginFormat::clap, QStringLiteral("Delta"));
    scan();
    store->setDesired(item(charlie), false);
    store->setLang(Lang::de);
    drainEvents();

    click(Pane::all());
    ASSERT_EQ(window->currentScreen(), table.data()) << "the same screen, shown again";
    EXPECT_EQ(madeTables(), 1);
    EXPECT_TRUE(table->searchField()->text().isEmpty());
    ASSERT_TRUE(table->formatButtons()->checkedButton());
    EXPECT_EQ(table->formatButtons()->checkedButton()->text(), loc(LKey::allFormats, Lang::de));
    EXPECT_EQ(table->model()->query().filter, std::nullopt);
    EXPECT_EQ(table->model()->query().sortOrder, QList<GroupSortKey>{GroupSortKey{}});
    EXPECT_EQ(header->sortIndicatorSection(), PluginTableModel::nameColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(header->sectionSize(PluginTableModel::nameColumn), 240);
    EXPECT_TRUE(table->selection().isEmpty());
    EXPECT_TRUE(table->table()->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(table->inspectorShown());
    EXPECT_EQ(table->inspectorPage(), static_cast<QWidget *>(table->noSelectionView()));
    QStringList shown;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        shown.append(table->model()->row(r).group.id);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie"),
                                  QStringLiteral("delta")}));
    EXPECT_EQ(table->model()->row(table->model()->rowOf(QStringLiteral("charlie"))).check, Qt::Unchecked);
    EXPECT_EQ(window->subtitle(), statusLine(*store, locf(LKey::pluginsFiles, Lang::de, {qint64(4), qint64(5)})));
    EXPECT_EQ(table->searchField()->placeholderText(), loc(LKey::search, Lang::de));
    EXPECT_EQ(header->model()->headerData(PluginTableModel::nameColumn, Qt::Horizontal).toString(),
              loc(LKey::sortName, Lang::de));
}

TEST_F(MainWindowFixture, RenamingTheShownModeRenamesTheWindowInTheSamePass)
{
    const PluginMode mode = addMode(QStringLiteral("Mix"));
    open();
    click(Pane::mode(mode.id));
    auto *screen = qobject_cast<ModeDetailView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(window->windowTitle(), QStringLiteral("Mix — Velmor"));

    // More, then Rename…: the menu runs its own loop while it is open, so its entry is clicked from within.
    QTimer::singleShot(0, screen, [screen] {
        QMenu *menu = screen->moreMenu();
        if (QTest::qWaitForWindowExposed(menu))
            RealInput::click(menu, menu->actions().constFirst());
    });
    RealInput::click(screen->moreButton());
    ASSERT_TRUE(screen->renameDialog());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen->renameDialog()));
    RealInput::press(QKeySequence(QKeySequence::SelectAll));
    RealInput::type(QStringLiteral("Master"));
    RealInput::press(Qt::Key_Return);
    ASSERT_EQ(store->modes().constFirst().name, QStringLiteral("Master"));

    // Pass by pass, the window's title is the one the toolbar shows.
    for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::processEvents();
        EXPECT_EQ(window->windowTitle(), window->title() + QStringLiteral(" — Velmor")) << "pass " << pass;
    }
    EXPECT_EQ(window->title(), QStringLiteral("Master"));
}

TEST_F(MainWindowFixture, EveryRealShowRescansWithAnnouncementAndTheSheetFollowsTheFlag)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    open();
    ASSERT_EQ(store->items().size(), 1);
    QSignalSpy working(store.get(), &PluginStore::workingChanged);
    window->hide();
    window->show();
    EXPECT_TRUE(store->working());
    waitFor([this] { return !store->working(); });

    ApplySheetPresenter presenter(*store);
    presenter.setWindow(window.get());
    click(Pane::duplicates());
    store->setShowApply(true);
    drainEvents();
    ASSERT_NE(presenter.sheet(), nullptr);
    EXPECT_EQ(presenter.sheet()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(QTest::qWaitForWindowActive(presenter.sheet()));
    RealInput::press(Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(store->showApply());
    EXPECT_EQ(window->selection(), Pane::duplicates());
}

// Where a kept window opens among the screens present: a 1920×1080 primary screen (its top bar taken) and a
// 1280×1024 one to its right.
TEST(WindowPlacement, AKeptFrameOpensOnTheScreensPresentAtAUsableSize)
{
    const QRect primary(0, 30, 1920, 1050);
    const QRect second(1920, 0, 1280, 1024);
    const QList<QRect> screens{primary, second};
    const QSize minimum = MainWindow::minimumWindowSize;
    struct Case {
        const char *what;
        QRect kept;
        QList<QRect> screens;
        QRect opens;
    };
    const QList<Case> cases{
        {"inside the primary screen: as it was", QRect(100, 120, 1300, 900), screens, QRect(100, 120, 1300, 900)},
        {"on the second screen: as it was", QRect(2000, 40, 1000, 800), screens, QRect(2000, 40, 1000, 800)},
        {"standing out of the right edge: moved in", QRect(1500, 200, 1240, 820), {primary}, QRect(680, 200, 1240, 820)},
        {"above the top bar: moved down", QRect(100, 0, 1240, 820), screens, QRect(100, 30, 1240, 820)},
        {"mostly on the second screen: moved onto it", QRect(1800, 100, 1240, 820), screens, QRect(1920, 100, 1240, 820)},
        {"off every screen (the second one unplugged): the primary's middle", QRect(2200, 100, 1240, 820), {primary},
         QRect(340, 145, 1240, 820)},
        {"far off at negative places: the primary's middle", QRect(-5000, -4000, 1240, 820), screens,
         QRect(340, 145, 1240, 820)},
        {"larger than its screen: shrunk to it", QRect(1950, 10, 3000, 2000), screens, QRect(1920, 0, 1280, 1024)},
        {"below the minimum: the minimum", QRect(100, 100, 400, 300), screens, QRect(QPoint(100, 100), minimum)},
        {"a screen smaller than the minimum: the minimum at its corner", QRect(10, 10, 1240, 820),
         {QRect(0, 0, 800, 600)}, QRect(QPoint(0, 0), minimum)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::fitted(c.kept, c.screens, c.screens.constFirst(), minimum), c.opens);
    }
}

// The frame around the window counts: a window kept near a corner of a 1920×1080 screen opens with its whole frame,
// title bar and borders, on the screen, and a window as large as the screen is made smaller by its frame.
TEST(WindowPlacement, TheWholeFrameTitleBarIncludedLiesOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize minimum = MainWindow::minimumWindowSize;
    const QMargins frame(1, 30, 1, 1);
    struct Case {
        const char *what;
        QRect kept;
        QMargins margins;
        QRect opens;
    };
    const QList<Case> cases{
        {"inside: as it was", QRect(100, 80, 1240, 820), frame, QRect(100, 80, 1240, 820)},
        {"standing out at the bottom right: its frame's corner at the screen's", QRect(1800, 1000, 1240, 820), frame,
         QRect(1920 - 1242, 1080 - 851, 1240, 820)},
        {"no frame known: the window alone", QRect(1800, 1000, 1240, 820), QMargins(),
         QRect(1920 - 1240, 1080 - 820, 1240, 820)},
        {"as large as the screen: smaller by the frame", QRect(0, 0, 1920, 1080), frame, QRect(0, 0, 1918, 1049)},
        {"off every screen: its frame in the middle", QRect(5000, 100, 1240, 820), frame,
         QRect((1920 - 1242) / 2, (1080 - 851) / 2, 1240, 820)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::fitted(c.kept, {screen}, screen, minimum, c.margins), c.opens);
    }
}

// Quitting while maximised keeps the place the window returns to exactly as it was restored, however often; a
// window opened near the screen's corner has its frame, title bar included, on the screen once it is shown.
TEST_F(MainWindowFixture, TheKeptPlaceComesBackExactlyAndTheFrameOpensOnTheScreen)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
    const AppPreferences::WindowFrame maximised{QRect(100, 80, 1240, 820), true};
    preferences.setWindowFrame(maximised);
    for (int quit = 0; quit < 3; ++quit) {
        SCOPED_TRACE(quit);
        // Closed, the window is deleted, as the application's is.
        auto *next = new MainWindow(*store, preferences);
        next->restorePlace(screens, screens[0]);
        next->show();
        drainEvents();
        ASSERT_TRUE(next->isMaximized());
        next->close();
        drainEvents();
        EXPECT_EQ(preferences.windowFrame(), maximised);
    }

    preferences.setWindowFrame({QRect(1800, 1000, 1240, 820), false});
    auto *corner = new MainWindow(*store, preferences);
    corner->restorePlace(screens, screens[0]);
    corner->show();
    drainEvents();
    ASSERT_FALSE(corner->windowHandle()->frameMargins().isNull()) << "the platform draws a frame";
    const QRect frame = corner->frameGeometry();
    EXPECT_TRUE(screens[0].contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(corner->size(), QSize(1240, 820));
    const QPoint place = corner->pos();
    corner->close();
    drainEvents();
    EXPECT_EQ(preferences.windowFrame(), (AppPreferences::WindowFrame{QRect(place, QSize(1240, 820)), false}));
}

// The window's place is written to the settings once per pass however often a drag moves and resizes it, with
// whether it is maximised and the size it returns to; the next window opens there, fitted to the screens present.
TEST_F(MainWindowFixture, TheWindowKeepsItsPlaceOncePerPassAndOpensThereNextTime)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    open();
    window->restorePlace(screens, screens[0]);
    drainEvents();
    const int before = defaults->writeCount();
    // The window system moves the frame and resizes the window inside it.
    for (const QRect &step : {QRect(50, 40, 1000, 800), QRect(52, 44, 1010, 804), QRect(60, 50, 1100, 820)}) {
        window->move(step.topLeft());
        window->resize(step.size());
    }
    EXPECT_EQ(defaults->writeCount(), before) << "nothing is written while the drag goes on in this pass";
    drainEvents();
    EXPECT_EQ(defaults->writeCount(), before + 1);
    EXPECT_EQ(preferences.windowFrame(), (AppPreferences::WindowFrame{QRect(60, 50, 1100, 820), false}));

    window->showMaximized();
    drainEvents();
    ASSERT_TRUE(window->isMaximized());
    EXPECT_EQ(preferences.windowFrame(), (AppPreferences::WindowFrame{QRect(60, 50, 1100, 820), true}));
    window->close();

    MainWindow next(*store, preferences);
    next.restorePlace(screens, screens[0]);
    EXPECT_EQ(next.pos(), QPoint(60, 50));
    EXPECT_EQ(next.size(), QSize(1100, 820));
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);

    // Left on a screen that is gone: on the primary one.
    preferences.setWindowFrame({QRect(2100, 100, 1100, 820), false});
    MainWindow after(*store, preferences);
    after.restorePlace({screens[0]}, screens[0]);
    EXPECT_TRUE(screens[0].contains(QRect(after.pos(), after.size()))) << after.pos().x() << "," << after.pos().y();
    EXPECT_EQ(after.size(), QSize(1100, 820));
}

// A stored frame of another form is no frame: the window opens centred at its ideal size, and the frame it is left
// at then replaces the text.
TEST(WindowFrameSetting, ReadsOnlyFramesOfItsOwnForm)
{
    auto defaults = std::make_shared<MemoryUserDefaults>();
    AppPreferences preferences(defaults);
    struct Case {
        const char *what;
        std::optional<QString> stored;
        std::optional<AppPreferences::WindowFrame> read;
    };
    const QList<Case> cases{
        {"nothing", std::nullopt, std::nullopt},
        {"a frame", QStringLiteral("10 20 1240 820"), AppPreferences::WindowFrame{QRect(10, 20, 1240, 820), false}},
        {"a maximised frame", QStringLiteral("-300 20 1240 820 maximized"),
         AppPreferences::WindowFrame{QRect(-300, 20, 1240, 820), true}},
        {"three numbers", QStringLiteral("10 20 1240"), std::nullopt},
        {"a word among the numbers", QStringLiteral("10 twenty 1240 820"), std::nullopt},
        {"an unknown last word", QStringLiteral("10 20 1240 820 minimized"), std::nullopt},
        {"no width", QStringLiteral("10 20 0 820"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored)
            defaults->setString(AppPreferences::windowFrameKey, *c.stored);
        else
            defaults->remove(AppPreferences::windowFrameKey);
        EXPECT_EQ(preferences.windowFrame(), c.read);
    }
    const AppPreferences::WindowFrame frame{QRect(-20, 5, 1000, 780), true};
    preferences.setWindowFrame(frame);
    EXPECT_EQ(preferences.windowFrame(), frame);
    const int writes = defaults->writeCount();
    preferences.setWindowFrame(frame);
    EXPECT_EQ(defaults->writeCount(), writes) << "the same frame again writes nothing";
}

// A change staged from a row's menu and undone with the row's check box leaves nothing staged: no screen's status
// line still tells of it.
TEST_F(MainWindowFixture, AStagedChangeUndoneLeavesNoWordOfItOnAnyScreen)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    open();
    click(Pane::all());
    auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    QTableView *table = screen->table();
    const QRect row = table->visualRect(table->model()->index(0, PluginTableModel::nameColumn));
    // Through the window, as the window system delivers it: that is what opens a context menu.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                      table->viewport()->mapTo(window.get(), row.center()));
    drainEvents();
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction *disable = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == loc(LKey::disable, Lang::en))
            disable = action;
    }
    ASSERT_NE(disable, nullptr);
    RealInput::click(menu, disable);
    drainEvents();
    ASSERT_EQ(store->pending().size(), 1);

    const QRect box = table->visualRect(table->model()->index(0, PluginTableModel::onColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    drainEvents();
    ASSERT_TRUE(store->pending().isEmpty());

    const QString staged = locf(LKey::msgStagedDisableSel, Lang::en, {qint64(1)});
    for (const Pane &pane : {Pane::dashboard(), Pane::duplicates(), Pane::libraryCheck(), Pane::all()}) {
        click(pane);
        EXPECT_NE(window->detail()->toolbar()->subtitle(), staged) << int(pane.kind);
    }
}

// A symbol drawn when the window opened follows a later switch of appearance, made in the settings.
TEST_F(MainWindowFixture, ToolbarSymbolsFollowASwitchOfAppearance)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    QApplication::setPalette(Theme::darkPalette());
    open();
    click(Pane::all());
    auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    GeneralSettings settings(*store, preferences, *login, *dialogs);
    settings.show();
    drainEvents();
    for (const int look : {1, 2, 1}) { // Light, Dark, Light
        QTest::mouseClick(settings.appearanceButtons()[look], Qt::LeftButton);
        drainEvents();
        SCOPED_TRACE(look);
        EXPECT_EQ(Theme::isDark(QApplication::palette()), look == 2);
        const QImage image = screen->inspectorButton()->grab().toImage();
        // Against the button's corner, where only its background shows.
        EXPECT_GE(Contrast::strongest(image, image.rect(), QPoint(1, 1)), 3.0);
    }
}

// At the window's smallest size in Polish, the count line and the changes line keep their numbers whole; what is
// cut shows whole in the status line's tooltip.
TEST_F(MainWindowFixture, StatusLinesKeepTheirNumbersAtTheSmallestSize)
{
    for (const char *name : {"Alpha", "Bravo", "Charlie"})
        install(PluginFormat::vst3, QString::fromLatin1(name));
    scan();
    store->setLang(Lang::pl);
    open();
    window->resize(window->minimumSize());
    click(Pane::all());
    ElidedLabel *line = window->detail()->toolbar()->subtitleLabel();
    const auto shown = [line] { return line->visibleLines(line->width()).join(QLatin1Char(' ')); };
    const QString count = locf(LKey::pluginsFiles, Lang::pl, {qint64(3), qint64(3)});
    ASSERT_EQ(line->text(), count);
    EXPECT_EQ(shown().count(QLatin1Char('3')), 2) << shown().toStdString();

    auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
    ASSERT_NE(screen, nullptr);
    QTableView *table = screen->table();
    const QRect box = table->visualRect(table->model()->index(0, PluginTableModel::onColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    drainEvents();
    ASSERT_EQ(line->text(), locf(LKey::changesCount, Lang::pl, {qint64(1)}));
    EXPECT_TRUE(shown().endsWith(QStringLiteral(": 1"))) << shown().toStdString();
    if (line->isElided())
        EXPECT_EQ(line->toolTip(), PlainText::forToolTip(line->text()));

    // A long message is cut at its end and shows whole in the tooltip.
    store->discardPending();
    store->setStatus(StatusMessage::plain(QStringLiteral("Nie przełączono (zmiana nazwy nie powiodła się): ")
                                          + QString(200, QLatin1Char('x'))),
                     true);
    drainEvents();
    EXPECT_TRUE(line->isElided());
    EXPECT_EQ(line->toolTip(), PlainText::forToolTip(line->text()));
}

// The coloured and grey texts of the painted window read at 4.5:1 in both appearances: each format's badge on a
// plain row and on an alternate one, on and off, the chosen sidebar row's white text, the grey status line.
TEST_F(MainWindowFixture, ColouredTextsReadInThePaintedWindowInBothAppearances)
{
    for (const PluginFormat format : PluginFormats::allCases)
        install(format, QStringLiteral("On ") + PluginFormats::rawValue(format));
    install(PluginFormat::vst3, QStringLiteral("Off"), false);
    scan();
    struct PaletteBack {
        ~PaletteBack() { QApplication::setPalette(Theme::lightPalette()); }
    } back;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        preferences.setAppearance(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        open();
        ASSERT_EQ(Theme::isDark(QApplication::palette()), dark);
        window->resize(MainWindow::idealWindowSize);
        click(Pane::all());
        auto *screen = qobject_cast<PluginTableView *>(window->currentScreen());
        ASSERT_NE(screen, nullptr);
        QTableView *table = screen->table();
        const QImage rows = table->viewport()->grab().toImage();
        ASSERT_EQ(table->model()->rowCount(), 7);
        for (int row = 0; row < 7; ++row) {
            const PluginTableRow &shown = screen->model()->row(row);
            ASSERT_EQ(shown.badges.size(), 1);
            SCOPED_TRACE(shown.group.name.toStdString());
            const QRect cell = table->visualRect(table->model()->index(row, PluginTableModel::formatsColumn));
            const QSize size = FormatTag::badgeSize(shown.badges[0].format);
            const QRect badge(QPoint(cell.left() + 6, cell.top() + (cell.height() - size.height()) / 2), size);
            // Against the badge's fill just inside its left edge, where no letter is.
            EXPECT_GE(Contrast::strongest(rows, badge, QPoint(badge.left() + 2, badge.center().y())),
                      Theme::textContrast);
        }

        const QModelIndex chosen = sidebar().rows()->index(sidebar().rowOf(Pane::all()), 0);
        const QRect chosenRow = sidebar().visualRect(chosen);
        const QImage side = sidebar().viewport()->grab().toImage();
        // The row's text beside its symbol, against the fill between the row's rounded edge and the symbol.
        const QRect text(chosenRow.left() + 40, chosenRow.top() + 6, 60, chosenRow.height() - 12);
        EXPECT_GE(Contrast::strongest(side, text, QPoint(chosenRow.left() + 12, chosenRow.center().y())),
                  Theme::textContrast);

        ElidedLabel *status = window->detail()->toolbar()->subtitleLabel();
        const QImage line = status->grab().toImage();
        const int inked = status->fontMetrics().horizontalAdvance(status->visibleLines(status->width()).value(0));
        ASSERT_LT(inked + 2, line.width());
        EXPECT_GE(Contrast::strongest(line, QRect(0, 0, inked, line.height()), QPoint(line.width() - 1, 1)),
                  Theme::textContrast);
        window.reset();
        drainEvents();
    }
}

// Short of room, Rescan shows its symbol alone, still named and explained, and takes its text back once the window
// is wide enough again; the titles beside it stay whole either way.
TEST_F(MainWindowFixture, RescanGivesUpItsTextBeforeTheTitlesAreCut)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    store->setLang(Lang::pl);
    open();
    window->resize(MainWindow::minimumWindowSize);
    click(Pane::all());
    ShellToolbar *bar = window->detail()->toolbar();
    QToolButton *rescan = bar->rescanButton();
    const QString text = loc(LKey::rescan, Lang::pl);
    EXPECT_EQ(rescan->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(rescan->text(), PlainText::forMnemonic(text));
    EXPECT_EQ(rescan->toolTip(), PlainText::forToolTip(text));
    EXPECT_FALSE(bar->subtitleLabel()->isElided());

    window->resize(MainWindow::idealWindowSize);
    drainEvents();
    EXPECT_EQ(rescan->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_GE(rescan->width(), rescan->sizeHint().width());
    EXPECT_FALSE(bar->subtitleLabel()->isElided());
}
