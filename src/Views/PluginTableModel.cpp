/*
 * Presents the plug-in store as a table with one row per product group, each row holding its check
 * state, format badges, size text, mode names and flags, all worked out ahead of time. The store's
 * property signals only set bits in m_changes. When changed() arrives, storeChanged reads and
 * clears those bits and picks the cheapest refresh. A full regroup runs when items changed, or
 * when sizes changed while sorting by size. Otherwise updateRows patches the rows in place. Check
 * clicks go through toggleRow to the store, and the store's signals then bring the result back
 * along the same path.
 */
#include "Views/PluginTableModel.h"

#include "Model/PluginStore.h"
#include "Views/Formatting.h"

// m_index is built here from the items the store holds now; storeChanged rebuilds it whenever the
// items change.
PluginTableModel::PluginTableModel(PluginStore &store, QObject *parent)
    : QAbstractTableModel(parent), m_store(store), m_index(store.items())
{
    // mark(change) returns a slot that only ORs its bit into m_changes, so several property
    // signals in one pass of the store cost a single refresh in storeChanged.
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
    // Every row is built from scratch, since there are no old rows to take over yet.
    regroup(false);
}

// Each query setter returns early on an equal value, so repeated calls cost nothing; a changed
// value regroups without the false argument that store changes pass, so unchanged rows may be
// reused.
void PluginTableModel::setFilter(std::optional<PluginFormat> filter)
{
    if (filter == m_query.filter)
        return;
    m_query.filter = filter;
    regroup();
}

void PluginTableModel::setSearch(const QString &search)
{
    if (search == m_query.search)
        return;
    m_query.search = search;
    regroup();
}

void PluginTableModel::setSortOrder(const QList<GroupSortKey> &sortOrder)
{
    if (sortOrder == m_query.sortOrder)
        return;
    m_query.sortOrder = sortOrder;
    regroup();
}

// True when any sort key is the size column; storeChanged uses it to tell whether new sizes can
// reorder the rows.
bool PluginTableModel::sortsBySize() const
{
    return std::any_of(m_query.sortOrder.cbegin(), m_query.sortOrder.cend(),
                       [](const GroupSortKey &key) { return key.column == GroupSortKey::Column::size; });
}

