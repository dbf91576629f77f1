/*
 * Paints one named symbol into its square through Symbols::paint, in a colour worked out at each
 * paint: a set tint wins, else the tone picks a palette colour, so palette changes show at the
 * next repaint.
 */
#include "Views/Kit/SymbolView.h"

#include "Views/Kit/Symbols.h"

#include <QPainter>

SymbolView::SymbolView(const QString &symbol, int size, QWidget *parent)
    : SquareWidget(size, parent), m_symbol(symbol)
{
    setFixedSize(size, size);
    // Mouse events go to the widget beneath, so a symbol inside a button never takes its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolView::setTint(std::optional<Theme::SystemColor> tint)
{
    m_tint = tint;
    update();
}

void SymbolView::setTone(Tone tone)
{
    m_tone = tone;
    // Clears the tint, which would otherwise hide the tone.
    m_tint.reset();
    update();
}

QColor SymbolView::currentColor() const
{
    if (m_tint)
        return Theme::color(*m_tint, palette());
    switch (m_tone) {
    case Tone::secondary: return Theme::secondaryLabel(palette());
    case Tone::accent: return palette().color(QPalette::Highlight);
    case Tone::text: break;
    }
    return palette().color(QPalette::WindowText);
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Symbols::paint(painter, m_symbol, QRectF(rect()), currentColor());
}
