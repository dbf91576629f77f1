#include "Views/Library/PluginGrouping.h"

#include "Model/Types/Vendor.h"
#include "Platform/DiskUsage.h"

#include <algorithm>
#include <numeric>

GroupingIndex::GroupingIndex(const QList<PluginItem> &items) : m_items(items)
{
    const qsizetype n = items.size();
    m_lowerNames.reserve(n);
    m_lowerVendors.reserve(n);
    m_vendorNames.reserve(n);
    m_keyOf.reserve(n);
    m_keyOfName.reserve(n);
    m_keyOfId.reserve(n);
    // Libraries hold few distinct vendor texts: each is turned into a display name once.
    QHash<QString, QString> vendorNames;
    std::vector<qsizetype> count;
    for (const PluginItem &item : items) {
        m_lowerNames.append(nameGroupKey(item.name));
        m_lowerVendors.append(item.vendor.toLower());
        auto known = vendorNames.constFind(item.vendor);
        if (known == vendorNames.cend())
            known = vendorNames.insert(item.vendor, Vendor::displayName(item.vendor));
        m_vendorNames.append(*known);
        auto key = m_keyOfName.constFind(m_lowerNames.last());
        if (key == m_keyOfName.cend()) {
            key = m_keyOfName.insert(m_lowerNames.last(), int(count.size()));
            count.push_back(0);
        }
        ++count[size_t(*key)];
        m_keyOf.append(*key);
        m_keyOfId.insert(item.id, *key);
    }
    const size_t keys = count.size();

    // Each key's items, bucketed in the list's order and then stably put in format order.
    m_memberStart.assign(keys + 1, 0);
    for (size_t k = 0; k < keys; ++k)
        m_memberStart[k + 1] = m_memberStart[k] + count[k];
    m_members.resize(size_t(n));
    std::vector<qsizetype> fill(m_memberStart.begin(), m_memberStart.end() - 1);
    for (qsizetype i = 0; i < n; ++i)
        m_members[size_t(fill[size_t(m_keyOf[i])]++)] = i;
    for (size_t k = 0; k < keys; ++k) {
        if (count[k] > 1) {
            std::stable_sort(m_members.begin() + m_memberStart[k], m_members.begin() + m_memberStart[k + 1],
                             [&items](qsizetype a, qsizetype b) { return int(items[a].format) < int(items[b].format); });
        }
    }

    // UTF-8 bytes compare in the order of Unicode scalar values, which UTF-16 code units do not.
    std::vector<QByteArray> nameKeys(keys);
    for (size_t k = 0; k < keys; ++k)
        nameKeys[k] = nameGroupKeyBytes(m_lowerNames[m_members[size_t(m_memberStart[k])]]);
    m_byName.resize(keys);
    std::iota(m_byName.begin(), m_byName.end(), 0);
    std::sort(m_byName.begin(), m_byName.end(),
              [&nameKeys](int a, int b) { return nameKeys[size_t(a)] < nameKeys[size_t(b)]; });
    m_nameRank.resize(keys);
    for (size_t r = 0; r < keys; ++r)
        m_nameRank[size_t(m_byName[r])] = int(r);
}

GroupingIndex GroupingIndex::withItems(const QList<PluginItem> &items) const
{
    GroupingIndex index = *this;
    index.m_items = items;
    return index;
}

PluginGroup GroupingIndex::group(std::span<const qsizetype> members, const QHash<QString, qint64> &sizes) const
{
    PluginGroup group;
    if (members.empty())
        return group;
    group.id = m_lowerNames[members.front()];
    group.name = m_items[members.front()].name;
    group.items.reserve(qsizetype(members.size()));
    for (qsizetype i : members) {
        group.items.append(m_items[i]);
        if (group.vendor.isEmpty())
            group.vendor = m_vendorNames[i];
        group.size = addBytes(group.size, sizes.value(m_items[i].id, 0));
    }
    return group;
}

