/*
 * Tests the library check screen, first through its model functions and then through the view as a
 * user drives it. The model tests call intelSection, changeRow, changesSection, compareSection,
 * resetGate and the date formatting on plain items made by plugin(), with a TableCheck whose
 * architecture reader answers from a set of paths. The screen tests use LibraryCheckScreen: a
 * scanned fixture library, a store whose workspace is recorded, queued open-panel answers, a
 * recording file manager and a LibraryCheckView that show() builds afresh. A check pass ends later
 * than the call that starts it, so tests wait for checkedSig() or checking() and drain events
 * before they read any widget.
 */
#include "InstalledPlugins.h"
#include "FocusWalk.h"
#include "RealInput.h"
#include "RecordingFileManager.h"
#include "RecordingWorkspace.h"

#include "Model/Diagnostics/LibraryCheck.h"
#include "Platform/MachOHeader.h"
#include "Platform/Workspace.h"
#include "Views/Kit/BusySpinner.h"
#include "Views/Kit/DisclosureRow.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Tools/IntelOnlyList.h"
#include "Views/Tools/LibraryCheckModel.h"
#include "Views/Tools/LibraryCheckView.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <atomic>

// A named namespace keeps the directive to this file: the next source of a batch never sees it.
namespace LibraryCheckTests {

using namespace LibraryCheckModel;

namespace {

// Answers the open panel with the next queued path (none: cancelled).
class FakeDialogs final : public FileDialogs {
public:
    // Each openFile takes the first entry. An empty queue and a queued nullopt both mean the panel
    // was cancelled.
    QList<std::optional<QString>> answers;
    // Every filter the view asked with, in call order.
    QStringList filters;
    std::optional<QString> openFile(QWidget *, const QString &filter, const QString &) override
    {
        filters.append(filter);
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
    // The save and folder panels are always cancelled; the screen under test only opens files.
    std::optional<QString> saveFile(QWidget *, const Save &) override { return std::nullopt; }
    std::optional<QString> openFolder(QWidget *, const QString &, const QString &) override { return std::nullopt; }
};

PluginItem plugin(const QString &name, PluginFormat format = PluginFormat::vst3, const QString &version = "1.0",
                  const QString &vendor = {})
{
    PluginItem item;
    item.name = name;
    item.format = format;
    // The id and the current path are both "/P/", the name, a dot and the format's bundle
    // extension. The same name in two formats therefore gives two distinct items, which the
    // removed "Foo" rows below depend on.
    item.id = QStringLiteral("/P/") + name + QLatin1Char('.') + PluginFormats::bundleExtension(format);
    item.currentPath = item.id;
    item.version = version;
    item.vendor = vendor;
    return item;
}

QStringList names(const QList<PluginItem> &items)
{
    QStringList result;
    for (const PluginItem &item : items)
        result.append(item.name);
    return result;
}

// A check whose architecture reader answers from a table: the paths listed are Intel-only, the rest native.
struct TableCheck {
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(760000000.0);
    QSet<QString> intel;
    // A path in intel answers {false, true} and any other path {true, true}. The lambda captures
    // this, so paths added to intel after the check is built still count.
    LibraryCheck check{defaults, clock, [this](const QString &path) -> std::optional<Architectures> {
                           return intel.contains(path) ? Architectures{false, true} : Architectures{true, true};
                       }};

