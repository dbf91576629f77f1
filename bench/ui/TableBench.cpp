// The plug-in table as a user feels it, on generated libraries of 1,000, 10,000 and 50,000 bundles (every name
// distinct, so every bundle is a row: the most rows a library of that size gives), scanned and measured, in the main
// window on the offscreen platform: from a real input event (a key typed into the search field, a click on a format
// segment, on a column heading, on a row's check box, on the sidebar's All plugins row) to the end of the first frame
// that painted the table's rows after it, layout and paint included. One frame is 16 ms.
//
//   build/bench/ui/velmor_ui_bench
//   counters: rows (the rows shown after the input), frames (frames painted per input until the rows were)
#include "UiBench.h"
#include "Platform/WorkPool.h"
#include "Model/Store/PluginStore.h"
#include "SampleLibrary.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/Sidebar.h"
#include "Views/Window/UiSetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using UiBench::clickSidebar;
using UiBench::FrameTimer;
using UiBench::press;
using UiBench::release;
using UiBench::settle;

// The library scanned and measured, in a main window of the ideal size.
struct Library : SampleLibrary::TemporaryLibrary {
    std::unique_ptr<PluginStore> store;
    std::unique_ptr<AppPreferences> preferences;
    std::unique_ptr<MainWindow> window;

    explicit Library(int bundleCount) : TemporaryLibrary(bundleCount)
    {
        StoreServices services = StoreServices::forPaths(Paths(root, home));
        store = std::make_unique<PluginStore>(services);
        preferences = std::make_unique<AppPreferences>(services.defaults);
        store->scan(false);
        settle(*store);
        store->computeSizes();
        settle(*store);
        openWindow();
    }

    // A new window, at Home, as after a start.
    void openWindow()
    {
        window = std::make_unique<MainWindow>(*store, *preferences);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(MainWindow::idealWindowSize);
        window->show();
        QApplication::setActiveWindow(window.get());
        settle(*store); // the window's own rescan on show
    }

    PluginTableView *table() const { return qobject_cast<PluginTableView *>(window->currentScreen()); }
};

// Kept from one benchmark to the next, and let go before the application object: a window must not outlive it.
std::map<int, std::unique_ptr<Library>> libraries;

Library &library(int bundles)
{
    std::unique_ptr<Library> &slot = libraries[bundles];
    if (!slot)
        slot = std::make_unique<Library>(bundles);
    return *slot;
}

// The table's rows, once the table is shown.
std::function<const QWidget *()> rowsOf(const Library &lib)
{
    return [&lib]() -> const QWidget * {
        PluginTableView *table = lib.table();
        return table ? table->table()->viewport() : nullptr;
    };
}

// The table shown, with its view state as a visit starts it.
PluginTableView &openTable(Library &lib)
{
    if (!lib.table()) {
        clickSidebar(*lib.window, Pane::all());
        QCoreApplication::processEvents();
    }
    return *lib.table();
}

// The table's rows, once they are made from a list of the store's newer than `before`: every scan makes new texts, so
// the first row's first copy shares its id's characters with the store's item only when the rows come from its list.
std::function<const QWidget *()> rowsOfListAfter(const Library &lib, QList<PluginItem> before)
{
    return [&lib, before = std::move(before)]() -> const QWidget * {
        PluginTableView *table = lib.table();
        const QList<PluginItem> &items = lib.store->items();
        if (!table || table->model()->rowCount() == 0 || items.constData() == before.constData())
            return nullptr;
        const PluginItem &shown = table->model()->row(0).group.items.first();
        for (const PluginItem &item : items) {
            if (item.id == shown.id)
                return item.id.constData() == shown.id.constData() ? table->table()->viewport() : nullptr;
        }
        return nullptr;
    };
}

void report(benchmark::State &state, const PluginTableView &table, const FrameTimer &timer)
{
    state.counters["rows"] = double(table.model()->rowCount());
    state.counters["frames"] = timer.framesPerInput();
    state.counters["longest_pass_ms"] = timer.longestPass() * 1000;
}

// Until the scan and everything it set off are done, untimed.
void finishScan(Library &lib, FrameTimer &timer)
{
    while (lib.store->working() || lib.store->computingSizes())
        timer.settle();
    timer.settle();
}