GroupSelection selectGroups(const GroupingIndex &index, const std::optional<PluginFormat> &filter,
                            const QString &search)
{
    GroupSelection selection;
    const QString needle = search.toLower();
    const QList<PluginItem> &items = index.items();
    selection.picks.reserve(size_t(index.keyCount()));
    for (int key : index.keysByName()) {
        const std::span<const qsizetype> members = index.members(key);
        // Every copy of a name has the same lower-cased name: one test serves them all.
        const bool nameMatches = needle.isEmpty() || index.lowerName(members.front()).contains(needle);
        const auto passes = [&](qsizetype i) {
            if (filter && items[i].format != *filter)
                return false;
            return nameMatches || index.lowerVendor(i).contains(needle);
        };
        if (!filter && nameMatches) {
            selection.picks.push_back({key, true});
            continue;
        }
        qsizetype passing = 0;
        for (qsizetype i : members)
            passing += passes(i) ? 1 : 0;
        if (passing == 0)
            continue;
        if (passing == qsizetype(members.size())) {
            selection.picks.push_back({key, true});
            continue;
        }
        const qsizetype first = qsizetype(selection.members.size());
        for (qsizetype i : members) {
            if (passes(i))
                selection.members.push_back(i);
        }
        selection.picks.push_back({key, false, first, passing});
    }
    return selection;
}

std::vector<qsizetype> sortedOrder(const std::vector<GroupSortEntry> &rows, const QList<GroupSortKey> &sortOrder)
{
    // No two rows share a name, so the first name key settles every order and the keys after it never count; a
    // second size key compares what the first one did. What is left: an optional size, then the name.
    std::optional<bool> sizeAscending;
    bool nameAscending = true;
    for (const GroupSortKey &key : sortOrder) {
        if (key.column == GroupSortKey::Column::name) {
            nameAscending = key.ascending;
            break;
        }
        if (!sizeAscending)
            sizeAscending = key.ascending;
    }
    std::vector<qsizetype> order;
    order.reserve(rows.size());
    if (!sizeAscending) {
        // Ranks are small distinct numbers: placing each row at its rank sorts them in one pass.
        int ranks = 0;
        for (const GroupSortEntry &row : rows)
            ranks = std::max(ranks, row.nameRank + 1);
        std::vector<qsizetype> atRank(size_t(ranks), -1);
        for (size_t i = 0; i < rows.size(); ++i)
            atRank[size_t(rows[i].nameRank)] = qsizetype(i);
        const auto take = [&order](qsizetype i) {
            if (i >= 0)
                order.push_back(i);
        };
        if (nameAscending)
            std::for_each(atRank.cbegin(), atRank.cend(), take);
        else
            std::for_each(atRank.crbegin(), atRank.crend(), take);
        return order;
    }
    struct Entry {
        qint64 size;
        int rank;
        qsizetype row;
    };
    std::vector<Entry> entries(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        entries[i] = {rows[i].size, rows[i].nameRank, qsizetype(i)};
    const bool sizeUp = *sizeAscending;
    std::sort(entries.begin(), entries.end(), [sizeUp, nameAscending](const Entry &x, const Entry &y) {
        if (x.size != y.size)
            return sizeUp ? x.size < y.size : x.size > y.size;
        return nameAscending ? x.rank < y.rank : x.rank > y.rank;
    });
    for (const Entry &entry : entries)
        order.push_back(entry.row);
    return order;
}

QList<PluginGroup> makeGroups(const GroupingIndex &index, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query)
{
    const GroupSelection selection = selectGroups(index, query.filter, query.search);
    QList<PluginGroup> built;
    built.reserve(qsizetype(selection.picks.size()));
    std::vector<GroupSortEntry> entries;
    entries.reserve(selection.picks.size());
    for (const GroupSelection::Pick &pick : selection.picks) {
        built.append(index.group(selection.passing(index, pick), sizes));
        entries.push_back({built.last().size, index.nameRank(pick.key)});
    }
    QList<PluginGroup> groups;
    groups.reserve(built.size());
    for (qsizetype i : sortedOrder(entries, query.sortOrder))
        groups.append(std::move(built[i]));
    return groups;
}

QList<PluginGroup> makeGroups(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query)
{
    return makeGroups(GroupingIndex(items), sizes, query);
}
