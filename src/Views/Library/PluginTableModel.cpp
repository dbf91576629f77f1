#include "Views/Library/PluginTableModel.h"

#include "Model/Store/PluginStore.h"
#include "Platform/HandBack.h"
#include "Platform/WorkPool.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/ShellTexts.h"

PluginTableModel::PluginTableModel(PluginStore &store, QObject *parent)
    : QAbstractTableModel(parent), m_store(store), m_source(PluginRowSource::of(store))
{
    const auto mark = [this](unsigned change) { return [this, change] { m_changes |= change; }; };
    connect(&store, &PluginStore::itemsChanged, this, mark(items));
    connect(&store, &PluginStore::pendingChanged, this, mark(pending));
    connect(&store, &PluginStore::sizesChanged, this, mark(sizes));
    connect(&store, &PluginStore::modesChanged, this, mark(modes));
    connect(&store, &PluginStore::sibeliusKeepChanged, this, mark(keep));
    connect(&store, &PluginStore::workingChanged, this, mark(working));
    connect(&store, &PluginStore::langChanged, this, mark(lang));
    // The store sends changed() once per pass, after the signals of the properties that changed in it.
    connect(&store, &PluginStore::changed, this, &PluginTableModel::storeChanged);
    connect(&m_source, &PluginRowSource::built, this, [this] {
        if (!m_paused)
            takeLatest();
    });
    if (m_source.latest())
        takeLatest();
    else
        regroup();
}

bool PluginTableModel::upToDate() const
{
    return m_build && m_build->isOf(m_store.items());
}

void PluginTableModel::setFilter(std::optional<PluginFormat> filter)
{
    if (filter == m_query.filter)
        return;
    m_query.filter = filter;
    if (m_paused)
        m_queryChanged = true;
    else
        regroup();
}

void PluginTableModel::setSearch(const QString &search)
{
    if (search == m_query.search)
        return;
    m_query.search = search;
    if (m_paused)
        m_queryChanged = true;
    else
        regroup();
}

void PluginTableModel::setSortOrder(const QList<GroupSortKey> &sortOrder)
{
    if (sortOrder == m_query.sortOrder)
        return;
    m_query.sortOrder = sortOrder;
    if (m_paused) {
        m_queryChanged = true;
        return;
    }
    if (!resort() && !m_shown.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
        emit rowsChanged();
    }
}

void PluginTableModel::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused)
        return;
    const bool newRows = m_source.latest() != m_build;
    storeChanged();
    if (std::exchange(m_queryChanged, false) && !newRows)
        regroup();
}

bool PluginTableModel::sortsBySize() const
{
    return std::any_of(m_query.sortOrder.cbegin(), m_query.sortOrder.cend(),
                       [](const GroupSortKey &key) { return key.column == GroupSortKey::Column::size; });
}

