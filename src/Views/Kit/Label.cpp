/*
 * Shows interface text as plain, unselectable text in a theme font and a tone coloured from the
 * palette the label would inherit. Alignment is kept at the layout's leading edge. A wrapped label
 * with a word wider than itself is painted here instead: it wraps anywhere, elides its last line
 * and gives itself a tooltip. `event` reapplies the alignment after a direction change and the
 * colour after a palette or parent change. `m_applying` makes `event` ignore the change its own
 * colouring causes.
 */
#include "Views/Kit/Label.h"

#include "Views/Kit/PlainText.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

Label::Label(const QString &text, Theme::TextStyle style, QWidget *parent) : QLabel(parent)
{
    // With plain text, markup in a name is shown as written and never read as rich text.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    setStyle(style);
    keepLeadingAlignment();
}

void Label::keepLeadingAlignment()
{
    // QLabel aligns plain text by the text's own direction, so a Hebrew or Arabic name went to the far edge, away
    // from its icon. A label keeps the leading edge of its layout, whatever the script; a caller's own centred or
    // trailing alignment stays as it is.
    const Qt::Alignment current = alignment();
    const Qt::Alignment horizontal = current & Qt::AlignHorizontal_Mask;
    // Only a left alignment, with or without `AlignAbsolute`, is taken as leading; any other
    // alignment returns unchanged.
    if ((horizontal & ~Qt::AlignAbsolute) != Qt::AlignLeft)
        return;
    const Qt::Alignment leading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // `AlignAbsolute` stops Qt from mirroring the chosen edge again; the vertical bits are kept.
    const Qt::Alignment wanted = (current & ~Qt::AlignHorizontal_Mask) | leading | Qt::AlignAbsolute;
    if (wanted != current)
        setAlignment(wanted);
}

bool Label::longestWordFits(int width) const
{
    const QFontMetrics fm(font());
    // The text is split on runs of whitespace. Empty text gives no words, and `all_of` over none
    // is true, so an empty label always fits.
    const QStringList words = text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return std::all_of(words.cbegin(), words.cend(),
                       [&fm, width](const QString &word) { return fm.horizontalAdvance(word) <= width; });
}

QSize Label::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    // For example, a wrapped label whose base minimum is 300 because of one 300-pixel word asks
    // for only 120. If every word fits in 120, the base size stays.
    if (wordWrap() && size.width() > longWordWidth && !longestWordFits(longWordWidth))
        size.setWidth(longWordWidth);
    return size;
}

void Label::paintEvent(QPaintEvent *event)
{
    const QRect area = contentsRect();
    const bool cut = wordWrap() && !longestWordFits(area.width());
    // Tooltip state is revisited only when the cut state flips, or while cut with no tooltip at
    // all.
    if (cut != m_elided || (cut && !m_ownToolTip && toolTip().isEmpty())) {
        m_elided = cut;
        // Only a tooltip this label gave itself is taken back.
        if (cut && toolTip().isEmpty()) {
            setToolTip(PlainText::forToolTip(text()));
            m_ownToolTip = true;
        } else if (!cut && m_ownToolTip) {
            setToolTip(QString());
            m_ownToolTip = false;
        }
    }
    if (!cut) {
        QLabel::paintEvent(event);
        return;
    }
    // Wrapped anywhere within the height the label was given, the last line elided.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QFontMetrics fm(font());
    // The leading is added back because the last line needs none. For example, a height of 50, a
    // leading of 1 and a line spacing of 17 give 51 / 17 = 3 lines, and never fewer than 1.
    const int maxLines = std::max(1, (area.height() + fm.leading()) / fm.lineSpacing());
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        // On the last allowed line, the rest of the text from that line's start is collapsed to
        // single spaces and elided to the width, ending the loop.
        if (lines.size() == maxLines - 1) {
            lines.append(fm.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, area.width()));
            break;
        }
        lines.append(text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // `visualAlignment` turns leading or trailing alignment into a concrete edge for the layout
    // direction.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
    // The block of lines is centred vertically; if it is taller than the area, it starts at the
    // top.
    int y = area.top() + std::max(0, (area.height() - int(lines.size()) * fm.lineSpacing()) / 2);
    for (const QString &line : lines) {
        painter.drawText(QRect(area.left(), y, area.width(), fm.height()), horizontal | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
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
    // Setting a tint switches to the tinted tone; clearing it returns to primary.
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
        c = Theme::textColor(*m_tint, base);
    // Nothing is set when the colour already matches and is set explicitly, so no needless palette
    // change follows.
    if (palette().color(QPalette::WindowText) == c && palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    // A `PaletteChange` delivered while the colour is being set is ignored by `event`, so
    // `applyColor` does not run again within itself.
    m_applying = true;
    Theme::setTextColor(this, c);
    m_applying = false;
}

bool Label::event(QEvent *event)
{
    // The base class handles the event first, so the new direction or palette is in force before
    // the alignment or colour is recomputed.
    const bool handled = QLabel::event(event);
    switch (event->type()) {
    case QEvent::LayoutDirectionChange:
        keepLeadingAlignment();
        break;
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
