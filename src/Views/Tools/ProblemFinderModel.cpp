/*
 * Widget-free rules behind the find-problem screen, as plain functions with no state of their own.
 * They match hosts by canonical name, choose the picker's first host, and build the texts of the
 * host card and step 1. They also map a bisect session and the store's flags onto step 2's state
 * and the buttons it enables. The view calls them on every refresh, so each result depends only on
 * its arguments and on the workspace's known-host table.
 */
#include "Views/Tools/ProblemFinderModel.h"

#include "Views/Kit/Formatting.h"

#include "Platform/NaturalCompare.h"

#include <QSet>

#include <algorithm>

namespace FindProblem {

QString canonicalName(const Workspace &workspace, const QString &bundleIdentifier)
{
    // Unknown identifiers stay as they are, so two unknown hosts count as the same only when their
    // identifiers are equal.
    if (const std::optional<HostApp::Entry> row = HostApp::entry(workspace, bundleIdentifier))
        return row->name;
    return bundleIdentifier;
}

std::optional<HostApp> hostUnderTest(const Workspace &workspace, const QList<HostApp> &hosts,
                                     const std::optional<BisectSession> &session,
                                     const std::optional<QString> &picked)
{
    // A running search fixes the host, and the picker's choice is ignored until the session ends.
    const std::optional<QString> wanted = session ? std::optional<QString>(session->appID) : picked;
    if (!wanted)
        return std::nullopt;
    const QString name = canonicalName(workspace, *wanted);
    // Matching by canonical name rather than by id lets a host installed under another known
    // identifier still match. The first match in `hosts` order wins.
    for (const HostApp &host : hosts) {
        if (canonicalName(workspace, host.id) == name)
            return host;
    }
    return std::nullopt;
}

std::optional<QString> pickOnAppear(const Workspace &workspace, const QList<HostApp> &hosts,
                                    const std::optional<BisectSession> &session,
                                    const std::optional<QString> &picked)
{
    if (picked)
        return picked;
    if (session) {
        // Passing no pick makes hostUnderTest use the session's app. If that app is no longer
        // installed, the first host is used instead.
        if (const std::optional<HostApp> host = hostUnderTest(workspace, hosts, session, std::nullopt))
            return host->id;
    }
    if (!hosts.isEmpty())
        return hosts.first().id;
    return std::nullopt;
}

QString pluginName(const QList<PluginItem> &items, const QString &id)
{
    for (const PluginItem &item : items) {
        if (item.id == id)
            return item.name;
    }
    return id;
}

QString pluginsItLoads(qsizetype count, const QList<PluginFormat> &formats)
{
    QStringList labels;
    for (const PluginFormat format : formats)
        labels.append(PluginFormats::rawValue(format));
    // Example: a count of 42 with formats whose raw values are AU and VST3 gives "42 · AU, VST3".
    // With no formats the text ends at the separator, "42 · ".
    return QString::number(count) + QStringLiteral(" \u00B7 ") + labels.join(QStringLiteral(", "));
}

std::optional<PluginItem> suspect(const QList<PluginItem> &items, const QString &stuckName,
                                  const std::optional<HostApp> &host)
{
    if (!host)
        return std::nullopt;
    for (const PluginItem &item : items) {
        // Disabled items and items in a format this host does not load never match. Among equal
        // names, the order of items decides.
        if (item.enabled && host->formats.contains(item.format)
            && item.name.compare(stuckName, Qt::CaseInsensitive) == 0)
            return item;
    }
    return std::nullopt;
}

QString blockedNames(const QList<PluginItem> &items, const QStringList &blockedIDs)
{
    const QSet<QString> wanted(blockedIDs.cbegin(), blockedIDs.cend());
    QStringList names;
    QSet<QString> seen;
    for (const PluginItem &item : items) {
        // An id with no item adds nothing, and two items with the same name add that name once.
        if (wanted.contains(item.id) && !seen.contains(item.name)) {
            seen.insert(item.name);
            names.append(item.name);
        }
    }
    // The file manager's order: letter case ignored, numbers by value.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return naturalCompare(a, b) < 0; });
    // Example: 11 names give the first 8 joined, then " +3". Eight or fewer names add no suffix,
    // and no names give an empty string.
    constexpr int shown = 8;
    QString text = names.mid(0, shown).join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" +") + QString::number(names.size() - shown);
    return text;
}

QString logText(const ScanLogResult &log, Lang lang, const QLocale &locale)
{
    if (log.stuck)
        return locf(LKey::logStuck, lang, {*log.stuck});
    // Without a date the clean text gets an en dash in its place.
    const QString date = log.date ? Formatting::dateTime(*log.date, lang, locale) : QStringLiteral("\u2013");
    return locf(LKey::logClean, lang, {date, log.checked});
}

Step2 step2State(const std::optional<BisectSession> &session, bool hasHost)
{
    // The order matters. Having no host outranks everything, and restoring outranks a found id, so
    // a search restoring after a find shows the restoring state.
    if (!hasHost)
        return Step2::nothing;
    if (!session)
        return Step2::ready;
    if (session->isRestoring())
        return Step2::restoring;
    if (session->foundID)
        return Step2::found;
    return Step2::round;
}

bool showsStopCard(const std::optional<BisectSession> &session)
{
    return session && !session->isRestoring();
}

Step2Enabled step2Enabled(const Step2Inputs &in)
{
    Step2Enabled out;
    // count stays 0 during a search, so Start can only be pressed without one. Answers need the
    // round on disk and the host not running.
    out.start = in.count > 0 && !in.working && in.pendingEmpty && !in.running;
    out.answers = in.applied && !in.working && !in.running;
    // Opening the host follows the same rule as answering, so the host is never opened while the
    // round is not yet applied.
    out.open = out.answers;
    out.actions = !in.working;
    return out;
}

bool isApplied(bool finderApplied, bool pendingEmpty)
{
    return finderApplied && pendingEmpty;
}

QString supportNote(const QString &hostName)
{
    return QStringLiteral("Found with Velmor's Find Problem Plugin: ") + hostName
           + QStringLiteral(" did not open with this plugin turned on and opened with it turned off.");
}

} // namespace FindProblem
