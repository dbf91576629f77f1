#include "Views/AppStyle.h"

#include "Views/Theme.h"

#include <QStyleFactory>
#include <QStyleOptionButton>

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element == PE_PanelButtonCommand && (option->state & State_On)) {
        // A checked button (a segment, a toggled tool button) gets a violet tint: Fusion only shades it a little
        // darker, which on the dark palette looked the same as its neighbours.
        QStyleOption copy = *option;
        const QColor button = option->palette.color(QPalette::Button);
        const QColor accent = Theme::brandViolet();
        const qreal share = Theme::isDark(option->palette) ? 0.45 : 0.22;
        copy.palette.setColor(QPalette::Button,
                              QColor::fromRgbF(button.redF() + (accent.redF() - button.redF()) * share,
                                               button.greenF() + (accent.greenF() - button.greenF()) * share,
                                               button.blueF() + (accent.blueF() - button.blueF()) * share));
        QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        return;
    }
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
