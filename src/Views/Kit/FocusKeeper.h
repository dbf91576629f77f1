#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// Keeps the keyboard focus where it was across a rebuild of part of a window. Made before the part's widgets are
// deleted and built anew, it notes the focused control when that lies inside `scope` (the window's focus, also
// while a sheet over the window has the keyboard); when it goes, once the new widgets are shown, focus returns to
// the control announced alike (same kind, name and description), or when that is gone or disabled to the nearest
// control in Tab order from the same place. So the next Tab goes on from there and not from the window's start.
class QDialog;

class FocusKeeper {
public:
    explicit FocusKeeper(QWidget *scope);
    ~FocusKeeper();

    FocusKeeper(const FocusKeeper &) = delete;
    FocusKeeper &operator=(const FocusKeeper &) = delete;

    // How a control is told apart from the others of its kind after a rebuild.
    static QString identity(const QWidget *control);

private:
    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_focused;
    QString m_identity;
    int m_position = -1;
};

// When a dialog over a window closes, that window is the active one again and focus is back on the control that
// opened the dialog (or, when a rebuild replaced it meanwhile, on the one kept for it). Window managers do not all
// hand the activation back, and without it no key reaches the window until the user cycles windows.
void returnFocusWhenClosed(QDialog *dialog);
// Puts the controls inside `scope` in Tab order as their layouts place them, section after section: widgets
// made in a later rebuild would otherwise come last, after controls shown below them.
void orderTabsAsLaidOut(QWidget *scope);
// The same after a dialog run to its end (a file dialog): `window` is made active again.
void activateAgain(QWidget *window);
