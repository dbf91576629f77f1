/*
 * Keeps the user's plug-in modes, which are named lists of member ids with optional formats and an
 * app id. Each edit copies m_modes, changes the first mode with the given id, hands the list to
 * setModes and then calls persistModes. memberSet caches one set per stored id list, matched by
 * shared list data, so isActive and modeCounts do not rebuild the set on every question. stageMode
 * writes a mode's membership into a copy of the pending changes instead of applying it.
 */
#include "Model/Store/PluginStore.h"

#include "Platform/Clock.h"

#include <algorithm>

namespace {

// An absent id list and an empty one both give an empty set.
QSet<QString> members(const PluginMode &mode)
{
    return mode.ids ? QSet<QString>(mode.ids->cbegin(), mode.ids->cend()) : QSet<QString>();
}

// Member lists are written from sets; sorting keeps what is saved stable from one save to the next.
QStringList memberList(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// Editing changes the first stored mode with the id.
QList<PluginMode>::iterator firstWithID(QList<PluginMode> &modes, const QString &id)
{
    return std::find_if(modes.begin(), modes.end(), [&id](const PluginMode &m) { return m.id == id; });
}

} // namespace

std::shared_ptr<const QSet<QString>> PluginStore::memberSet(const PluginMode &mode) const
{
    // One shared empty set serves every mode without members, so those modes never enter the
    // cache.
    static const auto none = std::make_shared<const QSet<QString>>();
    if (!mode.ids || mode.ids->isEmpty())
        return none;
    const QStringList &ids = *mode.ids;
    // A list shares its data with the copies made of it and gets new data when it changes: the same data is the
    // same list.
    const auto sameList = [&ids](const MemberSet &known) {
        return known.ids.constData() == ids.constData() && known.ids.size() == ids.size();
    };
    const auto known = std::find_if(m_memberSets.cbegin(), m_memberSets.cend(), sameList);
    if (known != m_memberSets.cend())
        return known->set;
    // Sets of lists no mode holds any more go, so the lists they hold are freed.
    m_memberSets.removeIf([this](const MemberSet &set) {
        return std::none_of(m_modes.cbegin(), m_modes.cend(), [&set](const PluginMode &m) {
            return m.ids && m.ids->constData() == set.ids.constData() && m.ids->size() == set.ids.size();
        });
    });
    // The set is built from mode.ids, the same list stored as the entry's key, so the set and its
    // key agree.
    auto set = std::make_shared<const QSet<QString>>(members(mode));
    m_memberSets.append({ids, set});
    return set;
}

std::optional<PluginMode> PluginStore::createMode(const QString &name, const QSet<QString> &ids,
                                                  const std::optional<QList<PluginFormat>> &formats,
                                                  const std::optional<QString> &appID)
{
    const QString trimmed = name.trimmed();
    // A blank name or no members creates nothing and returns nullopt; otherwise the name is stored
    // trimmed.
    if (trimmed.isEmpty() || ids.isEmpty())
        return std::nullopt;
    PluginMode mode;
    mode.id = newUuidString();
    mode.name = trimmed;
    // The color index is the number of modes before this one: with two modes stored, the third
    // gets 2.
    mode.colorIndex = int(m_modes.size());
    mode.ids = memberList(ids);
    // Without formats the mode stores none, and formats() then falls back to modeFormats.
    if (formats)
        mode.formats = PluginFormats::rawValues(*formats);
    mode.appID = appID;
    setModes(m_modes + QList<PluginMode>{mode});
    persistModes();
    return mode;
}

void PluginStore::renameMode(const PluginMode &mode, const QString &name)
{
    const QString trimmed = name.trimmed();
    QList<PluginMode> modes = m_modes;
    const auto stored = firstWithID(modes, mode.id);
    // Whether the id is missing or the name is blank, the copy is dropped, nothing is set and
    // nothing is saved.
    if (stored == modes.end() || trimmed.isEmpty())
        return;
    stored->name = trimmed;
    setModes(std::move(modes));
    persistModes();
}

void PluginStore::addToMode(const PluginMode &mode, const QSet<QString> &ids)
{
    QList<PluginMode> modes = m_modes;
    const auto stored = firstWithID(modes, mode.id);
    if (stored == modes.end() || ids.isEmpty())
        return;
    // The union is taken with the stored members, not with the passed mode's list. Example: stored
    // {a,b} plus {b,c} gives {a,b,c}, and the message reports 3.
    const QSet<QString> updated = members(*stored) | ids;
    stored->ids = memberList(updated);
    setModes(std::move(modes));
    persistModes();
    setLastError(false);
    setLastMessage(StatusMessage(LKey::msgModeUpdated, {mode.name, qint64(updated.size())}));
}

void PluginStore::removeFromMode(const PluginMode &mode, const QSet<QString> &ids)
{
    QList<PluginMode> modes = m_modes;
    const auto stored = firstWithID(modes, mode.id);
    if (stored == modes.end() || ids.isEmpty())
        return;
    // Set difference: stored {a,b,c} minus {b,x} leaves {a,c}, and ids that are not members are
    // ignored. A mode can end up empty this way, and stageMode then reports it as empty.
    const QSet<QString> updated = members(*stored) - ids;
    stored->ids = memberList(updated);
    setModes(std::move(modes));
    persistModes();
    setLastError(false);
    setLastMessage(StatusMessage(LKey::msgModeUpdated, {mode.name, qint64(updated.size())}));
}

void PluginStore::updateMode(const PluginMode &mode, const QString &name, const QSet<QString> &ids)
{
    QList<PluginMode> modes = m_modes;
    const auto stored = firstWithID(modes, mode.id);
    if (stored == modes.end())
        return;
    // A blank name keeps the stored name, but the members are still replaced, even by an empty
    // set.
    if (const QString trimmed = name.trimmed(); !trimmed.isEmpty())
        stored->name = trimmed;
    stored->ids = memberList(ids);
    // The name is copied before modes is moved into setModes, since stored points into that list.
    const QString storedName = stored->name;
    setModes(std::move(modes));
    persistModes();
    setLastError(false);
    setLastMessage(StatusMessage(LKey::msgModeUpdated, {storedName, qint64(ids.size())}));
}

void PluginStore::setModeFormats(const PluginMode &mode, const QList<PluginFormat> &formats)
{
    QList<PluginMode> modes = m_modes;
    const auto stored = firstWithID(modes, mode.id);
    // An empty format list is refused, so a mode's formats are never cleared here.
    if (stored == modes.end() || formats.isEmpty())
        return;
    stored->formats = PluginFormats::rawValues(formats);
    setModes(std::move(modes));
    persistModes();
}

void PluginStore::deleteMode(const PluginMode &mode)
{
    QList<PluginMode> modes = m_modes;
    // Unlike the edits, deletion removes every mode with the id, not only the first one.
    modes.removeIf([&](const PluginMode &m) { return m.id == mode.id; });
    setModes(std::move(modes));
    persistModes();
}

QList<PluginFormat> PluginStore::formats(const PluginMode &mode) const
{
    // A mode without its own format list uses the store's modeFormats.
    if (!mode.formats)
        return modeFormats;
    QList<PluginFormat> result;
    for (const QString &raw : *mode.formats) {
        // Raw values that fromRawValue does not recognise are dropped, so the result can be
        // shorter than the stored list.
        if (const auto format = PluginFormats::fromRawValue(raw))
            result.append(*format);
    }
    return result;
}

bool PluginStore::isActive(const PluginMode &mode) const
{
    // held keeps the cached set alive while on refers to it.
    const std::shared_ptr<const QSet<QString>> held = memberSet(mode);
    const QSet<QString> &on = *held;
    if (on.isEmpty())
        return false;
    const QList<PluginFormat> relevant = formats(mode);
    bool any = false;
    for (const PluginItem &item : m_items) {
        if (!relevant.contains(item.format))
            continue;
        any = true;
        // The mode is active only if every item in its formats is enabled exactly when it is a
        // member. An enabled non-member or a disabled member ends the check with false.
        if (item.enabled != on.contains(item.id))
            return false;
    }
    // When no item is in the mode's formats, the mode does not count as active.
    return any;
}

std::pair<int, int> PluginStore::modeCounts(const PluginMode &mode) const
{
    const std::shared_ptr<const QSet<QString>> held = memberSet(mode);
    const QSet<QString> &on = *held;
    const QList<PluginFormat> relevant = formats(mode);
    int memberCount = 0;
    int otherCount = 0;
    for (const PluginItem &item : m_items) {
        if (!relevant.contains(item.format))
            continue;
        if (on.contains(item.id))
            ++memberCount;
        else
            ++otherCount;
    }
    // The pair is (non-members, members) in that order: two members and five others give {5, 2}.
    return {otherCount, memberCount};
}

void PluginStore::stageMode(const PluginMode &mode)
{
    const QSet<QString> on = members(mode);
    // An empty mode stages nothing and reports an error instead.
    if (on.isEmpty()) {
        setLastError(true);
        setLastMessage(StatusMessage::plain(mode.name) + StatusMessage::joint(Joint::label) + LKey::modeEmpty);
        return;
    }
    // The playback engine is staged like any other plug-in here: a mode says exactly what is on.
    const QList<PluginFormat> relevant = formats(mode);
    // Staging starts from the current pending changes, so changes for items outside the mode's
    // formats stay staged.
    QHash<QString, bool> pending = m_pending;
    for (const PluginItem &item : m_items) {
        if (relevant.contains(item.format))
            stageInto(pending, item, on.contains(item.id));
    }
    setPending(std::move(pending));
    m_stagedModeID = mode.id;
    setLastError(false);
    setStagingMessage(StatusMessage::plain(mode.name) + StatusMessage::joint(Joint::dash) + LKey::reviewApply);
}
