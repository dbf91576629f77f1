/*
 * Drives the whole application through real input and checks what Qt's accessibility layer gives a
 * screen reader. The fixture writes a host application and several plug-ins, scans them and saves
 * one mode; `start()` then builds and activates the app. The first test opens every screen, sheet
 * and window and checks the accessible tree below it for faults. The second checks named controls
 * for role, name and value in English and German. The last two check that cut-short labels read
 * their whole text and that the status line announces each new text, heard through a spy on Qt's
 * update handler. In each test the cases run in list order, and each one relies on the window
 * state the case before it left.
 */
#include "AccessibleTree.h"
#include "FocusWalk.h"
#include "RealInput.h"
#include "ShellFixture.h"

#include "Views/Kit/Cards.h"
#include "Views/Kit/SegmentStrip.h"
#include "Views/Kit/SegmentedControl.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Modes/ModeDetailView.h"
#include "Views/Modes/NewModeSheet.h"
#include "Views/Modes/PluginPickerSheet.h"
#include "Views/Tools/DiskUsageView.h"
#include "Views/Window/ApplySheet.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/Settings.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/Sidebar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QAction>
#include <QDialog>
#include <QListView>
#include <QPointer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The whole application over a few plug-ins: one product in three copies (two alike, so Duplicates has a group),
// one turned off, a saved mode and a host installed, so that every screen has something to show.
struct AccessibleTreeFixture : ShellFixture, ::testing::Test {
    // Owned here; the language loop resets it, so that the next `start()` builds a fresh
    // application.
    std::unique_ptr<VelmorApp> app;
    MainWindow *window = nullptr;
    // Filled in by `SetUp()`; the cases use its id to reach the mode's pane.
    std::optional<PluginMode> mode;

    void SetUp() override
    {
        // The installed host application; the New Mode sheet's App drop-down later reads it as its
        // value "Cubase 14".
        ASSERT_TRUE(SampleLibrary::writeApplication(tree.sys(QStringLiteral("/Applications/Cubase 14.app")),
                                                    QStringLiteral("com.steinberg.cubase14")));
        // Three Alpha copies, one of them under the home folder, give Duplicates a group to show.
        install(PluginFormat::vst3, QStringLiteral("Alpha"));
        install(PluginFormat::au, QStringLiteral("Alpha"));
        install(PluginFormat::vst3, QStringLiteral("Alpha"), true, Where::home);
        install(PluginFormat::vst, QStringLiteral("Beta"), false);
        install(PluginFormat::clap, QStringLiteral("Gamma"));
        install(PluginFormat::aax, QStringLiteral("Delta"));
        install(PluginFormat::waves, QStringLiteral("Epsilon"));
        // Set before `scan()`, so that the scan takes in the AAX copy of Delta.
        store->setIncludeAAX(true);
        scan();
        // Built from the first scanned item, so `SetUp()` must have scanned before this line.
        mode = store->createMode(QStringLiteral("Mixing"), {store->items().constFirst().id}, std::nullopt,
                                 std::nullopt);
    }

    void start()
    {
        // The order matters: build, start, take the window, give it the keyboard, then wait for
        // the store to finish its work before any case reads a screen.
        app = std::make_unique<VelmorApp>(*store, preferences, appServices());
        app->start();
        window = app->mainWindow();
        ASSERT_TRUE(RealInput::activate(window));
        waitFor([this] { return !store->working(); });
        drainEvents();
    }

    void choose(const Pane &pane)
    {
        Sidebar &sidebar = *window->sidebar();
        // Clicks the sidebar row for the pane as a user would. An ASSERT inside a helper ends only
        // the helper, so a caller goes on even when the selection failed.
        RealInput::click(&sidebar, sidebar.rows()->index(sidebar.rowOf(pane), 0));
        drainEvents();
        ASSERT_EQ(window->selection(), pane);
    }

    // The window on top once it has the keyboard.
    static QWidget *inFront(QWidget *top)
    {
        // Null when there is no window, or when it never became the active one; callers pass that
        // null on as the case's failure.
        if (!top || !waitFor([top] { return QApplication::activeWindow() == top; }))
            return nullptr;
        drainEvents();
        return top;
    }

