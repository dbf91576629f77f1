#include "Views/Window/UiSetup.h"

#include "Views/Kit/Accessibility.h"
#include "Views/Kit/AppStyle.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"

#include <QApplication>

namespace UiSetup {

void prepare(QApplication &app)
{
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

} // namespace UiSetup