void PluginTableModel::storeChanged()
{
    if (m_paused)
        return;
    unsigned what = std::exchange(m_changes, 0);
    if (what & lang) {
        // Sizes are written in the language's words.
        what |= sizes;
    }
    if (m_source.latest() != m_build) {
        // The rows made of the newer list are brought up to date with every change as they are taken.
        takeLatest();
    } else if (what & ~items) {
        // A new list whose rows are still being made greys the check boxes until they come.
        updateRows(what & ~items);
        if ((what & sizes) && sortsBySize())
            resort();
    }
    if ((what & items) && !upToDate() && !m_shown.empty())
        emit dataChanged(index(0, onColumn), index(rowCount() - 1, onColumn));
    if (what & lang)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

PluginTableRow PluginTableModel::makeRow(PluginGroup group, std::optional<QHash<QString, QList<int>>> &modesOf) const
{
    if (!modesOf)
        modesOf = PluginRows::modesByItem(m_store.modes());
    return PluginRows::make(std::move(group), PluginRowFacts::of(m_store), *modesOf, m_sizeTexts, m_wholeRows.size());
}

void PluginTableModel::takeLatest()
{
    const std::shared_ptr<const PluginRowsBuild> build = m_source.latest();
    if (!build || build == m_build)
        return;
    QStringList before = shownIds();
    PluginRows::releaseOffThread(std::exchange(m_build, build), std::exchange(m_index, build->index),
                                 std::exchange(m_wholeRows, build->rows));
    ownRowsLater();
    // What changed in the store while the rows were made.
    const PluginRowFacts &facts = build->facts;
    unsigned what = 0;
    const auto mark = [&what](bool changed, Change change) { what |= changed ? unsigned(change) : 0U; };
    mark(facts.pending != m_store.pending(), pending);
    // Sizes set since are compared where they touch the rows, not here as well.
    mark(!facts.sizes.isSharedWith(m_store.sizes()) || facts.lang != m_store.lang(), sizes);
    mark(facts.lang != m_store.lang(), lang);
    mark(facts.modes != m_store.modes(), modes);
    mark(facts.sibeliusKeep != m_store.sibeliusKeep(), keep);
    m_lastPending = facts.pending;
    m_lastSizes = facts.sizes;
    bool all = false;
    if (what) {
        QHash<QString, QList<int>> modesOf;
        if (what & (modes | keep))
            modesOf = PluginRows::modesByItem(m_store.modes());
        updateWholeRows(what, modesOf, all);
    }
    regroup(&before);
    PluginRows::releaseOffThread(std::move(before));
}

void PluginTableModel::ownRowsLater()
{
    if (m_wholeRows.size() < PluginRowSource::madeOnTheSpotBelow)
        return;
    workPool().start([back = HandBackTo(this), rows = m_wholeRows, shared = m_wholeRows.constData()]() mutable {
        rows.detach();
        back([rows = std::move(rows), shared](PluginTableModel &model) mutable {
            // Unless a row was written meanwhile (which copied them all) or newer rows came.
            if (model.m_wholeRows.constData() == shared)
                std::swap(model.m_wholeRows, rows);
            PluginRows::releaseOffThread(std::move(rows));
        });
    });
}

void PluginTableModel::regroup(const QStringList *idsBefore)
{
    const GroupSelection selection = selectGroups(m_index, m_query.filter, m_query.search);
    const auto sameCopies = [](const PluginGroup &a, const PluginGroup &b) {
        if (a.items.size() != b.items.size())
            return false;
        for (qsizetype i = 0; i < a.items.size(); ++i) {
            if (a.items[i].id != b.items[i].id || a.items[i].currentPath != b.items[i].currentPath)
                return false;
        }
        return true;
    };
    // Products of which only some copies pass get rows of their own, reused while their copies stay the same.
    std::optional<QHash<QString, QList<int>>> modesOf;
    QList<PluginTableRow> partial;
    std::vector<GroupSortEntry> entries;
    entries.reserve(selection.picks.size());
    std::vector<Shown> picked;
    picked.reserve(selection.picks.size());
    for (const GroupSelection::Pick &pick : selection.picks) {
        if (pick.whole) {
            // Read with at(): the rows are shared with the build they came from until one changes, and a
            // writable access would copy all of them here.
            entries.push_back({m_wholeRows.at(pick.key).group.size, m_index.nameRank(pick.key)});
            picked.push_back({pick.key});
            continue;
        }
        PluginGroup group = m_index.group(selection.passing(m_index, pick), m_store.sizes());
        const int old = idsBefore ? -1 : rowOfKey(pick.key);
        const qsizetype oldPartial = old >= 0 ? m_shown[size_t(old)].partial : -1;
        if (oldPartial >= 0 && sameCopies(m_partialRows[oldPartial].group, group))
            partial.append(m_partialRows[oldPartial]);
        else
            partial.append(makeRow(std::move(group), modesOf));
        entries.push_back({partial.last().group.size, m_index.nameRank(pick.key)});
        picked.push_back({pick.key, partial.size() - 1});
    }
    std::vector<Shown> shown;
    shown.reserve(picked.size());
    for (qsizetype p : sortedOrder(entries, m_query.sortOrder))
        shown.push_back(picked[size_t(p)]);
    publish(std::move(shown), &partial, idsBefore);
}

int PluginTableModel::rowOfKey(int key) const
{
    return key >= 0 && size_t(key) < m_rowOfKey.size() ? m_rowOfKey[size_t(key)] : -1;
}

QStringList PluginTableModel::shownIds() const
{
    QStringList ids;
    ids.reserve(rowCount());
    for (int r = 0; r < rowCount(); ++r)
        ids.append(row(r).group.id);
    return ids;
}

bool PluginTableModel::resort()
{
    std::vector<GroupSortEntry> entries;
    entries.reserve(m_shown.size());
    for (int r = 0; r < rowCount(); ++r)
        entries.push_back({row(r).group.size, m_index.nameRank(m_shown[size_t(r)].key)});
    const std::vector<qsizetype> order = sortedOrder(entries, m_query.sortOrder);
    bool moved = false;
    for (size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != qsizetype(i);
    if (!moved)
        return false;
    std::vector<Shown> shown;
    shown.reserve(order.size());
    for (qsizetype r : order)
        shown.push_back(m_shown[size_t(r)]);
    publish(std::move(shown), nullptr);
    return true;
}

void PluginTableModel::publish(std::vector<Shown> shown, QList<PluginTableRow> *partial, const QStringList *idsBefore)
{
    bool sameRows;
    if (idsBefore) {
        sameRows = qsizetype(shown.size()) == idsBefore->size();
        for (size_t i = 0; sameRows && i < shown.size(); ++i)
            sameRows = m_wholeRows.at(shown[i].key).group.id == (*idsBefore)[qsizetype(i)];
    } else {
        sameRows = shown.size() == m_shown.size();
        for (size_t i = 0; sameRows && i < shown.size(); ++i)
            sameRows = shown[i].key == m_shown[i].key;
    }
    const auto replace = [&] {
        m_shown = std::move(shown);
        if (partial)
            m_partialRows = std::move(*partial);
        m_rowOfKey.assign(size_t(m_index.keyCount()), -1);
        m_fileCount = 0;
        for (int r = 0; r < rowCount(); ++r) {
            m_rowOfKey[size_t(m_shown[size_t(r)].key)] = r;
            m_fileCount += int(row(r).group.items.size());
        }
    };
    if (sameRows) {
        replace();
        if (!m_shown.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
    } else {
        beginResetModel();
        replace();
        endResetModel();
    }
    emit rowsChanged();
}

void PluginTableModel::updateRow(PluginTableRow &row, unsigned what, const QHash<QString, QList<int>> &modesOf,
                                 PluginRows::SizeTexts &texts) const
{
    if (what & pending)
        PluginRows::updateStates(row, m_store.pending());
    if (what & sizes)
        PluginRows::updateSize(row, m_store.sizes(), texts, m_store.lang(), m_wholeRows.size(), !(what & lang));
    if (what & (modes | keep))
        PluginRows::updateMarks(row, m_store.modes(), modesOf, m_store.sibeliusKeep());
}

void PluginTableModel::updateEveryRow(QList<PluginTableRow> &rows, unsigned what,
                                      const QHash<QString, QList<int>> &modesOf) const
{
    const int count = int(rows.size());
    if (PluginRows::partsOf(count) == 1) {
        for (PluginTableRow &row : rows)
            updateRow(row, what, modesOf);
        return;
    }
    // Fifty thousand rows hold the main thread for tens of milliseconds when the language or the modes change, mostly
    // looking up each copy's size and modes: the parts are done on this thread and on the pool's free threads, each
    // with size texts of its own (a size that stayed keeps its text), all reading the store's values.
    PluginTableRow *data = rows.data();
    PluginRows::inParts(count, [&](int begin, int end) {
        PluginRows::SizeTexts texts;
        for (int r = begin; r < end; ++r)
            updateRow(data[r], what, modesOf, texts);
    });
}

namespace {

// Calls `touch` with each key whose value differs between the two tables, or that only one of them holds.
template <typename Value, typename Touch>
void touchChanged(const QHash<QString, Value> &before, const QHash<QString, Value> &now, const Touch &touch)
{
    if (before.isSharedWith(now))
        return;
    qsizetype kept = 0;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto was = before.constFind(it.key());
        kept += was == before.cend() ? 0 : 1;
        if (was == before.cend() || *was != *it)
            touch(it.key());
    }
    // Every key before is still there: none went.
    if (kept == before.size())
        return;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!now.contains(it.key()))
            touch(it.key());
    }
}

} // namespace

