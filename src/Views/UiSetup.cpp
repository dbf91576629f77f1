/*
 * Sets the application-wide style, focus ring, default font size, symbols, accessibility support
 * and window icon, all before any window is built from them.
 */
#include "Views/UiSetup.h"

#include "Views/Accessibility.h"
#include "Views/AppStyle.h"
#include "Views/Cards.h"
#include "Views/Symbols.h"
#include "Views/Theme.h"

#include <QApplication>

namespace UiSetup {

void prepare(QApplication &app)
{
    QApplication::setStyle(new AppStyle);
    AppStyle::installFocusRing();
    QFont font = QApplication::font();
    font.setPixelSize(Theme::pixelSize(Theme::TextStyle::body));
    QApplication::setFont(font);
    Symbols::install();
    Accessibility::install();
    app.setWindowIcon(AppIcons::application());
}

} // namespace UiSetup
