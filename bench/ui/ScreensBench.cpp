// The screens that show items, other than the plug-in table, as a user feels them at 10,000 and 50,000 plug-ins, each
// on the library that is worst for it: every plug-in has a duplicate (the same name and format, once in the system
// folders and once in the home folder), every executable is Intel-only, every plug-in is in a format both installed
// hosts load, a saved mode and Sibelius mode hold every plug-in, and every content library is installed. In the main
// window on the offscreen platform, timed from a real input event (a click on the sidebar's row, on a button, Ctrl+R)
// to the end of the first frame that painted the screen's result, layout and paint included, each on the screen's
// first visit after a start (a new window; with used settings also a new store reading the file). Each runs from
// fresh settings (used=0: measured, made and kept within the run) and from the settings file after use (used=1: every
// size stored, the mode and the exceptions holding every plug-in, read at each start). Target: 100 ms at 10,000,
// 500 ms at 50,000, and no single stretch of the main thread away from its event loop longer than that.
//
//   build/bench/ui/velmor_screens_bench --benchmark_min_time=0.01 --benchmark_repetitions=5
//   counters: frames (frames painted per input until the result was), longest_pass_ms (the longest stretch the
//   main thread spent away from its event loop during any timed input: the input's handling or one pass), press_ms
//   (Ctrl+R: the key's own handling)
#include "Model/Diagnostics/ContentLibrary.h"
#include "Model/Diagnostics/ProblemFinder.h"
#include "Platform/MachOHeader.h"
#include "SampleLibrary.h"
#include "UiBench.h"
#include "UsedSettings.h"
#include "Views/Library/DuplicatesView.h"
#include "Views/Modes/ModeDetailView.h"
#include "Views/Modes/PluginPickerSheet.h"
#include "Views/Tools/DiskUsageView.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Window/ShellToolbar.h"
#include "Platform/WorkPool.h"

#include <QAction>
#include <QDir>
#include <QThreadPool>
#include <QFile>
#include <QListView>
#include <QPushButton>

#include <map>
#include <memory>

namespace {

using UiBench::FrameTimer;

// The worst library for every screen measured here, generated once per size and shared by both settings.
struct ScreensFiles {
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/root");
    QString home = dir.path() + QStringLiteral("/home");
    QString usedSettings = dir.path() + QStringLiteral("/used-defaults.json");
    bool usedWritten = false;

    explicit ScreensFiles(int bundleCount) { generate(bundleCount); }

    void generate(int bundleCount)
    {
        UiBench::writeDuplicatedIntelOnlyBundles(root, home, bundleCount);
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

    // The settings file after use, written the first time a benchmark asks for it.
    const QString &usedSettingsFile()
    {
        if (!usedWritten)
            usedWritten = UsedSettings::write(usedSettings, root, home);
        return usedSettings;
    }
};

std::map<int, std::unique_ptr<ScreensFiles>> screensFiles;

ScreensFiles &filesOf(int bundles)
{
    std::unique_ptr<ScreensFiles> &slot = screensFiles[bundles];
    if (!slot)
        slot = std::make_unique<ScreensFiles>(bundles);
    return *slot;
}

// How the settings stand when the program starts.
enum class Settings {
    // Empty: the sizes are measured, the mode made and the exceptions set within the run, once, as a new user does.
    fresh = 0,
    // The settings file after use (UsedSettings), read by every start.
    used = 1,
};

const char *settingsName(Settings settings)
{
    return settings == Settings::used ? "used" : "fresh";
}

// The library in a main window of the ideal size. start() is a start of the program as far as a benchmark can make
// one: a new window at Home, which rescans as it is shown; with used settings also a new store reading a copy of the
// file, so every start reads the same settings.
struct ScreensLibrary {
    ScreensFiles &files;
    Settings settings;
    QTemporaryDir settingsDir;
    std::unique_ptr<PluginStore> store;
    std::unique_ptr<AppPreferences> preferences;
    std::unique_ptr<MainWindow> window;
    QString modeID;
    int starts = 0;

    ScreensLibrary(ScreensFiles &libraryFiles, Settings how) : files(libraryFiles), settings(how)
    {
        if (settings == Settings::fresh) {
            StoreServices services = StoreServices::forPaths(Paths(files.root, files.home));
            services.defaults = std::make_shared<JsonFileUserDefaults>(settingsDir.path()
                                                                      + QStringLiteral("/defaults.json"));
            store = std::make_unique<PluginStore>(services);
            preferences = std::make_unique<AppPreferences>(services.defaults);
            store->scan(false);
            UiBench::settle(*store);
            store->computeSizes();
            UiBench::settle(*store);
            QSet<QString> everyone;
            for (const PluginItem &item : store->items())
                everyone.insert(item.id);
            modeID = store->createMode(UsedSettings::everythingModeName, everyone, std::nullopt, std::nullopt)->id;
            store->replaceSibeliusKeep(everyone);
            UiBench::settle(*store);
        }
        start();
    }

