// Resident memory of the engine over rescans of a generated library of 50,000 plug-ins: a fresh process makes the
// store, scans as the application does (each scan published, watched and its missing sizes filled in before the
// next starts) and reports its resident size after the first scan and after the tenth. Each figure is the median of
// three processes; the library is generated once, and the page cache is warm. BM_RescanMemoryUsedSettings starts
// each process from the settings file after use (every size stored, a mode and the exceptions holding every plug-in,
// see UsedSettings.h; a copy per process) and goes on to the thirtieth scan.
//
//   cmake --build build --target velmor_memory_bench && build/bench/velmor_memory_bench
//   counters: rss_1_MB, rss_10_MB and rss_30_MB (resident memory after 1, 10 and 30 scans), growth (after 10 over
//   after 1), plugins (what each scan found)
#include "Model/Store/PluginStore.h"
#include "Platform/ProcessMemory.h"
#include "ResidentMemory.h"
#include "SampleLibrary.h"
#include "UsedSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QString self;

// The measured process: `scans` scans one after another, each waited for until the store has nothing running.
// `settings`: the settings file to start from; empty, settings kept in memory from nothing.
int child(int argc, char **argv, const QString &root, const QString &home, int scans, const QString &settings)
{
    // The allocator as the application sets it.
    ProcessMemory::keepLargeBlocksApart();
    QCoreApplication app(argc, argv);
    StoreServices services = StoreServices::forPaths(Paths(root, home));
    if (!settings.isEmpty())
        services.defaults = std::make_shared<JsonFileUserDefaults>(settings);
    PluginStore store(services);
    for (int i = 0; i < scans; ++i) {
        store.scan(true);
        const QDeadlineTimer deadline(600000);
        do {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        } while (store.working() && !deadline.hasExpired());
        // What the last pass handed back is settled too.
        QCoreApplication::processEvents();
    }
    std::printf("%ld %lld\n", residentKilobytes(), qint64(store.items().size()));
    std::fflush(stdout);
    return 0;
}

struct Measured {
    double megabytes;
    qint64 plugins;
};

Measured launch(const SampleLibrary::TemporaryLibrary &library, int scans, const QString &usedSettings = {})
{
    // Each process gets a copy: its scans may write the file.
    QTemporaryDir settingsDir;
    QString settings;
    if (!usedSettings.isEmpty()) {
        settings = settingsDir.path() + QStringLiteral("/defaults.json");
        if (!QFile::copy(usedSettings, settings))
            return {-1, -1};
    }
    QProcess process;
    process.start(self, {QStringLiteral("--child"), library.root, library.home, QString::number(scans), settings});
    if (!process.waitForFinished(900000) || process.exitCode() != 0)
        return {-1, -1};
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2)
        return {-1, -1};
    return {fields[0].toDouble() / 1024.0, fields[1].toLongLong()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_RescanMemory(benchmark::State &state)
{
    const auto &library = SampleLibrary::keptPerSize<SampleLibrary::TemporaryLibrary>(int(state.range(0)));
    std::vector<double> once;
    std::vector<double> tenTimes;
    qint64 plugins = 0;
    for (auto _ : state) {
        for (int launchIndex = 0; launchIndex < 3; ++launchIndex) {
            const Measured first = launch(library, 1);
            const Measured tenth = launch(library, 10);
            if (first.megabytes < 0 || tenth.megabytes < 0 || first.plugins != tenth.plugins) {
                state.SkipWithError("a measured process failed");
                return;
            }
            once.push_back(first.megabytes);
            tenTimes.push_back(tenth.megabytes);
            plugins = first.plugins;
        }
    }
    state.counters["rss_1_MB"] = median(once);
    state.counters["rss_10_MB"] = median(tenTimes);
    state.counters["growth"] = median(tenTimes) / median(once);
    state.counters["plugins"] = double(plugins);
}

void BM_RescanMemoryUsedSettings(benchmark::State &state)
{
    const auto &library = SampleLibrary::keptPerSize<SampleLibrary::TemporaryLibrary>(int(state.range(0)));
    QTemporaryDir dir;
    const QString usedSettings = dir.path() + QStringLiteral("/used-defaults.json");
    if (!UsedSettings::write(usedSettings, library.root, library.home)) {
        state.SkipWithError("the settings file after use could not be written");
        return;
    }
    std::vector<double> once;
    std::vector<double> tenTimes;
    std::vector<double> thirtyTimes;
    qint64 plugins = 0;
    for (auto _ : state) {
        for (int launchIndex = 0; launchIndex < 3; ++launchIndex) {
            const Measured first = launch(library, 1, usedSettings);
            const Measured tenth = launch(library, 10, usedSettings);
            const Measured thirtieth = launch(library, 30, usedSettings);
            if (first.megabytes < 0 || tenth.megabytes < 0 || thirtieth.megabytes < 0 || first.plugins != tenth.plugins
                || first.plugins != thirtieth.plugins) {
                state.SkipWithError("a measured process failed");
                return;
            }
            once.push_back(first.megabytes);
            tenTimes.push_back(tenth.megabytes);
            thirtyTimes.push_back(thirtieth.megabytes);
            plugins = first.plugins;
        }
    }
    state.counters["rss_1_MB"] = median(once);
    state.counters["rss_10_MB"] = median(tenTimes);
    state.counters["rss_30_MB"] = median(thirtyTimes);
    state.counters["growth"] = median(tenTimes) / median(once);
    state.counters["plugins"] = double(plugins);
}

} // namespace

BENCHMARK(BM_RescanMemory)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RescanMemoryUsedSettings)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // The settings file after use for a library of one's own, to look at or to start a measured process from.
    if (argc == 5 && std::strcmp(argv[1], "--write-used-settings") == 0) {
        QCoreApplication app(argc, argv);
        return UsedSettings::write(QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[2]),
                                   QString::fromLocal8Bit(argv[3]))
                   ? 0
                   : 1;
    }
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0)
        return child(1, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                     QString::fromLocal8Bit(argv[5]));
    QCoreApplication app(argc, argv);
    self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
