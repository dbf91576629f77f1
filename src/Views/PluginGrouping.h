#pragma once

#include "Views/PluginGroup.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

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

// The texts of one item list that every rebuild needs, worked out once per list: lower-cased names and raw
// vendors, each vendor's display name, and the names' sort keys.
class GroupingIndex {
public:
    GroupingIndex() = default;
    explicit GroupingIndex(const QList<PluginItem> &items);

    const QList<PluginItem> &items() const { return m_items; }
    const QString &lowerName(qsizetype i) const { return m_lowerNames[i]; }
    const QString &lowerVendor(qsizetype i) const { return m_lowerVendors[i]; }
    const QString &vendorName(qsizetype i) const { return m_vendorNames[i]; }
    // The lower-cased name in UTF-8, whose byte order is the order of Unicode scalar values.
    const QByteArray &nameKey(qsizetype i) const { return m_nameKeys[i]; }
    // Items of one lower-cased name share a number, 0 to keyCount() - 1.
    int keyOf(qsizetype i) const { return m_keyOf[i]; }
    int keyCount() const { return m_keyCount; }

private:
    QList<PluginItem> m_items;
    QStringList m_lowerNames;
    QStringList m_lowerVendors;
    QStringList m_vendorNames;
    QList<QByteArray> m_nameKeys;
    QList<int> m_keyOf;
    int m_keyCount = 0;
};

// Filters, groups by lower-cased name and sorts. Strings compare by plain character order (a name ending in 10
// comes before the same name ending in 2). The name, ascending, always breaks the remaining ties, so rows that the
// chosen keys rank equal (equal sizes) keep their places from one rebuild to the next.
QList<PluginGroup> makeGroups(const GroupingIndex &index, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query);
QList<PluginGroup> makeGroups(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes,
                              const GroupQuery &query);
