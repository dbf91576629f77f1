/*
 * Keeps keyboard focus in place while parts of a window are rebuilt, disabled or covered by a
 * dialog. A Note records a focused control: the control itself, its identity (class name, object
 * name, accessible name and description), its Tab-stop index and its rectangle in the scope's
 * coordinates. After the change, Note finds the same control again or the nearest usable stop.
 * FocusKeeper takes a Note when it is built and restores focus one event-loop pass after it is
 * destroyed; FocusStandIn and returnFocusWhenClosed do the same around away()/back() and a
 * dialog's close. Scopes are marked with a dynamic property, and orderTabsAsLaidOut rewrites Tab
 * order from the layouts.
 */
#include "Views/Kit/FocusKeeper.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QAccessibleInterface>
#include <QMetaObject>

#include <algorithm>
#include <functional>

namespace {

// Dynamic property name: markFocusScope writes it and focusScopeOf reads it, so any widget
// carrying it true ends the upward search for a scope.
const char *const focusScopeProperty = "velmorFocusScope";

bool takesTab(const QWidget *widget, const QWidget *window)
{
    // Enabled state is not checked here, so stops() also lists disabled controls. isVisibleTo
    // counts a control inside a page that would show if the window were shown.
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisibleTo(window);
}

bool canTakeKeyboard(const QWidget *widget)
{
    // Adds the null and enabled tests to takesTab, measured against the control's own window.
    return widget && widget->isEnabled() && takesTab(widget, widget->window());
}

// The controls inside `scope` that Tab stops at, in Tab order, enabled or not.
QList<QWidget *> stops(QWidget *scope)
{
    QList<QWidget *> list;
    QWidget *window = scope->window();
    // The focus chain is circular, so the walk starts after the scope and ends when it comes back
    // round to it. Filtering by ancestry keeps only the scope's descendants, in Tab order.
    for (QWidget *w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain()) {
        if (scope->isAncestorOf(w) && takesTab(w, window))
            list.append(w);
    }
    return list;
}

// The one of `controls` that has its window's keyboard, also while a sheet over the window has the keys.
QWidget *focusedAmong(const QList<QWidget *> &controls)
{
    // Compares against each control's own window's focusWidget rather than the application's
    // focus, so a control still counts as focused while a separate sheet window holds the keys.
    for (QWidget *control : controls) {
        if (control && control->window()->focusWidget() == control)
            return control;
    }
    return nullptr;
}

QString withoutDescription(const QString &identity)
{
    // identity() always holds three newlines, so this cuts off only the description, e.g.
    // "QPushButton\nsave\nSave\nold path" becomes "QPushButton\nsave\nSave".
    return identity.left(identity.lastIndexOf(QLatin1Char('\n')));
}

} // namespace

QString FocusKeeper::identity(const QWidget *control)
{
    QString name;
    QString description;
    // const_cast because queryAccessibleInterface takes a non-const object. Without an interface,
    // name and description stay empty and the identity ends in empty fields.
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(control))) {
        name = face->text(QAccessible::Name);
        description = face->text(QAccessible::Description);
    }
    // Four fields joined by newlines; withoutDescription relies on the description being the last
    // one.
    return QString::fromLatin1(control->metaObject()->className()) + QLatin1Char('\n') + control->objectName()
           + QLatin1Char('\n') + name + QLatin1Char('\n') + description;
}

FocusKeeper::Note FocusKeeper::Note::of(QWidget *control, QWidget *scope)
{
    Note note;
    // A null control or scope gives a note with an empty identity, which isNull() reports and
    // every caller checks.
    if (!control || !scope)
        return note;
    note.control = control;
    note.scope = scope;
    note.identity = FocusKeeper::identity(control);
    note.name = withoutDescription(note.identity);
    // -1 when the control is not a Tab stop of the scope, e.g. when it is hidden or has a focus
    // proxy.
    note.position = int(stops(scope).indexOf(control));
    // A hidden or outside control leaves place invalid, and nearest() then skips its distance
    // ranking.
    if (control->isVisible() && (control == scope || scope->isAncestorOf(control)))
        note.place = QRect(control->mapTo(scope, QPoint(0, 0)), control->size());
    return note;
}