bool PluginTableModel::onlySomeRows(unsigned what)
{
    return (what & (pending | sizes)) && !(what & ~(pending | sizes | working));
}

QSet<int> PluginTableModel::updateWholeRows(unsigned what, const QHash<QString, QList<int>> &modesOf, bool &all)
{
    // Staged changes usually touch a few copies, and sizes measured after a rescan a few more: only the rows holding
    // a copy whose staged state or size changed are redone.
    const bool some = onlySomeRows(what);
    QSet<int> touched;
    const QHash<QString, bool> &staging = m_store.pending();
    const QHash<QString, qint64> &measured = m_store.sizes();
    if (some) {
        const auto touch = [this, &touched](const QString &id) {
            if (const int key = m_index.keyOfId(id); key >= 0)
                touched.insert(key);
        };
        if (what & pending)
            touchChanged(m_lastPending, staging, touch);
        if (what & sizes)
            touchChanged(m_lastSizes, measured, touch);
    }
    m_lastPending = staging;
    m_lastSizes = measured;
    // Past this many, the rows are done in parts on several threads.
    const qsizetype manyRows = 4096;
    all = (!some && (what & (pending | sizes | modes | keep))) || touched.size() > manyRows;
    if (all) {
        updateEveryRow(m_wholeRows, what, modesOf);
    } else if (some) {
        for (int key : std::as_const(touched))
            updateRow(m_wholeRows[key], what, modesOf);
    }
    return touched;
}

