/*
 * Builds the texts that sum up a PluginStore. statusLine prefers the staged-change count, then the
 * caller's info line, then the last message; stateTitle checks all-on, then Sibelius, then the
 * modes in list order, then falls back to the custom-setup text.
 */
#include "Model/Store/StoreSummary.h"

#include "Model/Store/PluginStore.h"

QString statusLine(const PluginStore &store, const std::optional<QString> &info)
{
    if (!store.pending().isEmpty())
        return locf(LKey::changesCount, store.lang(), {qint64(store.pending().size())});
    if (info && !store.lastError())
        return *info;
    return store.lastMessage();
}

QString stateTitle(const PluginStore &store)
{
    if (store.allOn())
        return loc(LKey::allPluginsOn, store.lang());
    if (store.sibeliusHolds())
        return QStringLiteral("Sibelius");
    for (const PluginMode &mode : store.modes()) {
        if (store.isActive(mode))
            return mode.name;
    }
    return loc(LKey::customState, store.lang());
}
