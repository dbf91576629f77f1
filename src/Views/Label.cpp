/*
 * Plain, non-interactive text whose font comes from a theme text style and whose colour comes from
 * a tone: the inherited window text, the secondary label colour, or a system tint. applyColor
 * works the colour out from the palette the label would inherit and writes it into the label's own
 * palette; event runs it again after palette, application-palette or parent changes. m_applying
 * keeps the label's own palette write from setting off another pass.
 */
#include "Views/Label.h"

#include <QApplication>
#include <QEvent>

Label::Label(const QString &text, Theme::TextStyle style, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    setStyle(style);
}

void Label::setStyle(Theme::TextStyle style, std::optional<QFont::Weight> weight)
{
    setFont(weight ? Theme::font(style, *weight) : Theme::font(style));
}

void Label::setTone(Tone tone)
{
    m_tone = tone;
    applyColor();
}

void Label::setTint(std::optional<Theme::SystemColor> tint)
{
    m_tint = tint;
    // Setting a tint picks the tinted tone; clearing it falls back to primary.
    m_tone = tint ? Tone::tinted : Tone::primary;
    applyColor();
}

QColor Label::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void Label::applyColor()
{
    // The base is the palette the label would inherit, so the tone follows a switch between light and dark.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    QColor c = base.color(QPalette::WindowText);
    if (m_tone == Tone::secondary)
        c = Theme::secondaryLabel(base);
    else if (m_tone == Tone::tinted && m_tint)
        c = Theme::color(*m_tint, base);
    // Skips the write when the colour is already explicitly set, so no needless PaletteChange
    // follows.
    if (palette().color(QPalette::WindowText) == c && palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    m_applying = true;
    Theme::setTextColor(this, c);
    m_applying = false;
}

bool Label::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
        if (!m_applying)
            applyColor();
        break;
    default:
        break;
    }
    return handled;
}
