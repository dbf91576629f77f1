/*
 * Groups the scanned items that share a name key and format, and keeps only groups of two or more,
 * ordered by name. The two counts are read from facts() rather than computed here.
 */
#include "Model/Store/PluginStore.h"

#include <algorithm>
#include <bit>

int PluginStore::duplicateGroupCount() const { return facts().duplicateGroupCount; }

int PluginStore::severalFormatsCount() const { return facts().severalFormatsCount; }

QList<PluginStore::DuplicateGroup> PluginStore::duplicateGroups() const
{
    QList<DuplicateGroup> groups;
    QList<QString> lowerNames; // of each group's first item, parallel to groups
    QHash<QString, qsizetype> indexOfKey;
    for (const PluginItem &item : m_items) {
        const QString lowerName = nameGroupKey(item.name);
        // The format is part of the key, so one name in two formats makes two groups.
        const QString key = lowerName + QLatin1Char('|') + PluginFormats::rawValue(item.format);
        const auto found = indexOfKey.constFind(key);
        if (found != indexOfKey.cend()) {
            groups[*found].items.append(item);
            continue;
        }
        // The index is recorded before the append, so it is the new group's position.
        indexOfKey.insert(key, groups.size());
        groups.append({key, {item}});
        lowerNames.append(lowerName);
    }

    struct Ranked {
        QList<uint> scalars; // lower-cased name as code points: Unicode scalar order, not UTF-16 order
        qsizetype index;
    };
    QList<Ranked> ranked;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups[i].items.size() >= 2)
            ranked.append({lowerNames[i].toUcs4(), i});
    }
    // The sort is stable, so groups with the same name but different formats keep the order their
    // first items had in m_items.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        return std::lexicographical_compare(a.scalars.cbegin(), a.scalars.cend(), b.scalars.cbegin(),
                                            b.scalars.cend());
    });

    QList<DuplicateGroup> result;
    result.reserve(ranked.size());
    // Each index occurs once in ranked, so no group is read after it has been moved out.
    for (const Ranked &entry : ranked)
        result.append(std::move(groups[entry.index]));
    return result;
}
