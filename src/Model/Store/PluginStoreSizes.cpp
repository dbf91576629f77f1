#include "Model/Store/PluginStore.h"
#include "Platform/WorkPool.h"

#include "Model/Store/BundleSizes.h"

#include "Platform/HandBack.h"
#include "Platform/ProcessMemory.h"
#include "Platform/ReferenceDate.h"
#include "Platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

qint64 sum(const QHash<QString, qint64> &sizes)
{
    return std::accumulate(sizes.cbegin(), sizes.cend(), qint64(0), addBytes);
}

// The sizes as the settings keep them, made where the sizes were: at fifty thousand plug-ins the text takes tens of
// milliseconds. The ids go in in order, so each lands at the object's end; in a hash's order every insert would move
// the object's tail, a second's work at that size.
QByteArray sizesJson(const QHash<QString, qint64> &sizes)
{
    QStringList ids = sizes.keys();
    std::sort(ids.begin(), ids.end());
    QJsonObject object;
    for (const QString &id : std::as_const(ids))
        object.insert(id, sizes.value(id));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

void PluginStore::stopMeasuring()
{
    m_sizeStop->stop();
}

void PluginStore::computeSizes()
{
    if (m_computingSizes || m_sizeStop->stopped())
        return;
    setComputingSizes(true);
    setSizeProgress(0);
    const QList<PluginItem> items = m_items;
    (void)QtConcurrent::run(&workPool(), [back = HandBackTo(this), items, stop = m_sizeStop] {
        QHash<QString, qint64> sizes = measureSizes(
            items, [&back](double progress) { back([progress](PluginStore &store) { store.setSizeProgress(progress); }); },
            stop.get());
        // Partial sizes would read as plug-ins that shrank.
        if (stop->stopped())
            return;
        const qint64 total = sum(sizes);
        QByteArray json = sizesJson(sizes);
        back([sizes = std::move(sizes), total, json = std::move(json)](PluginStore &store) mutable {
            store.setSizes(std::move(sizes));
            store.setSizeProgress(1);
            store.setComputingSizes(false);
            store.persistSizes(std::move(json));
            store.appendSnapshot(total);
        });
    });
}

void PluginStore::fillMissingSizes()
{
    fillMissingSizes({});
}

void PluginStore::fillMissingSizes(QHash<QString, qint64> measuredBefore)
{
    if (m_sizes.isEmpty() || m_computingSizes || m_fillingSizes || m_sizeStop->stopped())
        return;
    m_fillingSizes = true;
    // Which plug-ins have no size yet, and which sizes are of plug-ins gone, is worked out on the worker, and so are
    // the sizes to publish: at fifty thousand plug-ins those look-ups alone would hold the main thread for several
    // frames after each scan. The main thread only takes what comes back when it is still of the list and the sizes
    // it has; otherwise the work is done again for those, keeping what was measured.
    const quint64 itemsGeneration = m_itemsGeneration;
    (void)QtConcurrent::run(&workPool(), [back = HandBackTo(this), items = m_items, known = m_sizes, itemsGeneration,
                                          measuredBefore = std::move(measuredBefore), stop = m_sizeStop]() mutable {
        // Made first, so it runs after everything below is freed, whichever way this pass ends. At fifty thousand
        // plug-ins the set of every id and the rest are freed in this thread's arena after the scan gave memory
        // back, and every rescan would leave the arenas larger.
        struct GiveBackAfterFill {
            ~GiveBackAfterFill() { ProcessMemory::releaseFreed(); }
        } giveBack;
        QHash<QString, qint64> measured;
        QList<PluginItem> missing;
        QSet<QString> ids;
        ids.reserve(items.size());
        for (const PluginItem &item : std::as_const(items)) {
            ids.insert(item.id);
            if (known.contains(item.id))
                continue;
            if (const auto before = measuredBefore.constFind(item.id); before != measuredBefore.cend())
                measured.insert(item.id, *before);
            else
                missing.append(item);
        }
        measuredBefore = {};
        const bool stale = std::any_of(known.keyBegin(), known.keyEnd(),
                                       [&ids](const QString &id) { return !ids.contains(id); });
        if (missing.isEmpty() && measured.isEmpty() && !stale) {
            back([itemsGeneration](PluginStore &store) {
                store.m_fillingSizes = false;
                // A list that came meanwhile was not looked at.
                if (store.m_itemsGeneration != itemsGeneration)
                    store.fillMissingSizes();
            });
            return;
        }
        measured.insert(measureSizes(missing, {}, stop.get()));
        if (stop->stopped())
            return;
        QHash<QString, qint64> filled = known;
        filled.insert(measured);
        filled.removeIf([&ids](const QHash<QString, qint64>::iterator &it) { return !ids.contains(it.key()); });
        const qint64 total = sum(filled);
        QByteArray json = sizesJson(filled);
        back([measured = std::move(measured), filled = std::move(filled), json = std::move(json), total,
              known = std::move(known), itemsGeneration](PluginStore &store) mutable {
            store.m_fillingSizes = false;
            // Sizes taken from the same table are the same at once; only sizes set meanwhile are compared.
            if (store.m_itemsGeneration != itemsGeneration || store.m_sizes != known) {
                store.fillMissingSizes(std::move(measured));
                return;
            }
            store.setSizes(std::move(filled));
            store.persistSizes(std::move(json));
            store.appendSnapshot(total);
        });
    });
}

qint64 PluginStore::totalBytes() const
{
    return sum(m_sizes);
}

void PluginStore::persistSizes(QByteArray json)
{
    m_services.defaults->setData(sizesKey, json);
}

void PluginStore::appendSnapshot(qint64 total)
{
    const double nowSeconds = now();
    const auto localDay = [](double seconds) { return ReferenceDate::toDateTime(seconds).toLocalTime().date(); };
    QList<SizeSnapshot> history = m_sizeHistory;
    if (!history.isEmpty() && localDay(history.last().date) == localDay(nowSeconds)) {
        history.last() = {nowSeconds, total};
    } else {
        history.append({nowSeconds, total});
        if (history.size() > maxSizeSnapshots)
            history.remove(0, history.size() - maxSizeSnapshots);
    }
    setSizeHistory(history);

    QJsonArray array;
    for (const SizeSnapshot &snapshot : std::as_const(m_sizeHistory))
        array.append(QJsonObject{{QStringLiteral("date"), snapshot.date}, {QStringLiteral("total"), snapshot.total}});
    m_services.defaults->setData(historyKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}
