#include "Views/AppStyle.h"

#include "Views/Theme.h"

#include <QStyleFactory>
#include <QStyleOptionButton>

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || !Theme::isDark(option->palette)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion takes the outline as the window colour darkened by 140 %; a window this light gives a grey outline
    // that reads on dark rows. Nothing else of the indicator is drawn from the window colour.
    const QColor outlineSource(0x9A, 0x9A, 0xA0);
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
        QStyleOptionButton copy = *button;
        copy.palette.setColor(QPalette::Window, outlineSource);
        QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        return;
    }
    QStyleOption copy = *option;
    copy.palette.setColor(QPalette::Window, outlineSource);
    QProxyStyle::drawPrimitive(element, &copy, painter, widget);
}
