#pragma once

#include <QString>

class QWidget;

// What screen readers are told about the program's own controls. Qt names a button by its text and other widgets
// by a label that has them as buddy; the switches, the disclosure arrows and the cards that draw their own look
// have neither, so they get interfaces of their own here.
namespace Accessibility {

// Once, with the application: the interfaces of the program's own controls, and Shift+F10 for context menus.
void install();

// The text a label shows, for a control named after it: a label's text, or the texts of the labels inside a
// container, in order, joined by ", ".
QString labelText(const QWidget *label);

// Names a control and says which row or item it acts on, for controls repeated down a list ("Show in Finder").
void describe(QWidget *control, const QString &name, const QString &context = {});

} // namespace Accessibility
