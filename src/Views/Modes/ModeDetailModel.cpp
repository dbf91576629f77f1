/*
 * Works out, from the store and the workspace alone, what a mode screen shows and does for the
 * three kinds of mode: the built-in All Plugins On, the built-in Sibelius mode and a saved mode.
 * Most functions take the kind plus the saved mode that findMode looked up, switch on the kind,
 * and give an empty or neutral value when a saved mode no longer exists. Only stage, apply and
 * applyAndOpen write to the store; the others only read it. The card functions (whatItDoes,
 * formatLines, members) return plain value lists that the view turns into widgets.
 */
#include "Views/Modes/ModeDetailModel.h"

#include "Model/Store/PluginStore.h"
#include "Platform/ReferenceDate.h"
#include "Platform/Workspace.h"
#include "Views/Kit/Formatting.h"

#include <algorithm>

namespace ModeDetail {

// Only a `user` kind can name a saved mode, so the built-in kinds never match here. The search is
// linear over store.modes() and returns the first mode with an equal id, by value.
std::optional<PluginMode> findMode(const PluginStore &store, const ModeKind &kind)
{
    if (kind.kind != ModeKind::Case::user)
        return std::nullopt;
    for (const PluginMode &mode : store.modes()) {
        if (mode.id == kind.id)
            return mode;
    }
    return std::nullopt;
}

std::optional<HostApp> host(const Workspace &workspace, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    switch (kind.kind) {
    case ModeKind::Case::allOn: return std::nullopt;
    case ModeKind::Case::sibelius: return HostApp::sibelius(workspace);
    // A saved mode that is gone has no host; otherwise the result is whatever HostApp::find gives
    // for the mode's appID.
    case ModeKind::Case::user: return mode ? HostApp::find(workspace, mode->appID) : std::nullopt;
    }
    // Reached only for a value outside the enum's three cases; the same holds for the closing
    // returns of the other switches below.
    return std::nullopt;
}

QString title(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    switch (kind.kind) {
    case ModeKind::Case::allOn: return loc(LKey::allPluginsOn, store.lang());
    case ModeKind::Case::sibelius: return QStringLiteral("Sibelius");
    case ModeKind::Case::user: return mode ? mode->name : QString();
    }
    return {};
}

QString subtitle(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode,
                 const std::optional<HostApp> &modeHost)
{
    switch (kind.kind) {
    case ModeKind::Case::allOn: return loc(LKey::allOnDesc, store.lang());
    case ModeKind::Case::sibelius: return loc(LKey::builtIn, store.lang());
    case ModeKind::Case::user:
        if (!mode)
            return {};
        // The saved mode's line reads host name, a middle dot, then the mode's formats joined in
        // the language's list style; without an installed host, the localized "any app" text
        // leads.
        return (modeHost ? modeHost->name : loc(LKey::anyApp, store.lang())) + QStringLiteral(" \u00B7 ")
               + Formatting::list(PluginFormats::rawValues(store.formats(*mode)), store.lang());
    }
    return {};
}

bool isOn(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    switch (kind.kind) {
    case ModeKind::Case::allOn: return store.allOn();
    case ModeKind::Case::sibelius: return store.sibeliusHolds();
    case ModeKind::Case::user: return mode && store.isActive(*mode);
    }
    return false;
}

QString appliedDate(double appliedAt, const QLocale &locale)
{
    // The short styles of the locale: its own order of day, month and year, and its own clock.
    const QDateTime when = ReferenceDate::toDateTime(appliedAt).toLocalTime();
    // Date and time are formatted separately and joined with one space.
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(when.time(), QLocale::ShortFormat);
}

QList<ValueLine> whatItDoes(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode,
                            const QLocale &locale)
{
    const Lang lang = store.lang();
    switch (kind.kind) {
    case ModeKind::Case::allOn: {
        // All Plugins On reports how many items are disabled now, which is what turning everything
        // on would change.
        const auto off = std::count_if(store.items().cbegin(), store.items().cend(),
                                       [](const PluginItem &item) { return !item.enabled; });
        return {{loc(LKey::recOffTitle, lang), QString::number(off)}};
    }
    case ModeKind::Case::sibelius: {
        const int kept = store.sibeliusKeptCount();
        // Example: 40 Sibelius items with 6 kept gives "turns off 34" and "keeps on 6".
        return {{loc(LKey::turnsOff, lang), QString::number(store.sibeliusItems().size() - kept)},
                {loc(LKey::keepsOn, lang), QString::number(kept)}};
    }
    case ModeKind::Case::user: {
        if (!mode)
            return {};
        const auto [off, on] = store.modeCounts(*mode);
        // The last-applied date is worded in the locale that Formatting::localeFor picks for the
        // store's language; a mode with no appliedAt shows the localized "never".
        return {{loc(LKey::turnsOff, lang), QString::number(off)},
                {loc(LKey::keepsOn, lang), QString::number(on)},
                {loc(LKey::lastApplied, lang),
                 mode->appliedAt ? appliedDate(*mode->appliedAt, Formatting::localeFor(lang, locale)) : loc(LKey::never, lang)}};
    }
    }
    return {};
}

void stage(PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    switch (kind.kind) {
    case ModeKind::Case::allOn: store.stageEnableAll(); break;
    case ModeKind::Case::sibelius: store.stageSibeliusMode(); break;
    case ModeKind::Case::user:
        // A saved mode that no longer exists stages nothing.
        if (mode)
            store.stageMode(*mode);
        break;
    }
}

void apply(PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    stage(store, kind, mode);
    // The sheet is asked for whatever stage left pending, even nothing.
    store.setShowApply(true);
}

OpenOutcome applyAndOpen(PluginStore &store, Workspace &workspace, const ModeKind &kind,
                         const std::optional<PluginMode> &mode, const HostApp &host)
{
    // The running check comes before staging, so a running host leaves the store's staged changes
    // as they were.
    if (host.isRunning(workspace))
        return OpenOutcome::hostRunning;
    stage(store, kind, mode);
    // Nothing pending after staging means the mode asks for no change on disk.
    if (!store.pending().isEmpty()) {
        // The sheet reads the host when the apply ends, so it has to be there before the sheet opens.
        store.setOpenAfterApply(host);
        store.setShowApply(true);
        return OpenOutcome::applySheet;
    }
    // Nothing to rename: the host opens right away; whether it started is not followed up.
    workspace.openApplication(host.url);
    return OpenOutcome::openedAtOnce;
}

QString longName(PluginFormat format)
{
    // A value outside the enum gets an empty name.
    switch (format) {
    case PluginFormat::au: return QStringLiteral("Audio Units");
    case PluginFormat::vst: return QStringLiteral("VST 2");
    case PluginFormat::vst3: return QStringLiteral("VST 3");
    case PluginFormat::clap: return QStringLiteral("CLAP");
    case PluginFormat::aax: return QStringLiteral("Avid AAX");
    case PluginFormat::waves: return QStringLiteral("Waves");
    }
    return {};
}

QList<PluginFormat> formatRowOrder(const PluginStore &store)
{
    QList<PluginFormat> order{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3, PluginFormat::clap};
    // Example: with no Waves installed the order is AU, VST, VST3, CLAP, AAX.
    if (store.hasWaves())
        order.append(PluginFormat::waves);
    order.append(PluginFormat::aax);
    return order;
}

QList<PluginFormat> selectedFormats(const PluginStore &store, const ModeKind &kind,
                                    const std::optional<PluginMode> &mode)
{
    // Sibelius mode acts on the store's fixed format list whatever `mode` holds; any other kind
    // needs a mode, and without one gets an empty list.
    if (kind.kind == ModeKind::Case::sibelius)
        return PluginStore::sibeliusFormats;
    return mode ? store.formats(*mode) : QList<PluginFormat>{};
}

QList<FormatLine> formatLines(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    const QList<PluginFormat> selected = selectedFormats(store, kind, mode);
    QList<FormatLine> lines;
    for (PluginFormat format : formatRowOrder(store)) {
        FormatLine line{format, longName(format), selected.contains(format), true};
        // Sibelius's formats are fixed, so every row is shown disabled.
        if (kind.kind == ModeKind::Case::sibelius)
            line.enabled = false;
        else if (selected.size() == 1 && selected.first() == format)
            line.enabled = false;
        lines.append(line);
    }
    return lines;
}

QList<PluginFormat> switchedFormats(const QList<PluginFormat> &selected, PluginFormat format, bool on)
{
    // Switching on a format already present, or off one that is absent, returns the list
    // unchanged.
    QList<PluginFormat> result = selected;
    if (on) {
        if (!result.contains(format))
            result.append(format);
    } else {
        result.removeAll(format);
    }
    return result;
}

QString formatsFooter(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    // The Sibelius note wins; otherwise the AU note shows only when AU is among the selected
    // formats, and there is no footer in any other case.
    if (kind.kind == ModeKind::Case::sibelius)
        return loc(LKey::sibFormatsNote, store.lang());
    if (selectedFormats(store, kind, mode).contains(PluginFormat::au))
        return loc(LKey::auNote, store.lang());
    return {};
}

QSet<QString> memberIds(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    QSet<QString> ids;
    // Sibelius members are the Sibelius items whose name is whitelisted or whose id is in the keep
    // set; a saved mode's are its stored ids, none when it has no id list; All Plugins On has
    // none.
    if (kind.kind == ModeKind::Case::sibelius) {
        for (const PluginItem &item : store.sibeliusItems()) {
            if (PluginStore::isWhitelisted(item.name) || store.sibeliusKeep().contains(item.id))
                ids.insert(item.id);
        }
    } else if (mode && mode->ids) {
        ids = QSet<QString>(mode->ids->cbegin(), mode->ids->cend());
    }
    return ids;
}

Members members(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode)
{
    const QSet<QString> ids = memberIds(store, kind, mode);
    QStringList names;
    QSet<QString> seen;
    for (const PluginItem &item : store.items()) {
        // Items sharing a name (the same product in several formats) give a single name, in the
        // store's item order.
        if (ids.contains(item.id) && !seen.contains(item.name)) {
            seen.insert(item.name);
            names.append(item.name);
        }
    }
    // Plain comparison of the lower-cased names, not the locale's; equal ones keep the store's order. Only the
    // names shown are put in order, each lower-cased once.
    QList<std::pair<QString, qsizetype>> order;
    order.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        order.append({names.at(i).toLower(), i});
    const qsizetype shown = std::min<qsizetype>(shownMembers, order.size());
    // Only the first `shown` pairs are brought into order; the rest of `order` is left unsorted
    // and is never read.
    std::partial_sort(order.begin(), order.begin() + shown, order.end());
    Members result;
    result.none = names.isEmpty();
    // Example: eleven distinct names give eight lines and `more` = 3; names are counted, not
    // items.
    result.more = std::max<int>(0, int(names.size()) - shownMembers);
    for (qsizetype i = 0; i < shown; ++i) {
        const QString &name = names.at(order.at(i).second);
        MemberLine line{name, PluginStore::isWhitelisted(name), {}};
        // Each shown name gathers the format of every member item carrying that name, in store
        // order.
        for (const PluginItem &item : store.items()) {
            if (item.name == name && ids.contains(item.id))
                line.formats.append(item.format);
        }
        result.lines.append(line);
    }
    return result;
}

} // namespace ModeDetail
