#include "Model/Store/PluginStore.h"

#include "Platform/FileOperations.h"
#include "Platform/HandBack.h"
#include "Platform/RawFileSystem.h"
#include "Platform/ReferenceDate.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int progressEvery = 25;

qint64 sum(const QHash<QString, qint64> &sizes)
{
    return std::accumulate(sizes.cbegin(), sizes.cend(), qint64(0), addBytes);
}

} // namespace

qint64 PluginStore::bundleSize(const QString &path, const MeasurementStop *stop)
{
    // Folders are opened without following a link, so a link inside a bundle (or a bundle that is a link) is
    // measured as the link, never as what it points to.
    // A text that does not encode to its bundle's bytes (a name that is not UTF-8) would measure another folder.
    if (!encodesExactly(path))
        return 0;
    qint64 total = 0;
    std::vector<std::string> folders{QFile::encodeName(path).toStdString()};
    while (!folders.empty() && !(stop && stop->stopped())) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        RawFileSystem::Directory directory(folder.c_str(), RawFileSystem::Directory::noFollow);
        const char *name = nullptr;
        size_t length = 0;
        RawFileSystem::EntryKind kind;
        // A bundle may hold one folder of hundreds of thousands of files: the stop is heard between entries.
        while (!(stop && stop->stopped()) && directory.next(name, length, kind)) {
            struct stat st;
            if (::fstatat(directory.descriptor(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            total = addBytes(total, st.st_size);
            if (S_ISDIR(st.st_mode))
                folders.push_back(folder + '/' + std::string(name, length));
        }
    }
    return total;
}

QHash<QString, qint64> PluginStore::measureSizes(const QList<PluginItem> &items,
                                                 const std::function<void(double)> &progress,
                                                 const MeasurementStop *stop)
{
    QHash<QString, qint64> sizes;
    sizes.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (stop && stop->stopped())
            break;
        // A bundle that cannot be read as itself counts as nothing measured.
        const std::optional<QString> path = diskPath(items[i]);
        const qint64 size = path ? bundleSize(*path, stop) : 0;
        if (stop && stop->stopped())
            break;
        sizes.insert(items[i].id, size);
        if (progress && i % progressEvery == 0)
            progress(double(i) / double(items.size()));
    }
    return sizes;
}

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
    (void)QtConcurrent::run([back = HandBackTo(this), items, stop = m_sizeStop] {
        QHash<QString, qint64> sizes = measureSizes(
            items, [&back](double progress) { back([progress](PluginStore &store) { store.setSizeProgress(progress); }); },
            stop.get());
        // Partial sizes would read as plug-ins that shrank.
        if (stop->stopped())
            return;
        const qint64 total = sum(sizes);
        back([sizes = std::move(sizes), total](PluginStore &store) mutable {
            store.setSizes(std::move(sizes));
            store.setSizeProgress(1);
            store.setComputingSizes(false);
            store.persistSizes();
            store.appendSnapshot(total);
        });
    });
}

void PluginStore::fillMissingSizes()
{
    if (m_sizes.isEmpty() || m_computingSizes || m_fillingSizes || m_sizeStop->stopped())
        return;
    QList<PluginItem> missing;
    QSet<QString> ids;
    for (const PluginItem &item : std::as_const(m_items)) {
        ids.insert(item.id);
        if (!m_sizes.contains(item.id))
            missing.append(item);
    }
    const bool stale = std::any_of(m_sizes.keyBegin(), m_sizes.keyEnd(),
                                   [&ids](const QString &id) { return !ids.contains(id); });
    if (missing.isEmpty() && !stale)
        return;

    m_fillingSizes = true;
    (void)QtConcurrent::run([back = HandBackTo(this), missing, stop = m_sizeStop] {
        QHash<QString, qint64> measured = measureSizes(missing, {}, stop.get());
        if (stop->stopped())
            return;
        back([measured = std::move(measured)](PluginStore &store) {
            // The items may have changed while measuring: keep only sizes of plug-ins installed now.
            QSet<QString> current;
            for (const PluginItem &item : std::as_const(store.m_items))
                current.insert(item.id);
            QHash<QString, qint64> sizes = store.m_sizes;
            sizes.insert(measured);
            sizes.removeIf([&current](const QHash<QString, qint64>::iterator &it) {
                return !current.contains(it.key());
            });
            store.m_fillingSizes = false;
            store.setSizes(std::move(sizes));
            store.persistSizes();
            store.appendSnapshot(store.totalBytes());
        });
    });
}

qint64 PluginStore::totalBytes() const
{
    return sum(m_sizes);
}

void PluginStore::persistSizes()
{
    QJsonObject object;
    for (auto it = m_sizes.cbegin(); it != m_sizes.cend(); ++it)
        object.insert(it.key(), it.value());
    m_services.defaults->setData(sizesKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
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
