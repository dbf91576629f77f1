// Measuring the plug-in folders of a generated library three ways in one run, beside the same floor: the system
// du counting apparent sizes (`du -s --apparent-size`, one process per folder, as diskUsageBytes runs one per
// folder). `ratio` is the measured time over the floor's. A run of these is one or two iterations long: each is
// repeated five times and reported as the mean, median and spread of the repetitions.
// - DiskUsageBytes: diskUsageBytes over each folder (du -Hsk, allocated blocks);
// - MeasureSizes: the store's own walk of every bundle (measureSizes), what the size screen uses.
// - MeasureSizesStop: quitting during that walk: the time from the stop to the walk's return, 100 ms after it
//   started (`measured_before_stop` bundles were measured by then).
// - StopInOneLargeFolder: quitting while one bundle is measured whose folder holds 300,000 files: the time from the
//   stop to the return, 100 ms after the measurement started.
//
//   build/bench/velmor_bench --benchmark_filter=DiskUsage
#include "Model/Store/BundleSizes.h"
#include "Model/Store/PluginStore.h"
#include "Platform/DiskUsage.h"
#include "SampleLibrary.h"
#include "Stopwatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

struct MeasureTree : SampleLibrary::TemporaryLibrary {
    QStringList roots; // the plug-in folders that exist
    QList<PluginItem> items;

    explicit MeasureTree(int bundleCount) : TemporaryLibrary(bundleCount)
    {
        const PluginStore store(StoreServices::forPaths(Paths(root, home)));
        for (const QString &folder : store.scanRoots()) {
            if (QDir(folder).exists())
                roots.append(folder);
        }
        items = LibraryWalk::walk(roots, true).items;
    }
};

const MeasureTree &measureTree(int bundleCount)
{
    return SampleLibrary::keptPerSize<MeasureTree>(bundleCount);
}

qint64 apparentDu(const QStringList &roots)
{
    qint64 total = 0;
    for (const QString &root : roots) {
        QProcess du;
        du.setStandardErrorFile(QProcess::nullDevice());
        du.start(QStringLiteral("/usr/bin/du"), {QStringLiteral("-s"), QStringLiteral("--apparent-size"),
                                                 QStringLiteral("--block-size=1"), root});
        du.waitForFinished(-1);
        total += du.readAllStandardOutput().split('\t').value(0).toLongLong();
    }
    return total;
}

qint64 diskUsage(const QStringList &roots)
{
    qint64 total = 0;
    for (const QString &root : roots)
        total += diskUsageBytes(root);
    return total;
}

qint64 measuredTotal(const QList<PluginItem> &items)
{
    qint64 total = 0;
    for (const qint64 size : measureSizes(items))
        total += size;
    return total;
}

// The measured way and the floor alternate, so both see the same cache and machine state; the reported time is
// the measured way's.
void measureAgainstFloor(benchmark::State &state, const std::function<qint64(const MeasureTree &)> &measure)
{
    const MeasureTree &tree = measureTree(int(state.range(0)));
    double measuredTotal = 0;
    double floorTotal = 0;
    qint64 bytes = 0;
    qint64 apparent = 0;
    for (auto _ : state) {
        floorTotal += secondsOf([&] { apparent = apparentDu(tree.roots); });
        const double measured = secondsOf([&] { bytes = measure(tree); });
        measuredTotal += measured;
        state.SetIterationTime(measured);
    }
    state.counters["bundles"] = double(tree.items.size());
    state.counters["floor_ms"] = benchmark::Counter(floorTotal * 1e3 / double(state.iterations()));
    state.counters["ratio"] = floorTotal > 0 ? measuredTotal / floorTotal : 0;
    // How the figures compare: allocated blocks or the bundles' own sizes over du's apparent size.
    state.counters["bytes_ratio"] = apparent > 0 ? double(bytes) / double(apparent) : 0;
}

void BM_DiskUsageBytes(benchmark::State &state)
{
    measureAgainstFloor(state, [](const MeasureTree &tree) { return diskUsage(tree.roots); });
}

void BM_DiskUsageMeasureSizes(benchmark::State &state)
{
    measureAgainstFloor(state, [](const MeasureTree &tree) { return measuredTotal(tree.items); });
}

void BM_DiskUsageMeasureSizesStop(benchmark::State &state)
{
    const MeasureTree &tree = measureTree(int(state.range(0)));
    double measuredBeforeStop = 0;
    for (auto _ : state) {
        MeasurementStop stop;
        std::atomic<bool> started = false;
        std::atomic<qsizetype> measured = 0;
        std::thread worker([&] {
            measured = measureSizes(tree.items, [&started](double) { started = true; }, &stop).size();
        });
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto stopped = std::chrono::steady_clock::now();
        stop.stop();
        worker.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
        measuredBeforeStop += double(measured);
    }
    state.counters["bundles"] = double(tree.items.size());
    state.counters["measured_before_stop"] = measuredBeforeStop / double(state.iterations());
}

// One bundle whose only folder holds 300,000 empty files, made once per run.
struct LargeFolderBundle {
    static constexpr int fileCount = 300000;
    QTemporaryDir dir;
    QString bundle = dir.path() + QStringLiteral("/Large.vst3");

    LargeFolderBundle()
    {
        const QString folder = bundle + QStringLiteral("/Contents/Resources");
        QDir().mkpath(folder);
        for (int i = 0; i < fileCount; ++i)
            QFile(folder + QStringLiteral("/f%1").arg(i)).open(QIODevice::WriteOnly);
    }
};

void BM_DiskUsageStopInOneLargeFolder(benchmark::State &state)
{
    static const LargeFolderBundle large;
    for (auto _ : state) {
        MeasurementStop stop;
        std::thread worker([&] { bundleSize(large.bundle, &stop); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto stopped = std::chrono::steady_clock::now();
        stop.stop();
        worker.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    }
    state.counters["files"] = LargeFolderBundle::fileCount;
}

// 1,000 and 10,000 bundles, each repeated five times: a run of these is one or two iterations long.
void atBothSizesFiveTimes(benchmark::internal::Benchmark *registration)
{
    registration->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
    registration->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_DiskUsageBytes)->Apply(atBothSizesFiveTimes);
BENCHMARK(BM_DiskUsageMeasureSizes)->Apply(atBothSizesFiveTimes);
BENCHMARK(BM_DiskUsageMeasureSizesStop)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskUsageStopInOneLargeFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
