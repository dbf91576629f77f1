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

// Sibelius mode's one rule, for the item at `index`: the mode keeps it on when its name is whitelisted or it is an
// exception. The whitelist flags are worked out once per list of items (facts()): each question used to lower-case
// every name again.
bool PluginStore::sibeliusKeepsOn(qsizetype index) const
{
    return facts().whitelisted[size_t(index)] || m_sibeliusKeep.contains(m_items[index].id);
}

// What applying the mode would still turn off, judged by the staged state.
bool PluginStore::sibeliusWouldTurnOff(qsizetype index) const
{
    const PluginItem &item = m_items[index];
    return isSibeliusFormat(item.format) && !sibeliusKeepsOn(index) && effectiveEnabled(item);
}

int PluginStore::sibeliusKeptCount() const { return sibeliusCounts().kept; }

QList<PluginItem> PluginStore::sibeliusUncovered() const
{
    QList<PluginItem> result;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (sibeliusWouldTurnOff(i))
            result.append(m_items[i]);
    }
    return result;
}

bool PluginStore::sibeliusHolds() const
{
    // One pass that copies nothing and stops at the first plug-in the mode would turn off: the dashboard, the menu
    // and the mode's screen ask on every change.
    bool any = false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!isSibeliusFormat(m_items[i].format))
            continue;
        any = true;
        if (sibeliusWouldTurnOff(i))
            return false;
    }
    return any;
}

PluginStore::SibeliusCounts PluginStore::sibeliusCounts() const
{
    SibeliusCounts counts;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const PluginItem &item = m_items[i];
        if (!isSibeliusFormat(item.format))
            continue;
        ++counts.items;
        counts.someOff = counts.someOff || !item.enabled;
        if (sibeliusKeepsOn(i))
            ++counts.kept;
        else if (sibeliusWouldTurnOff(i))
            ++counts.uncovered;
    }
    return counts;
}

void PluginStore::stageSibeliusMode()
{
    m_stagedModeID.reset();
    QHash<QString, bool> pending = m_pending;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const PluginItem &item = m_items[i];
        if (isSibeliusFormat(item.format))
            stageInto(pending, item, sibeliusKeepsOn(i));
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
