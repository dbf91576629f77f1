#include "Views/UiSetup.h"

#include "Views/Cards.h"
#include "Views/Symbols.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QStyleFactory>

namespace UiSetup {

void prepare(QApplication &app)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font = QApplication::font();
    font.setPixelSize(Theme::pixelSize(Theme::TextStyle::body));
    QApplication::setFont(font);
    Symbols::install();
    app.setWindowIcon(AppIcons::application());
}

} // namespace UiSetup
