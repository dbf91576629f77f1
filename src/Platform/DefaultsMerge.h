#pragma once

#include "Platform/DefaultsJson.h"
#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

// How one process's changes go into the defaults file another process may have written since it was read, under
// the file's lock:
// - only the keys this process set or removed are touched; every other member goes back as the very text the file
//   holds;
// - a change is compared with the file's value, not with the value in memory: a value another process wrote is
//   replaced by an explicit choice made here, and a change that the file holds already writes nothing;
// - a change whose write failed before leaves the key alone when the file holds another text for it than at that
//   failure: another process wrote the key after the change was made;
// - a key with a merge rule (the modes, one record each) is written as the rule merges this process's change into
//   the file's value, so records another process added, edited or removed stay as the file holds them;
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
// holds it.
DefaultsMergeRule textSetRule(std::optional<QChar> separator = std::nullopt);

// The document of the members, in the indented form, one member a line.
QByteArray document(const QMap<QString, QByteArray> &members);

} // namespace DefaultsMerge
