#pragma once

#include "Model/PluginStore.h"
#include "QtPrinters.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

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