    // Starts a pass on the items and fails the test unless checking() turns false within the wait.
    void pass(const QList<PluginItem> &items)
    {
        check.checkArchitectures(items);
        ASSERT_TRUE(waitFor([this] { return !check.checking(); }));
    }
};

} // namespace

TEST(LibraryCheckModel, IntelSectionComputingNoneOrListSortedByLowerCaseName)
{
    TableCheck t;
    const QList<PluginItem> store{plugin("b"), plugin("A", PluginFormat::au), plugin("a", PluginFormat::clap),
                                  plugin("Native")};
    // The first three items are Intel-only; "Native" stays native.
    for (int i = 0; i < 3; ++i)
        t.intel.insert(store[i].id);

    // No plug-ins: computing while the scan runs; once it is over there is nothing to wait for.
    EXPECT_EQ(intelSection({}, t.check, true, Lang::en).state, IntelSection::State::computing);
    // An empty store after the scan has nothing to wait for: none, and no count in the title.
    const IntelSection empty = intelSection({}, t.check, false, Lang::en);
    EXPECT_EQ(empty.state, IntelSection::State::none);
    EXPECT_EQ(empty.title, QStringLiteral("Intel-only plugins"));

    // Plug-ins but no finished pass yet: computing, and no count in the title.
    const IntelSection before = intelSection(store, t.check, false, Lang::en);
    EXPECT_EQ(before.state, IntelSection::State::computing);
    EXPECT_EQ(before.title, QStringLiteral("Intel-only plugins"));

    // Only a finished pass turns the state into a list. The sort is stable on lower-case names:
    // "A" (au) and "a" (clap) tie and keep their store order, then "b", giving A, a, b and a count
    // of 3.
    t.pass(store);
    const IntelSection after = intelSection(store, t.check, false, Lang::en);
    EXPECT_EQ(after.state, IntelSection::State::list);
    EXPECT_EQ(after.title, QStringLiteral("Intel-only plugins (3)"));
    // Equal lower-case names keep their store order.
    EXPECT_EQ(names(after.items), QStringList({"A", "a", "b"}));
    EXPECT_EQ(after.items[0].format, PluginFormat::au);

    // Everything native: the all-clear, without a count.
    const IntelSection native = intelSection({store[3]}, t.check, false, Lang::en);
    EXPECT_EQ(native.state, IntelSection::State::none);
    EXPECT_EQ(native.title, QStringLiteral("Intel-only plugins"));
}

TEST(LibraryCheckModel, ChangeRowShowsNoneOrTheFirstFiftyLinesWithTheFullCount)
{
    const auto lines = [](int count) {
        QStringList result;
        for (int i = 0; i < count; ++i)
            result.append(QStringLiteral("Line %1").arg(i));
        return result;
    };
    struct Case {
        int count;
        QString value;
        bool opens;
        qsizetype shown;
        QString more;
    };
    // Up to fifty lines are all shown. Above that only the first fifty are shown, and "more" holds
    // the rest: 120 lines give 50 shown and "and 70 more".
    const Case cases[] = {
        {0, "None", false, 0, {}},
        {1, "1", true, 1, {}},
        {50, "50", true, 50, {}},
        {51, "51", true, 50, "and 1 more"},
        {120, "120", true, 50, "and 70 more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        const ChangeRowShown shown = changeRow(lines(c.count), Lang::en);
        EXPECT_EQ(shown.value, c.value);
        EXPECT_EQ(shown.opens, c.opens);
        EXPECT_EQ(shown.shown.size(), c.shown);
        EXPECT_EQ(shown.more, c.more);
        if (c.shown > 0) {
            // The last shown line is "Line shown-1", so the first lines are the ones kept.
            EXPECT_EQ(shown.shown.last(), QStringLiteral("Line %1").arg(c.shown - 1));
        }
    }
}

TEST(LibraryCheckModel, ChangesShowEveryLineAndTheBaselineTestIsAMapOfTexts)
{
    TableCheck t;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QList<PluginItem> before{plugin("Comp", PluginFormat::vst3, "1.2"), plugin("Foo", PluginFormat::vst3),
                                   plugin("Foo", PluginFormat::au), plugin("Same", PluginFormat::clap, "2.0")};

    // Nothing has been marked checked yet, so there is no baseline, there are no rows and there is
    // no date.
    ChangesSection none = changesSection(before, t.check, true, Lang::en, english);
    EXPECT_FALSE(none.hasBaseline);
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_TRUE(none.lastChecked.isEmpty());
    // A stored value of another type is no baseline either.
    t.defaults->setString(LibraryCheck::snapKey, QStringLiteral("not a map"));
    EXPECT_FALSE(changesSection(before, t.check, true, Lang::en, english).hasBaseline);

    // The baseline holds Comp 1.2, Foo in VST3 and AU, and Same 2.0. Against the new list, Comp
    // becomes an update, the markup name an addition (its text is kept as given) and both Foo
    // entries removals; Same, unchanged, shows in no row.
    t.check.markChecked(before, true);
    const QList<PluginItem> now{plugin("Comp", PluginFormat::vst3, "1.3"), plugin("Same", PluginFormat::clap, "2.0"),
                                plugin("New <b>One</b>", PluginFormat::au)};
    const ChangesSection changes = changesSection(now, t.check, true, Lang::en, english);
    ASSERT_TRUE(changes.hasBaseline);
    ASSERT_EQ(changes.rows.size(), 3);
    EXPECT_EQ(changes.rows[0].title, QStringLiteral("Updated"));
    EXPECT_EQ(changes.rows[0].lines, QStringList{QStringLiteral("Comp 1.2 \u2192 1.3")});
    EXPECT_EQ(changes.rows[1].lines, QStringList{QStringLiteral("New <b>One</b> (AU)")});
    // The same name removed in two formats is listed twice.
    EXPECT_EQ(changes.rows[2].lines, QStringList({"Foo", "Foo"}));
    EXPECT_TRUE(changes.lastChecked.startsWith(QStringLiteral("Last checked ")));
    EXPECT_TRUE(changes.lastChecked.contains(QStringLiteral("2025"))) << changes.lastChecked.toStdString();

    // Without the baseline dictionary the old date still shows, beside the first-check text.
    t.defaults->remove(LibraryCheck::snapKey);
    const ChangesSection dateOnly = changesSection(now, t.check, true, Lang::en, english);
    EXPECT_FALSE(dateOnly.hasBaseline);
    EXPECT_EQ(dateOnly.lastChecked, changes.lastChecked);
}

TEST(LibraryCheckModel, ComparisonSectionFollowsTheListAndTheAAXSetting)
{
    const QList<PluginItem> here{plugin("Comp", PluginFormat::vst3, "1.0"), plugin("Verb", PluginFormat::au, "2.0")};
    // The paths differ from here in folder, and Verb carries a ".disabled" ending, yet the lists
    // compare as the same.
    const QByteArray same = R"([{"path":"/L/Comp.vst3","version":"1.0"},{"path":"/L/Verb.component.disabled","version":"2.0"}])";
    const QByteArray withAAX = R"([{"path":"/L/Comp.vst3","version":"1.0"},{"path":"/L/Verb.component","version":"2.0"},
                                   {"path":"/L/Pro.aaxplugin","version":"1.0"}])";

