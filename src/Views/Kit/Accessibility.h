#pragma once

#include <QString>

#include <functional>

class QAbstractItemView;
class QAccessibleEvent;
class QModelIndex;
class QLineEdit;
class QWidget;

// What screen readers are told about the program's own controls. Qt names a button by its text and other widgets
// by a label that has them as buddy; the switches, the disclosure arrows, the cards and the labels that draw their
// own look have neither, so they get interfaces of their own here, as do the windows and drop-downs Qt reads
// without a role or by their value alone.
namespace Accessibility {

// Once, with the application: the interfaces of the program's own controls, and Shift+F10 for context menus.
void install();

// The text a label shows, for a control named after it: a label's text, or the texts of the labels inside a
// container, in order, joined by ", ".
QString labelText(const QWidget *label);

// Names a control and says which row or item it acts on, for controls repeated down a list ("Show in Finder").
void describe(QWidget *control, const QString &name, const QString &context = {});

// A check box drawn in a list or table flipped by the person (Space on the keyboard's rows, a click on a cell):
// once the model shows the new state, the cell's state change is sent to screen readers, as a check box widget
// sends its own. Item views send none, so the flip was heard only when the list was read again.
void announceCheckChanges(QAbstractItemView *view);

// The cell's state change now, with the state the model shows.
void announceChecked(QAbstractItemView *view, const QModelIndex &cell);

// The events the program sends screen readers itself go through here, and to the listener when one is set. Qt
// hands events on only while a screen reader listens, which no offscreen test has: the listener hears them there.
void announce(QAccessibleEvent *event);
using Listener = std::function<void(QAccessibleEvent *)>;
// Sets the listener (none: none) and returns the one before.
Listener setListener(Listener listener);
// A plain container of controls that belong together (the segments of a choice) reads as their group, named.
void markGroup(QWidget *container, const QString &name);

// Names the button that clears a text field (Qt's own, shown while the field holds text).
void nameClearButton(QLineEdit *field, const QString &name);

} // namespace Accessibility
