#include "Views/Library/PluginGrouping.h"

#include "Model/Types/Vendor.h"
#include "Platform/DiskUsage.h"
#include "Views/Library/RowParts.h"

#include <algorithm>
#include <atomic>
#include <functional>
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
    placeMembers(count);
    sortNames();
}

bool sameShownItem(const PluginItem &a, const PluginItem &b)
{
    return a.format == b.format && a.enabled == b.enabled && a.id == b.id && a.name == b.name && a.vendor == b.vendor;
}

void GroupingIndex::placeMembers(const std::vector<qsizetype> &count)
{
    const size_t keys = count.size();
    const qsizetype n = m_items.size();
    m_memberStart.assign(keys + 1, 0);
    for (size_t k = 0; k < keys; ++k)
        m_memberStart[k + 1] = m_memberStart[k] + count[k];
    m_members.resize(size_t(n));
    std::vector<qsizetype> fill(m_memberStart.begin(), m_memberStart.end() - 1);
    for (qsizetype i = 0; i < n; ++i)
        m_members[size_t(fill[size_t(m_keyOf[i])]++)] = i;
    const QList<PluginItem> &items = m_items;
    for (size_t k = 0; k < keys; ++k) {
        if (count[k] > 1) {
            std::stable_sort(m_members.begin() + m_memberStart[k], m_members.begin() + m_memberStart[k + 1],
                             [&items](qsizetype a, qsizetype b) { return int(items[a].format) < int(items[b].format); });
        }
    }
}

void GroupingIndex::sortNames()
{
    // UTF-8 bytes compare in the order of Unicode scalar values, which UTF-16 code units do not.
    const size_t keys = m_memberStart.size() - 1;
    std::vector<QByteArray> nameKeys(keys);
    for (size_t k = 0; k < keys; ++k)
        nameKeys[k] = nameGroupKeyBytes(m_lowerNames[m_members[size_t(m_memberStart[k])]]);
    m_byName.resize(keys);
    std::iota(m_byName.begin(), m_byName.end(), 0);
    std::sort(m_byName.begin(), m_byName.end(),
              [&nameKeys](int a, int b) { return nameKeys[size_t(a)] < nameKeys[size_t(b)]; });
    rankNames();
}

void GroupingIndex::rankNames()
{
    m_nameRank.resize(m_byName.size());
    for (size_t r = 0; r < m_byName.size(); ++r)
        m_nameRank[size_t(m_byName[r])] = int(r);
}

