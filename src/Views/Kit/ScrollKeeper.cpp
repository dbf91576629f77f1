#include "Views/Kit/ScrollKeeper.h"

#include <QScrollArea>
#include <QScrollBar>

ScrollKeeper::ScrollKeeper(QAbstractScrollArea *area) : m_area(area), m_value(area->verticalScrollBar()->value()) {}

ScrollKeeper::~ScrollKeeper()
{
    if (!m_area || m_value == 0)
        return;
    // A page's content takes its new height only when it is laid out; laid out now, the bar reaches the old value.
    if (auto *page = qobject_cast<QScrollArea *>(m_area.data()); page && page->widget())
        page->widget()->adjustSize();
    m_area->verticalScrollBar()->setValue(m_value);
    QMetaObject::invokeMethod(
        m_area.data(),
        [area = m_area, value = m_value] {
            if (area)
                area->verticalScrollBar()->setValue(value);
        },
        Qt::QueuedConnection);
}
