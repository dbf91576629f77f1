// Start-up of the application on generated libraries of 1,000 and 10,000 plug-ins, as a user waits for it: from the
// launch of the process until the frame that shows Home's count line ("Plugins on: N of M.") with the first scan's
// library has been painted, and the process's resident memory then; and, from the same launch, until the frame that
// shows the All plugins table after a click on its sidebar row, with the resident memory then. Each measurement is a
// fresh process; the library is generated once per size, and the page cache is warm. Beside each launch of the
// application, in turn, the launch of a process that shows an empty main window of the same size until its first
// frame is painted: the floor that no Qt Widgets program starts under. Both are timed by the same watch of the
// window's frames, from the same moment before the launch. The windows are shown on the display the benchmark runs
// on, else on a virtual display it starts (Xvfb), else offscreen (--offscreen asks for that): without a window
// system the floor is far lower, so the ratios are higher than any user sees.
//
//   build/bench/velmor_startup_bench [--offscreen] [--frames=DIR]
//   counters: median_ms (the median launch: the time column is the mean, which a launch that waited long on a busy
//   machine pulls up), floor_ms (the empty window's launch to its first frame, median), ratio (median over median),
//   rss_MB (resident memory at the frame), plugins (what the scan found, or the table's rows), frame (the
//   how-manieth frame of the window it was, the most of the launches), wrong_frames (frames before it in which Home
//   painted a count line that is not the library's, such as "0 of 0": none is wanted)
//   --frames=DIR saves every frame each launch painted, up to the one timed, as
//   DIR/<dashboard|table>-<size>-<launch>[-floor]/frame-<n>-<ms>.png, to look at (saving makes those launches slower)
#include "FrameWatch.h"
#include "ResidentMemory.h"
#include "Model/Store/PluginStore.h"
#include "Platform/ProcessMemory.h"
#include "SampleLibrary.h"
#include "VelmorApp.h"
#include "Views/Home/HomeView.h"
#include "Views/Kit/Label.h"
#include "Views/Library/PluginTableModel.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/Sidebar.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <optional>

namespace {

using Clock = FrameWatch::Clock;

enum class Shown { dashboard, table, floor };

// What a launch tells its parent: when the frame was on screen (the steady clock is the machine's, so the parent
// can subtract its own moment of launch), the memory then, and what the frame showed.
void report(const FrameWatch &frames, long long rows, int wrongFrames)
{
    const long long at =
        std::chrono::duration_cast<std::chrono::nanoseconds>(frames.shownAt().time_since_epoch()).count();
    std::printf("%lld %ld %lld %d %d\n", at, residentKilobytes(), rows, frames.frames(), wrongFrames);
    std::fflush(stdout);
}

// Where the frames of this launch are saved, when they are wanted.
QString framesFolder()
{
    return qEnvironmentVariable("VELMOR_BENCH_FRAMES");
}

void saveFrame(const FrameWatch &frames, Clock::time_point launched)
{
    const QString folder = framesFolder();
    if (folder.isEmpty())
        return;
    const double ms = std::chrono::duration<double, std::milli>(frames.shownAt() - launched).count();
    frames.image().save(QStringLiteral("%1/frame-%2-%3ms.png").arg(folder).arg(frames.frames(), 2, 10, QLatin1Char('0'))
                            .arg(ms, 0, 'f', 1));
}

// The label of Home's count line in this frame, when Home painted one.
const Label *paintedCountLine(const FrameWatch &frames, const HomeView &home, const QString &expected,
                              bool *wrong)
{
    const QString prefix = locf(LKey::homeStatus, Lang::en, {qint64(0), qint64(0)}).section(QLatin1Char(':'), 0, 0);
    for (const Label *label : home.findChildren<Label *>()) {
        if (!frames.painted(label) || !label->isVisible())
            continue;
        if (label->text() == expected)
            return label;
        if (label->text().startsWith(prefix))
            *wrong = true;
    }
    return nullptr;
}

// The measured program: the application as main() starts it, over the library given; with the table, the user's
// first click goes to All plugins once Home shows the counts.
int child(int argc, char **argv, const QString &root, const QString &home, Shown shown, Clock::time_point launched)
{
    // The allocator as main() sets it.
    ProcessMemory::keepLargeBlocksApart();
    UiSetup::EarlyWork early;
    QApplication app(argc, argv);
    const UiSetup::BusConnection bus;
    UiSetup::prepare(app, &early);
    AppAppearance::captureSystemPalette();
    StoreServices services = StoreServices::forPaths(Paths(root, home));
    PluginStore store(services);
    AppPreferences preferences(services.defaults);
    AppServices appServices = AppServices::system();
    appServices.trayAvailable = [] { return false; };
    VelmorApp velmor(store, preferences, appServices);

    velmor.start();
    MainWindow *window = velmor.mainWindow();
    enum class Step { counts, table, done } step = Step::counts;
    int wrongFrames = 0;
    // The count line the library gives, in the store's language (English: the settings are fresh).
    const auto expectedCounts = [&store] {
        int enabled = 0;
        for (const PluginItem &item : store.items())
            enabled += item.enabled ? 1 : 0;
        return locf(LKey::homeStatus, store.lang(), {qint64(enabled), qint64(store.items().size())});
    };
    FrameWatch watch(window, [&](const FrameWatch &frames) {
        if (step == Step::done)
            return;
        saveFrame(frames, launched);
        if (step == Step::table) {
            auto *table = qobject_cast<PluginTableView *>(window->currentScreen());
            if (!table || !frames.painted(table->table()->viewport()) || table->model()->rowCount() == 0)
                return;
            step = Step::done;
            report(frames, table->model()->rowCount(), wrongFrames);
            QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
            return;
        }
        auto *homeView = qobject_cast<HomeView *>(window->currentScreen());
        if (!homeView)
            return;
        bool wrong = false;
        const bool counts = !store.items().isEmpty() && paintedCountLine(frames, *homeView, expectedCounts(), &wrong);
        wrongFrames += wrong ? 1 : 0;
        if (!counts)
            return;
        if (shown == Shown::dashboard) {
            step = Step::done;
            report(frames, store.items().size(), wrongFrames);
            QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
            return;
        }
        // The click comes in the next pass, as a person's would, on the row as it is drawn.
        step = Step::table;
        QTimer::singleShot(0, &app, [window] {
            Sidebar *sidebar = window->sidebar();
            const QModelIndex row = sidebar->model()->index(sidebar->rowOf(Pane::all()), 0);
            QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(row).center());
        });
    });
    const int result = QApplication::exec();
    VelmorApp::waitForBackgroundWork();
    return result;
}