    // Null when the current screen is of a different type.
    template <typename T> T *screen() const { return qobject_cast<T *>(window->currentScreen()); }

    QWidget *pressed(QAbstractButton *button)
    {
        if (!button)
            return nullptr;
        RealInput::click(button);
        drainEvents();
        // The window is returned only as a non-null sign that the press happened.
        return window;
    }

    void closeWith(Qt::Key key)
    {
        RealInput::press(key);
        // The result of the wait is ignored, so a sheet that stayed open shows up in a later case
        // rather than here.
        waitFor([this] { return QApplication::activeWindow() == window; });
        drainEvents();
    }
};

} // namespace

// Every screen, sheet and window, read from its window down as a screen reader reads it: no control or text without
// a name, no control that reads as a filler, no drop-down named only by its value, no markup in a name.
TEST_F(AccessibleTreeFixture, EveryScreenReadsWithRolesAndPlainNames)
{
    // One application serves every case, so each case starts from where the one before it left the
    // window.
    start();
    struct Case {
        QString what;
        std::function<QWidget *()> open; // the window to read, once the screen is up; none when it failed
        std::function<void()> close = {};
    };
    // Makes an opener that chooses the pane, runs an optional extra step, and hands back the main
    // window to be read.
    const auto onPane = [this](const Pane &pane, std::function<void()> then = {}) {
        return [this, pane, then]() -> QWidget * {
            choose(pane);
            if (then)
                then();
            return window;
        };
    };
    const auto diskTab = [this](int index) {
        return [this, index] {
            auto *disk = screen<DiskUsageView>();
            ASSERT_NE(disk, nullptr);
            QTabBar *bar = disk->tabs()->tabBar();
            // Clicks at the centre of the tab's rectangle, so the tab changes the way a user's
            // click changes it.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
            drainEvents();
        };
    };
    const auto formatList = [this](int segment) {
        return [this, segment] {
            auto *table = screen<PluginTableView>();
            ASSERT_NE(table, nullptr);
            const QList<QAbstractButton *> buttons = table->formatButtons()->buttons();
            // Fails the step when the strip has fewer buttons than the index asked for.
            ASSERT_LT(segment, buttons.size());
            RealInput::click(buttons[segment]);
            drainEvents();
        };
    };
    const auto escape = [this] { closeWith(Qt::Key_Escape); };
    QList<Case> cases{
        {QStringLiteral("Home"), onPane(Pane::dashboard())},
        {QStringLiteral("All plugins"), onPane(Pane::all())},
        {QStringLiteral("All plugins, searching"), onPane(Pane::all(),
                                                          [this] {
                                                              auto *table = screen<PluginTableView>();
                                                              ASSERT_NE(table, nullptr);
                                                              RealInput::click(table->searchField());
                                                              // One typed letter starts a search, so the tree is
                                                              // read with a filtered table.
                                                              RealInput::type(QStringLiteral("a"));
                                                              drainEvents();
                                                          })},
        {QStringLiteral("All plugins, a product inspected"),
         onPane(Pane::all(),
                [this] {
                    QTableView *view = screen<PluginTableView>()->table();
                    // Clicks row 0 in the name column, which opens that product in the inspector.
                    RealInput::click(view, view->model()->index(0, PluginTableModel::nameColumn));
                    drainEvents();
                })},
        {QStringLiteral("All Plugins On"), onPane(Pane::allOn())},
        {QStringLiteral("Sibelius mode"), onPane(Pane::sibelius())},
        {QStringLiteral("a mode"), onPane(Pane::mode(mode->id))},
        {QStringLiteral("a mode's rename sheet"),
         [this]() -> QWidget * {
             choose(Pane::mode(mode->id));
             auto *view = screen<ModeDetailView>();
             if (!view)
                 return nullptr;
             // The rename sheet is left open here and closed by this case's Escape.
             view->beginRename();
             drainEvents();
             return inFront(view->renameDialog());
         },
         escape},
        {QStringLiteral("the picker"),
         [this]() -> QWidget * {
             choose(Pane::sibelius());
             auto *view = screen<ModeDetailView>();
             if (!view || !pressed(view->editPluginsButton()))
                 return nullptr;
             QWidget *picker = inFront(view->editSheet());
             if (picker) {
                 RealInput::type(QStringLiteral("a")); // the search field has the keys: its clear button shows
                 drainEvents();
             }
             return picker;
         },
         [&] {
             RealInput::press(Qt::Key_Escape); // the search is cleared, then the picker closes
             escape();
         }},
        {QStringLiteral("New Mode sheet"),
         [this]() -> QWidget * {
             window->requestNewMode(std::nullopt);
             drainEvents();
             return inFront(window->newModeSheet());
         },
         escape},
        {QStringLiteral("Duplicates"), onPane(Pane::duplicates())},
        {QStringLiteral("Disk Usage overview"), onPane(Pane::diskUsage(), diskTab(0))},
        {QStringLiteral("Disk Usage formats"), onPane(Pane::diskUsage(), diskTab(1))},
        {QStringLiteral("Disk Usage libraries"), onPane(Pane::diskUsage(), diskTab(2))},
        {QStringLiteral("Disk Usage vendors"), onPane(Pane::diskUsage(), diskTab(3))},
        {QStringLiteral("Library Check"), onPane(Pane::libraryCheck())},
        {QStringLiteral("Find Problem"), onPane(Pane::problemFinder())},
        {QStringLiteral("the apply sheet"),
         [this]() -> QWidget * {
             choose(Pane::all());
             // Staging one change gives the toolbar's review button something to apply, so
             // pressing it brings up the apply sheet.
             store->setDesired(store->items().constFirst(), false);
             drainEvents();
             pressed(window->detail()->toolbar()->reviewButton());
             return inFront(app->sheets().sheet());
         },
         escape},
        {QStringLiteral("Find Problem, a round"),
         [this]() -> QWidget * {
             choose(Pane::problemFinder());
             // The start button is found by its object name; without it the case fails with null.
             auto *start = window->currentScreen()->findChild<QPushButton *>(QStringLiteral("startHalving"));
             if (!start)
                 return nullptr;
             pressed(start);
             // The round's apply sheet comes up over it; the screen is read behind it.
             if (inFront(app->sheets().sheet()))
                 closeWith(Qt::Key_Escape);
             return window;
         }},
        {QStringLiteral("Find Problem, a round's apply sheet"),
         [this]() -> QWidget * {
             // Relies on the case before it: Find Problem is still chosen and its round is staged,
             // so the review button opens that round's apply sheet.
             pressed(window->detail()->toolbar()->reviewButton());
             return inFront(app->sheets().sheet());
         },
         escape},
        {QStringLiteral("Settings General"),
         [this]() -> QWidget * {
             app->showSettings();
             return inFront(app->settingsWindow());
         }},
        {QStringLiteral("Settings Locations"),
         [this]() -> QWidget * {
             // A location whose name holds markup and an ampersand; its row must read as plain
             // text with no markup in its name.
             store->addCustomLocation(tree.inHome(QStringLiteral("/<b>Plug-Ins</b> & more")));
             // Relies on the case before it having opened the settings window; tab 1 is Locations.
             QTabBar *bar = app->settingsWindow()->tabs()->tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
             drainEvents();
             // Nothing closes this window: it is the last case.
             return app->settingsWindow();
         }},
    };
    // The index is 2 + format, so format 1 goes in at index 3 and format 6 at index 8. The six
    // format lists therefore run in order after "All plugins, searching" and before "All plugins,
    // a product inspected".
    for (int format = 1; format <= 6; ++format) // every format's own list
        cases.insert(2 + format, {QStringLiteral("format list %1").arg(format), onPane(Pane::all(), formatList(format))});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        QWidget *top = c.open();
        // A null opener ends the whole test here, since the cases after it depend on its state.
        ASSERT_NE(top, nullptr);
        const QList<AccessibleNode> nodes = accessibleTree(top);
        // More than two nodes, so that a window with a bare child or two cannot pass as a full
        // tree.
        EXPECT_GT(nodes.size(), 2);
        const QStringList faults = treeFaults(nodes);
        // On failure, prints each fault and then the whole tree, to show where the fault sits.
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString() << "\n\nin the tree:\n"
                                      << treeText(nodes).toStdString();
        if (c.close)
            c.close();
    }
}

