// Library Check as a user opens it, on generated libraries of 10,000 and 50,000 bundles of which every one runs
// only on Intel (the longest list the screen can show), in the main window on the offscreen platform: from the click
// on the sidebar's Library Check row (Home shown before it) to the end of the first frame that painted the
// Intel-only rows, layout and paint included. One frame is 16 ms; the target is 100 ms at 10,000, 500 ms at 50,000.
//
//   BM_OpenLibraryCheckFirstVisit: the first visit after start, a fresh store, window and check per click, with the
//     real readers on real files (an Info.plist and an x86_64-only Mach-O executable in every bundle, each plug-in
//     installed twice, in the system and the home folders), from fresh settings (second argument 0) and from a
//     settings file after use (1: every size measured, a saved mode and Sibelius mode holding every plug-in, and a
//     library check baseline at which every plug-in had an older version, so every one is listed as updated).
//   BM_OpenLibraryCheckLaterVisit: the same library and readers, a visit after the first in one window.
//   BM_OpenLibraryCheckLaterVisitFakedReader: a visit after the first on the sample library, whose check reads no
//     file and answers Intel-only for every bundle.
//
//   build/bench/ui/velmor_ui_bench --benchmark_filter=LibraryCheck
//   counters: median_ms (the median click; the time column is the mean), rows (Intel-only plug-ins listed), frames
//   (frames painted per click until the rows were), longest_pass_ms (the longest the main thread stayed away from
//   its event loop during any timed click), after_ms (the work that still followed the painted rows until the event
//   loop had two quiet passes, per click). Each size builds its library once.
#include "Model/Diagnostics/LibraryCheck.h"
#include "SampleLibrary.h"
#include "UiBench.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Kit/Layout.h"
#include "Views/Tools/IntelOnlyList.h"
#include "Views/Tools/LibraryCheckView.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/Screens.h"

#include "Platform/MachOHeader.h"
#include "Platform/UserDefaults.h"

#include <QAbstractItemModel>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

using UiBench::clickSidebar;
using UiBench::FrameTimer;
using UiBench::settle;

// The library scanned, in a main window of the ideal size whose Library Check reads every bundle as Intel-only:
// what the screen draws is the same as for real Intel executables, without writing tens of thousands of them.
struct IntelOnlyLibrary : SampleLibrary::TemporaryLibrary {
    QtFileDialogs dialogs;
    std::unique_ptr<PluginStore> store;
    std::unique_ptr<AppPreferences> preferences;
    std::unique_ptr<LibraryCheck> check;
    std::unique_ptr<MainWindow> window;

    explicit IntelOnlyLibrary(int bundleCount) : TemporaryLibrary(bundleCount)
    {
        StoreServices services = StoreServices::forPaths(Paths(root, home));
        store = std::make_unique<PluginStore>(services);
        preferences = std::make_unique<AppPreferences>(services.defaults);
        check = std::make_unique<LibraryCheck>(services.defaults, services.clock,
                                               [](const QString &) { return Architectures{false, true}; });
        store->scan(false);
        settle(*store);
        const ScreenFactory screens = [this](PluginStore &s, const Pane &pane,
                                             const ScreenCallbacks &callbacks) -> Screen * {
            if (pane.kind != Pane::Kind::libraryCheck)
                return Screens::standard(s, pane, callbacks);
            return new LibraryCheckView(s, *check, dialogs, Screens::desktopFileManager(s));
        };
        window = std::make_unique<MainWindow>(*store, *preferences, screens);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(MainWindow::idealWindowSize);
        window->show();
        QApplication::setActiveWindow(window.get());
        settle(*store); // the window's own rescan on show
    }

    LibraryCheckView *screen() const { return qobject_cast<LibraryCheckView *>(window->currentScreen()); }
};

