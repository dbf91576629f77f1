#pragma once

// What the interface benchmarks share: waiting for the store's work, a click on the sidebar, and the timer from a
// real input event to the first frame that painted its result.
#include "FrameWatch.h"
#include "Model/Store/PluginStore.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/Sidebar.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>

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
        const FrameWatch::Clock::time_point start = FrameWatch::Clock::now();
        input();
        while (!m_shown)
            QCoreApplication::processEvents();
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
            QCoreApplication::processEvents();
            quiet = m_watch.frames() == before ? quiet + 1 : 0;
        }
    }

    double framesPerInput() const { return m_inputs ? double(m_frames) / m_inputs : 0; }

private:
    FrameWatch m_watch;
    std::function<const QWidget *()> m_shows;
    std::optional<FrameWatch::Clock::time_point> m_shown;
    int m_framesSince = 0;
    int m_framesToShow = 0;
    long m_frames = 0;
    long m_inputs = 0;
};

inline void clickSidebar(MainWindow &window, const Pane &pane)
{
    Sidebar *sidebar = window.sidebar();
    const QModelIndex row = sidebar->model()->index(sidebar->rowOf(pane), 0);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(row).center());
}