namespace {

// The cell of a table or list as a screen reader reaches it.
QAccessibleInterface *cellOf(QAbstractItemView *view, int row, int column)
{
    // Goes through the view's table interface, as a reader does. It returns null when the view has
    // no interface or the interface is not a table.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = face ? face->tableInterface() : nullptr;
    return table ? table->cellAt(row, column) : nullptr;
}

// A linear search of one column for an exact text match; -1 when no row matches.
int rowNamed(QAbstractItemModel *model, const QString &text, int column = 0)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, column).data().toString() == text)
            return row;
    }
    return -1;
}

} // namespace

// The controls a screen reader read wrongly, each with the role and the name it must have, in the interface
// language: English and German.
TEST_F(AccessibleTreeFixture, ControlsTellTheirRoleAndANameInTheInterfaceLanguage)
{
    struct Case {
        QString what;
        // Each finder returns the interface to check, or null when it could not reach it.
        std::function<QAccessibleInterface *()> find;
        QAccessible::Role role;
        std::function<QString(Lang)> name;
        // Empty when the case checks no value.
        std::function<QString(Lang)> value = {};
    };
    // Null stays null, so a finder that lost its widget fails at the ASSERT and does not crash.
    const auto face = [](QObject *object) { return object ? QAccessible::queryAccessibleInterface(object) : nullptr; };
    // `fixed` gives the same text in both languages; `text` looks its key up in the language under
    // test.
    const auto fixed = [](const QString &text) { return [text](Lang) { return text; }; };
    const auto text = [](LKey key) { return [key](Lang lang) { return loc(key, lang); }; };
    const auto type = [](const QString &letters) {
        RealInput::type(letters);
        drainEvents();
    };
    const auto clearButton = [](QLineEdit *field) -> QObject * {
        // The line edit's own clear action, found by the object name it carries. The button
        // returned is the visible tool button that uses it, so the result is null while the field
        // is empty and its clear button is hidden.
        const auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
        for (QToolButton *button : field->findChildren<QToolButton *>()) {
            if (clear && button->defaultAction() == clear && button->isVisible())
                return button;
        }
        return nullptr;
    };
    const QList<Case> cases{
        {QStringLiteral("a mode's card on Home"),
         [&] {
             choose(Pane::dashboard());
             ModeCard *mixing = nullptr;
             // Every card is checked, and the last one named "Mixing" wins.
             for (ModeCard *card : window->findChildren<ModeCard *>()) {
                 if (card->accessibleName() == QStringLiteral("Mixing"))
                     mixing = card;
             }
             return face(mixing);
         },
         QAccessible::Button, fixed(QStringLiteral("Mixing"))},
        {QStringLiteral("the table's check box"),
         [&] {
             choose(Pane::all());
             QTableView *table = screen<PluginTableView>()->table();
             // Finds Gamma's row by name, then takes the check box column's cell in that row; the
             // cell must read the product's name.
             const int row = rowNamed(table->model(), QStringLiteral("Gamma"), PluginTableModel::nameColumn);
             return cellOf(table, row, PluginTableModel::onColumn);
         },
         QAccessible::Cell, fixed(QStringLiteral("Gamma"))},
        {QStringLiteral("the table's clear button"),
         [&] {
             RealInput::click(screen<PluginTableView>()->searchField());
             // Typing makes the search field non-empty, which shows its clear button.
             type(QStringLiteral("mm"));
             return face(clearButton(screen<PluginTableView>()->searchField()));
         },
         QAccessible::Button, ShellTexts::clearSearch},
        {QStringLiteral("a copy on Duplicates"),
         [&] {
             choose(Pane::duplicates());
             QTableView *copies = window->currentScreen()->findChild<QTableView *>();
             // The copy under the home folder. Every cell is searched for its path, because the
             // test does not depend on the column the path is in.
             const QString path = tree.inHome(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Alpha.vst3"));
             for (int row = 0; copies && row < copies->model()->rowCount(); ++row) {
                 for (int column = 0; column < copies->model()->columnCount(); ++column) {
                     if (copies->model()->index(row, column).data().toString() == path)
                         return cellOf(copies, row, column);
                 }
             }
             return static_cast<QAccessibleInterface *>(nullptr);
         },
         QAccessible::Cell,
         [this](Lang) {
             // The cell's name joins the product and format with the path, for example "Alpha
             // VST3, " followed by the home copy's path.
             return QStringLiteral("Alpha VST3, ") + tree.inHome(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Alpha.vst3"));
         }},
        {QStringLiteral("the rename field"),
         [&] {
             choose(Pane::mode(mode->id));
             auto *view = screen<ModeDetailView>();
             // Left open for the next case, which closes it.
             view->beginRename();
             drainEvents();
             return face(view->renameField());
         },
         QAccessible::EditableText, text(LKey::nameLabel)},
        {QStringLiteral("the picker's choice of rows"),
         [&] {
             // Closes the rename sheet the case before it left in front.
             QApplication::activeWindow()->close();
             choose(Pane::mode(mode->id));
             RealInput::click(screen<ModeDetailView>()->editPluginsButton());
             PluginPickerSheet *picker = screen<ModeDetailView>()->editSheet();
             // Null when the picker never came in front, which fails the ASSERT.
             return face(inFront(picker) ? picker->filter() : nullptr);
         },
         QAccessible::Grouping, ShellTexts::pickerShows},
        {QStringLiteral("a row of the picker"),
         [&] {
             QListView *list = screen<ModeDetailView>()->editSheet()->list();
             // The item's name joins the product, its format and a third part after it.
             return cellOf(list, rowNamed(list->model(), QStringLiteral("Gamma")), 0);
         },
         QAccessible::ListItem, fixed(QStringLiteral("Gamma, CLAP, Example"))},
        {QStringLiteral("the picker's clear button"),
         [&] {
             PluginPickerSheet *picker = screen<ModeDetailView>()->editSheet();
             RealInput::click(picker->searchField());
             type(QStringLiteral("el"));
             return face(clearButton(picker->searchField()));
         },
         QAccessible::Button, ShellTexts::clearSearch},
        {QStringLiteral("New Mode's choice of kind"),
         [&] {
             RealInput::press(Qt::Key_Escape); // the search is cleared, then the picker closes
             // One Escape empties the picker's search and the second closes the picker, so the New
             // Mode sheet opens over the main window.
             closeWith(Qt::Key_Escape);
             window->requestNewMode(std::nullopt);
             drainEvents();
             auto *sheet = qobject_cast<NewModeSheet *>(inFront(window->newModeSheet()));
             return face(sheet ? sheet->kindControl() : nullptr);
         },
         QAccessible::Grouping, ShellTexts::kindOfMode},
        {QStringLiteral("New Mode's App drop-down"),
         [&] { return face(qobject_cast<NewModeSheet *>(window->newModeSheet())->appPicker()); },
         QAccessible::ComboBox, text(LKey::appLabel), fixed(QStringLiteral("Cubase 14"))},
        {QStringLiteral("the settings window"),
         [&] {
             // Closes the New Mode sheet before the settings window opens.
             closeWith(Qt::Key_Escape);
             app->showSettings();
             return face(inFront(app->settingsWindow()));
         },
         QAccessible::Window, [](Lang lang) { return ShellTexts::settingsCommand(lang).chopped(1); }},
        {QStringLiteral("the Language drop-down"), [&] { return face(app->settingsWindow()->general()->languagePicker()); },
         QAccessible::ComboBox, text(LKey::language), [](Lang lang) { return Langs::displayName(lang); }},
        {QStringLiteral("the Appearance choice"),
         [&] { return face(app->settingsWindow()->general()->appearanceButtons().constFirst()->parentWidget()); },
         QAccessible::Grouping, text(LKey::appearance)},
    };
    for (const Lang lang : {Lang::en, Lang::de}) {
        SCOPED_TRACE(Langs::displayName(lang).toStdString());
        // Set before `start()`, so that the application is built in this language.
        store->setLang(lang);
        start();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what.toStdString());
            QAccessibleInterface *found = c.find();
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(AccessibleNode::roleName(found->role()), AccessibleNode::roleName(c.role));
            EXPECT_EQ(found->text(QAccessible::Name), c.name(lang));
            if (c.value)
                EXPECT_EQ(found->text(QAccessible::Value), c.value(lang));
        }
        // Closing settings and dropping the app gives the next language a fresh start with no
        // windows left over.
        app->settingsWindow()->close();
        app.reset();
        drainEvents();
    }
}

