/*
 * Makes and keeps the rows of the plug-in table, one per grouping key, from the store's item list
 * and a snapshot of its staged states, sizes, modes, Sibelius exceptions and language.
 * PluginRowsBuild::make turns a list and its facts into an index and rows: it remakes them from
 * the previous build when the list is unchanged or its groups can be matched, and only otherwise
 * formats every row afresh. PluginRowSource, a single child of the store, starts a build on each
 * change of the store's list and publishes the newest one through built(). Large lists are built
 * on the work pool in parts, each part with its own size-text cache.
 */
#include "Views/Library/PluginTableRows.h"
#include "Platform/WorkPool.h"

#include "Model/Store/PluginStore.h"
#include "Platform/DiskUsage.h"
#include "Platform/HandBack.h"
#include "Views/Kit/Formatting.h"

#include <QThreadPool>

#include <algorithm>

PluginRowFacts PluginRowFacts::of(const PluginStore &store)
{
    return {store.pending(), store.sizes(), store.modes(), store.sibeliusKeep(), store.lang()};
}

namespace PluginRows {

QHash<QString, QList<int>> modesByItem(const QList<PluginMode> &modes)
{
    QHash<QString, QList<int>> modesOf;
    for (int m = 0; m < modes.size(); ++m) {
        // A mode without an id list marks no item.
        if (!modes[m].ids)
            continue;
        for (const QString &id : *modes[m].ids) {
            QList<int> &list = modesOf[id];
            // An id listed twice in one mode gets that mode's index once, so each list stays
            // ascending and unique, e.g. modes 0 and 2 holding "a" give "a" → [0, 2].
            if (list.isEmpty() || list.last() != m)
                list.append(m);
        }
    }
    return modesOf;
}

const QString &SizeTexts::text(qint64 size, Lang lang, qsizetype rows)
{
    // Cached texts are in one language, so a new language drops them all.
    if (lang != m_lang) {
        m_texts.clear();
        m_lang = lang;
    }
    auto found = m_texts.constFind(size);
    if (found == m_texts.cend()) {
        // Sizes of a library that was measured again replace the old ones; the cache never outgrows a few of them.
        if (m_texts.size() > 4 * qMax<qsizetype>(rows, 1024))
            m_texts.clear();
        // A size of zero or less shows no text.
        found = m_texts.insert(size, size > 0 ? Formatting::bytes(size, lang) : QString());
    }
    return *found;
}

void updateStates(PluginTableRow &row, const QHash<QString, bool> &pending)
{
    row.badges.resize(row.group.items.size());
    int on = 0;
    for (qsizetype i = 0; i < row.group.items.size(); ++i) {
        const PluginItem &item = row.group.items[i];
        const auto staged = pending.constFind(item.id);
        // A staged value wins over the item's own state, and the badge records that it is staged.
        const bool effective = staged == pending.cend() ? item.enabled : *staged;
        row.badges[i] = {item.format, effective, staged != pending.cend()};
        on += effective ? 1 : 0;
    }
    // Tested for zero first, so a row with no items is unchecked; with 3 items of which 2 are on
    // it is partially checked.
    row.check = on == 0 ? Qt::Unchecked : (on == row.group.items.size() ? Qt::Checked : Qt::PartiallyChecked);
}

void updateSize(PluginTableRow &row, const QHash<QString, qint64> &sizes, SizeTexts &texts, Lang lang, qsizetype rows,
                bool sameLang)
{
    qint64 size = 0;
    for (const PluginItem &item : std::as_const(row.group.items))
        size = addBytes(size, sizes.value(item.id, 0));
    // In the same language an unchanged sum keeps its text and the cache is not touched; a new
    // language always formats again.
    if (sameLang && size == row.group.size)
        return;
    row.group.size = size;
    row.sizeText = texts.text(size, lang, rows);
}

void updateMarks(PluginTableRow &row, const QList<PluginMode> &modes, const QHash<QString, QList<int>> &modesOf,
                 const QSet<QString> &sibeliusKeep)
{
    QList<int> member;
    bool kept = false;
    for (const PluginItem &item : std::as_const(row.group.items)) {
        if (const auto found = modesOf.constFind(item.id); found != modesOf.cend())
            member.append(*found);
        kept = kept || sibeliusKeep.contains(item.id);
    }
    row.sibeliusKept = kept;
    row.modesText.clear();
    if (!member.isEmpty()) {
        std::sort(member.begin(), member.end());
        // Items of one product in the same mode would list its name more than once without this.
        member.erase(std::unique(member.begin(), member.end()), member.end());
        QStringList names;
        for (int m : std::as_const(member))
            names.append(modes[m].name);
        row.modesText = names.join(QStringLiteral(", "));
    }
    // The group's id is its name lower-cased: the same test as the store's, without lower-casing again.
    row.playbackEngine = std::any_of(PluginStore::whitelist.cbegin(), PluginStore::whitelist.cend(),
                                     [&row](const QString &fragment) { return row.group.id.contains(fragment); });
}

bool sameRows(const QList<PluginItem> &a, const QList<PluginItem> &b)
{
    if (a.size() != b.size())
        return false;
    // Lists sharing their data are equal without comparing each item.
    if (a.constData() == b.constData())
        return true;
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), sameShownItem);
}

