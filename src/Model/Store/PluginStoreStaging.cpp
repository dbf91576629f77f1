/*
 * Stages plug-in on/off changes in a pending map from item id to wanted state, to be applied
 * later. Each staging method copies m_pending, folds the items into the copy through stageInto,
 * and hands the whole map to setPending in one call, so a batch lands as a single change. An entry
 * exists only while the wanted state differs from the item's current enabled flag, and
 * effectiveEnabled reads the map with that flag as fallback.
 */
#include "Model/Store/PluginStore.h"

#include <algorithm>

void PluginStore::stageInto(QHash<QString, bool> &pending, const PluginItem &item, bool on)
{
    // Staging an item back to its current state drops its entry, so pending holds only real
    // differences: enabled true and on true removes the id.
    if (on != item.enabled)
        pending.insert(item.id, on);
    else
        pending.remove(item.id);
}

void PluginStore::setDesired(const PluginItem &item, bool on)
{
    QHash<QString, bool> pending = m_pending;
    stageInto(pending, item, on);
    setPending(std::move(pending));
}

void PluginStore::setDesired(const QList<std::pair<PluginItem, bool>> &desired)
{
    QHash<QString, bool> pending = m_pending;
    for (const auto &[item, on] : desired)
        stageInto(pending, item, on);
    setPending(std::move(pending));
}

void PluginStore::stageSearchRound(const QList<std::pair<PluginItem, bool>> &desired)
{
    setDesired(desired);
    m_stagedModeID.reset();
    // The apply control is shown only when the round left something staged; it is never hidden
    // here.
    if (!m_pending.isEmpty())
        setShowApply(true);
}

bool PluginStore::effectiveEnabled(const PluginItem &item) const
{
    return m_pending.value(item.id, item.enabled);
}

void PluginStore::stageEnableAll()
{
    m_stagedModeID.reset();
    QHash<QString, bool> pending = m_pending;
    for (const PluginItem &item : std::as_const(m_items))
        stageInto(pending, item, true);
    setPending(std::move(pending));
    setStagingMessage(LKey::msgStagedEnableAll);
}

void PluginStore::stageDisableIDs(const QSet<QString> &ids)
{
    QHash<QString, bool> pending = m_pending;
    for (const PluginItem &item : std::as_const(m_items)) {
        if (ids.contains(item.id))
            stageInto(pending, item, isWhitelisted(item.name));
    }
    setPending(std::move(pending));
    // The count is of the ids asked for, not of the entries that changed.
    setStagingMessage(StatusMessage(LKey::msgStagedDisableSel, {qint64(ids.size())}));
}

void PluginStore::stageEnableIDs(const QSet<QString> &ids)
{
    QHash<QString, bool> pending = m_pending;
    for (const PluginItem &item : std::as_const(m_items)) {
        if (ids.contains(item.id))
            stageInto(pending, item, true);
    }
    setPending(std::move(pending));
    setStagingMessage(StatusMessage(LKey::msgStagedEnableSel, {qint64(ids.size())}));
}

void PluginStore::discardPending()
{
    setPending({});
    m_stagedModeID.reset();
    setLastError(false);
    setLastMessage(LKey::msgDiscarded);
}

bool PluginStore::allOn() const
{
    // An empty list is not all on.
    return !m_items.isEmpty()
           && std::all_of(m_items.cbegin(), m_items.cend(), [](const PluginItem &item) { return item.enabled; });
}