    const CompareSection nothing = compareSection(std::nullopt, here, false, Lang::en);
    EXPECT_FALSE(nothing.loaded);
    EXPECT_TRUE(nothing.footer.isEmpty());
    EXPECT_EQ(nothing.chooserText, loc(LKey::compareFooter, Lang::en));

    // The chooser shows "Studio", the file name with "Velmor - " and ".json" removed.
    const auto other = MacCompare::fromData(same, QStringLiteral("Velmor - Studio.json"));
    ASSERT_TRUE(other);
    const CompareSection equal = compareSection(other, here, false, Lang::en);
    EXPECT_TRUE(equal.same);
    EXPECT_TRUE(equal.rows.isEmpty());
    EXPECT_EQ(equal.chooserText, QStringLiteral("Studio"));
    EXPECT_EQ(equal.footer, loc(LKey::compareFooter, Lang::en));

    // An AAX bundle only there counts only while AAX plug-ins are shown.
    const auto aax = MacCompare::fromData(withAAX, QStringLiteral("Studio.json"));
    EXPECT_TRUE(compareSection(aax, here, false, Lang::en).same);
    const CompareSection shown = compareSection(aax, here, true, Lang::en);
    ASSERT_EQ(shown.rows.size(), 3);
    EXPECT_EQ(shown.rows[1].title, QStringLiteral("Only on Studio"));
    EXPECT_EQ(shown.rows[1].lines, QStringList{QStringLiteral("Pro.aaxplugin")});
    EXPECT_TRUE(shown.rows[0].lines.isEmpty());
}

namespace {

struct LibraryCheckScreen : InstalledPlugins, ::testing::Test {
    // The workspace sees the fixture tree's paths. SetUp gives the store this workspace, so
    // running hosts and opened folders go through it.
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>(tree.paths);
    FakeDialogs dialogs;
    std::shared_ptr<RecordingFileManager> files = std::make_shared<RecordingFileManager>();
    std::unique_ptr<LibraryCheck> check = std::make_unique<LibraryCheck>(defaults, clock);
    // Null until show() builds it.
    std::unique_ptr<LibraryCheckView> view;

    void SetUp() override
    {
        StoreServices s = services();
        s.workspace = workspace;
        store = std::make_unique<PluginStore>(s);
    }

    // Writes a VST3 bundle into the system folder whose executable is x86_64 only. It returns the
    // bundle's path, which the file manager should be asked to show.
    QString installIntel(const QString &name)
    {
        const QString id = tree.sys(folderOf(PluginFormat::vst3)) + QLatin1Char('/') + name + QStringLiteral(".vst3");
        EXPECT_TRUE(SampleLibrary::writeBundle(id, QStringLiteral("com.example.intel"), QStringLiteral("1.0"), {}, false,
                                               256, SampleLibrary::machOExecutable({MachOHeader::cpuTypeX86_64})));
        return id;
    }

    QString cubaseCache() const
    {
        return tree.inHome(QStringLiteral("/Library/Preferences/Cubase 14/VST3 Cache/vst3plugins.xml"));
    }
    // A file at the Cubase cache path is what makes the view list a Cubase cache in the tests
    // below.
    void writeCubaseCache() const
    {
        QDir().mkpath(QFileInfo(cubaseCache()).path());
        QFile file(cubaseCache());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cache");
    }

    // Builds a new view on each call. The size and the drain let layout and the first refresh
    // finish before the test reads widgets.
    void show()
    {
        view = std::make_unique<LibraryCheckView>(*store, *check, dialogs, files);
        view->resize(1200, 900);
        view->show();
        drainEvents();
    }

