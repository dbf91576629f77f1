/*
 * Lists plug-in copies that no given host needs. neededFormats collects the formats of every host
 * into one set. copies groups the items by nameGroupKey and leaves Waves items out. It keeps only
 * groups with at least one member in a needed format, and returns the members of those groups that
 * are in the other formats.
 */
#include "Model/Store/PluginStore.h"

#include <algorithm>

QSet<PluginFormat> PluginStore::neededFormats(const QList<HostApp> &hosts)
{
    QSet<PluginFormat> need;
    for (const HostApp &host : hosts) {
        for (PluginFormat format : host.formats)
            need.insert(format);
    }
    return need;
}

QList<PluginItem> PluginStore::copies(const QList<HostApp> &hosts) const
{
    const QSet<PluginFormat> need = neededFormats(hosts);
    // With no host formats nothing is loaded, so no copy can be extra.
    if (need.isEmpty())
        return {};

    // Groups in the order of their first item, so the list (and the screen's stable sort by size) is the same
    // on every run.
    QList<QList<const PluginItem *>> groups;
    QHash<QString, qsizetype> groupOfName;
    for (const PluginItem &item : m_items) {
        if (item.format == PluginFormat::waves)
            continue;
        const QString key = nameGroupKey(item.name);
        const auto found = groupOfName.constFind(key);
        if (found != groupOfName.cend()) {
            groups[*found].append(&item);
            continue;
        }
        groupOfName.insert(key, groups.size());
        groups.append({&item});
    }

    QList<PluginItem> result;
    for (const QList<const PluginItem *> &group : std::as_const(groups)) {
        const bool loaded = std::any_of(group.cbegin(), group.cend(),
                                        [&need](const PluginItem *item) { return need.contains(item->format); });
        if (!loaded)
            continue;
        // Example: a group of one AU item and one VST item, with hosts needing only AU, returns
        // the VST item. A group with only VST items returns nothing.
        for (const PluginItem *item : group) {
            if (!need.contains(item->format))
                result.append(*item);
        }
    }
    return result;
}
