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
// Text that says less than the main text.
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
// The prominent look of a window's main action: brand violet with white text, faded while disabled.
void makeProminent(QAbstractButton *button);

} // namespace Theme
