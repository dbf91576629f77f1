#pragma once

// What the interface benchmarks share: the store let finish its work, real input, and the frame timer.
#include "FrameWatch.h"
#include "Model/Store/PluginStore.h"
#include "Platform/MachOHeader.h"
#include "Platform/ProcessMemory.h"
#include "SampleLibrary.h"
#include "Views/Kit/Pane.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/Sidebar.h"
#include "Views/Window/UiSetup.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>

namespace UiBench {

using Clock = FrameWatch::Clock;

inline void settle(PluginStore &store)
{
    while (store.working() || store.computingSizes())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

// Times the real input until the frame that painted `shows` after it; the frames after that one are let through
// untimed before the next input.
class FrameTimer {
public:
    explicit FrameTimer(QWidget *window)
        : m_watch(window, [this](const FrameWatch &frames) {
              ++m_framesSince;
              if (m_shows && !m_shown && frames.painted(m_shows())) {
                  m_shown = frames.shownAt();
                  m_framesToShow = m_framesSince;
              }
          })
    {
    }

    // `shows`: the widget whose paint shows what the input did, asked at each frame (it may be made by the input).
    // `before`: what comes untimed before the input, a button's press before the release that acts.
    template <typename Input>
    double secondsUntilPainted(std::function<const QWidget *()> shows, Input &&input,
                               const std::function<void()> &before = {})
    {
        if (before) {
            settle();
            before();
        }
        // Whatever came before is done, as a person's next input finds it.
        settle();
        m_shows = std::move(shows);
        m_shown.reset();
        m_framesSince = 0;
        const Clock::time_point start = Clock::now();
        Clock::time_point passStart = start;
        input();
        for (;;) {
            // The longest the main thread went without coming back to the event loop: the input's own handling,
            // then each pass, the frame painted in it included.
            const Clock::time_point passEnd = Clock::now();
            m_longestPass = std::max(m_longestPass, std::chrono::duration<double>(passEnd - passStart).count());
            if (m_shown)
                break;
            passStart = passEnd;
            QCoreApplication::processEvents();
        }
        m_shownAt = *m_shown;
        m_frames += m_framesToShow;
        ++m_inputs;
        m_shows = {};
        return std::chrono::duration<double>(*m_shown - start).count();
    }

    // Until two passes of the event loop in a row paint nothing.
    void settle()
    {
        for (int quiet = 0; quiet < 2;) {
            const int before = m_watch.frames();
            const Clock::time_point passStart = Clock::now();
            QCoreApplication::processEvents();
            m_longestUntimedPass = std::max(m_longestUntimedPass,
                                            std::chrono::duration<double>(Clock::now() - passStart).count());
            quiet = m_watch.frames() == before ? quiet + 1 : 0;
        }
    }

    // When the frame that showed the last timed input's result ended.
    Clock::time_point shownAt() const { return m_shownAt; }

    double framesPerInput() const { return m_inputs ? double(m_frames) / m_inputs : 0; }
    // The longest single stretch, in seconds, that any timed input kept the main thread from its event loop.
    double longestPass() const { return m_longestPass; }
    // The longest single pass, in seconds, while settling between inputs: the work an input set off that goes on
    // after its result was painted.
    double longestUntimedPass() const { return m_longestUntimedPass; }

private:
    FrameWatch m_watch;
    std::function<const QWidget *()> m_shows;
    std::optional<Clock::time_point> m_shown;
    int m_framesSince = 0;
    int m_framesToShow = 0;
    long m_frames = 0;
    long m_inputs = 0;
    double m_longestPass = 0;
    double m_longestUntimedPass = 0;
    Clock::time_point m_shownAt;
};

// The worst case of the screens measured: `bundleCount` bundles, each product installed twice (in the system
// folders and in the home folder), AU, VST and VST3 in turn, each with a real Info.plist and an executable whose
// Mach-O header says x86_64 only.
inline void writeDuplicatedIntelOnlyBundles(const QString &root, const QString &home, int bundleCount)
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
}

inline void clickSidebar(MainWindow &window, const Pane &pane)
{
    Sidebar *sidebar = window.sidebar();
    const QModelIndex row = sidebar->model()->index(sidebar->rowOf(pane), 0);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(row).center());
}

// A click whose release acts (a button, a heading, a check box): the press goes before, untimed.
inline std::function<void()> press(QWidget *widget, QPoint at = {})
{
    return [widget, at] { QTest::mousePress(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at); };
}

inline void release(QWidget *widget, QPoint at = {})
{
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Runs the benchmarks asked for on the offscreen platform (on a screen of a desktop's size unless the environment
// names a platform); `release` lets go of the windows before the application object goes.
inline int run(int argc, char **argv, const std::function<void()> &release)
{
    // The allocator as the application sets it.
    ProcessMemory::keepLargeBlocksApart();
    QTemporaryDir screen;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", desktopSizedOffscreenPlatform(screen.path()).toLocal8Bit());
    QApplication app(argc, argv);
    UiSetup::prepare(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    release();
    return 0;
}

} // namespace UiBench
