/*
 * Works out the Home dashboard's content from the store's current state, with no widgets involved.
 * When the library's first scan has not yet published, the model carries only the scanning flag
 * and its title. Otherwise it lists cards in a fixed order: Sibelius, all-on, one per saved mode,
 * one per suggested host, then the library rows. HomeView compares each new model with the
 * previous one and rebuilds its widgets only when they differ.
 */
#include "Views/Home/HomeModel.h"

#include "Model/Store/PluginStore.h"
#include "Model/Store/StoreSummary.h"
#include "Platform/ReferenceDate.h"
#include "Views/Kit/Formatting.h"

#include <QSet>

namespace {

// Resolves an identifier to its known host's name when the workspace has an entry for it, and
// otherwise keeps the identifier. A mode's app ID and an installed host's ID therefore match
// whenever both resolve to the same name.
QString hostKey(const Workspace &workspace, const QString &bundleIdentifier)
{
    if (const auto row = HostApp::entry(workspace, bundleIdentifier))
        return row->name;
    return bundleIdentifier;
}

} // namespace

QList<HostApp> HomeModel::suggestions(const PluginStore &store, const QList<HostApp> &hosts)
{
    const Workspace &workspace = *store.services().workspace;
    // Holds the keys of hosts that some mode already targets; modes without an app ID add nothing.
    QSet<QString> taken;
    for (const PluginMode &mode : store.modes()) {
        if (mode.appID)
            taken.insert(hostKey(workspace, *mode.appID));
    }
    const QList<PluginFormat> visible = store.visibleFormats();
    QList<HostApp> result;
    for (const HostApp &host : hosts) {
        if (taken.contains(hostKey(workspace, host.id)))
            continue;
        // A host is suggested only if it loads at least one visible format, so a host listing no
        // formats is never suggested.
        const bool loadsVisible = std::any_of(host.formats.cbegin(), host.formats.cend(),
                                              [&visible](PluginFormat f) { return visible.contains(f); });
        if (loadsVisible)
            result.append(host);
    }
    return result;
}

