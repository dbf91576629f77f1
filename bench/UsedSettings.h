#pragma once

// The settings file a user has after using a library for a while, made for a generated library: every plug-in's size
// measured (with the day's size snapshot), a saved mode holding every plug-in and Sibelius mode keeping every
// plug-in. It is written the way the application writes it, by a store over the file that scans the library, measures
// it and makes the mode and the exceptions, so its forms are the ones a later start reads.
#include "Model/Store/PluginStore.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

namespace UsedSettings {

inline const QString everythingModeName = QStringLiteral("Everything");

// Until the store has nothing running and what its last pass asked for is done.
inline void waitForStore(const PluginStore &store)
{
    const QDeadlineTimer deadline(std::chrono::minutes(15));
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while ((store.working() || store.computingSizes()) && !deadline.hasExpired());
    QCoreApplication::processEvents();
}

// Writes the file at `filePath` (replacing one there) for the library below `root` and `home`. Needs a
// QCoreApplication.
inline bool write(const QString &filePath, const QString &root, const QString &home)
{
    QFile::remove(filePath);
    auto defaults = std::make_shared<JsonFileUserDefaults>(filePath);
    StoreServices services = StoreServices::forPaths(Paths(root, home));
    services.defaults = defaults;
    {
        PluginStore store(services);
        store.scan(false);
        waitForStore(store);
        store.computeSizes();
        waitForStore(store);
        QSet<QString> everyone;
        for (const PluginItem &item : store.items())
            everyone.insert(item.id);
        if (!store.createMode(everythingModeName, everyone, std::nullopt, std::nullopt))
            return false;
        store.replaceSibeliusKeep(everyone);
        waitForStore(store);
    }
    return defaults->finishWriting(std::chrono::minutes(1)) && QFile::exists(filePath);
}

} // namespace UsedSettings
