// The plug-in table's rows on generated libraries of 1,000, 10,000 and 50,000 bundles (every name distinct, so every
// bundle is a row: the most rows a library of that size gives), with measured sizes and the screen shown offscreen:
// the rebuild after a search keystroke, a filter change and a sort change, and the update after one check box
// click (the staging, the store's notification and the rows' update in place). One frame is 16 ms.
//
//   build/bench/ui/velmor_ui_bench
#include "Model/Store/PluginStore.h"
#include "SampleLibrary.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

void settle(PluginStore &store)
{
    while (store.working() || store.computingSizes())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

// The library scanned and measured, shown in a table.
struct Library : SampleLibrary::TemporaryLibrary {
    std::unique_ptr<PluginStore> store;
    std::unique_ptr<PluginTableView> view;

    explicit Library(int bundleCount) : TemporaryLibrary(bundleCount)
    {
        store = std::make_unique<PluginStore>(StoreServices::forPaths(Paths(root, home)));
        store->scan(false);
        settle(*store);
        store->computeSizes();
        settle(*store);
        view = std::make_unique<PluginTableView>(*store, PluginTableServices{});
        view->resize(1200, 800);
        view->show();
        QCoreApplication::processEvents();
    }
};

// Kept from one benchmark to the next, and let go before the application object: a screen must not outlive it.
std::map<int, std::unique_ptr<Library>> libraries;

Library &library(int bundles)
{
    std::unique_ptr<Library> &slot = libraries[bundles];
    if (!slot)
        slot = std::make_unique<Library>(bundles);
    return *slot;
}

// Sorts by name, then by size the next time: every call reorders every row.
void flipSortOrder(PluginTableModel &model, bool &bySize)
{
    model.setSortOrder(bySize ? QList<GroupSortKey>{GroupSortKey{}}
                              : QList<GroupSortKey>{GroupSortKey{GroupSortKey::Column::size, false}});
    bySize = !bySize;
}

void reportRows(benchmark::State &state, const PluginTableModel &model)
{
    state.counters["rows"] = double(model.rows().size());
}

void BM_TableSearchKeystroke(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableModel &model = *lib.view->model();
    bool longer = false;
    for (auto _ : state) {
        // Typing one more letter and taking it back: each is a rebuild.
        model.setSearch(longer ? QStringLiteral("cr") : QStringLiteral("c"));
        longer = !longer;
    }
    reportRows(state, model);
    model.setSearch(QString());
}

void BM_TableFilterChange(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableModel &model = *lib.view->model();
    bool filtered = false;
    for (auto _ : state) {
        model.setFilter(filtered ? std::nullopt : std::optional<PluginFormat>(PluginFormat::vst3));
        filtered = !filtered;
    }
    reportRows(state, model);
    model.setFilter(std::nullopt);
}

void BM_TableSortChange(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableModel &model = *lib.view->model();
    bool bySize = false;
    for (auto _ : state) {
        flipSortOrder(model, bySize);
    }
    reportRows(state, model);
    model.setSortOrder({GroupSortKey{}});
}

void BM_TableCheckboxClick(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableModel &model = *lib.view->model();
    const int row = int(model.rows().size() / 2);
    for (auto _ : state) {
        model.setData(model.index(row, PluginTableModel::onColumn), {}, Qt::CheckStateRole);
        // The store tells once per pass; the rows follow in place.
        QCoreApplication::processEvents();
    }
    reportRows(state, model);
}

// The same sort change on a model no view shows: the share of the rows themselves.
void BM_TableModelOnlySortChange(benchmark::State &state)
{
    Library &lib = library(int(state.range(0)));
    PluginTableModel model(*lib.store);
    bool bySize = false;
    for (auto _ : state) {
        flipSortOrder(model, bySize);
    }
    reportRows(state, model);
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

BENCHMARK(BM_TableModelOnlySortChange)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableGroupingOnly)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSearchKeystroke)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFilterChange)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSortChange)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableCheckboxClick)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UiSetup::prepare(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    libraries.clear();
    return 0;
}
