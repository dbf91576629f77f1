/*
 * Keeps one receiver QObject, a child of the application object, behind a mutex. open() makes it,
 * its destroyed signal clears it, and withReceiver posts only while it is set.
 */
#include "Platform/HandBack.h"

#include <QCoreApplication>

#include <mutex>

namespace {

struct Gate {
    std::mutex mutex;
    QObject *receiver = nullptr;
};

Gate &gate()
{
    // Never destroyed: work may hand back after the program's static objects are gone.
    static auto *theGate = new Gate;
    return *theGate;
}

} // namespace

void HandBack::open()
{
    Gate &g = gate();
    const std::lock_guard lock(g.mutex);
    if (g.receiver || !QCoreApplication::instance())
        return;
    g.receiver = new QObject(QCoreApplication::instance());
    // Cleared under the same lock the posts take, as the application object destroys its child.
    QObject::connect(g.receiver, &QObject::destroyed, [] {
        const std::lock_guard closing(gate().mutex);
        gate().receiver = nullptr;
    });
}

void HandBack::Detail::withReceiver(void (*post)(QObject *receiver, void *function), void *function)
{
    Gate &g = gate();
    const std::lock_guard lock(g.mutex);
    if (g.receiver)
        post(g.receiver, function);
}