bool FocusKeeper::Note::matches(const QWidget *widget) const
{
    // Matches by pointer while the old widget lives, else by identity, so a rebuilt twin also
    // matches.
    return widget && !isNull() && (widget == control || identity == FocusKeeper::identity(widget));
}

QWidget *FocusKeeper::Note::findAgain() const
{
    if (!scope || isNull())
        return nullptr;
    // The original widget survived and can still take the keyboard inside the scope, so no search
    // is needed.
    if (canTakeKeyboard(control) && scope->isAncestorOf(control))
        return control;
    QWidget *sameName = nullptr;
    int sameNames = 0;
    const QList<QWidget *> candidates = stops(scope);
    for (QWidget *candidate : candidates) {
        // Disabled stops cannot take focus, so they are not found again even when their identity
        // matches.
        if (!candidate->isEnabled())
            continue;
        const QString candidateIdentity = FocusKeeper::identity(candidate);
        if (candidateIdentity == identity)
            return candidate;
        // A description that changed with the rebuild (a bundle's path once renamed) still names the same control
        // when no other of its kind has the name.
        if (withoutDescription(candidateIdentity) == name) {
            sameName = candidate;
            ++sameNames;
        }
    }
    // Two or more candidates with the same kind and name are ambiguous, so none is returned.
    return sameNames == 1 ? sameName : nullptr;
}

QWidget *FocusKeeper::Note::nearest(const QList<QWidget *> &leaving) const
{
    if (!scope)
        return nullptr;
    const QList<QWidget *> candidates = stops(scope);
    // Excludes the noted control itself, disabled stops and the controls being left.
    const auto usable = [this, &leaving](QWidget *w) { return w != control && w->isEnabled() && !leaving.contains(w); };
    // Where the control stands in Tab order: its own place, the place of the first stop after it while it is
    // hidden, or the place noted before it went.
    int next = int(candidates.size());
    // Example: stops [A, B, C] with the control B gives next = 2, so the search starts at C.
    if (control && candidates.contains(control.data())) {
        next = int(candidates.indexOf(control.data())) + 1;
    } else if (control) {
        // A hidden control is not a stop, so the first stop that follows it in the focus chain
        // marks where it stood.
        for (QWidget *w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
            if (candidates.contains(w)) {
                next = int(candidates.indexOf(w));
                break;
            }
        }
    } else if (position >= 0) {
        // The control was deleted, so the recorded index is used, clamped to the current number of
        // stops.
        next = std::min(position, int(candidates.size()));
    }
    if (place.isValid()) {
        // Of the controls at the least distance, the first after the place in Tab order, else the last before it.
        QWidget *best = nullptr;
        std::pair<qint64, qsizetype> bestRank;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            QWidget *candidate = candidates[i];
            if (!usable(candidate) || !candidate->isVisible())
                continue;
            const QRect rect(candidate->mapTo(scope, QPoint(0, 0)), candidate->size());
            // Horizontal gap between the rectangles, 0 when they overlap in x. Example: place
            // right 149 and candidate left 160 gives dx = 11.
            const qint64 dx = std::max({0, place.left() - rect.right(), rect.left() - place.right()});
            const qint64 dy = std::max({0, place.top() - rect.bottom(), rect.top() - place.bottom()});
            // Stops at or after next rank 0, 1, 2…; those before rank after all of them, nearest
            // first. Example with 5 stops and next = 2: i = 2 gives 0, i = 4 gives 2, i = 1 gives
            // 6, i = 0 gives 7.
            const qsizetype order = i >= next ? i - next : candidates.size() + (next - i);
            // The pair compares the squared distance first and the Tab-order rank only on equal
            // distances.
            const std::pair<qint64, qsizetype> rank{dx * dx + dy * dy, order};
            if (!best || rank < bestRank) {
                best = candidate;
                bestRank = rank;
            }
        }
        if (best)
            return best;
    }
    // Reached when no place was noted or no usable candidate is visible: first the next usable
    // stop forward.
    for (int i = next; i < candidates.size(); ++i) {
        if (usable(candidates[i]))
            return candidates[i];
    }
    // While the control is still a stop, next is its index + 1, so next - 2 starts just before it;
    // otherwise next - 1 is the stop before.
    const int before = control && candidates.contains(control.data()) ? next - 2 : next - 1;
    for (int i = std::min(before, int(candidates.size()) - 1); i >= 0; --i) {
        if (usable(candidates[i]))
            return candidates[i];
    }
    return nullptr;
}

