// Quitting while work runs, on a generated library of 10,000 plug-ins: the application is started as main() starts
// it, and once its first scan is published a rescan's walk, an architecture check over every plug-in and a size
// measurement of every bundle are started; the user quits in the same pass or 20 ms later (the second argument).
// Timed from the quit until the process has exited (the parent sees it end), as main() ends it: the event loop
// returns, the program waits for its background work, and everything is taken down. Beside each such quit, in turn,
// the same program quits with nothing running: the floor of taking the application down. Each measurement is a fresh
// process on the offscreen platform; the library is generated once and the page cache is warm.
//
//   build/bench/velmor_quit_bench
//   counters: floor_ms (quit to exit with nothing running), ratio (quit to exit with the work over the floor),
//   walking, checking, measuring (the share of runs in which that work was still running when the user quit)
#include "Model/Diagnostics/LibraryCheck.h"
#include "Model/Store/PluginStore.h"
#include "Platform/Clock.h"
#include "Platform/ProcessMemory.h"
#include "SampleLibrary.h"
#include "VelmorApp.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The measured program. Prints when the user quit (steady clock, shared by the processes of one machine) and which
// work was running then.
int child(int argc, char **argv, const QString &root, const QString &home, bool withWork, int quitAfterMs)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The allocator as main() sets it.
    ProcessMemory::keepLargeBlocksApart();
    QApplication app(argc, argv);
    UiSetup::prepare(app);
    AppAppearance::captureSystemPalette();
    int result = 0;
    {
        StoreServices services = StoreServices::forPaths(Paths(root, home));
        PluginStore store(services);
        AppPreferences preferences(services.defaults);
        LibraryCheck check(services.defaults, std::make_shared<SystemClock>());
        AppServices appServices = AppServices::system();
        appServices.trayAvailable = [] { return false; };
        appServices.libraryCheck = &check;
        VelmorApp velmor(store, preferences, appServices);
        velmor.start();

        QTimer firstScan;
        QObject::connect(&firstScan, &QTimer::timeout, [&] {
            if (store.working() || store.items().isEmpty())
                return;
            firstScan.stop();
            if (withWork) {
                store.scan(false);
                check.checkArchitectures(store.items());
                store.computeSizes();
            }
            QTimer::singleShot(quitAfterMs, [&] {
                std::printf("%lld %d %d %d\n", static_cast<long long>(steadyNanoseconds()), store.working() ? 1 : 0,
                            check.checking() ? 1 : 0, store.computingSizes() ? 1 : 0);
                std::fflush(stdout);
                velmor.quit();
            });
        });
        firstScan.start(5);
        result = QApplication::exec();
        VelmorApp::waitForBackgroundWork();
    }
    return result;
}

const SampleLibrary::TemporaryLibrary &library(int count)
{
    return SampleLibrary::keptPerSize<SampleLibrary::TemporaryLibrary>(count);
}

QString self;

// One fresh process: milliseconds from the quit to the exit, and whether the walk, the check and the measurement
// were running at the quit; none when it failed.
std::optional<std::array<double, 4>> run(const SampleLibrary::TemporaryLibrary &lib, bool withWork, int quitAfterMs)
{
    QTemporaryDir settings;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    process.setProcessEnvironment(env);
    process.start(self, {QString::fromLatin1(withWork ? "--child-work" : "--child-idle"), lib.root, lib.home,
                         QString::number(quitAfterMs)});
    if (!process.waitForFinished(120000))
        return std::nullopt;
    const qint64 exited = steadyNanoseconds();
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (process.exitCode() != 0 || fields.size() != 4)
        return std::nullopt;
    return std::array<double, 4>{double(exited - fields[0].toLongLong()) / 1e6, fields[1].toDouble(),
                                 fields[2].toDouble(), fields[3].toDouble()};
}

void BM_QuitWhileWorking(benchmark::State &state)
{
    const SampleLibrary::TemporaryLibrary &lib = library(int(state.range(0)));
    double total = 0;
    double floorTotal = 0;
    std::array<double, 3> running{};
    for (auto _ : state) {
        // The floor and the application at work alternate, so both see the same machine.
        const std::optional<std::array<double, 4>> floor = run(lib, false, int(state.range(1)));
        const std::optional<std::array<double, 4>> measured = run(lib, true, int(state.range(1)));
        if (!floor || !measured) {
            state.SkipWithError("the application did not start or quit");
            return;
        }
        floorTotal += (*floor)[0];
        total += (*measured)[0];
        state.SetIterationTime((*measured)[0] / 1000.0);
        for (size_t i = 0; i < running.size(); ++i)
            running[i] += (*measured)[i + 1];
    }
    const double iterations = double(state.iterations());
    state.counters["floor_ms"] = floorTotal / iterations;
    state.counters["ratio"] = floorTotal > 0 ? total / floorTotal : 0;
    state.counters["walking"] = running[0] / iterations;
    state.counters["checking"] = running[1] / iterations;
    state.counters["measuring"] = running[2] / iterations;
}
BENCHMARK(BM_QuitWhileWorking)
    ->Args({10000, 0})
    ->Args({10000, 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && (std::strcmp(argv[1], "--child-work") == 0 || std::strcmp(argv[1], "--child-idle") == 0))
        return child(1, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     std::strcmp(argv[1], "--child-work") == 0, std::atoi(argv[4]));
    QCoreApplication app(argc, argv);
    self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
