#pragma once

#include <functional>
#include <memory>

class ManualClock;

// A restartable one-shot timer: the debounce of folder events and the latency of the folder watcher. Its action
// runs on the thread that made it; destroying the timer cancels it.
class Timer {
public:
    virtual ~Timer() = default;
    // Starts the countdown afresh; a run that was still due is dropped.
    virtual void start(double seconds) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Makes timers. The platform's run on the event loop; tests use ManualScheduler and move time forward instead of
// waiting.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual std::unique_ptr<Timer> makeTimer(std::function<void()> action) = 0;
};

// Timers of the Qt event loop.
class QtScheduler final : public Scheduler {
public:
    std::unique_ptr<Timer> makeTimer(std::function<void()> action) override;
};

// Timers that fire when a ManualClock is moved past their time, at that time, in order.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(std::shared_ptr<ManualClock> clock);
    ~ManualScheduler() override;

    std::unique_ptr<Timer> makeTimer(std::function<void()> action) override;

    // Moves the clock forward; every timer that falls due on the way fires with the clock set to its time.
    void advance(double seconds);
    int activeTimers() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
