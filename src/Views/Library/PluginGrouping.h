#pragma once

#include "Views/Library/PluginGroup.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <span>
#include <vector>

// What the plug-in table shows: a format, a search text and a sort order, applied to the store's items before they
// are grouped, so a group holds only the copies that pass.
struct GroupSortKey {
    enum class Column { name, size };
    Column column = Column::name;
    bool ascending = true;
    friend bool operator==(const GroupSortKey &, const GroupSortKey &) = default;
};

struct GroupQuery {
    std::optional<PluginFormat> filter;
    QString search; // lower-cased for the test, never trimmed: blanks at either end must match too
    QList<GroupSortKey> sortOrder{GroupSortKey{}};
};

// The search rule of every plug-in list: a plain substring of the lower-cased name or of the lower-cased vendor text
// as the scan stored it (never the vendor's display name). `needle` is the lower-cased search text; empty matches all.
inline bool matchesSearch(const QString &lowerName, const QString &lowerVendor, const QString &needle)
{
    return needle.isEmpty() || lowerName.contains(needle) || lowerVendor.contains(needle);
}


// Whether two items group and show alike: the same id, name, format, vendor and on/off state. Other fields (paths,
// versions) are read from the items themselves.
bool sameShownItem(const PluginItem &a, const PluginItem &b);

// The grouping of one item list, worked out once per list: the items of each name's group key (nameGroupKey) in format
// order, the names' plain order, and the texts every filter and search reads. A query then only picks the copies
// that pass, without grouping again.
class GroupingIndex {
public:
    GroupingIndex() = default;
    explicit GroupingIndex(const QList<PluginItem> &items);
    // The grouping of a list whose items have the same ids, names, formats and vendors in the same order as this
    // one's (a rescan that found the library unchanged): everything worked out is kept, only the items are the list's.
    GroupingIndex withItems(const QList<PluginItem> &items) const;
    // The grouping of a list that differs from `previous`'s in a few items (a rescan that found plug-ins added,
    // removed, renamed or switched by another program): what was worked out for the items and names that stayed is
    // kept, and only the rest is worked out. `sameGroup[key]` is then the previous key whose members were this key's
    // members, the same items (sameShownItem) in the same order, or -1 for a name whose members changed. Nothing when
    // so much changed that grouping afresh costs about as little. The keys are numbered otherwise than a fresh
    // grouping's; everything else is the same.
    static std::optional<GroupingIndex> changedFrom(const GroupingIndex &previous, const QList<PluginItem> &items,
                                                    std::vector<int> &sameGroup);

    const QList<PluginItem> &items() const { return m_items; }
    const QString &lowerName(qsizetype i) const { return m_lowerNames[i]; }
    const QString &lowerVendor(qsizetype i) const { return m_lowerVendors[i]; }
    const QString &vendorName(qsizetype i) const { return m_vendorNames[i]; }
    // Items of one lower-cased name share a key, 0 to keyCount() - 1.
    int keyOf(qsizetype i) const { return m_keyOf[i]; }
    int keyCount() const { return int(m_byName.size()); }
    // The key of a lower-cased name, of an item id; -1 for none.
    int keyOfName(const QString &lowerName) const { return m_keyOfName.value(lowerName, -1); }
    int keyOfId(const QString &id) const { return m_keyOfId.value(id, -1); }
    // A key's items as indices into items(), in format order (copies of one format in the list's order).
    std::span<const qsizetype> members(int key) const
    {
        return {m_members.data() + m_memberStart[size_t(key)],
                size_t(m_memberStart[size_t(key) + 1] - m_memberStart[size_t(key)])};
    }
    // A key's place among the names in plain order (Unicode scalar values): comparing ranks compares names.
    int nameRank(int key) const { return m_nameRank[size_t(key)]; }
    // The keys in name order.
    const std::vector<int> &keysByName() const { return m_byName; }

    // The group of some of a key's members (all by default), sizes summed from `sizes`.
    PluginGroup group(std::span<const qsizetype> members, const QHash<QString, qint64> &sizes) const;
    PluginGroup group(int key, const QHash<QString, qint64> &sizes) const { return group(members(key), sizes); }

private:
    // The members of each key from m_keyOf and `count` (each key's items): in the list's order, then stably in
    // format order.
    void placeMembers(const std::vector<qsizetype> &count);
    // The names' plain order, sorted afresh.
    void sortNames();
    void rankNames();

    QList<PluginItem> m_items;
    QStringList m_lowerNames;
    QStringList m_lowerVendors;
    QStringList m_vendorNames;
    QList<int> m_keyOf;
    QHash<QString, int> m_keyOfName;
    QHash<QString, int> m_keyOfId;
    std::vector<qsizetype> m_members;
    std::vector<qsizetype> m_memberStart;
    std::vector<int> m_nameRank;
    std::vector<int> m_byName;
};

// The names a filter and a search leave, in name order, each with the copies that pass.
struct GroupSelection {
    struct Pick {
        int key;
        bool whole;          // every copy passes: the key's own member list
        qsizetype first = 0; // otherwise the passing copies are members[first, first + count)
        qsizetype count = 0;
    };
    std::vector<Pick> picks;
    std::vector<qsizetype> members;

    std::span<const qsizetype> passing(const GroupingIndex &index, const Pick &pick) const
    {
        return pick.whole ? index.members(pick.key) : std::span<const qsizetype>(members.data() + pick.first,
                                                                                size_t(pick.count));
    }
};
GroupSelection selectGroups(const GroupingIndex &index, const std::optional<PluginFormat> &filter,
                            const QString &search);

// The places of rows in the order `sortOrder` asks for, from each row's size and its name's rank: sorted[i] is the
// row shown i-th. Strings compare by plain character order (a name ending in 10 comes before the same name ending
// in 2). The name, ascending, always breaks the remaining ties, so rows that the chosen keys rank equal (equal
// sizes) keep their places from one rebuild to the next.
struct GroupSortEntry {
    qint64 size;
    int nameRank;
};
std::vector<qsizetype> sortedOrder(const std::vector<GroupSortEntry> &rows, const QList<GroupSortKey> &sortOrder);

// Filters, groups by lower-cased name and sorts, in the order above.
QList<PluginGroup> makeGroups(const GroupingIndex &index, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query);
QList<PluginGroup> makeGroups(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query);
