#include "Model/Store/PluginStore.h"

#include "Platform/FileOperations.h"
#include "Platform/HandBack.h"
#include "Platform/ProcessMemory.h"
#include "Platform/TextRules.h"
#include "Platform/WorkPool.h"

#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

QStringList PluginStore::defaultLocations() const
{
    static const char *const folders[] = {"/Library/Audio/Plug-Ins/Components", "/Library/Audio/Plug-Ins/VST",
                                          "/Library/Audio/Plug-Ins/VST3", "/Library/Audio/Plug-Ins/CLAP",
                                          "/Library/Application Support/Avid/Audio/Plug-Ins"};
    QStringList result;
    for (const char *folder : folders) {
        const QString text = QString::fromLatin1(folder);
        result.append(paths().system(text));
        result.append(paths().inHome(text));
    }
    return result;
}

QStringList PluginStore::wavesLocations() const
{
    const FileOperations &files = *m_services.files;
    QStringList result;
    for (const QString &base : {paths().system(QStringLiteral("/Applications/Waves")),
                                paths().inHome(QStringLiteral("/Applications/Waves"))}) {
        auto names = files.listDirectory(base);
        if (!names)
            continue;
        std::sort(names->begin(), names->end(), scalarLess);
        for (const QString &name : *names) {
            const QString path = base + QLatin1Char('/') + name;
            if (name.startsWith(QLatin1String("Plug-Ins V")) && files.isDirectory(path))
                result.append(path);
        }
    }
    return result;
}

QStringList PluginStore::scanRoots() const
{
    return defaultLocations() + wavesLocations() + m_customLocations;
}

void PluginStore::stopWalking()
{
    m_walkStop->stop();
    m_walkStop = std::make_shared<MeasurementStop>();
}

void PluginStore::scan(bool announce)
{
    const quint64 generation = ++m_scanGeneration;
    // This walk starts after every change told so far, and sees it.
    const bool changeUnscanned = std::exchange(m_changeUnscanned, false);
    m_scanRunning = true;
    updateWorking();
    if (announce)
        setLastMessage(LKey::scanning);

    const QStringList roots = scanRoots();
    const bool includeAAX = m_includeAAX;
    const std::shared_ptr<const MeasurementStop> stop = m_walkStop;
    const WalkFunction walkFunction =
        m_walkFunction ? m_walkFunction : [stop](const QStringList &walkRoots, bool aax) {
            return LibraryWalk::walk(walkRoots, aax, stop.get());
        };
    // `running` is only held: it counts the walk until the thread lets go of this function.
    auto work = [back = HandBackTo(this), roots, includeAAX, announce, generation, walkFunction, stop,
                 running = std::make_shared<LibraryWalk::Running>()] {
        WalkResult found = walkFunction(roots, includeAAX);
        // A stopped walk missed folders: its list would show plug-ins as gone.
        if (stop->stopped())
            return;
        found.facts = LibraryFacts::of(found.items);
        back([found = std::move(found), announce, generation, stop](PluginStore &store) mutable {
            // A newer scan has started: this one's list is stale and that one publishes. A walk stopped after its
            // last folder publishes nothing either.
            if (generation == store.m_scanGeneration && !stop->stopped())
                store.publishScan(std::move(found), announce);
        });
    };
    // Every walk has a thread of its own. A walk stuck in a dead network folder then keeps no pooled thread from the
    // scans and applies after it, and quitting waits for it only a while (waitForWalks).
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error &) {
        // No thread to walk on: this scan ends as a superseded one does, without a result.
        m_changeUnscanned = changeUnscanned;
        m_scanRunning = false;
        updateWorking();
    }
}

void PluginStore::publishScan(WalkResult found, bool announce)
{
    const qsizetype count = found.items.size();
    setItems(std::move(found.items), std::move(found.facts));
    m_walkedFolders = std::move(found.folders);
    setPending({});
    m_scanRunning = false;
    m_scanPublished = true;
    updateWorking();
    m_lastScanFinished = now();
    if (announce)
        setLastMessage(StatusMessage(LKey::msgScanned, {qint64(count)}));
    if (m_messageAfterFirstScan)
        setStatus(*std::exchange(m_messageAfterFirstScan, std::nullopt), true);
    startWatching();
    fillMissingSizes();
    // After this pass, when whoever held the last list has let it go; on a worker, since going through every arena
    // of a large library's lists holds a thread for tens of milliseconds.
    QTimer::singleShot(0, this, [] { workPool().start([] { ProcessMemory::releaseFreed(); }); });
}

QList<PluginFormat> PluginStore::visibleFormats() const
{
    QList<PluginFormat> formats{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3, PluginFormat::clap};
    if (m_includeAAX)
        formats.append(PluginFormat::aax);
    if (hasWaves())
        formats.append(PluginFormat::waves);
    return formats;
}

bool PluginStore::hasWaves() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [](const PluginItem &item) { return item.format == PluginFormat::waves; });
}

void PluginStore::addCustomLocation(const QString &path)
{
    const QString standardized = paths().standardize(path);
    if (standardized.isEmpty())
        return;
    if (m_customLocations.contains(standardized) || defaultLocations().contains(standardized)
        || wavesLocations().contains(standardized))
        return;
    setCustomLocations(m_customLocations + QStringList{standardized});
    saveCustomLocations();
    scan(true);
}

void PluginStore::removeCustomLocation(const QString &path)
{
    QStringList locations = m_customLocations;
    locations.removeAll(path);
    setCustomLocations(locations);
    saveCustomLocations();
    scan(true);
}
