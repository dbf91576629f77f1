// Start-up of the application on generated libraries of 1,000 and 10,000 plug-ins: the time from the start of
// main() until the main window has painted the Home dashboard with the first scan published, and the process's
// resident memory at that moment; then, from the same start, the All plugins table shown and painted with every
// row, and the resident memory with the table on screen. Each measurement is a fresh process on the offscreen platform (so memory is
// the application's alone); the library is generated once per size, and the page cache is warm. Beside each start
// of the application, in turn, a process that shows an empty main window of the same size and paints it: the floor
// that no Qt Widgets program starts under.
//
//   build/bench/velmor_startup_bench
//   counters: rss_MB (resident memory after the paint), plugins (what the scan found), floor_ms (the empty
//   window's start to its first paint), ratio (the application's time over the floor's)
#include "Model/Store/PluginStore.h"
#include "SampleLibrary.h"
#include "VelmorApp.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstring>

namespace {

std::chrono::steady_clock::time_point processStart;

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLong();
    }
    return -1;
}

enum class Shown { dashboard, table, floor };

double millisecondsSinceStart()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart).count();
}

// The measured program: the application as main() starts it, over the library given; with the table, the user's
// first click goes to All plugins once the dashboard is painted.
int child(int argc, char **argv, const QString &root, const QString &home, Shown shown)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UiSetup::prepare(app);
    AppAppearance::captureSystemPalette();
    StoreServices services = StoreServices::forPaths(Paths(root, home));
    PluginStore store(services);
    AppPreferences preferences(services.defaults);
    AppServices appServices = AppServices::system();
    appServices.trayAvailable = [] { return false; };
    VelmorApp velmor(store, preferences, appServices);

    // Started first, so that the dashboard, made as the window is, hears of each change before the measurement does.
    velmor.start();
    bool done = false;
    QObject::connect(&store, &PluginStore::changed, &app, [&] {
        if (done || store.working() || store.items().isEmpty())
            return;
        done = true;
        // After the dashboard's own rebuild for this change, which is queued in the same pass.
        QTimer::singleShot(0, &app, [&] {
            MainWindow *window = velmor.mainWindow();
            window->grab();
            long long rows = store.items().size();
            if (shown == Shown::table) {
                window->setSelection(Pane::all());
                // The table fills its rows in the passes after it appears.
                QApplication::processEvents();
                QApplication::processEvents();
                auto *table = qobject_cast<PluginTableView *>(window->currentScreen());
                if (!table) {
                    QApplication::exit(1);
                    return;
                }
                window->grab();
                rows = table->model()->rowCount();
            }
            std::printf("%f %ld %lld\n", millisecondsSinceStart(), residentKilobytes(), rows);
            std::fflush(stdout);
            QApplication::exit(0);
        });
    });
    const int result = QApplication::exec();
    VelmorApp::waitForBackgroundWork();
    return result;
}

// The floor: Qt Widgets' own start, an empty main window of the application's size shown and painted.
int floorChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(MainWindow::idealWindowSize);
    window.show();
    QTimer::singleShot(0, &app, [&] {
        window.grab();
        std::printf("%f %ld 0\n", millisecondsSinceStart(), residentKilobytes());
        std::fflush(stdout);
        QApplication::exit(0);
    });
    return QApplication::exec();
}

// With host applications, as a real machine has.
struct Library : SampleLibrary::TemporaryLibrary {
    explicit Library(int bundleCount) : TemporaryLibrary(bundleCount, true) {}
};

const Library &library(int count)
{
    return SampleLibrary::keptPerSize<Library>(count);
}

QString self;

// One fresh process: its time in milliseconds, resident kilobytes and rows; none when it failed.
std::optional<std::array<double, 3>> run(const Library &lib, Shown shown)
{
    QTemporaryDir settings;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMOR_DEFAULTS"), settings.path() + QStringLiteral("/defaults.json"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
        process.setProcessEnvironment(env);
    const char *mode = shown == Shown::table ? "--child-table" : (shown == Shown::floor ? "--child-floor" : "--child");
    process.start(self, {QString::fromLatin1(mode), lib.root, lib.home});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    return std::array<double, 3>{fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble()};
}

void measure(benchmark::State &state, Shown shown)
{
    const Library &lib = library(int(state.range(0)));
    double rss = 0;
    double plugins = 0;
    double total = 0;
    double floorTotal = 0;
    for (auto _ : state) {
        // The floor and the application alternate, so both see the same machine.
        const std::optional<std::array<double, 3>> floor = run(lib, Shown::floor);
        const std::optional<std::array<double, 3>> measured = run(lib, shown);
        if (!floor || !measured) {
            state.SkipWithError("the application did not start");
            return;
        }
        floorTotal += (*floor)[0];
        total += (*measured)[0];
        state.SetIterationTime((*measured)[0] / 1000.0);
        rss = std::max(rss, (*measured)[1] / 1024.0);
        plugins = (*measured)[2];
    }
    state.counters["rss_MB"] = rss;
    state.counters["plugins"] = plugins;
    state.counters["floor_ms"] = floorTotal / double(state.iterations());
    state.counters["ratio"] = floorTotal > 0 ? total / floorTotal : 0;
}

void BM_StartupToPaintedDashboard(benchmark::State &state) { measure(state, Shown::dashboard); }
BENCHMARK(BM_StartupToPaintedDashboard)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// counters: rss_MB (resident memory with the table painted), plugins (the table's rows)
void BM_StartupToPaintedTable(benchmark::State &state) { measure(state, Shown::table); }
BENCHMARK(BM_StartupToPaintedTable)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    processStart = std::chrono::steady_clock::now();
    if (argc == 4 && std::strcmp(argv[1], "--child-floor") == 0)
        return floorChild(1, argv);
    if (argc == 4 && (std::strcmp(argv[1], "--child") == 0 || std::strcmp(argv[1], "--child-table") == 0))
        return child(1, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     std::strcmp(argv[1], "--child-table") == 0 ? Shown::table : Shown::dashboard);
    QCoreApplication app(argc, argv);
    self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