// A click on the toolbar's Rescan, untimed.
void rescan(Library &lib, FrameTimer &timer)
{
    QTest::mouseClick(lib.window->detail()->toolbar()->rescanButton(), Qt::LeftButton);
    finishScan(lib, timer);
}

// Another program changing the library by one plug-in, in turns that keep its size: a bundle added, one renamed
// (another product's row), the added one removed, the renamed one named back.
class LibraryChange {
public:
    explicit LibraryChange(const Library &lib)
        : m_folder(lib.root + QStringLiteral("/Library/Audio/Plug-Ins/VST3"))
    {
        const QStringList bundles = QDir(m_folder).entryList({QStringLiteral("*.vst3")}, QDir::Dirs);
        m_renamed = bundles.isEmpty() ? QString() : bundles.at(bundles.size() / 2);
    }

    void next()
    {
        const QString added = m_folder + QStringLiteral("/Velmor Bench Added.vst3");
        const QString renamed = m_folder + QLatin1Char('/') + m_renamed;
        const QString renamedTo = m_folder + QStringLiteral("/Velmor Bench Renamed.vst3");
        bool done = false;
        switch (m_turn++ % 4) {
        case 0:
            done = SampleLibrary::writeBundle(added, QStringLiteral("com.velmor.bench.added"), QStringLiteral("1.0"),
                                              QString(), false);
            break;
        case 1: done = QDir().rename(renamed, renamedTo); break;
        case 2: done = QDir(added).removeRecursively(); break;
        default: done = QDir().rename(renamedTo, renamed); break;
        }
        if (!done)
            qFatal("The library could not be changed in %s", qPrintable(m_folder));
    }

private:
    QString m_folder;
    QString m_renamed;
    int m_turn = 0;
};

void BM_TableSearchKeystroke(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableView &table = openTable(lib);
    FrameTimer timer(lib.window.get());
    table.searchField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table.searchField(), Qt::Key_C);
    bool longer = false;
    for (auto _ : state) {
        // Typing one more letter and taking it back: each filters every row.
        state.SetIterationTime(timer.secondsUntilPainted(rowsOf(lib), [&table, longer] {
            QTest::keyClick(table.searchField(), longer ? Qt::Key_Backspace : Qt::Key_R);
        }));
        longer = !longer;
    }
    report(state, table, timer);
    table.searchField()->clear();
}

// The segment of a format, or the All segment (the group gave its id, below 0).
QAbstractButton *segment(const PluginTableView &table, std::optional<PluginFormat> format)
{
    for (QAbstractButton *button : table.formatButtons()->buttons()) {
        const int id = table.formatButtons()->id(button);
        if (format ? id == int(*format) : id < 0)
            return button;
    }
    return nullptr;
}

void BM_TableFilterChange(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableView &table = openTable(lib);
    FrameTimer timer(lib.window.get());
    bool filtered = false;
    for (auto _ : state) {
        QAbstractButton *button = segment(table, filtered ? std::nullopt : std::optional(PluginFormat::vst3));
        state.SetIterationTime(timer.secondsUntilPainted(rowsOf(lib), [button] { release(button); }, press(button)));
        filtered = !filtered;
    }
    report(state, table, timer);
    QTest::mouseClick(segment(table, std::nullopt), Qt::LeftButton);
}

void BM_TableSortChange(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableView &table = openTable(lib);
    FrameTimer timer(lib.window.get());
    QHeaderView *header = table.table()->horizontalHeader();
    bool bySize = false;
    for (auto _ : state) {
        // The Size heading, then the Name heading: each puts every row in another order.
        const int section = bySize ? PluginTableModel::nameColumn : PluginTableModel::sizeColumn;
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        state.SetIterationTime(timer.secondsUntilPainted(rowsOf(lib), [header, at] { release(header->viewport(), at); },
                                                         press(header->viewport(), at)));
        bySize = !bySize;
    }
    report(state, table, timer);
    if (bySize) {
        const int section = PluginTableModel::nameColumn;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    }
}

void BM_TableCheckboxClick(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableView &table = openTable(lib);
    FrameTimer timer(lib.window.get());
    const QModelIndex cell = table.model()->index(10, PluginTableModel::onColumn);
    const QRect rect = table.table()->visualRect(cell);
    const QPoint at(rect.left() + 10, rect.center().y());
    for (auto _ : state) {
        QWidget *rows = table.table()->viewport();
        state.SetIterationTime(
            timer.secondsUntilPainted(rowsOf(lib), [rows, at] { release(rows, at); }, press(rows, at)));
    }
    report(state, table, timer);
    lib.store->discardPending();
    QCoreApplication::processEvents();
}

