/*
 * Turns the store's plug-in list, the check's results, an optional comparison and a host cache
 * into plain section values that the screen draws, and carries out a cache reset. Each function
 * stands alone and keeps no state. The view calls intelSection, changesSection and compareSection
 * on each redraw and compares their results with what it already shows. changeRow shapes one
 * disclosure row. resetGate is asked once before the confirmation and again inside resetCache.
 */
#include "Views/Tools/LibraryCheckModel.h"

#include "Model/Diagnostics/LibraryCheck.h"
#include "Platform/ReferenceDate.h"
#include "Platform/TextRules.h"
#include "Views/Kit/Formatting.h"

#include <algorithm>

namespace LibraryCheckModel {

// Items match only on id, name, format, path, enabled, vendor and version. The four-iterator
// std::equal also returns false when the two lists differ in length.
bool operator==(const IntelSection &a, const IntelSection &b)
{
    const auto sameItem = [](const PluginItem &x, const PluginItem &y) {
        return x.id == y.id && x.name == y.name && x.format == y.format && x.currentPath == y.currentPath &&
               x.enabled == y.enabled && x.vendor == y.vendor && x.version == y.version;
    };
    return a.state == b.state && a.title == b.title &&
           std::equal(a.items.cbegin(), a.items.cend(), b.items.cbegin(), b.items.cend(), sameItem);
}

// For example, 120 lines with a limit of 50 give value "120", the first 50 lines shown and "and 70
// more". No lines give "None" and a row that does not open.
ChangeRowShown changeRow(const QStringList &lines, Lang lang)
{
    ChangeRowShown shown;
    if (lines.isEmpty()) {
        shown.value = loc(LKey::noneLabel, lang);
        return shown;
    }
    shown.opens = true;
    shown.value = QString::number(lines.size());
    // mid returns the whole list when it is shorter than the limit, so `shown` never pads.
    shown.shown = lines.mid(0, lineLimit);
    if (lines.size() > lineLimit)
        shown.more = locf(LKey::andMore, lang, {qint64(lines.size() - lineLimit)});
    return shown;
}

// Sorts pairs of lowered name and original index, then copies the items in that order. For names
// "b", "A", "a" the keys are "b", "a", "a", giving A, a, b: the stable sort keeps equal keys in
// input order.
QList<PluginItem> sortedByLowerName(const QList<PluginItem> &items)
{
    // Each name lowered once, not at every comparison. The list is read only: it is mostly the check's own, and
    // writing to it would copy it whole first.
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.append({items[i].name.toLower(), i});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return scalarLess(a.first, b.first); });
    QList<PluginItem> sorted;
    sorted.reserve(items.size());
    for (const auto &key : std::as_const(keys))
        sorted.append(items[key.second]);
    return sorted;
}

// The state is picked in order: no items, then no finished check, then an empty or a non-empty
// Intel-only list.
IntelSection intelSection(const QList<PluginItem> &items, const LibraryCheck &check, bool scanning, Lang lang)
{
    IntelSection section;
    section.title = loc(LKey::intelOnlyTitle, lang);
    if (items.isEmpty()) {
        // An empty library has nothing to check: once the scan is over, no plug-in runs only on Intel.
        section.state = scanning ? IntelSection::State::computing : IntelSection::State::none;
        return section;
    }
    // An empty signature means the check has no result for any list yet. The section keeps its
    // default `computing` state and the title without a count.
    if (check.checkedSig().isEmpty())
        return section;
    section.items = sortedByLowerName(check.intelOnly(items));
    if (section.items.isEmpty()) {
        section.state = IntelSection::State::none;
        return section;
    }
    section.state = IntelSection::State::list;
    // For example, three Intel-only plug-ins give the title followed by " (3)".
    section.title += QStringLiteral(" (") + QString::number(section.items.size()) + QLatin1Char(')');
    return section;
}

