#include "Views/Kit/FormatTag.h"

#include "Views/Kit/Theme.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyleOptionViewItem>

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
    // Tables ask for the size of every badge of every row they paint: each format is measured once per font.
    static QFont measuredWith;
    static QHash<int, QSize> sizes;
    const QFont font = badgeFont(true);
    if (!(font == measuredWith)) {
        measuredWith = font;
        sizes.clear();
    }
    auto found = sizes.constFind(int(format));
    if (found == sizes.cend()) {
        const QFontMetrics fm(font);
        const int width = fm.horizontalAdvance(PluginFormats::rawValue(format));
        found = sizes.insert(int(format), {width + 2 * horizontalPadding, fm.height() + 2 * verticalPadding});
    }
    return *found;
}

void FormatTag::paint(QPainter &painter, const QPoint &topLeft, PluginFormat format, bool on, bool pending,
                      const QPalette &palette)
{
    // Badges come in a few kinds (a format, on or off, staged or not, in the palette's colours) and long tables
    // paint one in every row: each kind is drawn once into a pixmap, which is copied from then on.
    const QSize size = badgeSize(format);
    const QColor formatColor = Theme::formatColor(format, palette);
    const QColor label = Theme::formatTextColor(format, on, palette);
    const QColor outline = Theme::color(Theme::SystemColor::orange, palette);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("FormatTag:%1:%2:%3:%4:%5:%6:%7:%8")
                            .arg(int(format))
                            .arg(int(on))
                            .arg(int(pending))
                            .arg(formatColor.rgba())
                            .arg(label.rgba())
                            .arg(outline.rgba())
                            .arg(ratio)
                            .arg(badgeFont(on).key());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter badge(&pixmap);
        badge.setRenderHint(QPainter::Antialiasing);
        const QRectF rect(QPointF(0, 0), size);
        QColor fill = formatColor;
        fill.setAlphaF(on ? 0.16f : 0.06f);
        QPainterPath shape;
        shape.addRoundedRect(rect, 5, 5);
        badge.fillPath(shape, fill);
        if (pending) {
            // Drawn inside the shape: the 1 px line sits half a pixel in from the edge.
            badge.setPen(QPen(outline, 1));
            badge.setBrush(Qt::NoBrush);
            badge.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
        }
        badge.setFont(badgeFont(on));
        badge.setPen(label);
        badge.drawText(rect, Qt::AlignCenter, PluginFormats::rawValue(format));
        badge.end();
        QPixmapCache::insert(key, pixmap);
    }
    painter.drawPixmap(topLeft, pixmap);
}

void FormatTag::paintInCell(QPainter &painter, const QPoint &topLeft, PluginFormat format, bool on, bool pending,
                            const QStyleOptionViewItem &option)
{
    if (option.state & QStyle::State_Selected) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(option.palette.color(QPalette::Base));
        painter.drawRoundedRect(QRectF(topLeft, badgeSize(format)), 5, 5);
        painter.restore();
    }
    paint(painter, topLeft, format, on, pending, option.palette);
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
