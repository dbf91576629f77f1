#include "Views/Kit/FormatTag.h"

#include "Views/Kit/Theme.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont badgeFont(bool on)
{
    QFont f = Theme::font(Theme::TextStyle::caption2, QFont::DemiBold);
    f.setStrikeOut(!on);
    return f;
}

constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 2;

} // namespace

FormatTag::FormatTag(PluginFormat format, bool on, bool pending, QWidget *parent)
    : QWidget(parent), m_format(format), m_on(on), m_pending(pending)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FormatTag::setState(bool on, bool pending)
{
    if (on == m_on && pending == m_pending)
        return;
    m_on = on;
    m_pending = pending;
    // Screen readers hear the state as a check mark (see Accessibility).
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

QSize FormatTag::badgeSize(PluginFormat format)
{
    const QFontMetrics fm(badgeFont(true));
    const int width = fm.horizontalAdvance(PluginFormats::rawValue(format));
    return {width + 2 * horizontalPadding, fm.height() + 2 * verticalPadding};
}

void FormatTag::paint(QPainter &painter, const QPoint &topLeft, PluginFormat format, bool on, bool pending,
                      const QPalette &palette)
{
    const QSize size = badgeSize(format);
    const QRectF rect(topLeft, size);
    const QColor formatColor = Theme::formatColor(format, palette);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = formatColor;
    fill.setAlphaF(on ? 0.16f : 0.06f);
    QPainterPath shape;
    shape.addRoundedRect(rect, 5, 5);
    painter.fillPath(shape, fill);
    if (pending) {
        // Drawn inside the shape: the 1 px line sits half a pixel in from the edge.
        painter.setPen(QPen(Theme::color(Theme::SystemColor::orange, palette), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    }
    painter.setFont(badgeFont(on));
    painter.setPen(on ? formatColor : Theme::secondaryLabel(palette));
    painter.drawText(rect, Qt::AlignCenter, PluginFormats::rawValue(format));
    painter.restore();
}

QSize FormatTag::sizeHint() const
{
    return badgeSize(m_format);
}

QSize FormatTag::minimumSizeHint() const
{
    return badgeSize(m_format);
}

void FormatTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QPoint(0, 0), m_format, m_on, m_pending, palette());
}