// Qt tells screen readers nothing while none listens, and the offscreen platform has none. The spy below stands in
// for one the way Qt's own tests do, by switching on the platform's accessibility, which only Qt's platform layer
// reaches (two members of its private interface, declared here as that layer exports them).
class QPlatformAccessibility {
public:
    void setActive(bool active);
};
class QPlatformIntegration {
public:
    QPlatformAccessibility *accessibility() const;
};
class QGuiApplicationPrivate {
public:
    // Must match the name and type Qt's platform layer exports, or the link fails.
    static QPlatformIntegration *platform_integration;
};

namespace {

// What the program tells screen readers of its own accord, as the desktop's accessibility bus would be told: each
// event with the object it concerns and that object's name at the time.
struct AccessibleEventSpy {
    struct Event {
        // A guarded pointer, so an object deleted since its event reads null and matches nothing.
        QPointer<QObject> object;
        QAccessible::Event type;
        QString name;
    };
    // Static because the update handler is a plain function with no instance; the constructor
    // empties it, so only events from this spy's life are kept.
    static inline QList<Event> events;
    QAccessible::UpdateHandler previous;

    // Installs the handler and keeps the one it replaced. It also notes whether accessibility was
    // on, then switches the platform's accessibility on, so `QAccessible::isActive()` holds while
    // the spy lives.
    AccessibleEventSpy()
    {
        events.clear();
        previous = QAccessible::installUpdateHandler(&record);
        wasActive = QAccessible::isActive();
        if (QPlatformAccessibility *platform = accessibility())
            platform->setActive(true);
    }
    // Puts back the activity state and then the previous handler.
    ~AccessibleEventSpy()
    {
        if (QPlatformAccessibility *platform = accessibility())
            platform->setActive(wasActive);
        QAccessible::installUpdateHandler(previous);
    }
    // Null when there is no platform integration or it offers no accessibility; the spy then
    // records without switching anything on.
    static QPlatformAccessibility *accessibility()
    {
        QPlatformIntegration *integration = QGuiApplicationPrivate::platform_integration;
        return integration ? integration->accessibility() : nullptr;
    }
    bool wasActive = false;

