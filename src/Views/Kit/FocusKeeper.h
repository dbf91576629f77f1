#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

// Keeps the keyboard focus where it was across a rebuild of part of a window. Made before the part's widgets are
// deleted and built anew, it notes the focused control when that lies inside `scope` (the window's focus, also
// while a sheet over the window has the keyboard); when it goes, once the new widgets are shown, focus returns to
// the control announced alike (same kind, name and description; else the only one of the same kind and name), or
// when that is gone or disabled to the nearest control in Tab order from the same place. So the next Tab goes on
// from there and not from the window's start.
class QDialog;

class FocusKeeper {
public:
    explicit FocusKeeper(QWidget *scope);
    ~FocusKeeper();

    FocusKeeper(const FocusKeeper &) = delete;
    FocusKeeper &operator=(const FocusKeeper &) = delete;

    // How a control is told apart from the others of its kind after a rebuild.
    static QString identity(const QWidget *control);

    // What the keeper knows of one control: enough to find it again, or the one built in its place.
    struct Note {
        QPointer<QWidget> control;
        QPointer<QWidget> scope;
        QString identity;
        QString name; // the identity without the description
        int position = -1;
        QRect place; // where the control was drawn, in the scope's coordinates

        static Note of(QWidget *control, QWidget *scope);
        bool isNull() const { return identity.isEmpty(); }
        // The control itself when it can take the keyboard, else the one announced as it was.
        QWidget *findAgain() const;
        // Whether `widget` is the noted control or one built in its place.
        bool matches(const QWidget *widget) const;
        // The control of the scope nearest to the noted one on screen that can take the keyboard, leaving out
        // `leaving`: the one at the least distance from where the noted one was drawn (a button beside it before
        // one at the page's far end), of those alike the next in Tab order, else the one before.
        QWidget *nearest(const QList<QWidget *> &leaving = {}) const;
    };

private:
    Note m_note;
};

// Marks `scope` as one screen for the keyboard (the main window's detail column: a screen with its toolbar): the
// stand-ins below and the controls that take the keyboard back after a dialog are looked for inside it, never
// outside it (the sidebar).
void markFocusScope(QWidget *scope);
// The scope of a control: the nearest one marked around it, else its window.
QWidget *focusScopeOf(QWidget *control);

// When one of `controls` has the keyboard (of its window, also under a sheet), moves it to the nearest control of
// the same scope that is not among them, before they are disabled or hidden; returns that control (none: the
// keyboard stays). Without it, a disabled control hands the keyboard to the next one in the window's Tab order,
// and a hidden one to whatever follows it.
QWidget *moveFocusOff(const QList<QWidget *> &controls);

// Keeps the keyboard beside controls that go away for a while (disabled, or hidden behind a spinner) and brings it
// back when they return. The owner of the controls calls away() before they go and back() after they may be back.
class FocusStandIn {
public:
    // `owner` holds the stand-in (and so outlives it): the return waits for the widgets of this pass on it.
    explicit FocusStandIn(QObject *owner) : m_owner(owner) {}
    ~FocusStandIn();
    FocusStandIn(const FocusStandIn &) = delete;
    FocusStandIn &operator=(const FocusStandIn &) = delete;

    // moveFocusOff(), and the control that had the keyboard is remembered.
    void away(const QList<QWidget *> &controls);
    // Once the widgets shown in this pass are up: the keyboard returns to the remembered control, or the one built
    // in its place, when that can take it and the keyboard still waits where away() put it (or on the one built in
    // its place). A key or a click of the person's in the window meanwhile ends the wait: the keyboard stays where
    // they took it.
    void back();

private:
    void forget();

    QObject *m_owner;
    FocusKeeper::Note m_gone;
    FocusKeeper::Note m_waiting;
    QPointer<QObject> m_inputWatch;
};

// When a dialog over a window closes, that window is the active one again and focus is back on the control that
// opened the dialog, or on the one built in its place meanwhile; when neither can take it (disabled, gone), on its
// nearest neighbour of the same scope. Window managers do not all hand the activation back, and without it no key
// reaches the window until the user cycles windows.
void returnFocusWhenClosed(QDialog *dialog);
// Puts the controls inside `scope` in Tab order as their layouts place them, section after section: widgets
// made in a later rebuild would otherwise come last, after controls shown below them.
void orderTabsAsLaidOut(QWidget *scope);
// The same after a dialog run to its end (a file dialog): `window` is made active again.
void activateAgain(QWidget *window);