void PluginTableModel::storeChanged()
{
    // Reading and clearing happen in one step, so a property signal that arrives during this
    // refresh stays marked for the next pass.
    const unsigned what = std::exchange(m_changes, 0);
    // New items invalidate the grouping index, so it is rebuilt first; regroup(false) then
    // recomputes every row, because an old row may describe items that changed.
    if (what & items) {
        m_index = GroupingIndex(m_store.items());
        regroup(false);
    } else if ((what & sizes) && sortsBySize()) {
        regroup(false);
    } else if (what) {
        updateRows(what);
    }
    // Runs in addition to whichever branch above ran, so a language change together with other
    // changes still relabels the header.
    if (what & lang)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

// Maps each item id to the indexes of the modes that list it, in ascending order because modes are
// visited in order. A mode whose ids are null is skipped. The last() test drops an id listed twice
// in one mode: if mode 3 lists x twice, x maps to [3], not [3, 3].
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

// A staged value in pending overrides the item's enabled flag, and each badge records the format,
// the effective state and whether it is staged. For example, 2 of 3 copies on gives
// PartiallyChecked. An empty group has on == 0 and counts as Unchecked, because that test comes
// first.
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

// Adds up the measured sizes with addBytes, with an unmeasured item counting 0, and writes both
// the group's size and its text.
void PluginTableModel::updateSize(PluginTableRow &row) const
{
    const QHash<QString, qint64> &sizes = m_store.sizes();
    qint64 size = 0;
    for (const PluginItem &item : std::as_const(row.group.items))
        size = addBytes(size, sizes.value(item.id, 0));
    row.group.size = size;
    row.sizeText = sizeText(size);
}

// Formats each distinct size once and returns a reference into the cache; a size of 0 or less maps
// to an empty text.
const QString &PluginTableModel::sizeText(qint64 size) const
{
    auto found = m_sizeTexts.constFind(size);
    if (found == m_sizeTexts.cend()) {
        // Sizes of a library that was measured again replace the old ones; the cache never outgrows a few of them.
        if (m_sizeTexts.size() > 4 * qMax<qsizetype>(m_rows.size(), 1024))
            m_sizeTexts.clear();
        // The cache is cleared before this insertion, never after it, so the reference returned
        // always points at a live entry. The clearing threshold is 4 times the row count, and at
        // least 4096.
        found = m_sizeTexts.insert(size, size > 0 ? Formatting::bytes(size) : QString());
    }
    return *found;
}

// Gathers the mode indexes of all the group's copies, and sets kept when any copy's id is in the
// store's keep set.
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
        // Sorting and then unique leave each mode once, in index order: copies in modes [2] and
        // [0, 2] give [0, 2], so the text is the names of modes 0 and 2 joined with ", ".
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

void PluginTableModel::regroup(bool regroupOnly)
{
    // Snapshots the staged states, so that a later updateRows can tell which of them changed since
    // this rebuild.
    m_lastPending = m_store.pending();
    QList<PluginGroup> groups = makeGroups(m_index, m_store.sizes(), m_query);
    // sameRows holds when the new groups have the same ids in the same order as the current rows;
    // then a dataChanged over the whole table replaces a model reset.
    bool sameRows = groups.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < groups.size(); ++i)
        sameRows = groups[i].id == m_rows[i].group.id;

    // Filled in lazily, so when every row is reused, modesByItem never runs.
    std::optional<QHash<QString, QList<int>>> modesOf; // worked out when a row needs it
    QList<PluginTableRow> rows;
    rows.reserve(groups.size());
    QHash<QString, int> rowOf;
    rowOf.reserve(groups.size());
    int files = 0;
    // Copies match only when their count, their ids and their current paths are the same, pair by
    // pair in order.
    const auto sameCopies = [](const PluginGroup &a, const PluginGroup &b) {
        if (a.items.size() != b.items.size())
            return false;
        for (qsizetype i = 0; i < a.items.size(); ++i) {
            if (a.items[i].id != b.items[i].id || a.items[i].currentPath != b.items[i].currentPath)
                return false;
        }
        return true;
    };
    for (PluginGroup &group : groups) {
        // A product whose copies are the ones the row had (a new sort, a search that keeps it) keeps its row's
        // states and texts: they depend on nothing else that changed.
        const int old = regroupOnly ? m_rowOf.value(group.id, -1) : -1;
        PluginTableRow row;
        if (old >= 0 && sameCopies(m_rows[old].group, group)) {
            // Taken over rather than copied: each old row serves one product, and the old list is replaced below.
            row = std::move(m_rows[old]);
            row.group = std::move(group);
        } else {
            row.group = std::move(group);
            updateStates(row);
            row.sizeText = sizeText(row.group.size);
            if (!modesOf)
                modesOf = modesByItem();
            updateMarks(row, *modesOf);
        }
        files += int(row.group.items.size());
        // rowOf maps each group id to its new row index, for row reuse in the next regroup.
        rowOf.insert(row.group.id, int(rows.size()));
        rows.append(std::move(row));
    }

    // m_rowOf is left as it is: the same ids in the same order map to the same indexes.
    if (sameRows) {
        m_rows = std::move(rows);
        m_fileCount = files;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount_ - 1));
    } else {
        // The reset brackets the swap of rows, index and count, so views never see a half-replaced
        // table.
        beginResetModel();
        m_rows = std::move(rows);
        m_rowOf = std::move(rowOf);
        m_fileCount = files;
        endResetModel();
    }
    // Sent on both paths, after the rows are in place.
    emit rowsChanged();
}

