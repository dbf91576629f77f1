#pragma once

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <utility>

// The frames one window shows, for the tests and benchmarks that look at what a user sees. A frame is one request of the window
// system to paint the window (an expose of its window, an update request of its widget) in which any widget of the
// window painted; it is on screen when the request returns, and that is when `onFrame` is called. For that frame it
// tells which widgets painted and hands the picture as the window system got it. Without a window, the frames of
// every window are watched (a sheet that an input opens is a window of its own).
class FrameWatch : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    FrameWatch(QWidget *window, std::function<void(const FrameWatch &)> onFrame)
        : m_window(window), m_onFrame(std::move(onFrame))
    {
        qApp->installEventFilter(this);
    }
    ~FrameWatch() override { qApp->removeEventFilter(this); }
    FrameWatch(const FrameWatch &) = delete;
    FrameWatch &operator=(const FrameWatch &) = delete;

    // Frames shown since the watch began, this one included.
    int frames() const { return m_frames; }
    QWidget *window() const { return m_window; }
    // When the frame was on screen.
    Clock::time_point shownAt() const { return m_shownAt; }
    // Whether the widget painted in this frame: what it shows now is on screen.
    bool painted(const QWidget *widget) const { return m_painted.contains(widget); }
    // Whether the widget, or any widget inside it, painted in this frame.
    bool paintedWithin(const QWidget *widget) const
    {
        for (const QWidget *w : m_painted) {
            if (w == widget || widget->isAncestorOf(w))
                return true;
        }
        return false;
    }
    // The window as the window system shows it after this frame (a raster window system keeps it as an image).
    QImage image() const
    {
        if (!m_window)
            return {};
        QBackingStore *store = m_window->backingStore();
        QPaintDevice *device = store ? store->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return {};
        return static_cast<const QImage *>(device)->copy();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_inside && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (!m_window || widget->window() == m_window)
                m_painted.insert(widget);
            return false;
        }
        const bool request = (event->type() == QEvent::Expose && watchesWindow(watched))
                             || (event->type() == QEvent::UpdateRequest && watchesWidget(watched));
        if (!request || m_inside)
            return false;
        m_inside = true;
        m_painted.clear();
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        // An expose of a window not yet on screen, or an update with nothing dirty, paints nothing: no frame.
        if (!m_painted.isEmpty()) {
            m_shownAt = Clock::now();
            ++m_frames;
            m_onFrame(*this);
        }
        return true;
    }

private:
    bool watchesWindow(const QObject *watched) const
    {
        return m_window ? watched == m_window->windowHandle() : watched->isWindowType();
    }
    bool watchesWidget(const QObject *watched) const
    {
        return m_window ? watched == m_window
                        : watched->isWidgetType() && static_cast<const QWidget *>(watched)->isWindow();
    }

    QWidget *m_window;
    std::function<void(const FrameWatch &)> m_onFrame;
    QSet<const QWidget *> m_painted;
    Clock::time_point m_shownAt;
    int m_frames = 0;
    bool m_inside = false;
};

// The offscreen platform on a screen of a usual desktop's size (its own is smaller than the main window's minimum),
// so that windows get the size they get on a real display: the value for QT_QPA_PLATFORM, with the screen's
// description written into `folder`.
inline QString desktopSizedOffscreenPlatform(const QString &folder)
{
    QFile config(folder + QStringLiteral("/offscreen-screen.json"));
    if (!config.open(QIODevice::WriteOnly))
        return QStringLiteral("offscreen");
    config.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080}]})");
    return QStringLiteral("offscreen:configfile=") + config.fileName();
}
