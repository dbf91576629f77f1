#include "Platform/WorkPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

QThreadPool &workPool()
{
    // Never destroyed: work that is still stuck at exit must not be waited for by a static destructor.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}
