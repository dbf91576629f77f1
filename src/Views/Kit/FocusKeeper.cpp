#include "Views/Kit/FocusKeeper.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QAccessibleInterface>
#include <QMetaObject>

namespace {

bool takesTab(const QWidget *widget, const QWidget *window)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisibleTo(window);
}

// The controls inside `scope` that Tab stops at, in Tab order, enabled or not.
QList<QWidget *> stops(QWidget *scope)
{
    QList<QWidget *> list;
    QWidget *window = scope->window();
    for (QWidget *w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain()) {
        if (scope->isAncestorOf(w) && takesTab(w, window))
            list.append(w);
    }
    return list;
}

} // namespace

QString FocusKeeper::identity(const QWidget *control)
{
    QString name;
    QString description;
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(control))) {
        name = face->text(QAccessible::Name);
        description = face->text(QAccessible::Description);
    }
    return QString::fromLatin1(control->metaObject()->className()) + QLatin1Char('\n') + control->objectName()
           + QLatin1Char('\n') + name + QLatin1Char('\n') + description;
}

FocusKeeper::FocusKeeper(QWidget *scope) : m_scope(scope)
{
    QWidget *focused = scope->window()->focusWidget();
    if (!focused || !scope->isAncestorOf(focused))
        return;
    m_focused = focused;
    m_identity = identity(focused);
    m_position = int(stops(scope).indexOf(focused));
}

FocusKeeper::~FocusKeeper()
{
    if (!m_scope || m_identity.isEmpty())
        return;
    // Widgets added to a shown parent show themselves one pass of the event loop later; focus waits for them.
    QMetaObject::invokeMethod(
        m_scope.data(),
        [scope = m_scope, focused = m_focused, wanted = m_identity, position = m_position] {
            if (!scope)
                return;
            QWidget *window = scope->window();
            if (focused && focused->isEnabled() && scope->isAncestorOf(focused) && takesTab(focused, window)) {
                if (window->focusWidget() != focused)
                    focused->setFocus(Qt::OtherFocusReason);
                return;
            }
            const QWidget *now = window->focusWidget();
            if (now && now != scope && scope->isAncestorOf(now) && now->isVisible())
                return; // the user has moved on already
            const QList<QWidget *> candidates = stops(scope);
            for (QWidget *candidate : candidates) {
                if (candidate->isEnabled() && identity(candidate) == wanted) {
                    candidate->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
            // The same control went or cannot take focus now: the next one in Tab order from its place, else the
            // one before.
            const int from = std::clamp(position, 0, int(candidates.size()));
            for (int i = from; i < candidates.size(); ++i) {
                if (candidates[i]->isEnabled()) {
                    candidates[i]->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
            for (int i = std::min(from, int(candidates.size())) - 1; i >= 0; --i) {
                if (candidates[i]->isEnabled()) {
                    candidates[i]->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

void activateAgain(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    window = window->window();
    window->raise();
    window->activateWindow();
}

void returnFocusWhenClosed(QDialog *dialog)
{
    QWidget *owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!owner)
        return;
    QWidget *focused = QApplication::focusWidget();
    QPointer<QWidget> opener = focused && focused->window() == owner ? focused : owner->focusWidget();
    QObject::connect(dialog, &QDialog::finished, owner, [owner = QPointer<QWidget>(owner), opener] {
        if (!owner || !owner->isVisible())
            return;
        if (opener && opener->isEnabled() && opener->isVisibleTo(owner))
            opener->setFocus(Qt::OtherFocusReason);
        activateAgain(owner);
    });
}

namespace {

void collect(QWidget *widget, QList<QWidget *> &order);

void collectLayout(QLayout *layout, QList<QWidget *> &order, QSet<QWidget *> &placed)
{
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
    if (widget->isWindow() && !order.isEmpty())
        return;
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        order.append(widget);
    QSet<QWidget *> placed;
    if (QLayout *layout = widget->layout())
        collectLayout(layout, order, placed);
    // Children the layout does not hold (placed by hand) follow in the order they were made.
    const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (!placed.contains(child) && !child->isWindow() && !child->inherits("QFocusFrame"))
            collect(child, order);
    }
}

} // namespace

void orderTabsAsLaidOut(QWidget *scope)
{
    QList<QWidget *> order;
    collect(scope, order);
    order.removeAll(scope);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}