// The floor: Qt Widgets' own start, an empty main window of the application's size shown until its first frame.
int floorChild(int argc, char **argv, Clock::time_point launched)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(MainWindow::idealWindowSize);
    window.show();
    bool done = false;
    FrameWatch watch(&window, [&done, launched](const FrameWatch &frames) {
        if (std::exchange(done, true))
            return;
        saveFrame(frames, launched);
        report(frames, 0, 0);
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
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
QString framesRoot;

// Where the launches show their windows. The floor is a window system's own start: with a display, connecting to it
// and mapping the window; offscreen, nothing of that, so the ratio there is higher than any user sees. The display
// the benchmark runs on, else a virtual one it starts (Xvfb, when installed), else the offscreen platform.
class WindowSystem {
public:
    explicit WindowSystem(bool offscreen)
    {
        if (!offscreen && !qEnvironmentVariableIsEmpty("DISPLAY")) {
            m_environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}};
            m_name = "display " + qgetenv("DISPLAY").toStdString();
            return;
        }
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (!offscreen && !xvfb.isEmpty()) {
            int number = 90;
            while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
                   || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                ++number;
            m_server.start(xvfb, {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            for (int wait = 0; wait < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); ++wait)
                QThread::msleep(50);
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                m_environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                 {QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number)}};
                m_name = "Xvfb :" + std::to_string(number) + ", 1920x1080";
                return;
            }
            m_server.kill();
            m_server.waitForFinished();
        }
        m_environment = {{QStringLiteral("QT_QPA_PLATFORM"), desktopSizedOffscreenPlatform(m_screen.path())}};
        m_name = "offscreen, 1920x1080";
    }
    ~WindowSystem()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished();
        }
    }

    const QList<QPair<QString, QString>> &environment() const { return m_environment; }
    const std::string &name() const { return m_name; }

private:
    QProcess m_server;
    QTemporaryDir m_screen;
    QList<QPair<QString, QString>> m_environment;
    std::string m_name;
};

std::unique_ptr<WindowSystem> windowSystem;

struct Launch {
    double milliseconds; // from the launch to the frame
    double residentKilobytes;
    double rows;
    double frame;
    double wrongFrames;
};

