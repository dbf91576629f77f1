#pragma once

#include "Localization.h"
#include "Model/Diagnostics/HostCache.h"
#include "Model/Diagnostics/MacCompare.h"
#include "Model/Types/PluginModel.h"
#include "Model/Types/StatusMessage.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class Clock;
class FileOperations;
class ItemMover;
class LibraryCheck;
class Workspace;

// What the Library Check screen shows, worked out from the store, the check and the chosen comparison without any
// widget: the rules live here, the screen only draws.
namespace LibraryCheckModel {

// A change row shows at most this many lines; its count is always the full one.
inline constexpr int lineLimit = 50;

// One row of changes: its title and every line, in order. Lines are not made unique: a plug-in removed in two
// formats shows its name twice.
struct ChangeList {
    QString key; // stable across languages: keeps the row's open state
    QString title;
    QStringList lines;
    friend bool operator==(const ChangeList &, const ChangeList &) = default;
};

// How a change row of these lines looks: a plain row with "None", or one that opens to the first lines.
struct ChangeRowShown {
    QString value;      // "None" or the full count
    bool opens = false; // a row that opens (there are lines)
    QStringList shown;  // the first `lineLimit` lines
    QString more;       // "and N more" when lines were left out, else empty
    friend bool operator==(const ChangeRowShown &, const ChangeRowShown &) = default;
};
ChangeRowShown changeRow(const QStringList &lines, Lang lang);

struct IntelSection {
    enum class State { computing, none, list };
    State state = State::computing;
    QString title; // with " (N)" while plug-ins are listed
    QList<PluginItem> items; // in `list` only: sorted by lower-cased name, equal names in store order
    // Equal when a redraw would show the same: the same plug-ins, names, vendors, formats and states.
    friend bool operator==(const IntelSection &a, const IntelSection &b);
};
// `scanning`: the store is still working, so an empty list may not be the library's last word.
IntelSection intelSection(const QList<PluginItem> &items, const LibraryCheck &check, bool scanning, Lang lang);
// Stable, by the lower-cased name in code-point order.
QList<PluginItem> sortedByLowerName(const QList<PluginItem> &items);

struct ChangesSection {
    bool hasBaseline = false;
    QList<ChangeList> rows; // updated, new, removed; empty without a baseline
    QString lastChecked;    // "Last checked …"; empty while no date is stored
    friend bool operator==(const ChangesSection &, const ChangesSection &) = default;
};
ChangesSection changesSection(const QList<PluginItem> &items, const LibraryCheck &check, bool includeAAX, Lang lang,
                              const QLocale &locale = QLocale::system());

struct CompareSection {
    bool loaded = false;
    bool same = false;      // loaded, and nothing differs
    QList<ChangeList> rows; // only here, only there, other versions; empty unless loaded and different
    QString chooserText;    // the other computer's name, or the explanation while nothing is loaded
    QString footer;         // the explanation below the section, only while a list is loaded
    friend bool operator==(const CompareSection &, const CompareSection &) = default;
};
CompareSection compareSection(const std::optional<MacCompare> &compare, const QList<PluginItem> &items,
                              bool includeAAX, Lang lang);

// What pressing "Reset…" (and the confirmed reset, which asks again) may do for a cache.
enum class ResetGate { quitFirst, confirm };
ResetGate resetGate(const HostCache &cache, const Workspace &workspace);

struct ResetOutcome {
    enum class Kind { hostRunning, done, failed };
    Kind kind = Kind::done;
    StatusMessage message; // the status line's; empty for hostRunning
    bool error = false;
};
// Moves the cache into a dated backup under `root`, unless its host runs by now: the user may have started it
// while the confirmation was open, and a running host writes its cache again. Then nothing moves.
ResetOutcome resetCache(const HostCache &cache, const QString &root, const Workspace &workspace, const Clock &clock,
                        const FileOperations &files, ItemMover &mover);

} // namespace LibraryCheckModel