std::optional<GroupingIndex> GroupingIndex::changedFrom(const GroupingIndex &previous, const QList<PluginItem> &items,
                                                        std::vector<int> &sameGroup)
{
    const QList<PluginItem> &before = previous.m_items;
    const qsizetype n = items.size();
    const qsizetype previousCount = before.size();
    // Past this many items that are not the previous list's, the look-ups below cost what grouping afresh does.
    const qsizetype mostChanged = std::max<qsizetype>(64, n / 16);

    // Which previous item each item is, and each item's texts and previous key (-1 for a name the previous list did
    // not have). Both lists are in item order, so the previous item after the one before usually is the one; one that
    // is not is looked for among the previous items of its id. In parts on several threads, each part starting with
    // a look-up: at fifty thousand items, reading both lists' texts alone takes tens of milliseconds.
    GroupingIndex index;
    index.m_items = items;
    index.m_lowerNames.resize(n);
    index.m_lowerVendors.resize(n);
    index.m_vendorNames.resize(n);
    QString *lowerNames = index.m_lowerNames.data();
    QString *lowerVendors = index.m_lowerVendors.data();
    QString *vendorNames = index.m_vendorNames.data();
    std::vector<qsizetype> from(size_t(n), -1);
    std::vector<int> keyBefore(static_cast<size_t>(n), -1);
    std::atomic<qsizetype> unmatched = 0;
    PluginRows::inParts(int(n), [&](int begin, int end) {
        qsizetype cursor = -1;
        for (qsizetype i = begin; i < end; ++i) {
            const PluginItem &item = items[i];
            qsizetype match = -1;
            if (cursor >= 0 && cursor < previousCount && sameShownItem(before[cursor], item)) {
                match = cursor;
            } else if (const int key = previous.keyOfId(item.id); key >= 0) {
                for (qsizetype m : previous.members(key)) {
                    if (sameShownItem(before[m], item)) {
                        match = m;
                        break;
                    }
                }
            }
            if (match >= 0) {
                from[size_t(i)] = match;
                lowerNames[i] = previous.m_lowerNames[match];
                lowerVendors[i] = previous.m_lowerVendors[match];
                vendorNames[i] = previous.m_vendorNames[match];
                keyBefore[size_t(i)] = previous.m_keyOf[match];
                cursor = match + 1;
                continue;
            }
            if (unmatched.fetch_add(1, std::memory_order_relaxed) >= mostChanged)
                return;
            lowerNames[i] = nameGroupKey(item.name);
            lowerVendors[i] = item.vendor.toLower();
            vendorNames[i] = Vendor::displayName(item.vendor);
            keyBefore[size_t(i)] = previous.keyOfName(lowerNames[i]);
        }
    });
    if (unmatched > mostChanged || previousCount - (n - unmatched) > mostChanged)
        return std::nullopt;
    // Each previous item is one item at most; only lists holding the same item twice could say otherwise.
    std::vector<bool> taken(size_t(previousCount), false);
    for (qsizetype j : from) {
        if (j < 0)
            continue;
        if (taken[size_t(j)])
            return std::nullopt;
        taken[size_t(j)] = true;
    }

    // The names the previous list did not have get places below -1 among themselves, in the order met.
    std::vector<bool> kept(size_t(previous.keyCount()), false);
    QHash<QString, int> newNames;
    QStringList newNameList;
    for (qsizetype i = 0; i < n; ++i) {
        int &was = keyBefore[size_t(i)];
        if (was >= 0) {
            kept[size_t(was)] = true;
            continue;
        }
        auto name = newNames.constFind(lowerNames[i]);
        if (name == newNames.cend()) {
            name = newNames.insert(lowerNames[i], int(newNameList.size()));
            newNameList.append(lowerNames[i]);
        }
        was = -2 - *name;
    }

    // The previous names that stayed keep their order and come first; the new ones follow in the order met.
    std::vector<int> renumbered(size_t(previous.keyCount()), -1);
    int keys = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (kept[k])
            renumbered[k] = keys++;
    }
    const int keptKeys = keys;
    keys += int(newNameList.size());
    std::vector<qsizetype> count(size_t(keys), 0);
    index.m_keyOf.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const int was = keyBefore[size_t(i)];
        const int key = was >= 0 ? renumbered[size_t(was)] : keptKeys + (-2 - was);
        index.m_keyOf[i] = key;
        ++count[size_t(key)];
    }
    index.placeMembers(count);

    // A kept name whose members are the previous ones, one for one, is the same group.
    sameGroup.assign(size_t(keys), -1);
    for (size_t k = 0; k < renumbered.size(); ++k) {
        const int key = renumbered[k];
        if (key < 0)
            continue;
        const std::span<const qsizetype> now = index.members(key);
        const std::span<const qsizetype> then = previous.members(int(k));
        if (std::equal(now.begin(), now.end(), then.begin(), then.end(),
                       [&from](qsizetype i, qsizetype j) { return from[size_t(i)] == j; }))
            sameGroup[size_t(key)] = int(k);
    }

    // The look-ups, the previous ones with their keys renumbered: the previous tables are copied (their texts
    // shared), which is far cheaper than hashing every text again, the two at once.
    const bool renumbering = keptKeys != previous.keyCount();
    const auto names = [&] {
        index.m_keyOfName = previous.m_keyOfName;
        if (renumbering) {
            index.m_keyOfName.removeIf([&renumbered](const QHash<QString, int>::iterator &it) {
                return renumbered[size_t(it.value())] < 0;
            });
            for (auto it = index.m_keyOfName.begin(); it != index.m_keyOfName.end(); ++it)
                it.value() = renumbered[size_t(it.value())];
        }
        for (qsizetype name = 0; name < newNameList.size(); ++name)
            index.m_keyOfName.insert(newNameList[name], keptKeys + int(name));
    };
    const auto ids = [&] {
        index.m_keyOfId = previous.m_keyOfId;
        for (qsizetype j = 0; j < previousCount; ++j) {
            if (!taken[size_t(j)])
                index.m_keyOfId.remove(before[j].id);
        }
        if (renumbering) {
            for (auto it = index.m_keyOfId.begin(); it != index.m_keyOfId.end(); ++it)
                it.value() = renumbered[size_t(it.value())];
        }
        for (qsizetype i = 0; i < n; ++i) {
            if (from[size_t(i)] < 0)
                index.m_keyOfId.insert(items[i].id, index.m_keyOf[i]);
        }
    };
    inPoolParts(2, [&names, &ids](int table) { table == 0 ? names() : ids(); });

    // The kept names in their previous order, each new one put in its place.
    index.m_byName.reserve(size_t(keys));
    for (int k : previous.m_byName) {
        if (renumbered[size_t(k)] >= 0)
            index.m_byName.push_back(renumbered[size_t(k)]);
    }
    const auto nameBytes = [&index](int key) {
        return nameGroupKeyBytes(index.m_lowerNames[index.members(key).front()]);
    };
    for (int key = keptKeys; key < keys; ++key) {
        const QByteArray bytes = nameBytes(key);
        const auto place =
            std::lower_bound(index.m_byName.begin(), index.m_byName.end(), bytes,
                             [&nameBytes](int k, const QByteArray &name) { return nameBytes(k) < name; });
        index.m_byName.insert(place, key);
    }
    index.rankNames();
    return index;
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