FocusKeeper::FocusKeeper(QWidget *scope)
{
    // Reads the window's focusWidget, not the application's, so a control under an open sheet is
    // still noted.
    QWidget *focused = scope->window()->focusWidget();
    if (focused && scope->isAncestorOf(focused))
        m_note = Note::of(focused, scope);
}

FocusKeeper::~FocusKeeper()
{
    // Nothing noted or the scope is gone: there is nothing to restore.
    if (!m_note.scope || m_note.isNull())
        return;
    // Widgets added to a shown parent show themselves one pass of the event loop later; focus waits for them.
    QMetaObject::invokeMethod(
        m_note.scope.data(),
        [note = m_note] {
            if (!note.scope)
                return;
            QWidget *window = note.scope->window();
            if (canTakeKeyboard(note.control) && note.scope->isAncestorOf(note.control)) {
                // Setting focus only when it moved avoids sending focus events to a control that
                // already has it.
                if (window->focusWidget() != note.control)
                    note.control->setFocus(Qt::OtherFocusReason);
                return;
            }
            const QWidget *now = window->focusWidget();
            // Focus already sits on another visible control inside the scope, so it is left there.
            if (now && now != note.scope && note.scope->isAncestorOf(now) && now->isVisible())
                return; // the user has moved on already
            // The same control, else the nearest one in Tab order from its place.
            QWidget *target = note.findAgain();
            if (!target)
                target = note.nearest();
            if (target)
                target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

QWidget *focusScopeOf(QWidget *control)
{
    // Climbs parents until a marked widget or a window is found; a null control gives null.
    for (QWidget *w = control; w; w = w->parentWidget()) {
        if (w->isWindow() || w->property(focusScopeProperty).toBool())
            return w;
    }
    return nullptr;
}

void markFocusScope(QWidget *scope)
{
    scope->setProperty(focusScopeProperty, true);
}

QWidget *moveFocusOff(const QList<QWidget *> &controls)
{
    QWidget *focused = focusedAmong(controls);
    if (!focused)
        return nullptr;
    // focused is non-null, so focusScopeOf yields at least its window. Passing all of controls to
    // nearest keeps focus off every control that is going away.
    QWidget *standIn = FocusKeeper::Note::of(focused, focusScopeOf(focused)).nearest(controls);
    if (standIn)
        standIn->setFocus(Qt::OtherFocusReason);
    return standIn;
}

namespace {

// Tells at the person's first key or click in a window.
class InputWatch : public QObject {
public:
    InputWatch(QObject *owner, QWidget *window, std::function<void()> input)
        : QObject(owner), m_window(window), m_input(std::move(input))
    {
        // Filters events for the whole application; the owner parent deletes the watch with it.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window && m_input)
            std::exchange(m_input, nullptr)();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_input;
};

} // namespace

FocusStandIn::~FocusStandIn()
{
    // m_inputWatch is a QPointer, so a watch already deleted with the owner reads as null here.
    delete m_inputWatch;
}

void FocusStandIn::forget()
{
    m_gone = {};
    m_waiting = {};
    // deleteLater because forget() can run from inside this watch's own eventFilter through the
    // callback set in away().
    if (m_inputWatch)
        m_inputWatch->deleteLater();
    m_inputWatch = nullptr;
}

void FocusStandIn::away(const QList<QWidget *> &controls)
{
    QWidget *focused = focusedAmong(controls);
    if (!focused)
        return;
    // Drops any earlier wait and its watch before taking new notes.
    forget();
    m_gone = FocusKeeper::Note::of(focused, focusScopeOf(focused));
    // When moveFocusOff moved nothing, Note::of(nullptr, …) is null and matches nothing.
    m_waiting = FocusKeeper::Note::of(moveFocusOff(controls), m_gone.scope);
    // Any key or click in the window ends the wait, so back() will not pull the keyboard away from
    // where the person put it.
    m_inputWatch = new InputWatch(m_owner, focused->window(), [this] { forget(); });
}

void FocusStandIn::back()
{
    if (m_gone.isNull() || !m_gone.scope)
        return;
    QMetaObject::invokeMethod(
        m_owner,
        [this] {
            // A key or click may have cleared the notes between back() and this queued call.
            if (m_gone.isNull() || !m_gone.scope) {
                forget();
                return;
            }
            QWidget *now = m_gone.scope->window()->focusWidget();
            const bool waiting = !now || !now->isVisible() || !now->isEnabled() || m_waiting.matches(now)
                                 || m_gone.matches(now);
            if (!waiting) {
                forget();
                return;
            }
            QWidget *again = m_gone.findAgain();
            // The state is kept without forget(), so a later back() can try again once the control
            // returns.
            if (!again)
                return; // still away
            forget();
            if (now != again)
                again->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void activateAgain(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    // Uses the top-level window even when a child widget was passed.
    window = window->window();
    window->raise();
    window->activateWindow();
}

void returnFocusWhenClosed(QDialog *dialog)
{
    // A dialog without a parent has no owner window, so nothing is wired.
    QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!owner)
        return;
    QWidget *focused = QApplication::focusWidget();
    // The application's focus counts only when it lies in the owner window; otherwise the owner's
    // remembered focus widget is used, e.g. when the dialog already holds the keys.
    QWidget *opener = focused && focused->window() == owner ? focused : owner->focusWidget();
    const FocusKeeper::Note note = FocusKeeper::Note::of(opener, opener ? focusScopeOf(opener) : nullptr);
    // Owner as context disconnects the slot if the owner is destroyed; the QPointer guards the
    // case where it is hidden or gone by then.
    QObject::connect(dialog, &QDialog::finished, owner, [owner = QPointer<QWidget>(owner), note] {
        if (!owner || !owner->isVisible())
            return;
        // Nothing the person did moved the window's keyboard while the dialog had it: where a rebuild of part of
        // the scope put it meanwhile was the nearest control of that part only (the far end of a page, with the
        // toolbar beside the opener left out).
        QWidget *target = note.findAgain();
        if (!target)
            target = note.nearest();
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        // Runs even when no target was found, so the window gets the keys back regardless.
        activateAgain(owner);
    });
}

namespace {

void collect(QWidget *widget, QList<QWidget *> &order);

void collectLayout(QLayout *layout, QList<QWidget *> &order, QSet<QWidget *> &placed)
{
    // Layout items in layout order, recursing into nested layouts; placed records the widgets held
    // so the children pass below skips them.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *child = item->widget()) {
            placed.insert(child);
            collect(child, order);
        } else if (QLayout *inner = item->layout()) {
            collectLayout(inner, order, placed);
        }
    }
}

void collect(QWidget *widget, QList<QWidget *> &order)
{
    // Another window reached below the top is not entered once anything is collected; the top
    // scope may itself be a window.
    if (widget->isWindow() && !order.isEmpty())
        return;
    // The takesTab test without visibility, so hidden controls get their place in the order too.
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        order.append(widget);
    QSet<QWidget *> placed;
    if (QLayout *layout = widget->layout())
        collectLayout(layout, order, placed);
    // Children the layout does not hold (placed by hand) follow in the order they were made.
    const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // QFocusFrame widgets are skipped as Tab stops.
        if (!placed.contains(child) && !child->isWindow() && !child->inherits("QFocusFrame"))
            collect(child, order);
    }
}

} // namespace

void orderTabsAsLaidOut(QWidget *scope)
{
    QList<QWidget *> order;
    collect(scope, order);
    // The scope takes no part in its own order.
    order.removeAll(scope);
    // Chains neighbours pairwise: [A, B, C] sets A→B, then B→C.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
