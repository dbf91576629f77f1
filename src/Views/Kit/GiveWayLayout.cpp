/*
 * Lays out one row of items, left to right, each centred vertically in the row. `sizeHint` and
 * `minimumSize` add up the widths of the non-empty items, plus spacing between them and the
 * margins, and take the tallest height. `setGeometry` collects each shown item's preferred, floor
 * and minimum widths with its rank and flags, and hands them to `LayoutMath::giveWay`. That call
 * returns one width per shown item. The layout owns its items and deletes them when it is
 * destroyed; `takeAt` hands an item back to the caller.
 */
#include "Views/Kit/GiveWayLayout.h"

#include "Views/Kit/LayoutMath.h"

#include <QWidget>

GiveWayLayout::GiveWayLayout(QWidget *parent) : QLayout(parent) {}

GiveWayLayout::~GiveWayLayout()
{
    for (const Slot &slot : m_slots)
        delete slot.item;
}

void GiveWayLayout::add(QLayoutItem *item, int rank, int floor, int flags)
{
    // Slots keep the order in which items were added, and `setGeometry` places them in that order.
    m_slots.append({item, rank, floor, flags});
    invalidate();
}

void GiveWayLayout::addWidget(QWidget *widget, int rank, int floor, int flags)
{
    // `addChildWidget` gives the widget to the layout's parent widget before it is wrapped in a
    // `QWidgetItem` owned here.
    addChildWidget(widget);
    add(new QWidgetItem(widget), rank, floor, flags);
}

void GiveWayLayout::addLayout(QLayout *layout, int rank, int floor, int flags)
{
    addChildLayout(layout);
    add(layout, rank, floor, flags);
}

void GiveWayLayout::setFloor(const QLayoutItem *item, int floor)
{
    for (Slot &slot : m_slots) {
        // Items are matched by pointer. The layout is invalidated only when the floor really
        // changes, so setting the same value again costs no relayout.
        if (slot.item == item && slot.floor != floor) {
            slot.floor = floor;
            invalidate();
        }
    }
}

void GiveWayLayout::addItem(QLayoutItem *item)
{
    // Items added through QLayout's generic path never give way: rank `never`, the minimum as
    // floor, no flags.
    add(item, never, -1, none);
}

QLayoutItem *GiveWayLayout::itemAt(int index) const
{
    return index >= 0 && index < m_slots.size() ? m_slots[index].item : nullptr;
}

QLayoutItem *GiveWayLayout::takeAt(int index)
{
    if (index < 0 || index >= m_slots.size())
        return nullptr;
    QLayoutItem *item = m_slots.takeAt(index).item;
    invalidate();
    return item;
}

QSize GiveWayLayout::total(bool minimum) const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const Slot &slot : m_slots) {
        // An empty item, such as a hidden widget, takes neither width nor a spacing gap.
        if (slot.item->isEmpty())
            continue;
        const QSize size = minimum ? slot.item->minimumSize() : slot.item->sizeHint();
        width += size.width();
        height = std::max(height, size.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    // Spacing counts only between shown items. For example, widths 100, 50 and 30 with spacing 8
    // and margins of 4 give 180 + 16 + 8 = 204.
    width += std::max(0, shown - 1) * spacing() + m.left() + m.right();
    return {width, height + m.top() + m.bottom()};
}

QSize GiveWayLayout::sizeHint() const
{
    return total(false);
}

QSize GiveWayLayout::minimumSize() const
{
    return total(true);
}

void GiveWayLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<const Slot *> shown;
    QList<LayoutMath::GiveWayItem> wants;
    for (const Slot &slot : m_slots) {
        if (slot.item->isEmpty())
            continue;
        const int minimum = slot.item->minimumSize().width();
        // Preferred is never below minimum, so the clamp range below is always valid.
        const int preferred = std::max(minimum, slot.item->sizeHint().width());
        // For example, with a minimum of 40 and a hint of 120, a floor of 200 becomes 120 and a
        // floor of -1 becomes 40.
        const int floor = slot.floor < 0 ? minimum : std::clamp(slot.floor, minimum, preferred);
        shown.append(&slot);
        // An item of rank `never` passes its preferred width as its floor.
        wants.append({preferred, slot.rank == never ? preferred : floor, minimum, slot.rank, bool(slot.flags & fills),
                      bool(slot.flags & snaps)});
    }
    // The widths come back in the same order as `shown`, so the two share indices.
    const QList<int> widths = LayoutMath::giveWay(area.width(), spacing(), wants);
    int x = area.left();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QLayoutItem *item = shown[i]->item;
        // The height is the item's height for its allotted width where it has one, else its hint,
        // capped at the row's height.
        const int height = std::min(area.height(), item->hasHeightForWidth() ? item->heightForWidth(widths[i])
                                                                              : item->sizeHint().height());
        const int h = item->expandingDirections() & Qt::Vertical ? area.height() : std::max(height, 0);
        item->setGeometry(QRect(x, area.top() + (area.height() - h) / 2, widths[i], h));
        x += widths[i] + spacing();
    }
}
