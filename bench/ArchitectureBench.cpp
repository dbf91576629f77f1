// The architecture check over every plug-in of a generated library (each bundle's Info.plist for its executable's
// name, then the executable's Mach-O header, on several threads) beside the floor: opening each executable and
// reading its first 4 KiB with plain system calls, one after another. Both run on the same tree in the same
// process, with a warm page cache; the "ratio" counter is the check's time over the floor's.
//
//   build/bench/velmor_bench --benchmark_filter=Architecture
#include "Model/Diagnostics/LibraryCheck.h"
#include "Model/Store/PluginStore.h"
#include "SampleLibrary.h"
#include "Stopwatch.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct ArchitectureTree : SampleLibrary::TemporaryLibrary {
    QList<LibraryCheck::Target> targets;
    std::vector<std::string> executables; // what the floor opens

    explicit ArchitectureTree(int bundleCount) : TemporaryLibrary(bundleCount)
    {
        const PluginStore store(StoreServices::forPaths(Paths(root, home)));
        for (const PluginItem &item : LibraryWalk::walk(store.scanRoots(), true).items) {
            targets.append({item.id, item.currentPath});
            if (const auto executable = bundleExecutablePath(item.currentPath, ExecutableLookup::bundleNameFallback))
                executables.push_back(QFile::encodeName(*executable).toStdString());
        }
    }
};

const ArchitectureTree &architectureTree(int bundleCount)
{
    return SampleLibrary::keptPerSize<ArchitectureTree>(bundleCount);
}

size_t runFloor(const std::vector<std::string> &executables)
{
    char buffer[4096];
    size_t bytes = 0;
    for (const std::string &path : executables) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        bytes += n > 0 ? size_t(n) : 0;
        ::close(fd);
    }
    benchmark::DoNotOptimize(bytes);
    return bytes;
}

qsizetype runCheck(const QList<LibraryCheck::Target> &targets)
{
    const ArchitectureMap archs = LibraryCheck::readArchitectures(targets, &bundleArchitectures);
    benchmark::DoNotOptimize(archs.size());
    return archs.size();
}

void BM_ArchitectureFloor(benchmark::State &state)
{
    const ArchitectureTree &tree = architectureTree(int(state.range(0)));
    for (auto _ : state)
        runFloor(tree.executables);
    state.counters["executables"] = double(tree.executables.size());
    state.SetItemsProcessed(state.iterations() * qint64(tree.executables.size()));
}

void BM_ArchitectureCheck(benchmark::State &state)
{
    const ArchitectureTree &tree = architectureTree(int(state.range(0)));
    qsizetype answered = 0;
    for (auto _ : state)
        answered = runCheck(tree.targets);
    state.counters["bundles"] = double(tree.targets.size());
    state.counters["answered"] = double(answered);
    state.SetItemsProcessed(state.iterations() * tree.targets.size());
}

// Check and floor alternate within one benchmark, so both see the same cache and machine state; the reported time
// is the check's.
void BM_ArchitectureRatio(benchmark::State &state)
{
    const ArchitectureTree &tree = architectureTree(int(state.range(0)));
    double checkTotal = 0;
    double floorTotal = 0;
    for (auto _ : state) {
        floorTotal += secondsOf([&] { runFloor(tree.executables); });
        const double check = secondsOf([&] { runCheck(tree.targets); });
        checkTotal += check;
        state.SetIterationTime(check);
    }
    state.counters["floor_ms"] = benchmark::Counter(floorTotal * 1e3 / double(state.iterations()));
    state.counters["ratio"] = floorTotal > 0 ? checkTotal / floorTotal : 0;
}

} // namespace

BENCHMARK(BM_ArchitectureFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchitectureCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchitectureRatio)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
