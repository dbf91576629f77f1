#include "Model/Store/PluginStore.h"

namespace {

bool isSibeliusFormat(PluginFormat format)
{
    return PluginStore::sibeliusFormats.contains(format);
}

} // namespace

QList<PluginItem> PluginStore::sibeliusItems() const
{
    QList<PluginItem> result;
    for (const PluginItem &item : m_items) {
        if (isSibeliusFormat(item.format))
            result.append(item);
    }
    return result;
}

// The Sibelius questions go through the items with their whitelist flags worked out once per list (facts()): each
// used to lower-case every name again.

int PluginStore::sibeliusKeptCount() const { return sibeliusCounts().kept; }

QList<PluginItem> PluginStore::sibeliusUncovered() const
{
    const std::vector<bool> &whitelisted = facts().whitelisted;
    QList<PluginItem> result;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const PluginItem &item = m_items[i];
        if (isSibeliusFormat(item.format) && !whitelisted[size_t(i)] && !m_sibeliusKeep.contains(item.id)
            && effectiveEnabled(item))
            result.append(item);
    }
    return result;
}

bool PluginStore::sibeliusHolds() const
{
    // One pass that copies nothing and stops at the first plug-in the mode would turn off: the dashboard, the menu
    // and the mode's screen ask on every change.
    const std::vector<bool> &whitelisted = facts().whitelisted;
    bool any = false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const PluginItem &item = m_items[i];
        if (!isSibeliusFormat(item.format))
            continue;
        any = true;
        if (effectiveEnabled(item) && !whitelisted[size_t(i)] && !m_sibeliusKeep.contains(item.id))
            return false;
    }
    return any;
}

PluginStore::SibeliusCounts PluginStore::sibeliusCounts() const
{
    const std::vector<bool> &whitelisted = facts().whitelisted;
    SibeliusCounts counts;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const PluginItem &item = m_items[i];
        if (!isSibeliusFormat(item.format))
            continue;
        ++counts.items;
        counts.someOff = counts.someOff || !item.enabled;
        if (whitelisted[size_t(i)] || m_sibeliusKeep.contains(item.id))
            ++counts.kept;
        else if (effectiveEnabled(item))
            ++counts.uncovered;
    }
    return counts;
}

void PluginStore::stageSibeliusMode()
{
    m_stagedModeID.reset();
    QHash<QString, bool> pending = m_pending;
    const std::vector<bool> &whitelisted = facts().whitelisted;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const PluginItem &item = m_items[i];
        if (isSibeliusFormat(item.format))
            stageInto(pending, item, whitelisted[size_t(i)] || m_sibeliusKeep.contains(item.id));
    }
    setPending(std::move(pending));
    setLastMessage(LKey::msgStagedSibelius);
}

void PluginStore::setSibeliusKeep(const QSet<QString> &ids, bool keep)
{
    if (ids.isEmpty())
        return;
    QSet<QString> exceptions = m_sibeliusKeep;
    if (keep) {
        // Only plug-ins Sibelius loads can be exceptions; anything else would be a silent no-op forever.
        for (const PluginItem &item : std::as_const(m_items)) {
            if (isSibeliusFormat(item.format) && ids.contains(item.id))
                exceptions.insert(item.id);
        }
    } else {
        // Releasing works for uninstalled plug-ins too, so a stale exception can always be cleared.
        exceptions.subtract(ids);
    }
    setSibeliusKeepSet(std::move(exceptions));
    setLastError(false);
    setLastMessage(StatusMessage(LKey::msgSibKeepUpdated, {qint64(m_sibeliusKeep.size())}));
}

void PluginStore::replaceSibeliusKeep(const QSet<QString> &ids)
{
    QSet<QString> exceptions;
    for (const PluginItem &item : std::as_const(m_items)) {
        if (isSibeliusFormat(item.format) && ids.contains(item.id))
            exceptions.insert(item.id);
    }
    setSibeliusKeepSet(std::move(exceptions));
    setLastError(false);
    setLastMessage(StatusMessage(LKey::msgSibKeepUpdated, {qint64(m_sibeliusKeep.size())}));
}