void PluginTableModel::updateRows(unsigned what)
{
    QHash<QString, QList<int>> modesOf;
    if (what & (modes | keep))
        modesOf = PluginRows::modesByItem(m_store.modes());
    bool all = false;
    const QSet<int> touched = updateWholeRows(what, modesOf, all);
    // A shown row of all copies is the kept row itself; a row of some copies is redone on its own.
    if (all)
        updateEveryRow(m_partialRows, what, modesOf);
    int first = rowCount();
    int last = -1;
    for (int key : touched) {
        const int r = all ? -1 : rowOfKey(key);
        if (r < 0)
            continue;
        if (const qsizetype partial = m_shown[size_t(r)].partial; partial >= 0)
            updateRow(m_partialRows[partial], what, modesOf);
        first = std::min(first, r);
        last = std::max(last, r);
    }
    if (m_shown.empty())
        return;
    if (all || !onlySomeRows(what)) {
        // Every row, painted again for the language or the busy flag too.
        first = 0;
        last = rowCount() - 1;
    }
    if (what & working) {
        // The check boxes' enabled state: the whole column.
        emit dataChanged(index(0, onColumn), index(rowCount() - 1, onColumn));
    }
    // Only the visible rows are painted again.
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, columnCount_ - 1));
    emit rowsChanged();
}

bool PluginTableModel::toggleRow(int r)
{
    return toggleRows({r});
}

bool PluginTableModel::toggleRows(const QList<int> &rows)
{
    if (m_store.working() || !upToDate())
        return false;
    // Copies of the items: the store's change rebuilds the rows.
    QList<std::pair<PluginItem, bool>> desired;
    for (int r : rows) {
        if (r < 0 || r >= rowCount())
            continue;
        const bool value = row(r).check != Qt::Checked;
        for (const PluginItem &item : std::as_const(row(r).group.items))
            desired.append({item, value});
    }
    if (desired.isEmpty())
        return false;
    m_store.setDesired(desired);
    return true;
}

int PluginTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int PluginTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant PluginTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PluginTableRow &row = this->row(index.row());
    switch (role) {
    case GroupIdRole: return row.group.id;
    case VendorRole: return row.group.vendor;
    case Qt::CheckStateRole:
        return index.column() == onColumn ? QVariant(row.check) : QVariant();
    case Qt::DisplayRole:
        switch (index.column()) {
        case nameColumn: return row.group.name;
        case formatsColumn: {
            QStringList labels;
            for (const PluginTableRow::Badge &badge : row.badges)
                labels.append(PluginFormats::rawValue(badge.format));
            return labels.join(QLatin1Char(' '));
        }
        case sizeColumn: return row.sizeText;
        case modesColumn: return row.modesText;
        default: return {};
        }
    case Qt::AccessibleTextRole:
        // The check box says which product it turns on or off; its column's heading ("On") is its description.
        if (index.column() == onColumn)
            return row.group.name;
        if (index.column() == formatsColumn) {
            // The badges show a copy that is off by colour alone; a screen reader says it.
            QStringList labels;
            for (const PluginTableRow::Badge &badge : row.badges) {
                const QString label = PluginFormats::rawValue(badge.format);
                labels.append(badge.on ? label
                                       : label + QStringLiteral(" (") + ShellTexts::switchedOff(m_store.lang())
                                             + QLatin1Char(')'));
            }
            return labels.join(QStringLiteral(", "));
        }
        return data(index, Qt::DisplayRole);
    case Qt::AccessibleDescriptionRole:
        return index.column() == onColumn ? QVariant(loc(LKey::colOn, m_store.lang())) : QVariant();
    default: return {};
    }
}

bool PluginTableModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    // The stock check box handling asks for on after off or mixed and off after on, which is the rule here too.
    if (!index.isValid() || index.column() != onColumn || role != Qt::CheckStateRole)
        return false;
    return toggleRow(index.row());
}

Qt::ItemFlags PluginTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // While a scan or an apply runs, the check box is greyed and takes no clicks: the scan that ends the work would
    // wipe what it staged. So it is while the rows of a new list are made: the copies a row holds may be gone.
    if (index.column() == onColumn) {
        return m_store.working() || !upToDate() ? Qt::ItemIsSelectable
                                                 : Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant PluginTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const Lang lang = m_store.lang();
    switch (section) {
    case onColumn: return loc(LKey::colOn, lang);
    case nameColumn: return loc(LKey::sortName, lang);
    case formatsColumn: return loc(LKey::colFormats, lang);
    case sizeColumn: return loc(LKey::size, lang);
    case modesColumn: return loc(LKey::modesLabel, lang);
    default: return {};
    }
}
