#include "Views/Kit/SegmentGroup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QButtonGroup>
#include <QKeyEvent>

#include <algorithm>

namespace {
const char *const segmentProperty = "velmorSegment";
}

SegmentGroup::SegmentGroup(QButtonGroup *group) : QObject(group), m_group(group)
{
    setObjectName(QStringLiteral("segmentGroup"));
    connect(group, &QButtonGroup::buttonToggled, this, [this] { updateStop(); });
}

SegmentGroup *SegmentGroup::of(QButtonGroup *group)
{
    if (auto *keys = group->findChild<SegmentGroup *>(QStringLiteral("segmentGroup"), Qt::FindDirectChildrenOnly))
        return keys;
    return new SegmentGroup(group);
}

bool SegmentGroup::isSegment(const QObject *button)
{
    return button && button->property(segmentProperty).toBool();
}

void SegmentGroup::refresh()
{
    for (QAbstractButton *button : m_group->buttons()) {
        button->setProperty(segmentProperty, true);
        // A screen reader may have asked about the button before it joined the strip: that answer goes, so the
        // next one is a segment's.
        if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            face && face->role() != QAccessible::RadioButton)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
        button->removeEventFilter(this);
        button->installEventFilter(this);
    }
    updateStop();
}

QList<QAbstractButton *> SegmentGroup::shownInOrder() const
{
    QList<QAbstractButton *> shown;
    for (QAbstractButton *button : m_group->buttons()) {
        if (!button->isHidden() && button->isEnabled())
            shown.append(button);
    }
    // The segments share one row: their places on it are their order, in either direction of writing.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const QAbstractButton *a, const QAbstractButton *b) { return a->x() < b->x(); });
    return shown;
}

void SegmentGroup::updateStop()
{
    QAbstractButton *stop = m_group->checkedButton();
    const QList<QAbstractButton *> shown = shownInOrder();
    if (!stop && !shown.isEmpty())
        stop = shown.constFirst();
    QAbstractButton *focused = nullptr;
    for (QAbstractButton *button : m_group->buttons()) {
        button->setFocusPolicy(button == stop ? Qt::TabFocus : Qt::NoFocus);
        if (button->window()->focusWidget() == button)
            focused = button;
    }
    // A choice made with the mouse, or by the program, takes the keyboard along when it was on the strip.
    if (focused && stop && focused != stop)
        stop->setFocus(Qt::OtherFocusReason);
}

bool SegmentGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!button || !m_group->buttons().contains(button) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Left and Right as drawn; Up and Down in reading order.
    const bool rightToLeft = button->isRightToLeft();
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = rightToLeft ? 1 : -1; break;
    case Qt::Key_Down: step = rightToLeft ? -1 : 1; break;
    default: return false;
    }
    const QList<QAbstractButton *> shown = shownInOrder();
    const qsizetype at = shown.indexOf(button);
    const qsizetype to = at + step;
    // At either end the key stays with the strip, as a radio group keeps it.
    if (at < 0 || to < 0 || to >= shown.size())
        return true;
    QAbstractButton *next = shown[to];
    if (!next->isChecked())
        next->click();
    next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}
