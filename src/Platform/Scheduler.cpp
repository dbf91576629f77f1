/*
 * Supplies two Timer makers: QtScheduler wraps a single-shot precise QTimer, while ManualScheduler
 * keeps its timers in a shared State that advance() walks. Each entry holds only a weak pointer to
 * that State, so an entry that outlives the scheduler stops registering itself. advance() fires
 * the earliest due timer one at a time and sets the clock to its due time before running the
 * action, so timers that an action starts are seen in the same pass.
 */
#include "Platform/Scheduler.h"

#include "Platform/Clock.h"

#include <QTimer>

#include <cmath>
#include <vector>

namespace {

class QtTimer final : public Timer {
public:
    explicit QtTimer(std::function<void()> action)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(action));
    }

    // Rounds to whole milliseconds: 0.0004 seconds starts a zero-length timer.
    void start(double seconds) override { m_timer.start(int(std::lround(seconds * 1000))); }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<Timer> QtScheduler::makeTimer(std::function<void()> action)
{
    return std::make_unique<QtTimer>(std::move(action));
}

struct ManualScheduler::State {
    struct Entry;
    std::shared_ptr<ManualClock> clock;
    std::vector<Entry *> timers;
    quint64 nextSequence = 0;
};

struct ManualScheduler::State::Entry final : Timer {
    std::weak_ptr<State> state;
    std::function<void()> action;
    bool active = false;
    double due = 0;
    quint64 sequence = 0; // timers due at the same time fire in the order they were started

    void start(double seconds) override
    {
        // Once the scheduler's State is gone, starting does nothing.
        if (const auto s = state.lock()) {
            active = true;
            due = s->clock->now() + seconds;
            sequence = s->nextSequence++;
        }
    }
    void cancel() override { active = false; }
    bool isActive() const override { return active; }

    // Leaves the State's list so advance() never reaches a destroyed entry.
    ~Entry() override
    {
        if (const auto s = state.lock())
            std::erase(s->timers, this);
    }
};

ManualScheduler::ManualScheduler(std::shared_ptr<ManualClock> clock)
    : m_state(std::make_shared<State>())
{
    m_state->clock = std::move(clock);
}

ManualScheduler::~ManualScheduler() = default;

std::unique_ptr<Timer> ManualScheduler::makeTimer(std::function<void()> action)
{
    auto entry = std::make_unique<State::Entry>();
    entry->state = m_state;
    entry->action = std::move(action);
    m_state->timers.push_back(entry.get());
    return entry;
}

void ManualScheduler::advance(double seconds)
{
    ManualClock &clock = *m_state->clock;
    const double target = clock.now() + seconds;
    for (;;) {
        State::Entry *next = nullptr;
        for (State::Entry *entry : m_state->timers) {
            // The earliest due wins, and ties go to the lower sequence; timers due beyond the
            // target wait for a later advance.
            if (entry->active && entry->due <= target
                && (!next || entry->due < next->due || (entry->due == next->due && entry->sequence < next->sequence)))
                next = entry;
        }
        if (!next)
            break;
        // The clock never moves back: a timer started with a negative delay fires at the current
        // time.
        if (next->due > clock.now())
            clock.set(next->due);
        // Cleared before the action, so an action that restarts its own timer leaves it active.
        next->active = false;
        next->action();
    }
    // Ends at the target even when nothing fired: with the clock at 3, advance(2) leaves it at 5.
    clock.set(target);
}

int ManualScheduler::activeTimers() const
{
    return int(std::count_if(m_state->timers.begin(), m_state->timers.end(),
                             [](const State::Entry *entry) { return entry->active; }));
}
