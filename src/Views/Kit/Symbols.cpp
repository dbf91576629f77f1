/*
 * Turns a symbol name into a tinted picture: a glyph from the desktop's icon theme when the name
 * maps to a theme icon that exists, else a glyph drawn here on a 16-unit grid, else a neutral
 * square. Each step yields only a shape on transparent; pixmap() then paints the wanted colour
 * through its alpha and caches the result by name, colour and device pixels. SymbolView and the
 * icon engine both reach their pixels through paint() and so through pixmap(), which is why
 * install() clears the cache when it changes where themes are looked up.
 */
#include "Views/Kit/Symbols.h"

#include <QDir>
#include <QHash>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStandardPaths>

#include <functional>
#include <initializer_list>
#include <optional>
#include <variant>

namespace Symbols {

namespace {

// Freedesktop names, in order of preference, for each symbol a theme has.
const QHash<QString, QStringList> &themeNames()
{
    // Keys are the names callers pass; a name missing here skips the theme and goes on to the
    // drawings. Two names may share one theme icon, as both warning triangles do.
    static const QHash<QString, QStringList> names{
        {QStringLiteral("arrow.clockwise"), {QStringLiteral("view-refresh-symbolic")}},
        {QStringLiteral("arrow.triangle.2.circlepath"), {QStringLiteral("emblem-synchronizing-symbolic")}},
        {QStringLiteral("arrow.up.forward.app"), {QStringLiteral("send-to-symbolic")}},
        {QStringLiteral("books.vertical"), {QStringLiteral("accessories-dictionary-symbolic")}},
        {QStringLiteral("checkmark"), {QStringLiteral("object-select-symbolic")}},
        {QStringLiteral("checkmark.circle.fill"), {QStringLiteral("emblem-default-symbolic")}},
        {QStringLiteral("checkmark.shield"), {QStringLiteral("security-high-symbolic")}},
        {QStringLiteral("doc.text.magnifyingglass"), {QStringLiteral("system-search-symbolic")}},
        {QStringLiteral("ellipsis.circle"), {QStringLiteral("view-more-horizontal-symbolic")}},
        {QStringLiteral("exclamationmark.circle"), {QStringLiteral("emblem-important-symbolic")}},
        {QStringLiteral("exclamationmark.triangle"), {QStringLiteral("dialog-warning-symbolic")}},
        {QStringLiteral("exclamationmark.triangle.fill"), {QStringLiteral("dialog-warning-symbolic")}},
        {QStringLiteral("folder"), {QStringLiteral("folder-symbolic")}},
        {QStringLiteral("gauge.with.dots.needle.33percent"), {QStringLiteral("power-profile-performance-symbolic")}},
        {QStringLiteral("gearshape"), {QStringLiteral("emblem-system-symbolic")}},
        {QStringLiteral("house"), {QStringLiteral("user-home-symbolic"), QStringLiteral("go-home-symbolic")}},
        {QStringLiteral("internaldrive"), {QStringLiteral("drive-harddisk-symbolic")}},
        {QStringLiteral("magnifyingglass"), {QStringLiteral("edit-find-symbolic"), QStringLiteral("system-search-symbolic")}},
        {QStringLiteral("lock.fill"), {QStringLiteral("changes-prevent-symbolic"), QStringLiteral("system-lock-screen-symbolic")}},
        {QStringLiteral("music.note"), {QStringLiteral("audio-x-generic-symbolic")}},
        {QStringLiteral("music.note.list"), {QStringLiteral("emblem-music-symbolic"), QStringLiteral("audio-x-generic-symbolic")}},
        {QStringLiteral("plus"), {QStringLiteral("list-add-symbolic")}},
        {QStringLiteral("power"), {QStringLiteral("system-shutdown-symbolic")}},
        {QStringLiteral("puzzlepiece.extension"), {QStringLiteral("application-x-addon-symbolic")}},
        {QStringLiteral("sidebar.trailing"), {QStringLiteral("sidebar-show-right-symbolic")}},
        {QStringLiteral("square.on.square"), {QStringLiteral("edit-copy-symbolic")}},
        {QStringLiteral("stethoscope"), {QStringLiteral("edit-find-symbolic")}},
        {QStringLiteral("trash"), {QStringLiteral("user-trash-symbolic")}},
    };
    return names;
}

// Glyphs no theme has, drawn on a 16-unit grid in black; tinting happens afterwards like for theme glyphs.
using Drawing = std::function<void(QPainter &)>;

// Straight strokes, each from (x1, y1) to (x2, y2).
QPainterPath strokes(std::initializer_list<QLineF> lines)
{
    QPainterPath path;
    // Each line starts its own subpath, so strokes are not joined: two crossing diagonals stay an
    // X rather than a zigzag.
    for (const QLineF &line : lines) {
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    return path;
}

void circleOutline(QPainter &p)
{
    // A 1.5-wide pen centred on a circle inset by 1.75 with a diameter of 12.5 covers 1 to 15, one
    // unit inside the grid on each side.
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.75, 1.75, 12.5, 12.5));
}

void filledCircleWithCutout(QPainter &p, const QPainterPath &cutout)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(1, 1, 14, 14));
    // The cutout is widened into a 2-unit band with round ends and taken out of the disc, so it
    // stays transparent and after tinting the background shows through the mark.
    QPainterPathStroker stroker;
    stroker.setWidth(2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.fillPath(disc.subtracted(stroker.createStroke(cutout)), Qt::black);
}

