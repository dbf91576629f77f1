#pragma once

#include <QLabel>
#include <QString>

// Text from outside (plug-in, vendor, mode and host names, paths) is shown exactly as it stands. Qt would take text
// that looks like HTML as rich text and "&" as a mnemonic marker; these helpers are the one way such text reaches
// a label, button, action, menu or tooltip.
namespace PlainText {

// For button, action and menu titles: "&" shows as itself.
QString forMnemonic(const QString &text);
// For tooltips, which Qt reads as rich text when they look like it: the text escaped inside <qt>.
QString forToolTip(const QString &text);
// A label that shows the text verbatim, whatever it looks like.
void set(QLabel *label, const QString &text);

} // namespace PlainText