    // A right click on a row: the press and release, then the context menu event the window system sends with them
    // (the offscreen platform's synthesised one closes again at once).
    void rightClick(QAbstractItemView *list, const QModelIndex &row) const
    {
        list->scrollTo(row);
        const QPoint at = list->visualRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &menu);
    }
    // Looks the button up by object name; null when the view has none, which the tests use to
    // check that a button is absent.
    QPushButton *buttonNamed(const QString &name) const { return view->findChild<QPushButton *>(name); }
    QString chooserText() const { return view->findChild<Label *>(QStringLiteral("chooserText"))->text(); }
    // Matches the exact button text; null when no button has it or that button is not a
    // QPushButton.
    static QPushButton *buttonWithText(QMessageBox *box, const QString &text)
    {
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == text)
                return qobject_cast<QPushButton *>(b);
        }
        return nullptr;
    }
};

} // namespace

TEST_F(LibraryCheckScreen, FirstVisitStartsThePassTakesTheBaselineAndListsIntelOnlyPlugins)
{
    const QString intel = installIntel(QStringLiteral("Old Synth"));
    install(PluginFormat::au, QStringLiteral("Plain"));
    scan();
    ASSERT_FALSE(check->hasBaseline());

    // The first visit takes the baseline as the screen is built, before the pass has ended.
    show();
    EXPECT_TRUE(check->hasBaseline());
    // A non-empty checkedSig() marks a finished pass.
    ASSERT_TRUE(waitFor([&] { return !check->checkedSig().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(view->intelSection()->titleLabel()->text(), QStringLiteral("Intel-only plugins (1)"));
    // Three "None" rows and the date of the baseline just taken.
    int nones = 0;
    // The baseline was just taken, so each of the three change rows reads "None".
    for (ValueRow *row : view->changesSection()->findChildren<ValueRow *>())
        nones += row->value() && qobject_cast<Label *>(row->value())->text() == QStringLiteral("None");
    EXPECT_EQ(nones, 3);
    EXPECT_TRUE(view->findChild<Label *>(QStringLiteral("lastChecked"))->isVisibleTo(view.get()));

    // A right click on the row opens its menu, which shows the bundle in the file manager.
    IntelOnlyList *list = view->intelList();
    ASSERT_TRUE(list->isVisibleTo(view.get()));
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Old Synth"));
    // The fixture's right click is used because the menu the offscreen platform synthesises closes
    // again at once.
    rightClick(list, list->model()->index(0, 0));
    auto *menu = view->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Show in Finder"));
    // The menu must be shown before RealInput::click can land on its entry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    RealInput::click(menu, menu->actions().first());
    // One call that lists exactly the Intel-only bundle.
    EXPECT_EQ(files->calls, QList<QStringList>{{intel}});
}

// The signature of the plug-in list is the check's costliest step before it reads anything. A visit forms it once,
// away from the window (it held the first frame and a quit up), and a later visit of the same list forms none.
TEST_F(LibraryCheckScreen, AVisitFormsTheListsSignatureOnceAwayFromTheWindow)
{
    installIntel(QStringLiteral("Old Synth"));
    install(PluginFormat::au, QStringLiteral("Plain"));
    scan();
    std::atomic<int> formed{0};
    std::atomic<int> formedOnMain{0};
    QThread *const main = QThread::currentThread();
    // Counts every signature formed, and separately those formed on the test's own thread.
    check->setSignatureObserver([&] {
        ++formed;
        if (QThread::currentThread() == main)
            ++formedOnMain;
    });

    show();
    ASSERT_TRUE(waitFor([&] { return !check->checkedSig().isEmpty() && !check->checking(); }));
    drainEvents();
    EXPECT_EQ(view->intelList()->model()->rowCount(), 1);
    EXPECT_EQ(formed, 1);

    // The window makes the screen anew for every visit.
    view.reset();
    show();
    EXPECT_FALSE(check->checking());
    EXPECT_EQ(view->intelList()->model()->rowCount(), 1);
    EXPECT_EQ(formed, 1);
    EXPECT_EQ(formedOnMain, 0);
}

// However many plug-ins run only on Intel, their list is one Tab stop, a list of rows the arrows move through, and
// the menu of a row comes from the keyboard too. Rows built one widget each gave one Tab stop per plug-in.
TEST_F(LibraryCheckScreen, TheIntelOnlyListIsOneTabStopThatTheArrowsAndTheMenuKeyWorkIn)
{
    constexpr int count = 60;
    QStringList paths; // in the list's order: the names sort as their numbers do
    for (int i = 0; i < count; ++i)
        paths.append(installIntel(QStringLiteral("Synth %1").arg(i, 2, 10, QLatin1Char('0'))));
    install(PluginFormat::au, QStringLiteral("Native"));
    scan();
    show();
    ASSERT_TRUE(waitFor([&] { return !check->checkedSig().isEmpty(); }));
    drainEvents();
    // The window must be active for keys to reach the focused list.
    ASSERT_TRUE(RealInput::activate(view.get()));
    IntelOnlyList *list = view->intelList();
    ASSERT_EQ(list->model()->rowCount(), count);

    // Tabbed into, the keyboard rests on the first row; the first Down chooses it, the next ones move on.
    list->setFocus(Qt::TabFocusReason);
    const auto chosenRow = [list] {
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    };
    struct Step {
        Qt::Key key;
        int row;
    };
    // Traced: Down 0, Down 1, Down 2, Up 1, End 59, Home 0, Down 1. The selection ends on row 1,
    // which the menu below acts on.
    const Step steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                          {Qt::Key_End, count - 1}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}};
    for (const Step &step : steps) {
        RealInput::press(step.key);
        EXPECT_EQ(chosenRow(), step.row) << "after key " << step.key;
        EXPECT_EQ(QApplication::focusWidget(), list);
    }

    // Tab goes round the screen once, stopping in the section only at the list.
    const FocusWalk walk = walkFocus(view.get());
    ASSERT_TRUE(walk.returned) << walk.chain().toStdString();
    QList<FocusStop> inSection;
    for (const FocusStop &stop : walk.stops) {
        if (stop.widget && view->intelSection()->isAncestorOf(stop.widget))
            inSection.append(stop);
    }
    ASSERT_EQ(inSection.size(), 1) << walk.chain().toStdString();
    EXPECT_EQ(inSection.first().widget, list);
    EXPECT_EQ(inSection.first().name, QStringLiteral("Intel-only plugins"));
    // The walk must leave the focus on the list, since Shift+F10 goes to whatever holds it.
    ASSERT_EQ(QApplication::focusWidget(), list);

    // The menu key opens the chosen row's menu.
    RealInput::press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    RealInput::click(menu, menu->actions().first());
    // Row 1 was the last row chosen by the keys.
    EXPECT_EQ(files->calls, QList<QStringList>{{paths[1]}});
    // The offscreen platform activates every window it shows, a menu too, and activates nothing when it closes.
    ASSERT_TRUE(RealInput::activate(view.get()));

    // A right click on a row outside the selection chooses that row first, and its menu acts on it alone.
    const QModelIndex other = list->model()->index(4, 0);
    // Row 4 was not selected: the right click selects it alone, and the menu then acts on its path
    // only.
    rightClick(list, other);
    EXPECT_EQ(chosenRow(), 4);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    RealInput::click(menu, menu->actions().first());
    EXPECT_EQ(files->calls.last(), QStringList{paths[4]});
}

// A name cut short in its row shows in full under the pointer; one that fits has no tip.
TEST_F(LibraryCheckScreen, AnIntelOnlyNameCutShortShowsInFullAsATip)
{
    const QString longName = QStringLiteral("Vintage Tape Saturation Machine With An Unusually Long Product Name, "
                                            "Made Longer Still By Its Maker's Edition Name, Mk II");
    installIntel(longName);
    installIntel(QStringLiteral("Short"));
    scan();
    show();
    ASSERT_TRUE(waitFor([&] { return !check->checkedSig().isEmpty(); }));
    drainEvents();
    // At this width there is one column, still too narrow for the long name, so the long name is
    // elided and "Short" is not.
    view->resize(700, 900); // one column, still too narrow for the long name
    drainEvents();
    IntelOnlyList *list = view->intelList();
    struct Case {
        int row;
        QString tip;
    };
    // The vendor comes from the bundle identifier the fixture writes.
    const Case cases[] = {{0, QString()}, {1, PlainText::forToolTip(longName + QStringLiteral("\nExample"))}};
    ASSERT_EQ(list->model()->index(1, 0).data().toString(), longName);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // Hiding first keeps a tip from the previous case from being read.
        QToolTip::hideText();
        const QRect row = list->visualRect(list->model()->index(c.row, 0));
        // Twenty pixels into the row, on its vertical middle: over the name's text.
        const QPoint at(row.left() + 20, row.center().y());
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &hover);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
    }
}