// With a baseline there are always three rows, in the order updated, new, removed, even when some
// are empty. Without a baseline `rows` stays empty. `lastChecked` depends only on a stored date,
// not on the baseline.
ChangesSection changesSection(const QList<PluginItem> &items, const LibraryCheck &check, bool includeAAX, Lang lang,
                              const QLocale &locale)
{
    ChangesSection section;
    section.hasBaseline = check.hasBaseline();
    if (section.hasBaseline) {
        const LibraryChanges changes = check.changes(items, includeAAX);
        ChangeList updated{QStringLiteral("updated"), loc(LKey::updatedLabel, lang), {}};
        for (const auto &[item, before] : changes.updated)
            updated.lines.append(item.name + QLatin1Char(' ') + before + QStringLiteral(" \u2192 ") + item.version);
        ChangeList added{QStringLiteral("new"), loc(LKey::newLabel, lang), {}};
        for (const PluginItem &item : changes.added)
            added.lines.append(item.name + QStringLiteral(" (") + PluginFormats::rawValue(item.format) +
                               QLatin1Char(')'));
        // Removed lines are used as the check returns them, without reformatting.
        section.rows = {updated, added, {QStringLiteral("removed"), loc(LKey::removedLabel, lang), changes.removed}};
    }
    // The stored number is read as a ReferenceDate value, turned into local time, then formatted
    // for the language and locale.
    if (const std::optional<double> date = check.snapshotDate())
        section.lastChecked =
            locf(LKey::lastChecked, lang, {Formatting::dateTime(ReferenceDate::toDateTime(*date).toLocalTime(), lang, locale)});
    return section;
}

CompareSection compareSection(const std::optional<MacCompare> &compare, const QList<PluginItem> &items,
                              bool includeAAX, Lang lang)
{
    CompareSection section;
    // With nothing loaded, the explanation goes in the chooser row and the footer stays empty.
    if (!compare) {
        section.chooserText = loc(LKey::compareFooter, lang);
        return section;
    }
    section.loaded = true;
    section.chooserText = compare->otherName;
    section.footer = loc(LKey::compareFooter, lang);
    const MacCompare::Diff diff = compare->diff(items, includeAAX);
    // The two lists count as the same only when all three difference lists are empty. Otherwise
    // the three rows are built, even if some of them are empty.
    section.same = diff.onlyHere.isEmpty() && diff.onlyThere.isEmpty() && diff.versionDiff.isEmpty();
    if (!section.same) {
        section.rows = {
            {QStringLiteral("onlyHere"), loc(LKey::onlyHere, lang), diff.onlyHere},
            {QStringLiteral("onlyThere"), locf(LKey::onlyThere, lang, {compare->otherName}), diff.onlyThere},
            {QStringLiteral("diffVersion"), loc(LKey::diffVersion, lang), diff.versionDiff},
        };
    }
    return section;
}

ResetGate resetGate(const HostCache &cache, const Workspace &workspace)
{
    return cache.isRunning(workspace) ? ResetGate::quitFirst : ResetGate::confirm;
}

// The gate is asked again here, so a host started while the confirmation was open still stops the
// move. Only a failure sets the error flag; its message carries the cache id, the reason and the
// path.
ResetOutcome resetCache(const HostCache &cache, const QString &root, const Workspace &workspace, const Clock &clock,
                        const FileOperations &files, ItemMover &mover)
{
    if (resetGate(cache, workspace) == ResetGate::quitFirst)
        return {ResetOutcome::Kind::hostRunning, {}, false};
    const HostCache::BackupResult result = cache.moveToBackup(root, clock, files, mover);
    if (result.error)
        return {ResetOutcome::Kind::failed, StatusMessage(LKey::resetFailed, {cache.id, StatusMessage::Reason{result.error->error},
                                                                        result.error->path}), true};
    return {ResetOutcome::Kind::done, StatusMessage(LKey::resetDone, {cache.id}), false};
}

} // namespace LibraryCheckModel
