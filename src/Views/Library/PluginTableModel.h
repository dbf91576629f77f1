#pragma once

#include "Views/Library/PluginTableRows.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <optional>
#include <vector>

class PluginStore;

// The rows of the plug-in table, one per product, over the store. A new plug-in list is grouped once, off the main
// thread (PluginRowSource): until its rows are back, the table keeps showing the rows it has, with their check boxes
// greyed as while a scan runs. The row of every product with all its copies is kept up to date from then on; a
// filter or a search picks from those rows (building a row afresh only for a product of which some copies pass),
// and a sort change puts the rows shown in another order without grouping again. The rows shown are positions in
// those rows, never copies of them. Store changes arrive once per pass of the event loop: the rows of a new plug-in
// list, when they come, replace the rows (brought up to date first); staged changes, sizes, modes,
// Sibelius exceptions, the busy flag and the language update the rows in place (and sizes under a size sort re-sort
// them). A rebuild that keeps the list of row ids is an update too, so the view keeps its scroll position and
// selection; one that changes it resets the model.
class PluginTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { onColumn, nameColumn, formatsColumn, sizeColumn, modesColumn, columnCount_ };
    enum Role { GroupIdRole = Qt::UserRole + 1, VendorRole };

    explicit PluginTableModel(PluginStore &store, QObject *parent = nullptr);

    const GroupQuery &query() const { return m_query; }
    void setFilter(std::optional<PluginFormat> filter);
    void setSearch(const QString &search);
    void setSortOrder(const QList<GroupSortKey> &sortOrder);
    // While paused (its screen kept out of sight), the store's changes and a new query are only noted; resuming
    // catches up with all of them at once.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }

    const PluginTableRow &row(int r) const
    {
        const Shown &shown = m_shown[size_t(r)];
        return shown.partial < 0 ? m_wholeRows[shown.key] : m_partialRows[shown.partial];
    }
    int rowOf(const QString &groupId) const
    {
        const int key = m_index.keyOfName(groupId);
        return key < 0 || size_t(key) >= m_rowOfKey.size() ? -1 : m_rowOfKey[size_t(key)];
    }
    // The bundles in all rows.
    int fileCount() const { return m_fileCount; }
    // Whether the rows are made of the store's plug-in list as it is now; until they are, nothing is switched here.
    bool upToDate() const;
    // Writes one value to every copy of the row's product: off when all are on, else on. Refused while working.
    bool toggleRow(int r);
    // Each row as its own click would switch it, in one change of the staged set.
    bool toggleRows(const QList<int> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // After any change of the rows, reset or in place.
    void rowsChanged();

private:
    // A row shown: the kept row of its product with all copies, or (`partial` at 0 or above) the row of the copies
    // that pass the filter and the search.
    struct Shown {
        int key;
        qsizetype partial = -1;
    };
    enum Change : unsigned {
        items = 1,
        pending = 2,
        sizes = 4,
        modes = 8,
        keep = 16,
        working = 32,
        lang = 64,
    };
    void storeChanged();
    // Takes the source's latest grouping and rows, brought up to date with the store's changes since they were made.
    void takeLatest();
    // The kept rows are the build's, shared, until one is written, and the first write would copy all of them in
    // that pass: a worker makes the model's own copy ahead, which replaces them unless they changed meanwhile.
    void ownRowsLater();
    // The rows the filter and the search leave, in the sort order. `idsBefore`: the ids shown before a new plug-in
    // list was grouped; none: the list is the one the rows shown were made from, so a row of some copies whose
    // copies are unchanged is kept as it is.
    void regroup(const QStringList *idsBefore = nullptr);
    // The rows shown put in the sort order again; false when none moves.
    bool resort();
    int rowOfKey(int key) const;
    // The ids of the rows shown, in order.
    QStringList shownIds() const;
    // Replaces the rows shown, and the rows of some copies they refer to unless `partial` is none; a list of other
    // ids resets the model. `idsBefore`: as for regroup().
    void publish(std::vector<Shown> shown, QList<PluginTableRow> *partial, const QStringList *idsBefore = nullptr);
    PluginTableRow makeRow(PluginGroup group, std::optional<QHash<QString, QList<int>>> &modesOf) const;
    void updateRows(unsigned what);
    // Whether `what` changes only the rows holding copies whose staged state or size changed.
    static bool onlySomeRows(unsigned what);
    // Brings the kept rows of all copies up to date; the keys of those that changed, all of them when `all`.
    QSet<int> updateWholeRows(unsigned what, const QHash<QString, QList<int>> &modesOf, bool &all);
    void updateRow(PluginTableRow &row, unsigned what, const QHash<QString, QList<int>> &modesOf,
                   PluginRows::SizeTexts &texts) const;
    void updateRow(PluginTableRow &row, unsigned what, const QHash<QString, QList<int>> &modesOf) const
    {
        updateRow(row, what, modesOf, m_sizeTexts);
    }
    // Brings every one of `rows` up to date.
    void updateEveryRow(QList<PluginTableRow> &rows, unsigned what, const QHash<QString, QList<int>> &modesOf) const;
    bool sortsBySize() const;

    PluginStore &m_store;
    PluginRowSource &m_source;
    std::shared_ptr<const PluginRowsBuild> m_build; // what the kept rows were made of
    GroupQuery m_query;
    GroupingIndex m_index;
    QList<PluginTableRow> m_wholeRows;   // by key
    QList<PluginTableRow> m_partialRows; // the rows of products of which only some copies pass
    std::vector<Shown> m_shown;
    std::vector<int> m_rowOfKey;         // the row shown for each key, or -1
    int m_fileCount = 0;
    unsigned m_changes = 0;
    bool m_paused = false;
    bool m_queryChanged = false; // while paused
    mutable PluginRows::SizeTexts m_sizeTexts; // kept across rebuilds
    QHash<QString, bool> m_lastPending; // the staged changes the rows show
    QHash<QString, qint64> m_lastSizes; // the sizes the rows show
};