PluginTableRow make(PluginGroup group, const PluginRowFacts &facts, const QHash<QString, QList<int>> &modesOf,
                    SizeTexts &texts, qsizetype rows)
{
    PluginTableRow row;
    row.group = std::move(group);
    updateStates(row, facts.pending);
    row.sizeText = texts.text(row.group.size, facts.lang, rows);
    updateMarks(row, facts.modes, modesOf, facts.sibeliusKeep);
    return row;
}

} // namespace PluginRows

namespace {

// The rows of a list made with `index`, each kept name whose group is the same as before (`sameGroup[key]`, the
// previous key, or -1) lent by `previous`: copied, holding the new list's items, and brought up to date where the
// facts differ. Far cheaper than making every row again, which formats every size.
std::shared_ptr<const PluginRowsBuild> remakeRows(const PluginRowsBuild &previous, GroupingIndex index,
                                                  const std::vector<int> *sameGroup, QList<PluginItem> items,
                                                  PluginRowFacts facts)
{
    auto build = std::make_shared<PluginRowsBuild>();
    build->index = std::move(index);
    build->items = std::move(items);
    const GroupingIndex &built = build->index;
    const QList<PluginItem> &list = build->items;
    const PluginRowFacts &before = previous.facts;
    const bool states = facts.pending != before.pending;
    const bool sizes = facts.sizes != before.sizes || facts.lang != before.lang;
    const bool sameLang = facts.lang == before.lang;
    const bool marks = facts.modes != before.modes || facts.sibeliusKeep != before.sibeliusKeep;
    const QHash<QString, QList<int>> modesOf = marks || sameGroup ? PluginRows::modesByItem(facts.modes)
                                                                  : QHash<QString, QList<int>>();
    const int keys = built.keyCount();
    build->rows.resize(keys);
    PluginTableRow *rows = build->rows.data();
    // Each part writes only the keys in its range, through one pointer taken before the split, and
    // keeps its own size texts, which are written by every lookup.
    PluginRows::inParts(keys, [&](int begin, int end) {
        PluginRows::SizeTexts texts;
        for (int key = begin; key < end; ++key) {
            // Without a key map every key keeps its own row, as the list holds the same items.
            const int lent = sameGroup ? (*sameGroup)[size_t(key)] : key;
            if (lent < 0) {
                // A key with no matching group before gets a row made from scratch.
                rows[key] = PluginRows::make(built.group(key, facts.sizes), facts, modesOf, texts, keys);
                continue;
            }
            PluginTableRow row = previous.rows.at(lent);
            const std::span<const qsizetype> members = built.members(key);
            QList<PluginItem> copies;
            copies.reserve(qsizetype(members.size()));
            // The lent row keeps its states, size and marks but takes the items of the new list,
            // so the ids and paths it holds are current.
            for (qsizetype i : members)
                copies.append(list[i]);
            row.group.items = std::move(copies);
            row.group.name = list[members.front()].name;
            // Each aspect is redone only when its facts differ from the ones the lent row was made
            // with.
            if (states)
                PluginRows::updateStates(row, facts.pending);
            if (sizes)
                PluginRows::updateSize(row, facts.sizes, texts, facts.lang, keys, sameLang);
            if (marks)
                PluginRows::updateMarks(row, facts.modes, modesOf, facts.sibeliusKeep);
            rows[key] = std::move(row);
        }
    });
    build->facts = std::move(facts);
    return build;
}

} // namespace

