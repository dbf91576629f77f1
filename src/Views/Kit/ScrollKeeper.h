#pragma once

#include <QPointer>

class QAbstractScrollArea;

// Keeps where a scrolling page or list was scrolled to across a rebuild of what it shows. Made before the rebuild, it
// puts the position back when it goes: at once, so the next frame shows the same place, and once more in the next
// pass of the event loop, since a page whose content is laid out later than that may have been shorter until then.
class ScrollKeeper {
public:
    explicit ScrollKeeper(QAbstractScrollArea *area);
    ~ScrollKeeper();
    ScrollKeeper(const ScrollKeeper &) = delete;
    ScrollKeeper &operator=(const ScrollKeeper &) = delete;

private:
    QPointer<QAbstractScrollArea> m_area;
    int m_value;
};
