#pragma once

#include <QMetaObject>
#include <QPointer>

#include <utility>

// How background work hands its result to the main thread. Results are posted to a receiver that the application
// object owns and that is taken away under a lock as the application object goes: work that finishes while the
// program ends (a walk of a dead network folder, a measurement cut short) posts nothing rather than to an object
// already destroyed. The object the result is for is checked on the main thread, so it may go away first too.
namespace HandBack {

// On the main thread, before the work starts: makes the receiver, once per application object.
void open();

// From any thread: runs `function` on the main thread in a later pass; nothing once the application object is gone.
template <typename Function>
void post(Function &&function);

} // namespace HandBack

// Made on the main thread for the object a job reports to, and carried into the job; the job calls it, from any
// thread, with a function of that object, which runs on the main thread if the object still exists then.
template <typename Receiver>
class HandBackTo {
public:
    explicit HandBackTo(Receiver *receiver) : m_receiver(receiver) { HandBack::open(); }

    template <typename Function>
    void operator()(Function &&function) const
    {
        HandBack::post([receiver = m_receiver, function = std::forward<Function>(function)]() mutable {
            if (receiver)
                function(*receiver);
        });
    }

private:
    QPointer<Receiver> m_receiver;
};

namespace HandBack {

namespace Detail {
// Calls `post(receiver)` with the receiver, under the lock that keeps it alive; nothing without one.
void withReceiver(void (*post)(QObject *receiver, void *function), void *function);
} // namespace Detail

template <typename Function>
void post(Function &&function)
{
    using Stored = std::decay_t<Function>;
    Stored stored(std::forward<Function>(function));
    Detail::withReceiver(
        [](QObject *receiver, void *held) {
            QMetaObject::invokeMethod(receiver, std::move(*static_cast<Stored *>(held)), Qt::QueuedConnection);
        },
        &stored);
}

} // namespace HandBack