// One fresh process, timed from the moment before it is launched; none when it failed.
std::optional<Launch> run(const Library &lib, Shown shown, const QString &framesFolder)
{
    QTemporaryDir settings;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMOR_DEFAULTS"), settings.path() + QStringLiteral("/defaults.json"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    for (const auto &[name, value] : windowSystem->environment())
        env.insert(name, value);
    if (!framesFolder.isEmpty()) {
        QDir().mkpath(framesFolder);
        env.insert(QStringLiteral("VELMOR_BENCH_FRAMES"), framesFolder);
    }
    process.setProcessEnvironment(env);
    const char *mode = shown == Shown::table ? "--child-table" : (shown == Shown::floor ? "--child-floor" : "--child");
    const Clock::time_point launched = Clock::now();
    const long long launchedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(launched.time_since_epoch()).count();
    process.start(self, {QString::fromLatin1(mode), lib.root, lib.home, QString::number(launchedNs)});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 5)
        return std::nullopt;
    return Launch{double(fields[0].toLongLong() - launchedNs) / 1e6, fields[1].toDouble(), fields[2].toDouble(),
                  fields[3].toDouble(), fields[4].toDouble()};
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void measure(benchmark::State &state, Shown shown, const char *name)
{
    const Library &lib = library(int(state.range(0)));
    double rss = 0;
    double plugins = 0;
    std::vector<double> times;
    std::vector<double> floorTimes;
    double frame = 0;
    double wrongFrames = 0;
    int launch = 0;
    for (auto _ : state) {
        QString frames;
        if (!framesRoot.isEmpty())
            frames = QStringLiteral("%1/%2-%3-%4").arg(framesRoot, QLatin1String(name))
                         .arg(state.range(0)).arg(++launch);
        // The floor and the application alternate, so both see the same machine.
        const std::optional<Launch> floor =
            run(lib, Shown::floor, frames.isEmpty() ? QString() : frames + QStringLiteral("-floor"));
        const std::optional<Launch> measured = run(lib, shown, frames);
        if (!floor || !measured) {
            state.SkipWithError("the application did not start");
            return;
        }
        floorTimes.push_back(floor->milliseconds);
        times.push_back(measured->milliseconds);
        state.SetIterationTime(measured->milliseconds / 1000.0);
        rss = std::max(rss, measured->residentKilobytes / 1024.0);
        plugins = measured->rows;
        frame = std::max(frame, measured->frame);
        wrongFrames = std::max(wrongFrames, measured->wrongFrames);
    }
    state.counters["rss_MB"] = rss;
    state.counters["plugins"] = plugins;
    // A launch now and then waits on the machine for long: medians, not means, say what a launch takes.
    const double median = medianOf(times);
    const double floorMedian = medianOf(floorTimes);
    state.counters["median_ms"] = median;
    state.counters["floor_ms"] = floorMedian;
    state.counters["ratio"] = floorMedian > 0 ? median / floorMedian : 0;
    state.counters["frame"] = frame;
    state.counters["wrong_frames"] = wrongFrames;
}

void BM_StartupToPaintedDashboard(benchmark::State &state) { measure(state, Shown::dashboard, "dashboard"); }
BENCHMARK(BM_StartupToPaintedDashboard)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

void BM_StartupToPaintedTable(benchmark::State &state) { measure(state, Shown::table, "table"); }
BENCHMARK(BM_StartupToPaintedTable)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strncmp(argv[1], "--child", 7) == 0) {
        const FrameWatch::Clock::time_point launched{std::chrono::nanoseconds(std::atoll(argv[4]))};
        if (std::strcmp(argv[1], "--child-floor") == 0)
            return floorChild(1, argv, launched);
        return child(1, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     std::strcmp(argv[1], "--child-table") == 0 ? Shown::table : Shown::dashboard, launched);
    }
    bool offscreen = false;
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0) {
            framesRoot = QString::fromLocal8Bit(argv[i] + 9);
        } else if (std::strcmp(argv[i], "--offscreen") == 0) {
            offscreen = true;
        } else {
            ++i;
            continue;
        }
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
    }
    QCoreApplication app(argc, argv);
    self = QCoreApplication::applicationFilePath();
    windowSystem = std::make_unique<WindowSystem>(offscreen);
    benchmark::AddCustomContext("windows_on", windowSystem->name());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    windowSystem.reset();
    return 0;
}
