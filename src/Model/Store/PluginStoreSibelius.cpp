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

int PluginStore::sibeliusKeptCount() const
{
    int count = 0;
    for (const PluginItem &item : m_items) {
        if (isSibeliusFormat(item.format) && (isWhitelisted(item.name) || m_sibeliusKeep.contains(item.id)))
            ++count;
    }
    return count;
}

QList<PluginItem> PluginStore::sibeliusUncovered() const
{
    QList<PluginItem> result;
    for (const PluginItem &item : m_items) {
        if (isSibeliusFormat(item.format) && !isWhitelisted(item.name) && !m_sibeliusKeep.contains(item.id)
            && effectiveEnabled(item))
            result.append(item);
    }
    return result;
}

bool PluginStore::sibeliusHolds() const
{
    // One pass that copies nothing and stops at the first plug-in the mode would turn off: the dashboard, the menu
    // and the mode's screen ask on every change.
    bool any = false;
    for (const PluginItem &item : m_items) {
        if (!isSibeliusFormat(item.format))
            continue;
        any = true;
        if (effectiveEnabled(item) && !m_sibeliusKeep.contains(item.id) && !isWhitelisted(item.name))
            return false;
    }
    return any;
}

void PluginStore::stageSibeliusMode()
{
    m_stagedModeID.reset();
    QHash<QString, bool> pending = m_pending;
    for (const PluginItem &item : std::as_const(m_items)) {
        if (isSibeliusFormat(item.format))
            stageInto(pending, item, isWhitelisted(item.name) || m_sibeliusKeep.contains(item.id));
    }
    setPending(std::move(pending));
    setLastMessage(loc(LKey::msgStagedSibelius, m_lang));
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
    setLastMessage(locf(LKey::msgSibKeepUpdated, m_lang, {qint64(m_sibeliusKeep.size())}));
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
    setLastMessage(locf(LKey::msgSibKeepUpdated, m_lang, {qint64(m_sibeliusKeep.size())}));
}
