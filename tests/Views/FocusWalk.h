#pragma once

// Walks a window the way a keyboard user does: Tab or Shift+Tab pressed on whatever has focus, each stop recorded
// with what a screen reader announces for it.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>

struct FocusStop {
    QPointer<QWidget> widget;
    QString className;
    QString name;
    QString description;

    QString describe() const
    {
        QString text = className + QStringLiteral(" \"") + name + QLatin1Char('"');
        if (!description.isEmpty())
            text += QStringLiteral(" (") + description + QLatin1Char(')');
        if (widget && !widget->objectName().isEmpty())
            text += QStringLiteral(" #") + widget->objectName();
        return text;
    }
};

inline QString accessibleText(QWidget *widget, QAccessible::Text which)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(which).trimmed() : QString();
}

inline FocusStop focusStop(QWidget *widget)
{
    return {widget, QString::fromLatin1(widget->metaObject()->className()),
            accessibleText(widget, QAccessible::Name), accessibleText(widget, QAccessible::Description)};
}

struct FocusWalk {
    QList<FocusStop> stops; // from the widget focused at the start, in the order reached
    bool returned = false;  // the keys came back to the start
    QString trap;           // where the keys got stuck instead, when they did

    bool reached(const QWidget *widget) const
    {
        return std::any_of(stops.cbegin(), stops.cend(), [widget](const FocusStop &s) { return s.widget == widget; });
    }
    QStringList names() const
    {
        QStringList list;
        for (const FocusStop &stop : stops)
            list.append(stop.name);
        return list;
    }
    QString chain() const
    {
        QStringList lines;
        for (const FocusStop &stop : stops)
            lines.append(stop.describe());
        return lines.join(QLatin1Char('\n'));
    }
};

// Presses Tab (Shift+Tab with `forward` false) on the focused widget of `window` until focus comes back to where it
// started. A stop met twice before that, or focus that does not move, is a trap. `atEachStop` looks at each new stop
// right after its key, before the event loop runs again.
inline FocusWalk walkFocus(QWidget *window, bool forward = true, int limit = 300,
                           const std::function<void(QWidget *)> &atEachStop = {})
{
    FocusWalk walk;
    QWidget *start = QApplication::focusWidget();
    if (!start || start->window() != window)
        start = window->focusWidget();
    if (!start) {
        walk.trap = QStringLiteral("nothing has focus");
        return walk;
    }
    walk.stops.append(focusStop(start));
    for (int press = 0; press < limit; ++press) {
        QWidget *from = QApplication::focusWidget();
        if (!from) {
            walk.trap = QStringLiteral("focus was lost");
            return walk;
        }
        if (forward)
            QTest::keyClick(from, Qt::Key_Tab);
        else
            QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget *now = QApplication::focusWidget();
        if (now && atEachStop)
            atEachStop(now);
        if (now == start) {
            walk.returned = true;
            return walk;
        }
        if (!now || now == from || walk.reached(now)) {
            walk.trap = now ? focusStop(now).describe() : QStringLiteral("focus was lost");
            return walk;
        }
        walk.stops.append(focusStop(now));
    }
    walk.trap = QStringLiteral("no end after %1 presses").arg(limit);
    return walk;
}

// Presses Tab until the focused control is the one wanted, at most once round the window.
inline QWidget *tabTo(const std::function<bool(QWidget *)> &wanted)
{
    for (int press = 0; press < 200; ++press) {
        QWidget *now = QApplication::focusWidget();
        if (now && wanted(now))
            return now;
        if (!now)
            return nullptr;
        QTest::keyClick(now, Qt::Key_Tab);
    }
    return nullptr;
}

// The control a screen reader announces with this name (and description, when one is given).
inline std::function<bool(QWidget *)> named(const QString &name, const QString &description = {})
{
    return [name, description](QWidget *w) {
        return accessibleText(w, QAccessible::Name) == name
               && (description.isEmpty() || accessibleText(w, QAccessible::Description) == description);
    };
}

// The controls a person can use in `window` (shown, enabled, taking focus from Tab) that the walk never reached.
inline QStringList unreached(QWidget *window, const FocusWalk &walk)
{
    QStringList missed;
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (widget->window() != window || !widget->isVisibleTo(window) || !widget->isEnabled())
            continue;
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        if (!walk.reached(widget))
            missed.append(focusStop(widget).describe());
    }
    return missed;
}

// The stops a screen reader announces without a name.
inline QStringList unnamed(const FocusWalk &walk)
{
    QStringList missing;
    for (const FocusStop &stop : walk.stops) {
        if (stop.name.isEmpty())
            missing.append(stop.describe());
    }
    return missing;
}

// Stops announced alike: the same name and nothing that tells them apart, like an "Apply" on every card.
inline QStringList alike(const FocusWalk &walk)
{
    QStringList same;
    for (qsizetype i = 0; i < walk.stops.size(); ++i) {
        for (qsizetype j = i + 1; j < walk.stops.size(); ++j) {
            const FocusStop &a = walk.stops[i];
            const FocusStop &b = walk.stops[j];
            if (a.className == b.className && a.name == b.name && a.description == b.description)
                same.append(b.describe());
        }
    }
    return same;
}
