#include "Views/Kit/ElidedLabel.h"

#include "Views/Kit/PlainText.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    refreshToolTip();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    refreshToolTip();
    update();
}

void ElidedLabel::setMaxLines(int lines)
{
    m_maxLines = qMax(1, lines);
    updateGeometry();
    refreshToolTip();
    update();
}

void ElidedLabel::setStyle(Theme::TextStyle style, QFont::Weight weight)
{
    setFont(Theme::font(style, weight));
    updateGeometry();
}

void ElidedLabel::setSecondary(bool secondary)
{
    m_secondary = secondary;
    update();
}

namespace {

// Cut at the end: "Plugins: 30…" of "Plugins: 305" reads as another number, so a number is kept whole or left out
// ("Plugins: …").
QString elidedAtEnd(const QFontMetrics &fm, const QString &text, int width)
{
    QString shown = fm.elidedText(text, Qt::ElideRight, width);
    const QString ellipsis = QStringLiteral("…");
    if (shown == text || !shown.endsWith(ellipsis))
        return shown;
    qsizetype kept = shown.size() - ellipsis.size();
    if (kept <= 0 || kept >= text.size() || !text.at(kept).isDigit() || !text.at(kept - 1).isDigit())
        return shown;
    while (kept > 0 && text.at(kept - 1).isDigit())
        --kept;
    return text.left(kept) + ellipsis;
}

} // namespace

QStringList ElidedLabel::visibleLines(int width) const
{
    const QFontMetrics fm(font());
    QStringList lines;
    if (width <= 0 || m_text.isEmpty())
        return lines;
    // Each paragraph wraps on its own; the last line allowed takes everything left and is elided.
    QString flat = m_text;
    if (m_maxLines == 1) {
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines.append(m_mode == Qt::ElideRight ? elidedAtEnd(fm, flat, width) : fm.elidedText(flat, m_mode, width));
        return lines;
    }
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            QString rest = m_text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines.append(elidedAtEnd(fm, rest, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    QString flat = m_text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int width = qMin(fm.horizontalAdvance(flat), 400);
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("…")) * 2, fm.height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    const int lines = qMax<qsizetype>(1, visibleLines(qMax(1, width)).size());
    return lines * fm.lineSpacing() - fm.leading();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_secondary ? Theme::secondaryLabel(palette()) : palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    // Given more height than its lines take (a row with taller neighbours), the text sits in the middle, level with
    // the icons and buttons beside it.
    const QStringList lines = visibleLines(width());
    const int used = int(lines.size()) * fm.lineSpacing() - fm.leading();
    int y = std::max(0, (height() - used) / 2);
    for (const QString &line : lines) {
        painter.drawText(QRect(0, y, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshToolTip();
}

void ElidedLabel::refreshToolTip()
{
    const QStringList lines = visibleLines(width());
    QString shown = lines.join(QLatin1Char(' '));
    QString flat = m_text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_elided = !m_text.isEmpty() && (lines.isEmpty() || lines.last().endsWith(QStringLiteral("…"))
                                     || shown.simplified() != flat.simplified());
    setToolTip(m_elided ? PlainText::forToolTip(m_text) : QString());
}