TEST_F(LibraryCheckScreen, EmptyLibraryAfterItsScanShowsTheAllClearAndTakesNoBaseline)
{
    scan();
    show();
    EXPECT_FALSE(check->hasBaseline());
    const auto labels = view->intelSection()->findChildren<Label *>();
    const bool allClear = std::any_of(labels.cbegin(), labels.cend(), [](Label *l) {
        return l->text() == loc(LKey::noIntel, Lang::en);
    });
    EXPECT_TRUE(allClear);
    EXPECT_TRUE(view->findChildren<BusySpinner *>().isEmpty());
}

TEST_F(LibraryCheckScreen, ChangeRowsStayOpenAcrossRedrawsAndABurstRedrawsOnce)
{
    // Alpha is in the baseline taken at the first show; Beta arrives afterwards, so it fills the
    // "new" row.
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    show();
    install(PluginFormat::au, QStringLiteral("Beta"));
    scan();
    drainEvents();
    auto *added = view->findChild<DisclosureRow *>(QStringLiteral("new"));
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->isExpanded());
    RealInput::click(added->arrow());
    ASSERT_TRUE(added->isExpanded());
    EXPECT_EQ(added->lineLabels().first()->text(), QStringLiteral("Beta (AU)"));

    // A language change, a status message, a new baseline and a scan come in one burst. The bound
    // of three refreshes is the language pass, the scan's start and its result. The row found
    // again stays open and shows the German title.
    const int before = view->refreshCount();
    store->setLang(Lang::de);
    store->setStatus(StatusMessage::plain(QStringLiteral("x")), false);
    check->markChecked(store->items(), true);
    install(PluginFormat::au, QStringLiteral("Gamma"));
    scan();
    drainEvents();
    EXPECT_LE(view->refreshCount() - before, 3); // the language pass, the scan's start and its result
    added = view->findChild<DisclosureRow *>(QStringLiteral("new"));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->isExpanded());
    EXPECT_EQ(added->header()->label()->text(), QStringLiteral("Neu"));

    // Two status messages and two changed signals together give one refresh.
    const int quiet = view->refreshCount();
    store->setStatus(StatusMessage::plain(QStringLiteral("a")), false);
    store->setStatus(StatusMessage::plain(QStringLiteral("b")), true);
    emit check->changed();
    emit check->changed();
    drainEvents();
    EXPECT_EQ(view->refreshCount(), quiet + 1);
}

