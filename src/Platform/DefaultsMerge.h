#pragma once

#include "Platform/DefaultsJson.h"
#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// How one process's changes go into the defaults file another process may have written since it was read, under
// the file's lock:
// - only the keys this process set or removed are touched; every other member goes back as the very text the file
//   holds;
// - a change is compared with the file's value, not with the value in memory: a value another process wrote is
//   replaced by an explicit choice made here, and a change that the file holds already writes nothing;
// - a change whose write failed before leaves the key alone when the file holds another text for it than at that
//   failure: another process wrote the key after the change was made;
// - a key with a merge rule (a list of entries: the modes, the custom folders) is written as the rule merges this
//   process's change into the file's value, entry by entry (mergeEntries), so entries another process added,
//   edited or removed stay as the file holds them;
// - a damaged file stands for no values: every value the process holds is written, not only its changes.
namespace DefaultsMerge {

using Changes = QMap<QString, JsonFileUserDefaults::Change>;
using Rules = QHash<QString, DefaultsMergeRule>;

struct Merged {
    QMap<QString, QByteArray> members; // whole member texts, by key
    bool changed = false;              // the members differ from what the file holds
};

// `file`: the file as it is now; null when it is damaged.
Merged merge(const DefaultsJson::DefaultsFileContent *file, const Changes &changes,
             const JsonFileUserDefaults::Held &held, const Rules &rules);

// Notes on each change not yet noted the text its key has in `file`, when the write of the changes failed.
void noteFailure(Changes &changes, const DefaultsJson::DefaultsFileContent &file);

// The rule of a key that holds a set of texts: a list of texts, or with `separator` one text of the members joined by
// it. The members this process added since the value it held before go into the file's value, those it removed go
// out of it, and the file's other members stay in the file's order (so members another process added or removed in
// the meantime stay so), each once, the added ones after them. A value of another form is written as this process
// holds it. The members are merged as entries are (mergeEntries), each member its own entry.
DefaultsMergeRule textSetRule(std::optional<QChar> separator = std::nullopt);

// The document of the members, in the indented form, one member a line.
QByteArray document(const QMap<QString, QByteArray> &members);

// A list of entries another process wrote (`file`) with this process's own changes put in, entry by entry: the
// entries `ours` added or edited since `before` (by `idOf`) go in, those it removed since go out, and every other
// entry stays as `file` holds it, in its order; the ones added here follow, in their order. So an entry added in
// either process is kept, and one removed in either stays removed unless the other edited or added it again.
template <typename Entry, typename IdOf>
QList<Entry> mergeEntries(const QList<Entry> &before, const QList<Entry> &ours, const QList<Entry> &file,
                          const IdOf &idOf)
{
    using Id = std::decay_t<decltype(idOf(std::declval<const Entry &>()))>;
    QHash<Id, const Entry *> earlier;
    for (const Entry &entry : before)
        earlier.insert(idOf(entry), &entry);
    QHash<Id, const Entry *> changed;
    QSet<Id> kept;
    for (const Entry &entry : ours) {
        const Id id = idOf(entry);
        kept.insert(id);
        const auto it = earlier.constFind(id);
        if (it == earlier.cend() || !(**it == entry))
            changed.insert(id, &entry);
    }
    QList<Entry> merged;
    QSet<Id> placed;
    for (const Entry &entry : file) {
        const Id id = idOf(entry);
        if (earlier.contains(id) && !kept.contains(id))
            continue; // removed here
        const auto mineNow = changed.constFind(id);
        merged.append(mineNow != changed.cend() ? **mineNow : entry);
        placed.insert(id);
    }
    for (const Entry &entry : ours) {
        const Id id = idOf(entry);
        if (changed.contains(id) && !placed.contains(id)) {
            merged.append(entry);
            placed.insert(id);
        }
    }
    return merged;
}

} // namespace DefaultsMerge
