// Start-up of the application on generated libraries of 1,000 and 10,000 plug-ins: the time from the start of
// main() until the main window has finished the first paint that shows the Home dashboard with the first scan's
// library in it, and the process's resident memory at that moment; then, from the same start, the All plugins table
// shown and painted with every row, and the resident memory with the table on screen. Each measurement is a fresh
// process on the offscreen platform (so memory is the application's alone); the library is generated once per size,
// and the page cache is warm. Beside each start of the application, in turn, a process that shows an empty main
// window of the same size until its first paint is done: the floor that no Qt Widgets program starts under. Both
// take the time when the window system's paint of the window returns, so neither is timed with a paint of its own.
//
//   build/bench/velmor_startup_bench
//   counters: rss_MB (resident memory after the paint), plugins (what the scan found), floor_ms (the empty
//   window's start to its first paint), ratio (the application's time over the floor's), early_paints (paints of
//   a dashboard built without the first scan's library before it: none is wanted)
#include "Model/Store/PluginStore.h"
#include "SampleLibrary.h"
#include "VelmorApp.h"
#include "Views/Home/HomeView.h"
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
#include <QWindow>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstring>
#include <functional>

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

// Times the end of a window's paints: the window system's requests to paint (an expose of its window, an update
// request of its widget) are handled here and `painted` asks afterwards whether what is wanted is on screen.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *window, std::function<void()> painted) : m_window(window), m_painted(std::move(painted))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_window)
            m_paintedNow = true;
        const bool paint = (event->type() == QEvent::Expose && watched == m_window->windowHandle())
                           || (event->type() == QEvent::UpdateRequest && watched == m_window);
        if (!paint || m_inside)
            return false;
        // Only a request that made the window paint counts: an expose of a window not yet on screen paints nothing.
        m_inside = true;
        m_paintedNow = false;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        if (m_paintedNow)
            m_painted();
        return true;
    }

private:
    QWidget *m_window;
    std::function<void()> m_painted;
    bool m_inside = false;
    bool m_paintedNow = false;
};

void report(long long rows, int earlyPaints)
{
    std::printf("%f %ld %lld %d\n", millisecondsSinceStart(), residentKilobytes(), rows, earlyPaints);
    std::fflush(stdout);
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

    velmor.start();
    MainWindow *window = velmor.mainWindow();
    bool done = false;
    int earlyPaints = 0;
    // The dashboard shows the library the store holds: its count line is the one the library gives.
    const auto dashboardShowsTheLibrary = [&](const HomeView &homeView) {
        int enabled = 0;
        for (const PluginItem &item : store.items())
            enabled += item.enabled ? 1 : 0;
        return !store.items().isEmpty()
               && homeView.model().status
                      == locf(LKey::homeStatus, store.lang(), {qint64(enabled), qint64(store.items().size())});
    };
    PaintWatch watch(window, [&] {
        auto *homeView = qobject_cast<HomeView *>(window->currentScreen());
        if (done || !homeView || homeView->pageBuildCount() == 0)
            return;
        if (!dashboardShowsTheLibrary(*homeView)) {
            ++earlyPaints;
            return;
        }
        done = true;
        if (shown == Shown::dashboard) {
            report(store.items().size(), earlyPaints);
            QApplication::exit(0);
            return;
        }
        QTimer::singleShot(0, &app, [&] {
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
            report(table->model()->rowCount(), earlyPaints);
            QApplication::exit(0);
        });
    });
    const int result = QApplication::exec();
    VelmorApp::waitForBackgroundWork();
    return result;
}

// The floor: Qt Widgets' own start, an empty main window of the application's size shown until its first paint.
int floorChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(MainWindow::idealWindowSize);
    window.show();
    bool done = false;
    PaintWatch watch(&window, [&done] {
        if (std::exchange(done, true))
            return;
        report(0, 0);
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

// One fresh process: its time in milliseconds, resident kilobytes, rows and early paints; none when it failed.
std::optional<std::array<double, 4>> run(const Library &lib, Shown shown)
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
    if (fields.size() != 4)
        return std::nullopt;
    return std::array<double, 4>{fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble(),
                                 fields[3].toDouble()};
}

void measure(benchmark::State &state, Shown shown)
{
    const Library &lib = library(int(state.range(0)));
    double rss = 0;
    double plugins = 0;
    double total = 0;
    double floorTotal = 0;
    double earlyPaints = 0;
    for (auto _ : state) {
        // The floor and the application alternate, so both see the same machine.
        const std::optional<std::array<double, 4>> floor = run(lib, Shown::floor);
        const std::optional<std::array<double, 4>> measured = run(lib, shown);
        if (!floor || !measured) {
            state.SkipWithError("the application did not start");
            return;
        }
        floorTotal += (*floor)[0];
        total += (*measured)[0];
        state.SetIterationTime((*measured)[0] / 1000.0);
        rss = std::max(rss, (*measured)[1] / 1024.0);
        plugins = (*measured)[2];
        earlyPaints = std::max(earlyPaints, (*measured)[3]);
    }
    state.counters["rss_MB"] = rss;
    state.counters["plugins"] = plugins;
    state.counters["floor_ms"] = floorTotal / double(state.iterations());
    state.counters["ratio"] = floorTotal > 0 ? total / floorTotal : 0;
    state.counters["early_paints"] = earlyPaints;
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