TEST_F(LibraryCheckScreen, AFileThatIsNotAListIsAnErrorAndCancellingKeepsTheComparison)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    show();
    // "good" is a list, "bad" is one object instead of a list, and "huge" starts with a valid list
    // but is one byte over the size limit.
    const QString good = tree.dir.path() + QStringLiteral("/Velmor - Studio Mac.json");
    const QString bad = tree.dir.path() + QStringLiteral("/notes.json");
    const QString huge = tree.dir.path() + QStringLiteral("/huge.json");
    auto write = [](const QString &path, const QByteArray &content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(good, R"([{"path":"/L/Alpha.vst3","version":"1.0"}])");
    write(bad, R"({"path":"/L/Alpha.vst3"})");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"path":"/L/Alpha.vst3","version":"1.0"}])");
        // Growing the file past maxFileSize leaves valid JSON at its start, so only the size can
        // reject it.
        ASSERT_TRUE(file.resize(MacCompare::maxFileSize + 1));
    }

    dialogs.answers = {good};
    RealInput::click(buttonNamed(QStringLiteral("compareChoose")));
    drainEvents();
    EXPECT_EQ(dialogs.filters, QStringList{QStringLiteral("JSON (*.json)")});
    ASSERT_TRUE(view->comparison());
    EXPECT_EQ(chooserText(), QStringLiteral("Studio Mac"));
    EXPECT_EQ(view->compareSection()->footerLabel()->text(), loc(LKey::compareFooter, Lang::en));
    EXPECT_FALSE(store->lastError());

    // A cancelled panel leaves the loaded comparison as it was.
    dialogs.answers = {std::nullopt};
    RealInput::click(buttonNamed(QStringLiteral("compareChoose")));
    drainEvents();
    EXPECT_TRUE(view->comparison());

    for (const QString &path : {bad, huge}) {
        SCOPED_TRACE(path.toStdString());
        // Two clicks: the first loads the good file, the second the failing one. The failure drops
        // the comparison that was loaded, unlike a cancel, reports an import error, puts the
        // chooser back to its prompt and hides the footer.
        dialogs.answers = {good, path};
        RealInput::click(buttonNamed(QStringLiteral("compareChoose")));
        RealInput::click(buttonNamed(QStringLiteral("compareChoose")));
        drainEvents();
        EXPECT_FALSE(view->comparison());
        EXPECT_TRUE(store->lastError());
        EXPECT_EQ(store->lastMessage(), QStringLiteral("Import error (invalid file)."));
        EXPECT_EQ(chooserText(), loc(LKey::compareFooter, Lang::en));
        EXPECT_TRUE(view->compareSection()->footerLabel()->isHidden());
    }
}

TEST(LibraryCheckModel, ResetGateCountsEveryVersionOfTheHost)
{
    FixtureTree tree;
    RecordingWorkspace workspace(tree.paths);
    // Only the cubase14 identifier is listed. A running cubase13 still gives quitFirst, so another
    // version of the host blocks the reset too.
    const HostCache cubase{QStringLiteral("Cubase"), {QStringLiteral("com.steinberg.cubase14")}, {}, {}};
    EXPECT_EQ(resetGate(cubase, workspace), ResetGate::confirm);
    workspace.running = {QStringLiteral("com.steinberg.cubase13")};
    EXPECT_EQ(resetGate(cubase, workspace), ResetGate::quitFirst);
}

