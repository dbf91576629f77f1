#include "Views/Window/UiSetup.h"

#include "Views/Kit/Accessibility.h"
#include "Views/Kit/AppStyle.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"

#include <QApplication>

#ifndef Q_OS_MACOS
#include <QDBusConnection>
#endif
#ifdef VELMOR_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace UiSetup {

EarlyWork::EarlyWork()
{
#ifdef VELMOR_FONTCONFIG
    // Reading the configuration and the font cache is the slow part of the first text measured; the library's
    // initialisation is safe from any thread, and Qt's own call later finds it done.
    m_fonts = std::thread([] { FcInit(); });
#endif
}

EarlyWork::~EarlyWork() { wait(); }

void EarlyWork::wait()
{
    if (m_fonts.joinable())
        m_fonts.join();
}

void prepare(QApplication &app, EarlyWork *early)
{
    if (early)
        early->wait();
    QApplication::setStyle(new AppStyle);
    AppStyle::installFocusRing();
    keepFocusInView();
    QFont font = QApplication::font();
    font.setPixelSize(Theme::pixelSize(Theme::TextStyle::body));
    QApplication::setFont(font);
    Symbols::install();
    Accessibility::install();
    app.setWindowIcon(AppIcons::application());
}

BusConnection::BusConnection()
{
#ifndef Q_OS_MACOS
    // Qt keeps one session connection for the process; whoever asks for it while this thread opens it waits for
    // the same connection instead of opening another.
    m_thread = std::thread([] { (void)QDBusConnection::sessionBus().isConnected(); });
#endif
}

BusConnection::~BusConnection()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace UiSetup
