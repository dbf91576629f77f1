// The screens that show items, other than the plug-in table, as a user feels them at 10,000 and 50,000 plug-ins, each
// on the library that is worst for it: every plug-in has a duplicate (the same name and format, once in the system
// folders and once in the home folder), every executable is Intel-only, every plug-in is in a format both installed
// hosts load, a saved mode and Sibelius mode hold every plug-in, and every content library is installed. In the main
// window on the offscreen platform, timed from a real input event (a click on the sidebar's row, on a button) to the
// end of the first frame that painted the screen's result, layout and paint included. Target: 100 ms at 10,000,
// 500 ms at 50,000, and no single stretch of the main thread away from its event loop longer than that.
//
//   build/bench/ui/velmor_screens_bench
//   counters: frames (frames painted per input until the result was), longest_pass_ms (the longest stretch the
//   main thread spent away from its event loop during any timed input: the input's handling or one pass)
#include "Model/Diagnostics/ContentLibrary.h"
#include "Model/Diagnostics/ProblemFinder.h"
#include "Platform/MachOHeader.h"
#include "SampleLibrary.h"
#include "UiBench.h"
#include "Views/Library/DuplicatesView.h"
#include "Views/Modes/ModeDetailView.h"
#include "Views/Modes/PluginPickerSheet.h"
#include "Views/Tools/DiskUsageView.h"
#include "Views/Window/AppPreferences.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>

#include <map>
#include <memory>

namespace {

using UiBench::FrameTimer;

// The worst library for every screen measured here, scanned and measured, in a main window of the ideal size.
struct ScreensLibrary {
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/root");
    QString home = dir.path() + QStringLiteral("/home");
    std::unique_ptr<PluginStore> store;
    std::unique_ptr<AppPreferences> preferences;
    std::unique_ptr<MainWindow> window;
    QString modeID;

    explicit ScreensLibrary(int bundleCount)
    {
        generate(bundleCount);
        StoreServices services = StoreServices::forPaths(Paths(root, home));
        store = std::make_unique<PluginStore>(services);
        preferences = std::make_unique<AppPreferences>(services.defaults);
        store->scan(false);
        UiBench::settle(*store);
        store->computeSizes();
        UiBench::settle(*store);
        QSet<QString> everyone;
        for (const PluginItem &item : store->items())
            everyone.insert(item.id);
        modeID = store->createMode(QStringLiteral("Everything"), everyone, std::nullopt, std::nullopt)->id;
        store->replaceSibeliusKeep(everyone);
        UiBench::settle(*store);
        window = std::make_unique<MainWindow>(*store, *preferences);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(MainWindow::idealWindowSize);
        window->show();
        QApplication::setActiveWindow(window.get());
        UiBench::settle(*store); // the window's own rescan on show
    }

    void generate(int bundleCount)
    {
        const std::pair<const char *, const char *> formats[] = {
            {"/Library/Audio/Plug-Ins/Components", "component"},
            {"/Library/Audio/Plug-Ins/VST", "vst"},
            {"/Library/Audio/Plug-Ins/VST3", "vst3"},
        };
        const char *const vendors[] = {"com.fabfilter", "com.u-he", "com.valhalladsp", "com.soundtoys"};
        const QByteArray intelOnly = SampleLibrary::machOExecutable({MachOHeader::cpuTypeX86_64});
        for (int product = 0; product < bundleCount / 2; ++product) {
            const auto &[folder, extension] = formats[product % std::size(formats)];
            const QString name = QStringLiteral("Plugin %1").arg(product);
            const QString identifier = QString::fromLatin1(vendors[product % std::size(vendors)])
                                       + QStringLiteral(".plugin%1").arg(product);
            for (const QString &base : {root, home}) {
                const QString path = base + QString::fromLatin1(folder) + QLatin1Char('/') + name + QLatin1Char('.')
                                     + QString::fromLatin1(extension);
                SampleLibrary::writeBundle(path, identifier, QStringLiteral("1.0.0"), QString(), false,
                                           512 + product % 4096, intelOnly);
            }
        }
        SampleLibrary::writeApplication(root + QStringLiteral("/Applications/REAPER.app"),
                                        QStringLiteral("com.cockos.reaper"));
        SampleLibrary::writeApplication(root + QStringLiteral("/Applications/Sibelius.app"),
                                        QStringLiteral("com.avid.sibelius"));
        for (const ContentLibrary &library : ContentLibrary::table(Paths(root, home))) {
            for (const QString &path : library.paths) {
                QDir().mkpath(path);
                QFile sample(path + QStringLiteral("/Sample.wav"));
                if (sample.open(QIODevice::WriteOnly))
                    sample.write(QByteArray(4096, '\0'));
            }
        }
    }

    Screen *screen() const { return window->currentScreen(); }

