/*
 * Merges one process's changes into the defaults file's current content and lays the result out as
 * a document. merge starts from the file's members as written, or from every held value when the
 * file is damaged. It then applies each change, skipping a key whose file text changed since a
 * failed write and a key whose value the file holds already. noteFailure records the texts that
 * this skip compares against. textSetRule builds a rule for keys that hold sets of texts, on top
 * of mergeEntries.
 */
#include "Platform/DefaultsMerge.h"

#include <QSet>
#include <QStringList>

namespace DefaultsMerge {

namespace {

// The text of a key's value in the file; none when the file does not hold the key.
std::optional<QByteArray> fileTextOf(const DefaultsJson::DefaultsFileContent &file, const QString &key)
{
    if (!file.object.contains(key))
        return std::nullopt;
    const auto text = file.texts.constFind(key);
    // Without a kept text the compact text is used, so the texts noteFailure records and the ones
    // merge compares them with are always made the same way.
    return text != file.texts.cend() ? *text : DefaultsJson::compactText(file.object.value(key));
}

QByteArray fileMemberOf(const DefaultsJson::DefaultsFileContent &file, const QString &key)
{
    const auto text = file.texts.constFind(key);
    return text != file.texts.cend() ? DefaultsJson::memberTextOf(key, *text)
                                     : DefaultsJson::memberText(key, file.object.value(key));
}

QByteArray memberOf(const QString &key, const DefaultsValue &value, const QByteArray &text)
{
    // An empty text means the change carries only its value, which is then written in the indented
    // JSON form.
    return text.isEmpty() ? DefaultsJson::memberText(key, DefaultsJson::toJson(value))
                          : DefaultsJson::memberTextOf(key, text);
}

} // namespace

Merged merge(const DefaultsJson::DefaultsFileContent *file, const Changes &changes,
             const JsonFileUserDefaults::Held &held, const Rules &rules)
{
    Merged merged;
    // A readable file gives the starting members, each as written. A damaged one gives every held
    // value and must be rewritten whole, so changed is set even when no change differs.
    if (file) {
        for (const QString &key : file->keys)
            merged.members.insert(key, fileMemberOf(*file, key));
    } else {
        for (auto it = held.values.cbegin(); it != held.values.cend(); ++it)
            merged.members.insert(it.key(), memberOf(it.key(), *it, held.texts.value(it.key())));
        merged.changed = true;
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString &key = it.key();
        const std::optional<QByteArray> fileText = file ? fileTextOf(*file, key) : std::nullopt;
        // A change noted at an earlier failure is dropped when the file's text for its key now
        // differs from the noted one; a key that is absent counts as a text too. With a damaged
        // file there is nothing to compare, so the change is applied.
        if (file && it->fileSeen && fileText != it->fileText)
            continue;
        if (!it->value) {
            if (merged.members.remove(key) > 0)
                merged.changed = true;
            continue;
        }
        DefaultsValue value = *it->value;
        QByteArray text = it->text;
        if (fileText) {
            const DefaultsValue fileValue = DefaultsJson::fromJson(file->object.value(key));
            if (const auto rule = rules.constFind(key); rule != rules.cend()) {
                value = (*rule)(it->before, value, fileValue);
                // A rule that altered the value makes the change's own text stale, so the value is
                // written from its JSON form instead.
                if (value != *it->value)
                    text.clear();
            }
            // With a text the check is by text, otherwise by value. A key the file already holds
            // this way keeps the file's member and leaves changed alone.
            if (text.isEmpty() ? value == fileValue : text == *fileText)
                continue;
        }
        merged.members.insert(key, memberOf(key, value, text));
        merged.changed = true;
    }
    return merged;
}

DefaultsMergeRule textSetRule(std::optional<QChar> separator)
{
    return [separator](const std::optional<DefaultsValue> &before, const DefaultsValue &ours,
                       const DefaultsValue &file) -> DefaultsValue {
        const auto members = [separator](const DefaultsValue &value) -> std::optional<QStringList> {
            if (!separator) {
                if (const auto *list = std::get_if<QStringList>(&value))
                    return *list;
                return std::nullopt;
            }
            if (const auto *text = std::get_if<QString>(&value))
                return text->split(*separator, Qt::SkipEmptyParts);
            return std::nullopt;
        };
        const std::optional<QStringList> mine = members(ours);
        const std::optional<QStringList> theirs = members(file);
        if (!mine || !theirs)
            return ours;
        // A value of another form before holds none of the members.
        const std::optional<QStringList> earlier = before ? members(*before) : QStringList();
        // With separator ';', before "a;b", ours "a;c" and file "a;b;d": b was removed here and
        // goes, d stays, and c was added here and follows, giving "a;d;c".
        QStringList merged = mergeEntries(earlier ? *earlier : QStringList(), *mine, *theirs,
                                          [](const QString &member) { return member; });
        // mergeEntries appends a member the file lists twice both times; only the first is kept.
        merged.removeDuplicates();
        if (separator)
            return merged.join(*separator);
        return merged;
    };
}

void noteFailure(Changes &changes, const DefaultsJson::DefaultsFileContent &file)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // A change noted already keeps the file text of its first failure.
        if (it->fileSeen)
            continue;
        it->fileSeen = true;
        it->fileText = fileTextOf(file, it.key());
    }
}

QByteArray document(const QMap<QString, QByteArray> &members)
{
    // Written member by member in the indented document's form, so a value read from the file can go back as its
    // own text.
    QByteArray bytes = "{\n";
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        bytes += *it;
        // The QMap orders members by key; an empty map gives "{\n}\n".
        bytes += std::next(it) != members.cend() ? ",\n" : "\n";
    }
    bytes += "}\n";
    return bytes;
}

} // namespace DefaultsMerge
