#include "Model/Store/PluginStore.h"
#include "Platform/WorkPool.h"

#include "Model/Store/BundleSizes.h"

#include "Platform/HandBack.h"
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
    if (m_sizes.isEmpty() || m_computingSizes || m_fillingSizes || m_sizeStop->stopped())
        return;
    m_fillingSizes = true;
    // Which plug-ins have no size yet, and which sizes are of plug-ins gone, is worked out on the worker too: at
    // fifty thousand plug-ins those look-ups alone would hold the main thread for several frames after each scan.
    const quint64 itemsGeneration = m_itemsGeneration;
    (void)QtConcurrent::run(&workPool(), [back = HandBackTo(this), items = m_items, known = m_sizes, itemsGeneration,
                                          stop = m_sizeStop]() mutable {
        QList<PluginItem> missing;
        QSet<QString> ids;
        ids.reserve(items.size());
        for (const PluginItem &item : std::as_const(items)) {
            ids.insert(item.id);
            if (!known.contains(item.id))
                missing.append(item);
        }
        const bool stale = std::any_of(known.keyBegin(), known.keyEnd(),
                                       [&ids](const QString &id) { return !ids.contains(id); });
        if (missing.isEmpty() && !stale) {
            back([itemsGeneration](PluginStore &store) {
                store.m_fillingSizes = false;
                // A list that came meanwhile was not looked at.
                if (store.m_itemsGeneration != itemsGeneration)
                    store.fillMissingSizes();
            });
            return;
        }
        QHash<QString, qint64> measured = measureSizes(missing, {}, stop.get());
        if (stop->stopped())
            return;
        // The sizes as they will be when neither the list nor the sizes changed meanwhile.
        QHash<QString, qint64> filled = known;
        filled.insert(measured);
        filled.removeIf([&ids](const QHash<QString, qint64>::iterator &it) { return !ids.contains(it.key()); });
        QByteArray filledJson = sizesJson(filled);
        back([measured = std::move(measured), filled = std::move(filled), filledJson = std::move(filledJson),
              known = std::move(known), itemsGeneration](PluginStore &store) mutable {
            store.m_fillingSizes = false;
            const bool sameList = store.m_itemsGeneration == itemsGeneration;
            QHash<QString, qint64> sizes;
            std::optional<QByteArray> json;
            if (sameList && store.m_sizes == known) {
                sizes = std::move(filled);
                json = std::move(filledJson);
            } else {
                // The items may have changed while measuring: keep only sizes of plug-ins installed now.
                QSet<QString> current;
                for (const PluginItem &item : std::as_const(store.m_items))
                    current.insert(item.id);
                sizes = store.m_sizes;
                sizes.insert(measured);
                sizes.removeIf([&current](const QHash<QString, qint64>::iterator &it) {
                    return !current.contains(it.key());
                });
            }
            store.setSizes(std::move(sizes));
            if (json)
                store.persistSizes(std::move(*json));
            else
                store.persistSizesLater();
            store.appendSnapshot(store.totalBytes());
            if (!sameList)
                store.fillMissingSizes();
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

void PluginStore::persistSizesLater()
{
    const quint64 generation = m_sizesGeneration;
    (void)QtConcurrent::run(&workPool(), [back = HandBackTo(this), sizes = m_sizes, generation] {
        QByteArray json = sizesJson(sizes);
        back([json = std::move(json), generation](PluginStore &store) mutable {
            if (store.m_sizesGeneration == generation)
                store.persistSizes(std::move(json));
        });
    });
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