    void start()
    {
        window.reset();
        if (settings == Settings::used) {
            preferences.reset();
            store.reset();
            const QString copy = settingsDir.path() + QStringLiteral("/defaults-%1.json").arg(++starts);
            QFile::remove(copy);
            QFile::copy(files.usedSettingsFile(), copy);
            StoreServices services = StoreServices::forPaths(Paths(files.root, files.home));
            services.defaults = std::make_shared<JsonFileUserDefaults>(copy);
            store = std::make_unique<PluginStore>(services);
            preferences = std::make_unique<AppPreferences>(services.defaults);
            modeID = store->modes().isEmpty() ? QString() : store->modes().first().id;
        }
        window = std::make_unique<MainWindow>(*store, *preferences);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(MainWindow::idealWindowSize);
        window->show();
        QApplication::setActiveWindow(window.get());
        UiBench::settle(*store); // the window's own rescan on show
        // A person's first click comes a while after the start: the work its rescan set off is done.
        workPool().waitForDone();
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    }

    Screen *screen() const { return window->currentScreen(); }
};

// Kept from one benchmark to the next, and let go before the application object: a window must not outlive it.
std::map<std::pair<int, Settings>, std::unique_ptr<ScreensLibrary>> screensLibraries;

ScreensLibrary &screensLibrary(const benchmark::State &state)
{
    const int bundles = int(state.range(0));
    const Settings settings = Settings(state.range(1));
    std::unique_ptr<ScreensLibrary> &slot = screensLibraries[{bundles, settings}];
    if (!slot)
        slot = std::make_unique<ScreensLibrary>(filesOf(bundles), settings);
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

void reportStarts(benchmark::State &state, const ScreensLibrary &lib, double longestPass, double frames)
{
    state.counters["frames"] = frames;
    state.counters["longest_pass_ms"] = longestPass * 1000;
    state.counters["plugins"] = double(lib.store->items().size());
    state.SetLabel(settingsName(lib.settings));
}

// Times one input per start of the program, each in a new window's timer, and reports the longest pass of all.
class PerStart {
public:
    explicit PerStart(ScreensLibrary &lib) : m_lib(lib) {}

    template <typename Timed>
    double time(QWidget *watched, Timed &&timed)
    {
        FrameTimer timer(watched);
        const double seconds = timed(timer);
        m_longest = std::max(m_longest, timer.longestPass());
        m_frames += timer.framesPerInput();
        ++m_inputs;
        return seconds;
    }

    void report(benchmark::State &state) const
    {
        reportStarts(state, m_lib, m_longest, m_inputs ? m_frames / m_inputs : 0);
    }

private:
    ScreensLibrary &m_lib;
    double m_longest = 0;
    double m_frames = 0;
    int m_inputs = 0;
};

// After a start, a click on the sidebar's row of `pane`, until the frame that painted `shows`: the screen's first
// visit in that window. Home, where a start opens, is left for a light screen first.
void openFromSidebar(benchmark::State &state, const Pane &pane, const std::function<const QWidget *()> &shows)
{
    ScreensLibrary &lib = screensLibrary(state);
    PerStart starts(lib);
    for (auto _ : state) {
        lib.start();
        if (pane == Pane::dashboard()) {
            UiBench::clickSidebar(*lib.window, Pane::allOn());
            UiBench::settle(*lib.store);
        }
        state.SetIterationTime(starts.time(lib.window.get(), [&](FrameTimer &timer) {
            return timer.secondsUntilPainted(shows, [&lib, pane] { UiBench::clickSidebar(*lib.window, pane); });
        }));
    }
    starts.report(state);
}

void BM_OpenHome(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    openFromSidebar(state, Pane::dashboard(), named(lib, QStringLiteral("homeStatus")));
}

void BM_OpenDuplicates(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    // The copies' view, whose lines show the first groups.
    openFromSidebar(state, Pane::duplicates(), [&lib]() -> const QWidget * {
        auto *view = qobject_cast<DuplicatesView *>(lib.screen());
        return view ? view->copiesView()->viewport() : nullptr;
    });
}

void BM_OpenDiskUsage(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    openFromSidebar(state, Pane::diskUsage(), named(lib, QStringLiteral("largestPlugins")));
}

void BM_OpenMode(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    openFromSidebar(state, Pane::mode(lib.modeID), named(lib, QStringLiteral("modeSubtitle")));
}

void BM_OpenSibeliusMode(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    openFromSidebar(state, Pane::sibelius(), named(lib, QStringLiteral("modeSubtitle")));
}

// From the saved mode's screen, a click on "Edit Plugins…" until the sheet painted its list.
void BM_OpenPicker(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    PerStart starts(lib);
    const auto sheet = [&lib] { return lib.screen()->findChild<PluginPickerSheet *>(); };
    long rows = 0;
    for (auto _ : state) {
        lib.start();
        UiBench::clickSidebar(*lib.window, Pane::mode(lib.modeID));
        UiBench::settle(*lib.store);
        QPushButton *edit = qobject_cast<ModeDetailView *>(lib.screen())->editPluginsButton();
        // The sheet is a window of its own: every window's frames are watched.
        state.SetIterationTime(starts.time(nullptr, [&](FrameTimer &timer) {
            const double seconds = timer.secondsUntilPainted(
                [&sheet]() -> const QWidget * {
                    PluginPickerSheet *open = sheet();
                    return open ? open->list()->viewport() : nullptr;
                },
                [edit] { UiBench::release(edit); }, UiBench::press(edit));
            rows = sheet()->list()->model()->rowCount();
            sheet()->reject();
            timer.settle();
            return seconds;
        }));
    }
    starts.report(state);
    state.counters["rows"] = double(rows);
}

// Find Problem opened, with every plug-in a suspect.
void BM_OpenProblemFinder(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    openFromSidebar(state, Pane::problemFinder(), named(lib, QStringLiteral("step2Ready")));
}

// A click on "Start Halving" until the frame that shows the first round; the search is then stopped untimed.
void BM_ProblemFinderStartRound(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    PerStart starts(lib);
    for (auto _ : state) {
        lib.start();
        UiBench::clickSidebar(*lib.window, Pane::problemFinder());
        UiBench::settle(*lib.store);
        ProblemFinder &finder = ProblemFinder::shared(lib.store->services().defaults);
        state.SetIterationTime(starts.time(lib.window.get(), [&](FrameTimer &timer) {
            timer.settle();
            auto *start = lib.screen()->findChild<QPushButton *>(QStringLiteral("startHalving"));
            const double seconds = timer.secondsUntilPainted(named(lib, QStringLiteral("step2Round")),
                                                             [start] { UiBench::release(start); },
                                                             UiBench::press(start));
            finder.finish(false, *lib.store);
            lib.store->discardPending();
            finder.closeIfRestored(lib.store->items());
            UiBench::settle(*lib.store);
            timer.settle();
            return seconds;
        }));
    }
    starts.report(state);
}

// Ctrl+R on Home until the frame that shows the new scan's counts on the status line (the toolbar's subtitle);
// `press_ms` is the longest the key's own handling held the main thread. The shortcut is the application's Rescan
// command, put on the window as the application puts it.
void BM_RescanFromHome(benchmark::State &state)
{
    ScreensLibrary &lib = screensLibrary(state);
    PerStart starts(lib);
    double longestPress = 0;
    for (auto _ : state) {
        lib.start();
        auto *rescan = new QAction(lib.window.get());
        rescan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        rescan->setShortcutContext(Qt::WindowShortcut);
        PluginStore *store = lib.store.get();
        QObject::connect(rescan, &QAction::triggered, store, [store] { store->scan(true); });
        lib.window->addAction(rescan);
        const QList<PluginItem> before = lib.store->items();
        QWidget *statusLine = lib.window->detail()->toolbar()->subtitleLabel();
        state.SetIterationTime(starts.time(lib.window.get(), [&](FrameTimer &timer) {
            return timer.secondsUntilPainted(
                [&lib, &before, statusLine]() -> const QWidget * {
                    const bool published = lib.store->items().constData() != before.constData()
                                           && !lib.store->working();
                    return published ? statusLine : nullptr;
                },
                [&lib, &longestPress] {
                    const auto pressed = UiBench::Clock::now();
                    QTest::keyClick(lib.window.get(), Qt::Key_R, Qt::ControlModifier);
                    longestPress = std::max(
                        longestPress, std::chrono::duration<double, std::milli>(UiBench::Clock::now() - pressed).count());
                });
        }));
        if (lib.store->items().constData() == before.constData())
            state.SkipWithError("the rescan published no list");
    }
    starts.report(state);
    state.counters["press_ms"] = longestPress;
}

// Each screen at 10,000 and 50,000 plug-ins, from fresh (0) and used (1) settings.
#define SCREEN_BENCHMARK(name)                                                                                     \
    BENCHMARK(name)                                                                                                \
        ->ArgNames({"plugins", "used"})                                                                            \
        ->ArgsProduct({{10000, 50000}, {int(Settings::fresh), int(Settings::used)}})                              \
        ->UseManualTime()                                                                                          \
        ->Unit(benchmark::kMillisecond)

SCREEN_BENCHMARK(BM_OpenHome);
SCREEN_BENCHMARK(BM_OpenDuplicates);
SCREEN_BENCHMARK(BM_OpenDiskUsage);
SCREEN_BENCHMARK(BM_OpenMode);
SCREEN_BENCHMARK(BM_OpenSibeliusMode);
SCREEN_BENCHMARK(BM_OpenPicker);
SCREEN_BENCHMARK(BM_OpenProblemFinder);
SCREEN_BENCHMARK(BM_ProblemFinderStartRound);
SCREEN_BENCHMARK(BM_RescanFromHome);

} // namespace

int main(int argc, char **argv)
{
    return UiBench::run(argc, argv, [] {
        screensLibraries.clear();
        screensFiles.clear();
    });
}
