/*
 * Builds and orders the copies of one product and shows them in the file manager. Grouping sorts
 * items stably by the numeric value of their format, takes the name of the first, and sums their
 * sizes. Showing turns each item into its on-disk bytes, capped at maxRevealedItems paths.
 */
#include "Views/Library/PluginGroup.h"

#include "Model/Types/Vendor.h"
#include "Platform/DiskUsage.h"
#include "Platform/FileManager.h"

#include <algorithm>

QSet<QString> PluginGroup::ids() const
{
    QSet<QString> result;
    result.reserve(items.size());
    for (const PluginItem &item : items)
        result.insert(item.id);
    return result;
}

void PluginGroup::orderByFormat(QList<PluginItem> &items)
{
    // Copies with equal formats keep their incoming relative order.
    std::stable_sort(items.begin(), items.end(),
                     [](const PluginItem &a, const PluginItem &b) { return int(a.format) < int(b.format); });
}

PluginGroup PluginGroup::forTable(const QString &key, QList<PluginItem> items, const QHash<QString, qint64> &sizes)
{
    orderByFormat(items);
    PluginGroup group;
    group.id = key;
    // An empty list gives an empty name instead of reading past the end.
    group.name = items.isEmpty() ? QString() : items.first().name;
    group.vendor = Vendor::displayName(items);
    for (const PluginItem &item : std::as_const(items))
        group.size = addBytes(group.size, sizes.value(item.id, 0));
    group.items = std::move(items);
    return group;
}

void revealInFinder(FileManager &fileManager, const QList<PluginItem> &items)
{
    QList<QByteArray> paths;
    // The cap counts accepted paths, not items examined. Example: with 60 items whose first 5 are
    // refused, items 6 to 55 are shown.
    for (qsizetype i = 0; i < items.size() && paths.size() < maxRevealedItems; ++i) {
        if (const std::optional<QByteArray> path = diskBytes(items[i]))
            paths.append(*path);
    }
    fileManager.showEntries(paths);
}
