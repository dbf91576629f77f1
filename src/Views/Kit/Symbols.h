#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The one registry of the interface's symbols, keyed by the symbol names the screens use ("power",
// "arrow.clockwise", ...). Each name maps to icons of the freedesktop icon theme (through QIcon's theme look-up,
// with Adwaita as the fallback theme) or, where no theme has the glyph, to one drawn here. Glyphs are single-colour
// and tinted when painted. An unknown name paints a neutral glyph, never nothing.
namespace Symbols {

// The theme asked when the desktop's own theme lacks a glyph (and the only one on platforms without a theme).
inline constexpr char fallbackTheme[] = "Adwaita";

// Makes the icon themes of this machine reachable; called once after the application object exists.
void install();

enum class Source { theme, drawn, neutral };
// Where a name's glyph comes from on this machine.
Source source(const QString &name);

// The glyph in `color`, `size` logical pixels square, for a device pixel ratio.
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);
void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);
// An icon for buttons and actions, drawn in the given colour for the normal state and greyed when disabled.
QIcon icon(const QString &name, const QColor &color);
// The same in a colour of the application's palette, read each time the icon is drawn: it follows a switch between
// light and dark.
QIcon icon(const QString &name, QPalette::ColorRole role);

} // namespace Symbols