    static void record(QAccessibleEvent *event)
    {
        QAccessibleInterface *face = event->accessibleInterface();
        // The name is read when the event arrives, so later changes to the object do not rewrite
        // it. It is empty when the event has no interface.
        events.append({event->object(), event->type(), face ? face->text(QAccessible::Name) : QString()});
    }

    // The names announced for one object, in the order told, counting only name changes.
    static QStringList namesAnnounced(const QObject *object)
    {
        QStringList names;
        for (const Event &event : std::as_const(events)) {
            if (event.object == object && event.type == QAccessible::NameChanged)
                names.append(event.name);
        }
        return names;
    }
};

} // namespace

// Labels that give way when room is short (the toolbar's title and status line, the Home cards' subtitles, the paths
// in Settings) read as text, by the whole of it, not by the part shown.
TEST_F(AccessibleTreeFixture, TextCutShortIsReadWhole)
{
    // Long enough to be cut short in the settings window, and twice over in the status line.
    const QString longName = QStringLiteral("A folder whose name is far too long to be shown whole in any row of the "
                                            "settings window, however wide");
    store->addCustomLocation(tree.inHome(QLatin1Char('/') + longName));
    start();
    // The smallest window size, so that the labels have the least room and are cut short.
    window->resize(MainWindow::minimumWindowSize);
    struct Case {
        QString what;
        std::function<QWidget *()> open;
    };
    const QList<Case> cases{
        {QStringLiteral("the toolbar's status line"),
         [this, longName] {
             choose(Pane::duplicates()); // a screen without a subtitle of its own shows the status line
             // Two copies of the long name after the prefix make sure the status line is cut
             // short.
             store->setStatus(StatusMessage::plain(QStringLiteral("Done: 2 applied. ") + longName + longName), false);
             drainEvents();
             return window;
         }},
        {QStringLiteral("Home"),
         [this] {
             choose(Pane::dashboard());
             return window;
         }},
        {QStringLiteral("Settings Locations"),
         [this] {
             app->showSettings();
             QTabBar *bar = app->settingsWindow()->tabs()->tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
             drainEvents();
             return static_cast<QWidget *>(app->settingsWindow());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        QWidget *top = c.open();
        // Counts the labels that are cut short; each case needs at least one, or the checks below
        // would pass without testing a cut label.
        int cut = 0;
        for (ElidedLabel *label : top->findChildren<ElidedLabel *>()) {
            // Hidden or empty labels are skipped, since a reader would not reach them.
            if (!label->isVisibleTo(top) || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            cut += label->isElided() ? 1 : 0;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(label);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->role(), QAccessible::StaticText);
            // The name must be the label's full text, not the part shown.
            EXPECT_EQ(face->text(QAccessible::Name), label->text());
            // Reachable from the window, as a reader walks it.
            bool reached = false;
            // Climbs parents until it reaches the top window's object or runs out of parents.
            for (QAccessibleInterface *up = face->parent(); up && !reached; up = up->parent())
                reached = up->object() == top;
            EXPECT_TRUE(reached);
        }
        EXPECT_GT(cut, 0) << "nothing was cut short here";
    }
}

// The status line changes under the user (changes staged, the outcome of an apply): a screen reader is told each new
// text, as a live region tells it, without the user going there.
TEST_F(AccessibleTreeFixture, TheStatusLineTellsEachNewTextToScreenReaders)
{
    start();
    choose(Pane::dashboard());
    const ElidedLabel *status = window->detail()->toolbar()->subtitleLabel();
    // Made after the dashboard is chosen; its constructor empties the event list, so only
    // announcements from the apply below are kept.
    AccessibleEventSpy spy;
    ASSERT_TRUE(QAccessible::isActive());
    ModeCard *mixing = nullptr;
    for (ModeCard *card : window->findChildren<ModeCard *>()) {
        if (card->accessibleName() == QStringLiteral("Mixing"))
            mixing = card;
    }
    ASSERT_NE(mixing, nullptr);
    // The card's button stages the mode's changes and brings up the apply sheet.
    RealInput::click(mixing->button());
    ASSERT_TRUE(waitFor([this] { return app->sheets().sheet() != nullptr; }));
    ApplySheet *sheet = app->sheets().sheet();
    ASSERT_TRUE(inFront(sheet));
    // The count the staging announcement must name; with 3 staged, for example, it reads "Changes
    // to apply: 3".
    const qsizetype staged = store->pending().size();
    ASSERT_GT(staged, 0);
    RealInput::click(sheet->applyButton());
    // Waits until the apply has finished and nothing is left staged, so the last announcement is
    // the outcome.
    ASSERT_TRUE(waitFor([this] { return !store->working() && store->pending().isEmpty(); }));
    drainEvents();

    const QStringList told = AccessibleEventSpy::namesAnnounced(status);
    const QString all = told.join(QStringLiteral(" | "));

    EXPECT_TRUE(told.contains(QStringLiteral("Changes to apply: %1").arg(staged))) << all.toStdString();
    ASSERT_FALSE(told.isEmpty());
    // The last name told must be the subtitle the window shows now, and it must report the outcome
    // of the apply.
    EXPECT_EQ(told.last(), window->subtitle()) << all.toStdString();
    EXPECT_TRUE(told.last().startsWith(QStringLiteral("Done"))) << all.toStdString();
}