    // A light screen to come from, as a person comes from another screen.
    void leave()
    {
        UiBench::clickSidebar(*window, Pane::allOn());
        UiBench::settle(*store);
    }
};

// Kept from one benchmark to the next, and let go before the application object: a window must not outlive it.
std::map<int, std::unique_ptr<ScreensLibrary>> screensLibraries;

ScreensLibrary &screensLibrary(int bundles)
{
    std::unique_ptr<ScreensLibrary> &slot = screensLibraries[bundles];
    if (!slot)
        slot = std::make_unique<ScreensLibrary>(bundles);
    return *slot;
}

// The widget of the current screen with that object name.
std::function<const QWidget *()> named(const ScreensLibrary &lib, const QString &name)
{
    return [&lib, name]() -> const QWidget * {
        Screen *screen = lib.screen();
        return screen ? screen->findChild<QWidget *>(name) : nullptr;
    };
}

void report(benchmark::State &state, const FrameTimer &timer)
{
    state.counters["frames"] = timer.framesPerInput();
    state.counters["longest_pass_ms"] = timer.longestPass() * 1000;
    state.counters["plugins"] = double(screensLibrary(int(state.range(0))).store->items().size());
}

// Another screen, then a click on the sidebar's row of `pane`, until the frame that painted `shows`.
void openFromSidebar(benchmark::State &state, const Pane &pane, const std::function<const QWidget *()> &shows)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    FrameTimer timer(lib.window.get());
    for (auto _ : state) {
        lib.leave();
        state.SetIterationTime(timer.secondsUntilPainted(shows, [&lib, pane] {
            UiBench::clickSidebar(*lib.window, pane);
        }));
    }
    report(state, timer);
}

void BM_OpenHome(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    openFromSidebar(state, Pane::dashboard(), named(lib, QStringLiteral("homeStatus")));
}

void BM_OpenDuplicates(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    // The copies' view, whose lines show the first groups.
    openFromSidebar(state, Pane::duplicates(), [&lib]() -> const QWidget * {
        auto *view = qobject_cast<DuplicatesView *>(lib.screen());
        return view ? view->copiesView()->viewport() : nullptr;
    });
}

void BM_OpenDiskUsage(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    openFromSidebar(state, Pane::diskUsage(), named(lib, QStringLiteral("largestPlugins")));
}

void BM_OpenMode(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    openFromSidebar(state, Pane::mode(lib.modeID), named(lib, QStringLiteral("modeSubtitle")));
}

void BM_OpenSibeliusMode(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    openFromSidebar(state, Pane::sibelius(), named(lib, QStringLiteral("modeSubtitle")));
}

// From the saved mode's screen, a click on "Edit Plugins…" until the sheet painted its list.
void BM_OpenPicker(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    UiBench::clickSidebar(*lib.window, Pane::mode(lib.modeID));
    UiBench::settle(*lib.store);
    FrameTimer timer(nullptr); // the sheet is a window of its own
    const auto sheet = [&lib] { return lib.screen()->findChild<PluginPickerSheet *>(); };
    long rows = 0;
    for (auto _ : state) {
        QPushButton *edit = qobject_cast<ModeDetailView *>(lib.screen())->editPluginsButton();
        state.SetIterationTime(timer.secondsUntilPainted(
            [&sheet]() -> const QWidget * {
                PluginPickerSheet *open = sheet();
                return open ? open->list()->viewport() : nullptr;
            },
            [edit] { UiBench::release(edit); }, UiBench::press(edit)));
        rows = sheet()->list()->model()->rowCount();
        sheet()->reject();
        timer.settle();
    }
    report(state, timer);
    state.counters["rows"] = double(rows);
}

// Find Problem opened, with every plug-in a suspect.
void BM_OpenProblemFinder(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    openFromSidebar(state, Pane::problemFinder(), named(lib, QStringLiteral("step2Ready")));
}

// A click on "Start Halving" until the frame that shows the first round; the search is then stopped untimed.
void BM_ProblemFinderStartRound(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(int(state.range(0)));
    UiBench::clickSidebar(*lib.window, Pane::problemFinder());
    UiBench::settle(*lib.store);
    FrameTimer timer(lib.window.get());
    ProblemFinder &finder = ProblemFinder::shared(lib.store->services().defaults);
    for (auto _ : state) {
        timer.settle();
        auto *start = lib.screen()->findChild<QPushButton *>(QStringLiteral("startHalving"));
        state.SetIterationTime(timer.secondsUntilPainted(named(lib, QStringLiteral("step2Round")),
                                                         [start] { UiBench::release(start); },
                                                         UiBench::press(start)));
        finder.finish(false, *lib.store);
        lib.store->discardPending();
        finder.closeIfRestored(lib.store->items());
        UiBench::settle(*lib.store);
    }
    report(state, timer);
}

#define SCREEN_BENCHMARK(name)                                                                                     \
    BENCHMARK(name)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)

SCREEN_BENCHMARK(BM_OpenHome);
SCREEN_BENCHMARK(BM_OpenDuplicates);
SCREEN_BENCHMARK(BM_OpenDiskUsage);
SCREEN_BENCHMARK(BM_OpenMode);
SCREEN_BENCHMARK(BM_OpenSibeliusMode);
SCREEN_BENCHMARK(BM_OpenPicker);
SCREEN_BENCHMARK(BM_OpenProblemFinder);
SCREEN_BENCHMARK(BM_ProblemFinderStartRound);

} // namespace

int main(int argc, char **argv)
{
    return UiBench::run(argc, argv, [] { screensLibraries.clear(); });
}
