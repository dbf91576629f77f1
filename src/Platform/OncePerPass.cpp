#include "Platform/OncePerPass.h"

#include <QMetaObject>

OncePerPass::OncePerPass(QObject *owner, std::function<void()> work) : m_owner(owner), m_work(std::move(work)) {}

void OncePerPass::request()
{
    if (m_requested)
        return;
    m_requested = true;
    // Posted to the owner, so the owner's end drops it along with every other event meant for it.
    QMetaObject::invokeMethod(
        m_owner,
        [this] {
            if (!m_requested)
                return;
            m_requested = false;
            m_work();
        },
        Qt::QueuedConnection);
}
