#pragma once

#include <QObject>

#include <functional>

// Work run once in the next pass of the event loop however many changes ask for it in this one: the store signals
// each property that changed, and a screen that rebuilt for each would build its page several times for one user
// action. Held as a member of the object whose work it runs, so a request never outlives it.
class OncePerPass {
public:
    OncePerPass(QObject *owner, std::function<void()> work);
    OncePerPass(const OncePerPass &) = delete;
    OncePerPass &operator=(const OncePerPass &) = delete;

    // Runs the work in the next pass, unless it is already asked for.
    void request();
    // The work has just run by other means (the screen called it directly): a request made before is dropped.
    void settle() { m_requested = false; }
    bool requested() const { return m_requested; }

private:
    QObject *m_owner;
    std::function<void()> m_work;
    bool m_requested = false;
};
