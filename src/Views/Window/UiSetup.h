#pragma once

#include <thread>

class QApplication;

namespace UiSetup {

// Work the first frame waits for that needs no application object, begun before there is one: the font
// configuration is read on a thread of its own while Qt connects to the display, instead of when the first label
// measures its text. Made first thing in main(); `prepare` waits for it.
class EarlyWork {
public:
    EarlyWork();
    ~EarlyWork();
    EarlyWork(const EarlyWork &) = delete;
    EarlyWork &operator=(const EarlyWork &) = delete;

    // Returns once the work is done; Qt may read the fonts from then on.
    void wait();

private:
    std::thread m_fonts;
};

// Once, right after the application object exists: the Fusion style (AppStyle; so light and dark palettes apply the same on
// every desktop), the body font at 13 px, the icon themes, and the program's icon. With `early`, waits for it first.
void prepare(QApplication &app, EarlyWork *early = nullptr);

// Right after the application object exists: the connection to the session bus, which the first shown widget waits
// for (the accessibility bridge, the menu bar and the tray ask the desktop through it), is opened on a thread of its
// own while the window is built. The program makes that connection in any case; this only makes it sooner.
class BusConnection {
public:
    BusConnection();
    ~BusConnection();
    BusConnection(const BusConnection &) = delete;
    BusConnection &operator=(const BusConnection &) = delete;

private:
    std::thread m_thread;
};

} // namespace UiSetup