std::shared_ptr<const PluginRowsBuild> PluginRowsBuild::make(QList<PluginItem> items, PluginRowFacts facts,
                                                             const PluginRowsBuild *previous)
{
    // Same items as before: the index is reused and every row is lent by its own key.
    if (previous && PluginRows::sameRows(previous->items, items)) {
        GroupingIndex index = previous->index.withItems(items);
        return remakeRows(*previous, std::move(index), nullptr, std::move(items), std::move(facts));
    }
    if (previous) {
        std::vector<int> sameGroup;
        // When the index can be updated from the previous one, sameGroup maps each new key to the
        // key of the same group before, or -1.
        if (std::optional<GroupingIndex> index = GroupingIndex::changedFrom(previous->index, items, sameGroup))
            return remakeRows(*previous, std::move(*index), &sameGroup, std::move(items), std::move(facts));
    }
    // No previous build, or no way to match its groups: every row is made and formatted anew.
    auto build = std::make_shared<PluginRowsBuild>();
    build->index = GroupingIndex(items);
    build->items = std::move(items);
    const GroupingIndex &index = build->index;
    const QHash<QString, QList<int>> modesOf = PluginRows::modesByItem(facts.modes);
    build->rows.resize(index.keyCount());
    PluginTableRow *rows = build->rows.data();
    PluginRows::inParts(index.keyCount(), [&](int begin, int end) {
        PluginRows::SizeTexts texts;
        for (int key = begin; key < end; ++key)
            rows[key] = PluginRows::make(index.group(key, facts.sizes), facts, modesOf, texts, index.keyCount());
    });
    build->facts = std::move(facts);
    return build;
}

PluginRowSource &PluginRowSource::of(PluginStore &store)
{
    // One source per store, found among its direct children; a new one is parented to the store,
    // which owns it.
    if (auto *source = store.findChild<PluginRowSource *>(QString(), Qt::FindDirectChildrenOnly))
        return *source;
    return *new PluginRowSource(store);
}

PluginRowSource::PluginRowSource(PluginStore &store)
    : QObject(&store), m_store(store),
      m_run([](std::function<void()> job) { workPool().start(std::move(job)); })
{
    connect(&store, &PluginStore::itemsChanged, this, &PluginRowSource::itemsChanged);
    // The first build starts at once, for the list the store holds now.
    itemsChanged();
}

bool PluginRowSource::isCurrent() const
{
    return m_latest && m_latest->isOf(m_store.items());
}

void PluginRowSource::itemsChanged()
{
    const QList<PluginItem> &items = m_store.items();
    // Nothing is started when the latest build is of the store's list, or when a build still in
    // flight was started for that same list data.
    if (isCurrent() || (m_requested != m_published && m_building.constData() == items.constData()))
        return;
    // Each request gets a higher generation, so results that arrive out of order can be told
    // apart.
    const quint64 generation = ++m_requested;
    m_building = items;
    PluginRowFacts facts = PluginRowFacts::of(m_store);
    const auto publish = [generation](PluginRowSource &source, std::shared_ptr<const PluginRowsBuild> build) {
        // A build of an older list than the latest's is of no use; one of a list older than the store's is still
        // closer to it than the latest.
        if (generation <= source.m_published)
            return;
        source.m_published = generation;
        PluginRows::releaseOffThread(std::exchange(source.m_latest, std::move(build)));
        // Once the newest request is published, no build is in flight, and the list held for the
        // in-flight test is let go.
        if (source.m_published == source.m_requested)
            source.m_building = {};
        emit source.built();
    };
    // Small lists are built here at once, so built() is emitted before this call returns.
    if (items.size() < m_onTheSpotBelow) {
        publish(*this, PluginRowsBuild::make(items, std::move(facts), m_latest.get()));
        return;
    }
    m_run([back = HandBackTo(this), items, facts = std::move(facts), previous = m_latest, publish]() mutable {
        std::shared_ptr<const PluginRowsBuild> build =
            PluginRowsBuild::make(std::move(items), std::move(facts), previous.get());
        // The worker drops its reference to the previous build before handing back, so only the
        // new build travels back to the source.
        previous.reset();
        back([build = std::move(build), publish](PluginRowSource &source) mutable { publish(source, std::move(build)); });
    });
}
