// Library Check as a user opens it, on generated libraries of 10,000 and 50,000 bundles of which every one runs
// only on Intel (the longest list the screen can show), scanned and checked once before, in the main window on the
// offscreen platform: from the click on the sidebar's Library Check row (Home shown before it) to the end of the
// first frame that painted the Intel-only rows, layout and paint included. One frame is 16 ms.
//
//   build/bench/ui/velmor_ui_bench --benchmark_filter=LibraryCheck
//   counters: median_ms (the median click; the time column is the mean), rows (Intel-only plug-ins listed), frames
//   (frames painted per click until the rows were), after_ms (the work that still followed the painted rows until
//   the event loop had two quiet passes, per click). Each size builds its library once, so read the median rather
//   than asking for repetitions.
#include "Model/Diagnostics/LibraryCheck.h"
#include "SampleLibrary.h"
#include "UiBench.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Kit/Layout.h"
#include "Views/Tools/IntelOnlyList.h"
#include "Views/Tools/LibraryCheckView.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/Screens.h"

#include <QAbstractItemModel>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Home, then Library Check: a visit after the first, whose architecture check found the list already checked.
void BM_OpenLibraryCheck(benchmark::State &state)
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
    std::sort(clicks.begin(), clicks.end());
    if (!clicks.empty())
        state.counters["median_ms"] = clicks.size() % 2 ? clicks[clicks.size() / 2]
                                                        : (clicks[clicks.size() / 2 - 1] + clicks[clicks.size() / 2]) / 2;
    state.counters["rows"] = double(lib.screen()->intelList()->model()->rowCount());
    state.counters["frames"] = timer.framesPerInput();
    state.counters["after_ms"] = benchmark::Counter(after, benchmark::Counter::kAvgIterations);
}

// A click at 50,000 takes a good part of a second: enough of them for a median.
BENCHMARK(BM_OpenLibraryCheck)->Arg(10000)->Arg(50000)->MinTime(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
