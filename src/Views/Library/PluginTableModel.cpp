#include "Views/Library/PluginTableModel.h"

#include "Model/Store/PluginStore.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/ShellTexts.h"

PluginTableModel::PluginTableModel(PluginStore &store, QObject *parent)
    : QAbstractTableModel(parent), m_store(store), m_index(store.items())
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
    rebuildWholeRows();
    regroup();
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
    const bool newList = m_changes & items;
    storeChanged();
    if (std::exchange(m_queryChanged, false) && !newList)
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
        m_sizeTexts.clear();
        what |= sizes;
    }
    if (what & items) {
        const QStringList before = shownIds();
        m_index = GroupingIndex(m_store.items());
        rebuildWholeRows();
        regroup(&before);
    } else if (what) {
        updateRows(what);
        if ((what & sizes) && sortsBySize())
            resort();
    }
    if (what & lang)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

QHash<QString, QList<int>> PluginTableModel::modesByItem() const
{
    QHash<QString, QList<int>> modesOf;
    const QList<PluginMode> &modes = m_store.modes();
    for (int m = 0; m < modes.size(); ++m) {
        if (!modes[m].ids)
            continue;
        for (const QString &id : *modes[m].ids) {
            QList<int> &list = modesOf[id];
            if (list.isEmpty() || list.last() != m)
                list.append(m);
        }
    }
    return modesOf;
}

void PluginTableModel::updateStates(PluginTableRow &row) const
{
    const QHash<QString, bool> &pending = m_store.pending();
    row.badges.resize(row.group.items.size());
    int on = 0;
    for (qsizetype i = 0; i < row.group.items.size(); ++i) {
        const PluginItem &item = row.group.items[i];
        const auto staged = pending.constFind(item.id);
        const bool effective = staged == pending.cend() ? item.enabled : *staged;
        row.badges[i] = {item.format, effective, staged != pending.cend()};
        on += effective ? 1 : 0;
    }
    row.check = on == 0 ? Qt::Unchecked : (on == row.group.items.size() ? Qt::Checked : Qt::PartiallyChecked);
}

void PluginTableModel::updateSize(PluginTableRow &row) const
{
    const QHash<QString, qint64> &sizes = m_store.sizes();
    qint64 size = 0;
    for (const PluginItem &item : std::as_const(row.group.items))
        size = addBytes(size, sizes.value(item.id, 0));
    row.group.size = size;
    row.sizeText = sizeText(size);
}

const QString &PluginTableModel::sizeText(qint64 size) const
{
    auto found = m_sizeTexts.constFind(size);
    if (found == m_sizeTexts.cend()) {
        // Sizes of a library that was measured again replace the old ones; the cache never outgrows a few of them.
        if (m_sizeTexts.size() > 4 * qMax<qsizetype>(m_wholeRows.size(), 1024))
            m_sizeTexts.clear();
        found = m_sizeTexts.insert(size, size > 0 ? Formatting::bytes(size, m_store.lang()) : QString());
    }
    return *found;
}

void PluginTableModel::updateMarks(PluginTableRow &row, const QHash<QString, QList<int>> &modesOf) const
{
    const QList<PluginMode> &modes = m_store.modes();
    QList<int> member;
    bool kept = false;
    const QSet<QString> &keep = m_store.sibeliusKeep();
    for (const PluginItem &item : std::as_const(row.group.items)) {
        if (const auto found = modesOf.constFind(item.id); found != modesOf.cend())
            member.append(*found);
        kept = kept || keep.contains(item.id);
    }
    row.sibeliusKept = kept;
    row.modesText.clear();
    if (!member.isEmpty()) {
        std::sort(member.begin(), member.end());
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

PluginTableRow PluginTableModel::makeRow(PluginGroup group, std::optional<QHash<QString, QList<int>>> &modesOf) const
{
    PluginTableRow row;
    row.group = std::move(group);
    updateStates(row);
    row.sizeText = sizeText(row.group.size);
    if (!modesOf)
        modesOf = modesByItem();
    updateMarks(row, *modesOf);
    return row;
}

void PluginTableModel::rebuildWholeRows()
{
    // The rows built here show the staged changes as they are now; later ones arrive as updates.
    m_lastPending = m_store.pending();
    std::optional<QHash<QString, QList<int>>> modesOf;
    QList<PluginTableRow> rows;
    rows.reserve(m_index.keyCount());
    for (int key = 0; key < m_index.keyCount(); ++key)
        rows.append(makeRow(m_index.group(key, m_store.sizes()), modesOf));
    m_wholeRows = std::move(rows);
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
            entries.push_back({m_wholeRows[pick.key].group.size, m_index.nameRank(pick.key)});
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
            sameRows = m_wholeRows[shown[i].key].group.id == (*idsBefore)[qsizetype(i)];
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

void PluginTableModel::updateRow(PluginTableRow &row, unsigned what, const QHash<QString, QList<int>> &modesOf) const
{
    if (what & pending)
        updateStates(row);
    if (what & sizes)
        updateSize(row);
    if (what & (modes | keep))
        updateMarks(row, modesOf);
}

void PluginTableModel::updateRows(unsigned what)
{
    // Staged changes usually touch a few copies: only the rows holding one whose staged state changed are redone.
    const bool onlyStaged = (what & pending) && !(what & ~(pending | working));
    QSet<int> touched;
    const QHash<QString, bool> &staging = m_store.pending();
    if (onlyStaged) {
        const auto touch = [this, &touched](const QString &id) {
            if (const int key = m_index.keyOfId(id); key >= 0)
                touched.insert(key);
        };
        for (auto it = staging.cbegin(); it != staging.cend(); ++it) {
            const auto before = m_lastPending.constFind(it.key());
            if (before == m_lastPending.cend() || *before != *it)
                touch(it.key());
        }
        for (auto it = m_lastPending.cbegin(); it != m_lastPending.cend(); ++it) {
            if (!staging.contains(it.key()))
                touch(it.key());
        }
    }
    m_lastPending = staging;
    QHash<QString, QList<int>> modesOf;
    if (what & (modes | keep))
        modesOf = modesByItem();
    const bool rowChange = what & (pending | sizes | modes | keep);
    int first = rowCount();
    int last = -1;
    // A shown row of all copies is the kept row itself; a row of some copies is redone on its own.
    const auto update = [&](int key) {
        updateRow(m_wholeRows[key], what, modesOf);
        const int r = rowOfKey(key);
        if (r < 0)
            return;
        if (const qsizetype partial = m_shown[size_t(r)].partial; partial >= 0)
            updateRow(m_partialRows[partial], what, modesOf);
        first = std::min(first, r);
        last = std::max(last, r);
    };
    if (onlyStaged) {
        for (int key : std::as_const(touched))
            update(key);
    } else if (rowChange) {
        for (int key = 0; key < m_wholeRows.size(); ++key)
            update(key);
    }
    if (m_shown.empty())
        return;
    if (!onlyStaged) {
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
    if (m_store.working())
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
        if (index.column() == onColumn)
            return loc(LKey::colOn, m_store.lang());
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
    // wipe what it staged.
    if (index.column() == onColumn)
        return m_store.working() ? Qt::ItemIsSelectable : Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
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
