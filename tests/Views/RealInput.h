#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTest>
#include <QWidget>

// Input as a person gives it: clicks land on what is drawn at that spot, keys go to whatever holds the keyboard
// focus at that moment. A fault that moves the focus or the selection between two keys shows in the next key.
namespace RealInput {

// Brings the window to the front and waits until it has the focus, as the person's first click would.
inline bool activate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The widget that receives the next key: the focused one, else the active window.
inline QWidget *keyTarget()
{
    if (QWidget *focused = QApplication::focusWidget())
        return focused;
    return QApplication::activeWindow();
}

// Clicks the middle of a widget.
inline void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(widget, button, {}, widget->rect().center());
}

// Clicks the middle of a row (or cell) of a list or table, scrolled into view first.
inline void click(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// A right-click on a spot of a widget, delivered to its window as the window system delivers it, so that the press
// opens the context menu there as it does for a person.
inline void rightClick(QWidget *widget, const QPoint &at)
{
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, widget->mapTo(window, at));
}

// A right-click on a row (or cell) of a list or table, scrolled into view first.
inline void rightClick(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    rightClick(view->viewport(), view->visualRect(index).center());
}

// Clicks an entry of a menu that is open.
inline void click(QMenu *menu, QAction *action)
{
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// Types the text one key at a time, each key to whatever has the focus when it is pressed.
inline void type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(keyTarget(), c.toLatin1());
}

inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyTarget(), key, modifiers);
}

// A shortcut, pressed in whatever window has the focus.
inline void press(const QKeySequence &sequence)
{
    QTest::keySequence(keyTarget(), sequence);
}

} // namespace RealInput