TEST_F(LibraryCheckScreen, AHostStartedWhileTheConfirmationIsOpenGetsTheAlertAndNothingMoves)
{
    writeCubaseCache();
    show();
    ASSERT_EQ(view->caches().size(), 1);
    // No backup exists yet, so there is no button to show backups.
    EXPECT_FALSE(buttonNamed(QStringLiteral("showBackups")));

    RealInput::click(buttonNamed(QStringLiteral("reset")));
    QMessageBox *confirm = view->confirmDialog();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), QStringLiteral("Reset the Cubase plugin cache?"));
    ASSERT_TRUE(view->confirmReset());

    // The user starts Cubase, then confirms.
    workspace->running = {QStringLiteral("com.steinberg.cubase14")};
    QPushButton *resetButton = buttonWithText(confirm, QStringLiteral("Reset"));
    ASSERT_TRUE(resetButton);
    RealInput::click(resetButton);
    drainEvents();
    EXPECT_FALSE(view->confirmReset());
    EXPECT_EQ(view->quitHost(), QStringLiteral("Cubase"));
    ASSERT_TRUE(view->quitAlert());
    EXPECT_EQ(view->quitAlert()->text(), QStringLiteral("Quit Cubase first"));
    EXPECT_TRUE(QFile::exists(cubaseCache()));
    EXPECT_FALSE(QFile::exists(view->backupRoot()));
    EXPECT_TRUE(store->lastMessage().isEmpty());

    // Closing the alert clears quitHost, but the host is still running, so the next Reset skips
    // the confirmation and goes straight to the alert.
    RealInput::click(buttonWithText(view->quitAlert(), QStringLiteral("OK")));
    drainEvents();
    EXPECT_FALSE(view->quitHost());

    // Pressing "Reset…" while it runs goes straight to the alert.
    RealInput::click(buttonNamed(QStringLiteral("reset")));
    EXPECT_FALSE(view->confirmDialog());
    EXPECT_EQ(view->quitHost(), QStringLiteral("Cubase"));
}

TEST_F(LibraryCheckScreen, AConfirmedResetMovesTheCacheReportsItAndShowsTheBackups)
{
    writeCubaseCache();
    // A second cache, Sibelius's engine file, so one cache is left after Cubase's is reset.
    const QString engine = tree.inHome(QStringLiteral("/Library/Application Support/Avid/Sibelius/PlogueEngine"));
    QDir().mkpath(engine);
    // Opening for writing creates the empty cache file.
    QFile(engine + QStringLiteral("/plugins.cache")).open(QIODevice::WriteOnly);
    show();
    ASSERT_EQ(view->caches().size(), 2);

    RealInput::click(buttonNamed(QStringLiteral("reset")));
    ASSERT_TRUE(view->confirmDialog());
    RealInput::click(buttonWithText(view->confirmDialog(), QStringLiteral("Reset")));
    drainEvents();
    EXPECT_FALSE(QFile::exists(cubaseCache()));
    EXPECT_FALSE(store->lastError());
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Cubase cache moved to backup."));
    ASSERT_EQ(view->caches().size(), 1);
    EXPECT_EQ(view->caches().first().id, QStringLiteral("Sibelius"));

    // After a reset the backups button appears and opens the backup root through the workspace.
    QPushButton *backups = buttonNamed(QStringLiteral("showBackups"));
    ASSERT_TRUE(backups);
    RealInput::click(backups);
    EXPECT_EQ(workspace->openedFolders, QStringList{view->backupRoot()});

    // A cancelled confirmation resets nothing.
    RealInput::click(buttonNamed(QStringLiteral("reset")));
    RealInput::click(buttonWithText(view->confirmDialog(), loc(LKey::cancel, Lang::en)));
    drainEvents();
    EXPECT_FALSE(view->confirmReset());
    EXPECT_EQ(view->caches().size(), 1);

    // Resetting the last cache takes the whole section away.
    RealInput::click(buttonNamed(QStringLiteral("reset")));
    RealInput::click(buttonWithText(view->confirmDialog(), QStringLiteral("Reset")));
    drainEvents();
    EXPECT_TRUE(view->caches().isEmpty());
    EXPECT_TRUE(view->cachesSection()->isHidden());
}

TEST(LibraryCheckModel, LastCheckedDateIsAbbreviatedWithAShortTimeInTheSystemLocale)
{
    // One moment in two locales: US English abbreviates the month with a 12-hour clock, and German
    // writes day, month and a 24-hour clock.
    const QDateTime moment(QDate(2025, 3, 4), QTime(21, 15, 42));
    struct Case {
        QLocale locale;
        QString text;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Mar 4, 2025, 9:15\u202FPM")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("4. M\u00E4rz 2025, 21:15")},
    };
    for (const Case &c : cases) {
        const QString text = Formatting::dateTime(moment, c.locale);
        SCOPED_TRACE(text.toStdString());
        // Spaces before the day period differ between locale data versions.
        EXPECT_EQ(QString(text).replace(QChar(0x202F), QLatin1Char(' ')),
                  QString(c.text).replace(QChar(0x202F), QLatin1Char(' ')));
    }
}