HomeModel HomeModel::build(const PluginStore &store, const QList<HostApp> &hosts, const QDateTime &now,
                           const QLocale &locale)
{
    const Lang lang = store.lang();
    HomeModel model;
    // Returns early with every other field left empty, so the page shows no counts such as "0 of
    // 0".
    if (store.awaitingFirstScan()) {
        model.scanning = true;
        model.stateTitle = loc(LKey::scanning, lang);
        return model;
    }

    int enabled = 0;
    for (const PluginItem &item : store.items())
        enabled += item.enabled ? 1 : 0;
    model.stateTitle = ::stateTitle(store);
    model.status = locf(LKey::homeStatus, lang, {qint64(enabled), qint64(store.items().size())});

    // --- Modes ---
    model.modesTitle = loc(LKey::secModes, lang);
    model.modesSub = loc(LKey::modesDesc, lang);

    const PluginStore::SibeliusCounts sibeliusCounts = store.sibeliusCounts();
    HomeCard sibelius;
    sibelius.kind = HomeCard::Kind::sibelius;
    sibelius.title = QStringLiteral("Sibelius");
    // The two figures are the items not kept and the items kept. For example, 10 items with 4 kept
    // give 6 and 4.
    sibelius.text = locf(LKey::sibCardDesc, lang,
                         {qint64(sibeliusCounts.items - sibeliusCounts.kept), qint64(sibeliusCounts.kept)});
    sibelius.formats = PluginStore::sibeliusFormats;
    // With 10 items and 0 uncovered, the card reads "on now" and Apply is disabled. With 3
    // uncovered and some off, it shows an orange "+3". Any other case, including no items at all,
    // shows "built in".
    const bool holds = sibeliusCounts.items > 0 && sibeliusCounts.uncovered == 0;
    if (holds) {
        sibelius.badge = loc(LKey::onNow, lang);
    } else if (sibeliusCounts.uncovered > 0 && sibeliusCounts.someOff) {
        sibelius.badge = QStringLiteral("+") + QString::number(sibeliusCounts.uncovered);
        sibelius.badgeTint = Theme::SystemColor::orange;
    } else {
        sibelius.badge = loc(LKey::builtIn, lang);
    }
    sibelius.primary = loc(LKey::applyBtn, lang);
    sibelius.primaryDisabled = holds;
    model.cards.append(sibelius);

    HomeCard allOn;
    allOn.kind = HomeCard::Kind::allOn;
    allOn.title = loc(LKey::allPluginsOn, lang);
    allOn.text = loc(LKey::allOnDesc, lang);
    allOn.badge = store.allOn() ? loc(LKey::onNow, lang) : QString();
    allOn.primary = loc(LKey::applyBtn, lang);
    // Apply is disabled while every plug-in is already on.
    allOn.primaryDisabled = store.allOn();
    model.cards.append(allOn);

    for (const PluginMode &mode : store.modes()) {
        HomeCard card;
        card.kind = HomeCard::Kind::mode;
        card.mode = mode;
        card.title = mode.name;
        const auto [off, on] = store.modeCounts(mode);
        card.text = locf(LKey::modeCardDesc, lang, {qint64(off), qint64(on)});
        card.formats = store.formats(mode);
        const bool active = store.isActive(mode);
        // An inactive mode that was applied before shows its last apply as a date relative to
        // `now`; a mode never applied gets no badge.
        if (active)
            card.badge = loc(LKey::onNow, lang);
        else if (mode.appliedAt)
            card.badge = Formatting::relativeDate(ReferenceDate::toDateTime(*mode.appliedAt), now,
                                                      Formatting::localeFor(lang, locale));
        card.primary = loc(LKey::applyBtn, lang);
        card.primaryDisabled = active;
        model.cards.append(card);
    }

    // Suggestion cards leave primaryDisabled at its default and use "set up" as their action.
    for (const HostApp &host : suggestions(store, hosts)) {
        HomeCard card;
        card.kind = HomeCard::Kind::suggestion;
        card.host = host;
        card.title = host.name;
        card.text = locf(LKey::suggestDesc, lang,
                         {host.name, Formatting::list(PluginFormats::rawValues(host.formats), lang)});
        card.formats = host.formats;
        card.badge = loc(LKey::suggested, lang);
        card.primary = loc(LKey::setUp, lang);
        model.cards.append(card);
    }
    model.newModeTitle = loc(LKey::newModeCard, lang);
    model.newModeHint = loc(LKey::newModeHint, lang);

    // --- Library ---
    model.libraryTitle = loc(LKey::secLibrary, lang);
    model.librarySub = loc(LKey::libraryDesc, lang);

    const int several = store.severalFormatsCount();
    // The several-formats row appears only when at least one such plug-in exists.
    if (several > 0) {
        model.rows.append({HomeRow::Kind::severalFormats, QStringLiteral("square.on.square"),
                           Theme::SystemColor::orange, loc(LKey::recDupTitle, lang),
                           locf(LKey::recDupDesc, lang, {qint64(several)}), QString::number(several),
                           loc(LKey::review, lang), Pane::all()});
    }
    int offCount = 0;
    qint64 offBytes = 0;
    for (const PluginItem &item : store.items()) {
        if (!item.enabled) {
            ++offCount;
            // Plug-ins with no measured size count as 0 bytes.
            offBytes = addBytes(offBytes, store.sizes().value(item.id, 0));
        }
    }
    // The value falls back to the number of off plug-ins when their sizes sum to 0 bytes, for
    // example when none has been measured yet.
    if (offCount > 0) {
        model.rows.append({HomeRow::Kind::turnedOff, QStringLiteral("power"), Theme::SystemColor::gray,
                           loc(LKey::recOffTitle, lang), locf(LKey::recOffDesc, lang, {qint64(offCount)}),
                           offBytes >= 1 ? Formatting::bytes(offBytes, lang) : QString::number(offCount),
                           loc(LKey::show, lang), Pane::all()});
    }
    qint64 total = 0;
    for (qint64 size : store.sizes())
        total = addBytes(total, size);
    // The disk-usage row is always added; with a total of 0 bytes its value stays empty and its
    // detail shows "…".
    const QString totalText = total >= 1 ? Formatting::bytes(total, lang) : QString();
    model.rows.append({HomeRow::Kind::diskUsage, QStringLiteral("internaldrive"), Theme::SystemColor::blue,
                       loc(LKey::diskUsage, lang),
                       locf(LKey::recDiskDesc, lang, {total >= 1 ? totalText : QStringLiteral("…")}), totalText,
                       loc(LKey::open, lang), Pane::diskUsage()});
    return model;
}