QPainterPath checkPath()
{
    // Short arm down to (7, 10.4), then the long arm up to the right.
    QPainterPath path;
    path.moveTo(4.8, 8.2);
    path.lineTo(7.0, 10.4);
    path.lineTo(11.2, 5.6);
    return path;
}

void strokeRound(QPainter &p, const QPainterPath &path, qreal width = 1.6)
{
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

const QHash<QString, Drawing> &drawings()
{
    static const QHash<QString, Drawing> table{
        {QStringLiteral("checkmark.circle"),
         [](QPainter &p) {
             circleOutline(p);
             strokeRound(p, checkPath());
         }},
        {QStringLiteral("xmark.circle.fill"),
         [](QPainter &p) {
             // Two diagonals from 5.5 to 10.5 each way, cut out of the disc as an X.
             filledCircleWithCutout(p, strokes({{5.5, 5.5, 10.5, 10.5}, {10.5, 5.5, 5.5, 10.5}}));
         }},
        {QStringLiteral("questionmark.circle"),
         [](QPainter &p) {
             circleOutline(p);
             // Two cubic curves run from the top left of the hook round to the stem's end at (8,
             // 9.4); the dot sits below at y 11.6.
             QPainterPath q;
             q.moveTo(6.0, 6.3);
             q.cubicTo(6.0, 4.6, 10.0, 4.4, 10.0, 6.4);
             q.cubicTo(10.0, 7.8, 8.0, 7.9, 8.0, 9.4);
             strokeRound(p, q, 1.5);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawEllipse(QPointF(8.0, 11.6), 0.95, 0.95);
         }},
        {QStringLiteral("plus.circle"),
         [](QPainter &p) {
             circleOutline(p);
             strokeRound(p, strokes({{8, 5, 8, 11}, {5, 8, 11, 8}}), 1.5);
         }},
        {QStringLiteral("minus.circle"),
         [](QPainter &p) {
             circleOutline(p);
             strokeRound(p, strokes({{5, 8, 11, 8}}), 1.5);
         }},
        {QStringLiteral("slider.horizontal.3"),
         [](QPainter &p) {
             // Three tracks, each with its knob at a different place.
             const qreal ys[] = {3.5, 8.0, 12.5};
             const qreal knobs[] = {10.5, 5.0, 9.0};
             // The track is stroked first, then the knob drawn over it with no pen, so the solid
             // disc of radius 2.1 covers the track there.
             for (int i = 0; i < 3; ++i) {
                 QPainterPath track;
                 track.moveTo(1.5, ys[i]);
                 track.lineTo(14.5, ys[i]);
                 strokeRound(p, track, 1.4);
                 p.setPen(Qt::NoPen);
                 p.setBrush(Qt::black);
                 p.drawEllipse(QPointF(knobs[i], ys[i]), 2.1, 2.1);
             }
         }},
        {QStringLiteral("switch.2"),
         [](QPainter &p) {
             // Two switches, the upper one on (knob right, filled), the lower one off (knob left, outlined).
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             // The knob is a hole by the fill rule: subtracting paths would flatten the curves into corners.
             QPainterPath on;
             on.setFillRule(Qt::OddEvenFill);
             on.addRoundedRect(QRectF(1, 1.5, 14, 6), 3, 3);
             // The ellipse lies wholly inside the rounded rectangle, so under OddEvenFill its
             // points are inside twice and stay unfilled, leaving a hole at the right end.
             on.addEllipse(QRectF(9.6, 2.6, 3.8, 3.8));
             p.drawPath(on);
             p.setPen(QPen(Qt::black, 1.2));
             p.setBrush(Qt::NoBrush);
             // The lower switch is only outlined, with a thinner pen than the tracks of other
             // symbols.
             p.drawRoundedRect(QRectF(1.6, 9.1, 12.8, 4.8), 2.4, 2.4);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawEllipse(QRectF(3.1, 10.1, 2.8, 2.8));
         }},
        {QStringLiteral("waveform"),
         [](QPainter &p) {
             const qreal heights[] = {3, 7, 11, 6, 13, 8, 4};
             for (int i = 0; i < 7; ++i) {
                 QPainterPath bar;
                 // Bars at x 2, 4, up to 14, each centred on y 8: the tallest, 13, runs from 1.5
                 // to 14.5.
                 const qreal x = 2.0 + i * 2.0;
                 bar.moveTo(x, 8 - heights[i] / 2);
                 bar.lineTo(x, 8 + heights[i] / 2);
                 strokeRound(p, bar, 1.3);
             }
         }},
    };
    return table;
}

// An unknown name: a plain rounded square, so the place of the symbol is never empty.
void drawNeutral(QPainter &p)
{
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.75, 2.75, 10.5, 10.5), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
}