// Home, then All plugins: a visit after the first.
void BM_OpenAllPlugins(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    openTable(lib);
    FrameTimer timer(lib.window.get());
    for (auto _ : state) {
        clickSidebar(*lib.window, Pane::dashboard());
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        state.SetIterationTime(timer.secondsUntilPainted(rowsOf(lib), [&lib] {
            clickSidebar(*lib.window, Pane::all());
        }));
    }
    report(state, *lib.table(), timer);
}

// Home, a rescan there, then All plugins at once: timed until the table shows the new list. With `change`, the
// library is changed before each rescan, untimed.
void openAllPluginsAfterRescan(benchmark::State &state, bool change)
{
    Library &lib = library(int(state.range(0)));
    openTable(lib);
    FrameTimer timer(lib.window.get());
    std::optional<LibraryChange> changes;
    if (change)
        changes.emplace(lib);
    for (auto _ : state) {
        clickSidebar(*lib.window, Pane::dashboard());
        if (changes)
            changes->next();
        QList<PluginItem> before = lib.store->items();
        rescan(lib, timer);
        state.SetIterationTime(timer.secondsUntilPainted(rowsOfListAfter(lib, std::move(before)), [&lib] {
            clickSidebar(*lib.window, Pane::all());
        }));
    }
    report(state, *lib.table(), timer);
}

void BM_OpenAllPluginsAfterRescan(benchmark::State &state)
{
    openAllPluginsAfterRescan(state, false);
}

void BM_RescanChangedThenOpenAllPlugins(benchmark::State &state)
{
    openAllPluginsAfterRescan(state, true);
}

// When a new list of the store's reached the main thread: the start of the event in which the store took it, seen
// before the next event (the list is taken within one event, the result's hand-back).
class ListArrival : public QObject {
public:
    explicit ListArrival(const PluginStore &store) : m_store(store), m_before(store.items())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ListArrival() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Until the list changed, none.
    std::optional<FrameWatch::Clock::time_point> at()
    {
        check();
        return m_at;
    }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        check();
        m_eventStart = FrameWatch::Clock::now();
        return false;
    }

private:
    void check()
    {
        if (!m_at && m_store.items().constData() != m_before.constData())
            m_at = m_eventStart;
    }

    const PluginStore &m_store;
    QList<PluginItem> m_before;
    FrameWatch::Clock::time_point m_eventStart = FrameWatch::Clock::now();
    std::optional<FrameWatch::Clock::time_point> m_at;
};

// A click on Rescan while the table is shown, until the table shows the new list: the walk included, so the time
// says little; `longest_pass_ms` is what a person feels, and `result_to_rows_ms` (the median over the iterations) the
// table's own share: from the event in which the scan's result reached the main thread to the end of the frame
// painted with the new list's rows. With `change`, the library is changed before each rescan, untimed.
void rescanWhileTableShown(benchmark::State &state, bool change)
{
    Library &lib = library(int(state.range(0)));
    openTable(lib);
    FrameTimer timer(lib.window.get());
    QToolButton *button = lib.window->detail()->toolbar()->rescanButton();
    std::optional<LibraryChange> changes;
    if (change)
        changes.emplace(lib);
    std::vector<double> resultToRows;
    for (auto _ : state) {
        if (changes)
            changes->next(); // untimed: the time is the frame timer's
        std::optional<ListArrival> arrival;
        state.SetIterationTime(timer.secondsUntilPainted(rowsOfListAfter(lib, lib.store->items()),
                                                         [button, &arrival, &lib] {
                                                             arrival.emplace(*lib.store);
                                                             release(button);
                                                         },
                                                         press(button)));
        if (const auto at = arrival->at())
            resultToRows.push_back(std::chrono::duration<double, std::milli>(timer.shownAt() - *at).count());
        arrival.reset();
        finishScan(lib, timer); // what the scan set off after the rows: the sizes measured again
    }
    report(state, *lib.table(), timer);
    state.counters["settle_longest_pass_ms"] = timer.longestUntimedPass() * 1000;
    std::sort(resultToRows.begin(), resultToRows.end());
    state.counters["result_to_rows_ms"] = resultToRows.empty() ? 0 : resultToRows[resultToRows.size() / 2];
}

