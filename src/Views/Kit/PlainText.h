#pragma once

#include <QLabel>
#include <QString>

class QAction;
class QMenu;

// Text from outside (plug-in, vendor, mode and host names, paths) is shown exactly as it stands. Qt would take text
// that looks like HTML as rich text and "&" as a mnemonic marker; these helpers are the one way such text reaches
// a label, button, action, menu or tooltip.
namespace PlainText {

// For button, action and menu titles: "&" shows as itself.
QString forMnemonic(const QString &text);
// For tooltips, which Qt reads as rich text when they look like it: the text escaped inside <qt>.
QString forToolTip(const QString &text);
// A name as a menu entry: elided in the middle beyond `maxWidth` px of `font` (a menu takes its widest entry's
// width, so one long name stretched it across the screen), with the whole name as the action's tooltip and the
// menu set to show tooltips.
QAction *addNameAction(QMenu *menu, const QString &name, int maxWidth = 320);
// A label that shows the text verbatim, whatever it looks like.
void set(QLabel *label, const QString &text);

} // namespace PlainText
