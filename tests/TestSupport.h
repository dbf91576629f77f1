#pragma once

#include "Model/Store/PluginStore.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// A temporary machine: a root that stands for "/" and a home folder inside it.
struct FixtureTree {
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/root");
    QString home = dir.path() + QStringLiteral("/home/user");
    Paths paths{root, home};

    FixtureTree()
    {
        QDir().mkpath(root);
        QDir().mkpath(home);
    }

    // A path below the root prefix, written as on macOS: sys("/Library/Audio/Plug-Ins/VST3").
    QString sys(const QString &path) const { return root + path; }
    QString inHome(const QString &path) const { return home + path; }

    // A bundle folder with an executable but no Info.plist.
    static QString bare(const QString &bundlePath)
    {
        QDir().mkpath(bundlePath + QStringLiteral("/Contents/MacOS"));
        return bundlePath;
    }
};

// The ids of the items, in their order.
// The walk a store runs unless a test hands it another, in the form a store takes.
inline PluginStore::WalkResult realWalk(const QStringList &roots, bool includeAAX)
{
    return LibraryWalk::walk(roots, includeAAX);
}

inline QStringList idsOf(const QList<PluginItem> &items)
{
    QStringList ids;
    for (const PluginItem &item : items)
        ids.append(item.id);
    return ids;
}

// Spins the event loop until the condition holds or the time runs out.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets queued hand-backs and notifications run.
inline void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct StoreFixture {
    FixtureTree tree;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    StoreServices services() const
    {
        StoreServices s = StoreServices::forPaths(tree.paths);
        s.defaults = defaults;
        s.clock = clock;
        return s;
    }

    std::unique_ptr<PluginStore> makeStore() const { return std::make_unique<PluginStore>(services()); }

    // Scans and waits for the result to be published.
    static void scanAndWait(PluginStore &store, bool announce = false)
    {
        store.scan(announce);
        waitFor([&store] { return !store.working(); });
        drainEvents();
    }
};

// Walks that do not come back until released, like one stuck in a dead network folder. The waiting threads share
// the gate, so they may outlive the test's store; the gate opens when this object goes, and they then finish with
// nothing found.
class HungWalks {
public:
    ~HungWalks() { release(); }

    // A walk that waits for the release, then reports what it is given.
    PluginStore::WalkFunction walk(PluginStore::WalkResult found = {}) const
    {
        return [state = m_state, found](const QStringList &, bool) {
            std::unique_lock lock(state->mutex);
            ++state->waiting;
            state->changed.notify_all();
            state->changed.wait(lock, [&state] { return state->released; });
            ++state->finished;
            state->changed.notify_all();
            return found;
        };
    }

    // Wait until that many walks are stuck, or have come back; false after the timeout.
    bool waitUntilWaiting(int count, int timeoutMs = 10000) const { return waitUntil(&State::waiting, count, timeoutMs); }
    bool waitUntilFinished(int count, int timeoutMs = 10000) const
    {
        return waitUntil(&State::finished, count, timeoutMs);
    }

    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        int finished = 0;
        bool released = false;
    };

    bool waitUntil(int State::*counter, int count, int timeoutMs) const
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [this, counter, count] { return (*m_state).*counter >= count; });
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
