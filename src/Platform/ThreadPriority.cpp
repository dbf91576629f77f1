#include "Platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

LowThreadPriority::LowThreadPriority()
{
    sched_param param{};
    if (::pthread_getschedparam(::pthread_self(), &m_policy, &param) != 0)
        return;
    m_priority = param.sched_priority;
    const int lowest = ::sched_get_priority_min(m_policy);
    const int highest = ::sched_get_priority_max(m_policy);
    if (lowest == -1 || highest == -1)
        return;
    // One step up from the lowest of seven, in the policy's own range, as a thread started low would be. Where the
    // policy has one level only (Linux's normal one), nothing changes.
    sched_param low{};
    low.sched_priority = lowest + (highest - lowest) / 6;
    if (low.sched_priority < m_priority)
        m_lowered = ::pthread_setschedparam(::pthread_self(), m_policy, &low) == 0;
}

LowThreadPriority::~LowThreadPriority()
{
    if (!m_lowered)
        return;
    sched_param param{};
    param.sched_priority = m_priority;
    ::pthread_setschedparam(::pthread_self(), m_policy, &param);
}