std::optional<QIcon> themeIcon(const QString &name)
{
    const auto it = themeNames().constFind(name);
    if (it == themeNames().constEnd())
        return std::nullopt;
    // The first candidate the current theme chain resolves wins; QIcon::fromTheme gives a null
    // icon for a name it cannot find, and then the next one is tried.
    for (const QString &candidate : *it) {
        QIcon icon = QIcon::fromTheme(candidate);
        if (!icon.isNull())
            return icon;
    }
    return std::nullopt;
}

// The glyph in black on transparent, at `pixels` device pixels square.
QImage mask(const QString &name, int pixels)
{
    // Premultiplied ARGB filled transparent, so untouched pixels keep alpha 0 and stay clear after
    // tinting.
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (const std::optional<QIcon> icon = themeIcon(name)) {
        QPainter p(&image);
        // The theme icon paints in whatever colours it has; only its alpha survives the tint in
        // pixmap().
        icon->paint(&p, QRect(0, 0, pixels, pixels));
        return image;
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid onto the image: at 24 pixels the scale is 1.5, so a circle outline
    // from 1 to 15 lands on 1.5 to 22.5.
    p.scale(pixels / 16.0, pixels / 16.0);
    const auto drawn = drawings().constFind(name);
    if (drawn != drawings().constEnd())
        (*drawn)(p);
    else
        drawNeutral(p);
    return image;
}

class TintedIconEngine final : public QIconEngine {
public:
    using Tint = std::variant<QColor, QPalette::ColorRole>;
    TintedIconEngine(QString name, Tint tint) : m_name(std::move(name)), m_tint(std::move(tint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // A palette role is looked up at every paint, so an icon made with a role follows later
        // palette changes; one made with a fixed colour does not.
        const auto *role = std::get_if<QPalette::ColorRole>(&m_tint);
        QColor c = role ? QGuiApplication::palette().color(*role) : std::get<QColor>(m_tint);
        // Disabled keeps the hue but scales alpha: an opaque tint becomes 35 percent opaque.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.35f);
        Symbols::paint(*painter, m_name, rect, c);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Logical and device pixels are the same here; scaledPixmap() is the path for high-density
        // screens.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Drawn at device size while the pixmap's ratio is still 1, so Symbols::paint reads a
        // ratio of 1 and takes size times scale as its side; the braces end the painter before the
        // ratio is set.
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size * scale), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    // A copy keeps the name and the tint, role or colour as given.
    QIconEngine *clone() const override { return new TintedIconEngine(m_name, m_tint); }
    QString key() const override { return QStringLiteral("VelmorTinted"); }

private:
    QString m_name;
    Tint m_tint;
};

} // namespace

void install()
{
    // Starts from Qt's own search paths and appends, without duplicates, each icons directory
    // under the generic data locations, then the usual system directory when it exists; Qt's paths
    // stay first.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataDirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                           QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    for (const QString &dir : dataDirs) {
        if (!paths.contains(dir))
            paths.append(dir);
    }
    if (!paths.contains(QStringLiteral("/usr/share/icons")) && QDir(QStringLiteral("/usr/share/icons")).exists())
        paths.append(QStringLiteral("/usr/share/icons"));
    QIcon::setThemeSearchPaths(paths);
    // Names the current theme lacks are looked up next in this theme.
    QIcon::setFallbackThemeName(QString::fromLatin1(fallbackTheme));
    // Without a desktop theme (offscreen, bare X servers) Qt looks in no theme at all, not even the fallback; the
    // freedesktop base theme makes it walk on to the fallback.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    // Pixmaps cached so far were drawn with the old lookup; clearing makes the next request draw
    // again with the new themes.
    QPixmapCache::clear();
}

