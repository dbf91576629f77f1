/*
 * Groups the store's plug-ins by lower-cased name for the plug-in table. GroupingIndex works out
 * once per item list each item's lower-cased name and vendor, vendor display name, UTF-8 sort key
 * and a number shared by items of one lower-cased name. makeGroups then filters by format and
 * search and buckets kept indices by that number in a counting pass. It orders each group by
 * format, sums sizes, and sorts the groups by the query's keys.
 */
#include "Views/PluginGrouping.h"

#include "Model/Vendor.h"
#include "Platform/DiskUsage.h"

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
    QHash<QString, int> keys;
    m_keyOf.reserve(n);
    for (const PluginItem &item : items) {
        m_lowerNames.append(item.name.toLower());
        m_lowerVendors.append(item.vendor.toLower());
        auto known = vendorNames.constFind(item.vendor);
        if (known == vendorNames.cend())
            known = vendorNames.insert(item.vendor, Vendor::displayName(item.vendor));
        m_vendorNames.append(*known);
        m_nameKeys.append(m_lowerNames.last().toUtf8());
        auto key = keys.constFind(m_lowerNames.last());
        if (key == keys.cend())
            key = keys.insert(m_lowerNames.last(), m_keyCount++);
        m_keyOf.append(*key);
    }
}

QList<PluginGroup> makeGroups(const GroupingIndex &index, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query)
{
    const QString needle = query.search.toLower();
    const QList<PluginItem> &items = index.items();

    // Kept items, bucketed by name in the store's order: the names were numbered once per list, so a rebuild
    // only counts and places indices.
    std::vector<int> count(size_t(index.keyCount()), 0);
    std::vector<int> keysInOrder;
    std::vector<qsizetype> kept;
    kept.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PluginItem &item = items[i];
        if (query.filter && item.format != *query.filter)
            continue;
        if (!matchesSearch(index.lowerName(i), index.lowerVendor(i), needle))
            continue;
        // The first kept item of a key records it, so keysInOrder follows the store's order.
        if (count[size_t(index.keyOf(i))]++ == 0)
            keysInOrder.push_back(index.keyOf(i));
        kept.push_back(i);
    }
    std::vector<int> start(size_t(index.keyCount()), 0);
    int offset = 0;
    // Prefix sums give each bucket its slot range. Kept items with keys 0, 1, 0 give counts 2 and
    // 1, starts 0 and 2, and flat becomes [0, 2, 1].
    for (int key : keysInOrder) {
        start[size_t(key)] = offset;
        offset += count[size_t(key)];
    }
    std::vector<qsizetype> flat(kept.size());
    std::vector<int> fill = start;
    for (qsizetype i : kept)
        flat[size_t(fill[size_t(index.keyOf(i))]++)] = i;

    struct Built {
        PluginGroup group;
        const QByteArray *nameKey;
    };
    QList<Built> built;
    built.reserve(qsizetype(keysInOrder.size()));
    for (int key : keysInOrder) {
        const auto first = flat.begin() + start[size_t(key)];
        const auto last = first + count[size_t(key)];
        std::stable_sort(first, last,
                         [&items](qsizetype a, qsizetype b) { return int(items[a].format) < int(items[b].format); });
        PluginGroup group;
        group.id = index.lowerName(*first);
        group.name = items[*first].name;
        group.items.reserve(last - first);
        for (auto it = first; it != last; ++it) {
            group.items.append(items[*it]);
            // The group's vendor is the first non-empty display name in that order.
            if (group.vendor.isEmpty())
                group.vendor = index.vendorName(*it);
            group.size = addBytes(group.size, sizes.value(items[*it].id, 0));
        }
        built.append({std::move(group), &index.nameKey(*first)});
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
        // Groups have distinct lower-cased names and so distinct keys; this tie-break makes the
        // order total and std::sort's result fixed.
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
    // Builds a fresh index, so all its text work is repeated on every call.
    return makeGroups(GroupingIndex(items), sizes, query);
}