void BM_RescanWhileTableShown(benchmark::State &state)
{
    rescanWhileTableShown(state, false);
}

// The same after each change of the library: the new list's grouping and rows differ from the shown ones.
void BM_RescanChangedWhileTableShown(benchmark::State &state)
{
    rescanWhileTableShown(state, true);
}

// A click on a format's segment while the table shows every format: the list of that format alone. The formats take
// turns; the way back to every format is untimed.
void BM_OpenFormatList(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableView &table = openTable(lib);
    FrameTimer timer(lib.window.get());
    const PluginFormat formats[] = {PluginFormat::au, PluginFormat::vst, PluginFormat::vst3, PluginFormat::clap};
    size_t turn = 0;
    for (auto _ : state) {
        QAbstractButton *button = segment(table, formats[turn++ % std::size(formats)]);
        state.SetIterationTime(timer.secondsUntilPainted(rowsOf(lib), [button] { release(button); }, press(button)));
        QTest::mouseClick(segment(table, std::nullopt), Qt::LeftButton);
    }
    report(state, table, timer);
}

// The first visit of a window just opened.
void BM_OpenAllPluginsFirstVisit(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    double longest = 0;
    for (auto _ : state) {
        lib.openWindow();
        // A person's click comes a while after the window opened: the work its rescan set off is done.
        workPool().waitForDone();
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        FrameTimer timer(lib.window.get());
        state.SetIterationTime(timer.secondsUntilPainted(rowsOf(lib), [&lib] {
            clickSidebar(*lib.window, Pane::all());
        }));
        longest = std::max(longest, timer.longestPass() * 1000);
    }
    state.counters["rows"] = double(lib.table()->model()->rowCount());
    state.counters["longest_pass_ms"] = longest;
}

// The same sort change on a model no view shows: the share of the rows themselves.
void BM_TableModelOnlySortChange(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableModel model(*lib.store);
    bool bySize = false;
    for (auto _ : state) {
        model.setSortOrder(bySize ? QList<GroupSortKey>{GroupSortKey{}}
                                  : QList<GroupSortKey>{GroupSortKey{GroupSortKey::Column::size, false}});
        bySize = !bySize;
    }
    state.counters["rows"] = double(model.rowCount());
}

// Grouping alone, without rows.
void BM_TableGroupingOnly(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    const GroupingIndex index(lib.store->items());
    GroupQuery query;
    for (auto _ : state)
        benchmark::DoNotOptimize(makeGroups(index, lib.store->sizes(), query));
}

// The grouping and rows of a list that differs from the one before by one plug-in, made beside the build of the one
// before as a rescan makes them, without a window: a plug-in added and removed in turns.
void BM_TableRowsOnlyChangedList(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    const QList<PluginItem> items = lib.store->items();
    QList<PluginItem> more = items;
    PluginItem added = items.at(items.size() / 2);
    added.id += QStringLiteral("-added");
    added.name += QStringLiteral(" Added");
    more.insert(items.size() / 2 + 1, added);
    const PluginRowFacts facts = PluginRowFacts::of(*lib.store);
    std::shared_ptr<const PluginRowsBuild> previous = PluginRowsBuild::make(items, facts);
    bool grow = true;
    for (auto _ : state) {
        std::shared_ptr<const PluginRowsBuild> build =
            PluginRowsBuild::make(grow ? more : items, facts, previous.get());
        state.PauseTiming();
        previous = std::move(build);
        grow = !grow;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_TableModelOnlySortChange)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableGroupingOnly)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableRowsOnlyChangedList)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSearchKeystroke)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFilterChange)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSortChange)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableCheckboxClick)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAllPlugins)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAllPluginsAfterRescan)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_RescanWhileTableShown)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_RescanChangedWhileTableShown)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_RescanChangedThenOpenAllPlugins)->Arg(10000)->Arg(50000)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_OpenFormatList)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAllPluginsFirstVisit)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // The windows go before the application object: a window must not outlive it.
    return UiBench::run(argc, argv, [] { libraries.clear(); });
}