Source source(const QString &name)
{
    // The same order as mask(), so the answer names the source that mask() draws from.
    if (themeIcon(name))
        return Source::theme;
    if (drawings().contains(name))
        return Source::drawn;
    return Source::neutral;
}

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    // Device pixels, never below 1: 16 points at ratio 1.5 give 24, and 0 points give 1.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    // The key holds the name, the colour with alpha in hex and the device pixels, so one name in
    // two colours or at two densities is cached apart.
    const QString key = QStringLiteral("velmor-symbol:%1:%2:%3").arg(name, color.name(QColor::HexArgb)).arg(pixels);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image = mask(name, pixels);
    {
        QPainter p(&image);
        // SourceIn keeps each pixel's alpha and replaces its colour with `color`: a
        // half-transparent edge pixel of the glyph becomes a half-transparent edge in the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    // With the ratio set, the pixmap's logical size is pixels divided by ratio again, so a painter
    // draws it at `size` points.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color)
{
    // A painter with no device is taken as ratio 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The glyph stays square: the smaller side of `rect`, rounded and at least 1; a 20 by 14 rect
    // gets 14.
    const int side = qMax(1, qRound(qMin(rect.width(), rect.height())));
    const QPixmap pm = pixmap(name, color, side, dpr);
    // Centred in `rect`: for a 20 by 14 rect at the origin, the 14-point pixmap starts at (3, 0).
    const QPointF topLeft(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0);
    painter.drawPixmap(topLeft, pm);
}

QIcon icon(const QString &name, const QColor &color)
{
    // QIcon takes ownership of the engine; copies it needs go through clone().
    return QIcon(new TintedIconEngine(name, color));
}

QIcon icon(const QString &name, QPalette::ColorRole role)
{
    return QIcon(new TintedIconEngine(name, role));
}

} // namespace Symbols