// A reset that fails says why before where, in the language shown: no English sentence of the system's inside.
TEST_F(LibraryCheckScreen, AFailedResetSaysWhyAndWhereInTheLanguageShown)
{
    writeCubaseCache();
    show();
    // A file where the backups' folder should be: the dated folder cannot be made.
    const QString velmor = QFileInfo(view->backupRoot()).path();
    QDir().mkpath(QFileInfo(velmor).path());
    QFile(velmor).open(QIODevice::WriteOnly);
    RealInput::click(buttonNamed(QStringLiteral("reset")));
    RealInput::click(buttonWithText(view->confirmDialog(), QStringLiteral("Reset")));
    drainEvents();
    EXPECT_TRUE(QFile::exists(cubaseCache()));
    EXPECT_TRUE(store->lastError());

    const struct {
        Lang lang;
        const char *start;
    } cases[] = {
        {Lang::en, "Couldn't move the Cubase cache (no such file or folder): "},
        {Lang::pl, "Nie udało się przenieść pamięci podręcznej aplikacji Cubase (brak takiego pliku lub folderu): "},
        {Lang::fr, "Impossible de déplacer le cache de Cubase (fichier ou dossier introuvable)\u00a0: "},
        {Lang::ja, "Cubase のキャッシュを移動できませんでした（ファイルまたはフォルダがありません）："},
    };
    // Changing the language rewrites the last message. Each one starts with the reason in that
    // language, then the backup root and the dated folder's "Cubase " prefix.
    for (const auto &c : cases) {
        store->setLang(c.lang);
        // The dated folder that could not be made, "Cubase yyyy-MM-dd HH.mm.ss".
        const QString message = store->lastMessage();
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.start) + view->backupRoot() + QStringLiteral("/Cubase ")))
            << message.toStdString();
    }
}

// The date reads in the interface language: the system's locale only gives its region's order and clock when it
// speaks that language.
TEST(LibraryCheckModel, LastCheckedDateIsInTheInterfaceLanguage)
{
    const QDateTime moment(QDate(2025, 12, 17), QTime(21, 15, 42));
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    struct Case {
        Lang lang;
        QLocale system;
        const char *text;
    };
    // The system locale is British in every case. English takes its day-month order and 24-hour
    // clock; each other language uses its own format.
    const Case cases[] = {
        {Lang::en, british, "17 Dec 2025, 21:15"},
        {Lang::pl, british, "17 gru 2025, 21:15"},
        {Lang::de, british, "17. Dez. 2025, 21:15"},
        {Lang::fr, british, "17 déc. 2025, 21:15"},
        {Lang::ja, british, "2025年12月17日 21:15"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Formatting::dateTime(moment, c.lang, c.system), QString::fromUtf8(c.text)) << Langs::code(c.lang).toStdString();
}

TEST_F(LibraryCheckScreen, ComparisonRowsStartClosedForEveryFileLoaded)
{
    install(PluginFormat::vst3, QStringLiteral("Alpha"));
    scan();
    show();
    // Here there is only Alpha and in the loaded lists only Beta, so both the "onlyHere" and
    // "onlyThere" rows have lines to open.
    const QString list = R"([{"path":"/L/Beta.vst3","version":"1.0"}])";
    const QString studio = tree.dir.path() + QStringLiteral("/Velmor - Studio.json");
    const QString stage = tree.dir.path() + QStringLiteral("/Velmor - Stage.json");
    for (const QString &path : {studio, stage}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list.toUtf8());
    }

    // Another Mac's list with the same lines, and the same file loaded again: each is a comparison seen anew.
    for (const QString &next : {stage, studio}) {
        SCOPED_TRACE(next.toStdString());
        dialogs.answers = {studio};
        RealInput::click(buttonNamed(QStringLiteral("compareChoose")));
        drainEvents();
        for (const char *key : {"onlyHere", "onlyThere"}) {
            auto *row = view->findChild<DisclosureRow *>(QString::fromLatin1(key));
            ASSERT_TRUE(row) << key;
            // The arrow toggles the row, so it is clicked only when the row is closed.
            if (!row->isExpanded())
                RealInput::click(row->arrow());
            ASSERT_TRUE(row->isExpanded()) << key;
        }

        dialogs.answers = {next};
        RealInput::click(buttonNamed(QStringLiteral("compareChoose")));
        drainEvents();
        for (const char *key : {"onlyHere", "onlyThere"}) {
            auto *row = view->findChild<DisclosureRow *>(QString::fromLatin1(key));
            ASSERT_TRUE(row) << key;
            EXPECT_FALSE(row->isExpanded()) << key;
        }
    }
}

} // namespace LibraryCheckTests