void PluginTableModel::updateRows(unsigned what)
{
    // Staged changes usually touch a few copies: only the rows holding one whose staged state changed are redone.
    QSet<QString> staged;
    const QHash<QString, bool> &staging = m_store.pending();
    // The difference is worked out only when staging, possibly with working, is the sole change.
    // Added, changed and removed entries all count: id a going from true to false is changed, and
    // id b no longer staged is removed.
    if ((what & pending) && !(what & ~(pending | working))) {
        for (auto it = staging.cbegin(); it != staging.cend(); ++it) {
            const auto before = m_lastPending.constFind(it.key());
            if (before == m_lastPending.cend() || *before != *it)
                staged.insert(it.key());
        }
        for (auto it = m_lastPending.cbegin(); it != m_lastPending.cend(); ++it) {
            if (!staging.contains(it.key()))
                staged.insert(it.key());
        }
    }
    // The snapshot is taken on every call, so the next difference starts from here even when the
    // table is empty.
    m_lastPending = staging;
    if (m_rows.isEmpty())
        return;
    const bool onlyStaged = (what & pending) && !(what & ~(pending | working));
    QHash<QString, QList<int>> modesOf;
    if (what & (modes | keep))
        modesOf = modesByItem();
    // first and last start crossed, so first <= last becomes true only once a touched row is
    // found; when not only staging changed, every row is redone.
    int first = onlyStaged ? int(m_rows.size()) : 0;
    int last = onlyStaged ? -1 : int(m_rows.size()) - 1;
    for (int r = 0; r < m_rows.size(); ++r) {
        PluginTableRow &row = m_rows[r];
        if (onlyStaged) {
            const bool touched = std::any_of(row.group.items.cbegin(), row.group.items.cend(),
                                             [&staged](const PluginItem &item) { return staged.contains(item.id); });
            if (!touched)
                continue;
            first = std::min(first, r);
            last = std::max(last, r);
        }
        // Each part is redone only for its own bit; working alone recomputes nothing in the rows.
        if (what & pending)
            updateStates(row);
        if (what & sizes)
            updateSize(row);
        if (what & (modes | keep))
            updateMarks(row, modesOf);
    }
    if (what & working) {
        // The check boxes' enabled state: the whole column.
        emit dataChanged(index(0, onColumn), index(int(m_rows.size()) - 1, onColumn));
    }
    // Only the visible rows are painted again.
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, columnCount_ - 1));
    emit rowsChanged();
}

// Refuses rows out of range and any click while the store is working. A fully checked row turns
// every copy off; an unchecked or mixed row turns every copy on.
bool PluginTableModel::toggleRow(int r)
{
    if (r < 0 || r >= m_rows.size() || m_store.working())
        return false;
    const bool value = m_rows[r].check != Qt::Checked;
    // A copy of the items: setDesired never changes the row, but the row may be rebuilt by what follows.
    const QList<PluginItem> items = m_rows[r].group.items;
    for (const PluginItem &item : items)
        m_store.setDesired(item, value);
    return true;
}

int PluginTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PluginTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant PluginTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PluginTableRow &row = m_rows[index.row()];
    switch (role) {
    case GroupIdRole: return row.group.id;
    case VendorRole: return row.group.vendor;
    case Qt::CheckStateRole:
        return index.column() == onColumn ? QVariant(row.check) : QVariant();
    case Qt::DisplayRole:
        switch (index.column()) {
        case nameColumn: return row.group.name;
        // The raw format names of the badges joined with spaces, in the group's item order.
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
        // The check box column has no display text, so it is read out as its column title; other
        // cells read their display text.
        return index.column() == onColumn ? loc(LKey::colOn, m_store.lang()) : data(index, Qt::DisplayRole);
    default: return {};
    }
}

// The value passed is ignored: toggleRow derives the new state from the row's check, and the view
// updates only when the store's signals return through storeChanged.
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
    // Vertical headers and roles other than display fall back to the base class.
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
