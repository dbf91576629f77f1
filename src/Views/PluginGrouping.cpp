#include "Views/PluginGrouping.h"

#include "Model/Vendor.h"

#include <algorithm>
#include <numeric>

GroupingIndex::GroupingIndex(const QList<PluginItem> &items) : m_items(items)
{
    const qsizetype n = items.size();
    m_lowerNames.reserve(n);
    m_lowerVendors.reserve(n);
    m_vendorNames.reserve(n);
    m_nameKeys.reserve(n);
    // Libraries hold few distinct vendor texts: each is turned into a display name once.
    QHash<QString, QString> vendorNames;
    for (const PluginItem &item : items) {
        m_lowerNames.append(item.name.toLower());
        m_lowerVendors.append(item.vendor.toLower());
        auto known = vendorNames.constFind(item.vendor);
        if (known == vendorNames.cend())
            known = vendorNames.insert(item.vendor, Vendor::displayName(item.vendor));
        m_vendorNames.append(*known);
        m_nameKeys.append(m_lowerNames.last().toUtf8());
    }
}

QList<PluginGroup> makeGroups(const GroupingIndex &index, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query)
{
    const QString needle = query.search.toLower();
    const QList<PluginItem> &items = index.items();

    // Kept items, bucketed by lower-cased name in the store's order.
    QHash<QString, int> bucketOf;
    QList<QList<qsizetype>> buckets;
    bucketOf.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PluginItem &item = items[i];
        if (query.filter && item.format != *query.filter)
            continue;
        if (!needle.isEmpty() && !index.lowerName(i).contains(needle) && !index.lowerVendor(i).contains(needle))
            continue;
        auto found = bucketOf.constFind(index.lowerName(i));
        if (found == bucketOf.cend()) {
            found = bucketOf.insert(index.lowerName(i), int(buckets.size()));
            buckets.append(QList<qsizetype>());
        }
        buckets[*found].append(i);
    }

    struct Built {
        PluginGroup group;
        const QByteArray *nameKey;
    };
    QList<Built> built;
    built.reserve(buckets.size());
    for (QList<qsizetype> &bucket : buckets) {
        std::stable_sort(bucket.begin(), bucket.end(),
                         [&items](qsizetype a, qsizetype b) { return int(items[a].format) < int(items[b].format); });
        PluginGroup group;
        group.id = index.lowerName(bucket.first());
        group.name = items[bucket.first()].name;
        group.items.reserve(bucket.size());
        for (qsizetype i : std::as_const(bucket)) {
            group.items.append(items[i]);
            if (group.vendor.isEmpty())
                group.vendor = index.vendorName(i);
            group.size += sizes.value(items[i].id, 0);
        }
        built.append({std::move(group), &index.nameKey(bucket.first())});
    }

    std::vector<qsizetype> order(built.size());
    std::iota(order.begin(), order.end(), 0);
    const auto less = [&built, &query](qsizetype a, qsizetype b) {
        const Built &x = built[a];
        const Built &y = built[b];
        for (const GroupSortKey &key : query.sortOrder) {
            int c = 0;
            if (key.column == GroupSortKey::Column::size)
                c = x.group.size < y.group.size ? -1 : (y.group.size < x.group.size ? 1 : 0);
            else
                c = x.nameKey->compare(*y.nameKey);
            if (c != 0)
                return key.ascending ? c < 0 : c > 0;
        }
        return x.nameKey->compare(*y.nameKey) < 0;
    };
    std::sort(order.begin(), order.end(), less);

    QList<PluginGroup> groups;
    groups.reserve(built.size());
    for (qsizetype i : order)
        groups.append(std::move(built[i].group));
    return groups;
}

QList<PluginGroup> makeGroups(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query)
{
    return makeGroups(GroupingIndex(items), sizes, query);
}