// The rows of the Intel-only list, once the screen lists them.
const QWidget *intelRows(const IntelOnlyLibrary &lib)
{
    LibraryCheckView *screen = lib.screen();
    if (!screen || screen->intelList()->isHidden())
        return nullptr;
    return screen->intelList()->viewport();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// Home, then Library Check: a visit after the first, whose architecture check found the list already checked.
void BM_OpenLibraryCheckLaterVisitFakedReader(benchmark::State &state)
{
    // Made and let go here: no window may outlive the application object.
    IntelOnlyLibrary lib(int(state.range(0)));
    clickSidebar(*lib.window, Pane::libraryCheck());
    while (!lib.check->checking() && lib.check->checkedSig().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (lib.check->checking())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    FrameTimer timer(lib.window.get());
    timer.settle();
    double after = 0;
    std::vector<double> clicks;
    for (auto _ : state) {
        clickSidebar(*lib.window, Pane::dashboard());
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        const double seconds = timer.secondsUntilPainted([&lib] { return intelRows(lib); }, [&lib] {
            clickSidebar(*lib.window, Pane::libraryCheck());
        });
        state.SetIterationTime(seconds);
        clicks.push_back(seconds * 1000);
        const auto start = FrameWatch::Clock::now();
        timer.settle();
        after += std::chrono::duration<double, std::milli>(FrameWatch::Clock::now() - start).count();
    }
    state.counters["median_ms"] = median(clicks);
    state.counters["rows"] = double(lib.screen()->intelList()->model()->rowCount());
    state.counters["frames"] = timer.framesPerInput();
    state.counters["longest_pass_ms"] = timer.longestPass() * 1000;
    state.counters["after_ms"] = benchmark::Counter(after, benchmark::Counter::kAvgIterations);
}

// A click at 50,000 takes a good part of a second: enough of them for a median.
BENCHMARK(BM_OpenLibraryCheckLaterVisitFakedReader)
    ->Arg(10000)
    ->Arg(50000)
    ->MinTime(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The screen's worst case on disk: `bundleCount` bundles, each product installed twice (in the system folders and
// in the home folder) with a real Info.plist and an executable whose Mach-O header says x86_64 only; and the
// settings file of a user who has used the program on it.
struct IntelOnlyTree {
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/root");
    QString home = dir.path() + QStringLiteral("/home");
    QString usedSettings = dir.path() + QStringLiteral("/used/defaults.json");

    explicit IntelOnlyTree(int bundleCount)
    {
        UiBench::writeDuplicatedIntelOnlyBundles(root, home, bundleCount);
        writeUsedSettings();
    }

    // The settings after use: the sizes of every plug-in, a saved mode and Sibelius mode holding every plug-in,
    // and a baseline taken when every plug-in had an older version.
    void writeUsedSettings() const
    {
        auto defaults = std::make_shared<JsonFileUserDefaults>(usedSettings);
        StoreServices services = StoreServices::forPaths(Paths(root, home));
        services.defaults = defaults;
        PluginStore store(services);
        store.scan(false);
        UiBench::settle(store);
        store.computeSizes();
        UiBench::settle(store);
        QSet<QString> everyone;
        StringMap baseline;
        for (const PluginItem &item : store.items()) {
            everyone.insert(item.id);
            baseline.insert(item.id, QStringLiteral("0.9"));
        }
        store.createMode(QStringLiteral("Everything"), everyone, std::nullopt, std::nullopt);
        store.replaceSibeliusKeep(everyone);
        defaults->setStringMap(LibraryCheck::snapKey, baseline);
        defaults->setDate(LibraryCheck::snapDateKey, 700000000.0);
        UiBench::settle(store);
        defaults->finishWriting(std::chrono::seconds(60));
    }
};

IntelOnlyTree &intelOnlyTree(int bundleCount)
{
    return SampleLibrary::keptPerSize<IntelOnlyTree>(bundleCount);
}

// A program as it starts on the tree: its own settings file (none yet, or a copy of the one after use), store,
// check with the real readers and main window, Home shown and the start's scan done.
struct StartedProgram {
    QTemporaryDir settingsDir;
    QtFileDialogs dialogs;
    std::shared_ptr<JsonFileUserDefaults> defaults;
    std::unique_ptr<PluginStore> store;
    std::unique_ptr<AppPreferences> preferences;
    std::unique_ptr<LibraryCheck> check;
    std::unique_ptr<MainWindow> window;

    StartedProgram(const IntelOnlyTree &tree, bool usedSettings)
    {
        const QString file = settingsDir.path() + QStringLiteral("/defaults.json");
        if (usedSettings)
            QFile::copy(tree.usedSettings, file);
        defaults = std::make_shared<JsonFileUserDefaults>(file);
        StoreServices services = StoreServices::forPaths(Paths(tree.root, tree.home));
        services.defaults = defaults;
        store = std::make_unique<PluginStore>(services);
        preferences = std::make_unique<AppPreferences>(services.defaults);
        check = std::make_unique<LibraryCheck>(services.defaults, services.clock);
        const ScreenFactory screens = [this](PluginStore &s, const Pane &pane,
                                             const ScreenCallbacks &callbacks) -> Screen * {
            if (pane.kind != Pane::Kind::libraryCheck)
                return Screens::standard(s, pane, callbacks);
            return new LibraryCheckView(s, *check, dialogs, Screens::desktopFileManager(s));
        };
        window = std::make_unique<MainWindow>(*store, *preferences, screens);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(MainWindow::idealWindowSize);
        window->show();
        QApplication::setActiveWindow(window.get());
        store->scan(false);
        settle(*store);
    }

    ~StartedProgram()
    {
        // The check's pass reads on other threads: the next program must not share the machine with it.
        while (check->checking())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window.reset();
        QCoreApplication::processEvents();
    }

    const QWidget *intelRows() const
    {
        auto *screen = qobject_cast<LibraryCheckView *>(window->currentScreen());
        if (!screen || screen->intelList()->isHidden())
            return nullptr;
        return screen->intelList()->viewport();
    }
};

void reportClicks(benchmark::State &state, const std::vector<double> &clicks, double rows, double frames,
                  double longestPass, double after)
{
    state.counters["median_ms"] = median(clicks);
    state.counters["rows"] = rows;
    state.counters["frames"] = frames;
    state.counters["longest_pass_ms"] = longestPass * 1000;
    state.counters["after_ms"] = benchmark::Counter(after, benchmark::Counter::kAvgIterations);
}

// The first visit after start: Home, then Library Check, in a program started for this one click.
void BM_OpenLibraryCheckFirstVisit(benchmark::State &state)
{
    const IntelOnlyTree &tree = intelOnlyTree(int(state.range(0)));
    std::vector<double> clicks;
    double rows = 0;
    double frames = 0;
    double longestPass = 0;
    double after = 0;
    for (auto _ : state) {
        StartedProgram program(tree, state.range(1) != 0);
        FrameTimer timer(program.window.get());
        const double seconds = timer.secondsUntilPainted([&program] { return program.intelRows(); }, [&program] {
            clickSidebar(*program.window, Pane::libraryCheck());
        });
        state.SetIterationTime(seconds);
        clicks.push_back(seconds * 1000);
        const auto start = FrameWatch::Clock::now();
        timer.settle();
        after += std::chrono::duration<double, std::milli>(FrameWatch::Clock::now() - start).count();
        auto *screen = qobject_cast<LibraryCheckView *>(program.window->currentScreen());
        rows = double(screen->intelList()->model()->rowCount());
        frames += timer.framesPerInput();
        longestPass = std::max(longestPass, timer.longestPass());
    }
    reportClicks(state, clicks, rows, frames / double(std::max<size_t>(clicks.size(), 1)), longestPass, after);
}
// Every click builds a program over the whole library first: a few clicks each.
BENCHMARK(BM_OpenLibraryCheckFirstVisit)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Home, then Library Check again, after a first visit whose check read every bundle.
void BM_OpenLibraryCheckLaterVisit(benchmark::State &state)
{
    const IntelOnlyTree &tree = intelOnlyTree(int(state.range(0)));
    StartedProgram program(tree, state.range(1) != 0);
    clickSidebar(*program.window, Pane::libraryCheck());
    while (!program.intelRows() || program.check->checking())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    FrameTimer timer(program.window.get());
    timer.settle();
    std::vector<double> clicks;
    double after = 0;
    for (auto _ : state) {
        clickSidebar(*program.window, Pane::dashboard());
        timer.settle();
        const double seconds = timer.secondsUntilPainted([&program] { return program.intelRows(); }, [&program] {
            clickSidebar(*program.window, Pane::libraryCheck());
        });
        state.SetIterationTime(seconds);
        clicks.push_back(seconds * 1000);
        const auto start = FrameWatch::Clock::now();
        timer.settle();
        after += std::chrono::duration<double, std::milli>(FrameWatch::Clock::now() - start).count();
    }
    auto *screen = qobject_cast<LibraryCheckView *>(program.window->currentScreen());
    reportClicks(state, clicks, double(screen->intelList()->model()->rowCount()), timer.framesPerInput(),
                 timer.longestPass(), after);
}
BENCHMARK(BM_OpenLibraryCheckLaterVisit)
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
