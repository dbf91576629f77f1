#pragma once

#include "Model/Types/PluginModel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>

class QAbstractButton;
class QWidget;

// The program's own colours, the system colours it uses (following the light or dark palette in force), and the
// fonts of its text styles. Sizes are in logical pixels, one per point of the macOS design.
namespace Theme {

// The tint of the main window and of the review button.
const QColor &brandViolet();
// The six colours a user mode can take, in index order.
const QList<QColor> &modeColors();
// Every integer maps to a colour, negative and huge ones included.
const QColor &modeColor(qint64 colorIndex);

enum class SystemColor { purple, green, teal, pink, orange, blue, indigo, gray, red };
// The system colour for the palette in force (its dark variant when the window colour is dark).
QColor color(SystemColor which);
QColor color(SystemColor which, const QPalette &palette);
QColor formatColor(PluginFormat format, const QPalette &palette);

bool isDark(const QPalette &palette);
bool isDark();

// How far two colours stand apart as the accessibility guidelines measure it: 1 is none, 21 black on white. Both
// are taken as opaque.
double contrastRatio(const QColor &a, const QColor &b);
// `over`, with its opacity, painted onto the opaque `under`.
QColor composite(const QColor &over, const QColor &under);
// What text at the interface's sizes (all below 18 px) needs against what lies behind it.
inline constexpr double textContrast = 4.5;
// The shade of `hue` (its hue and saturation, another lightness) nearest to it that stands `minimum` apart from each
// of `backgrounds`: darker on light backgrounds, lighter on dark ones; `hue` itself when it already does.
QColor readableShade(const QColor &hue, const QList<QColor> &backgrounds, double minimum = textContrast);
// The opaque surfaces text lies on in a palette: the window, the lists' rows (both colours) and the cards.
QList<QColor> textSurfaces(const QPalette &palette);
// A system colour used for text (a warning, a badge, a mark in a row): its readable shade on every surface of the
// palette. Symbols, fills and outlines keep `color`.
QColor textColor(SystemColor which, const QPalette &palette);
// The label of a format's badge: the format colour when `on`, grey when off, shaded to read on the badge's tinted
// fill over every surface.
QColor formatTextColor(PluginFormat format, bool on, const QPalette &palette);
// The brand violet as the fill of a chosen row and of the main action: the shade that white text reads on.
QColor accentFill();

// Text that says less than the main text: the main text's colour, faded only as far as it still reads on every
// surface.
QColor secondaryLabel(const QPalette &palette);
// Hairlines between and around things.
QColor separator(const QPalette &palette);
// A slightly raised surface: the fill of cards.
QColor raisedSurface(const QPalette &palette);

// The ring around the control that has the keyboard: the brand violet, darker on a light window and lighter on a
// dark one, so that it reads against the window and stands apart from violet controls by the window-coloured
// line drawn inside it.
QColor focusRing(const QPalette &palette);

// Complete Fusion palettes with the brand violet as highlight.
QPalette lightPalette();
QPalette darkPalette();

enum class TextStyle { largeTitle, title2, title3, headline, body, callout, caption, caption2 };
// The font of a text style at its default weight; `weight` overrides it.
QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
int pixelSize(TextStyle style);

// Sets the text colour a widget paints its text with (labels in the secondary style, orange messages).
void setTextColor(QWidget *widget, const QColor &color);
// The prominent look of a window's main action: white text on the accent fill, faded while disabled.
void makeProminent(QAbstractButton *button);

} // namespace Theme
