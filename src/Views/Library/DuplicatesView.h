#pragma once

#include "Model/Store/PluginStore.h"
#include "Model/Types/PluginModel.h"
#include "Platform/OncePerPass.h"
#include "Views/Kit/Screen.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QTableView>

#include <memory>

class ContentUnavailable;
class FileManager;
class Label;

// The lines of the two columns of groups, without widgets. Groups alternate between the left and the right column;
// each column is a header line per group followed by a line per copy. Every line has the same height, so a row of
// the view is the same line number in both columns and each column reads as its own list of cards; an empty line
// parts two groups of a column.
namespace DuplicateLines {

struct Line {
    enum class Kind { none, header, copy };
    Kind kind = Kind::none;
    int group = -1;    // index into the groups
    int copy = -1;     // index into the group's items, for a copy
    bool first = false; // the first copy of its group
    bool last = false;  // the last copy of its group
};

struct Columns {
    QList<Line> left;
    QList<Line> right;
    int rows() const { return int(std::max(left.size(), right.size())); }
    const Line &at(int row, int column) const;
};

// Side by side, or (`twoColumns` false) the left column's groups above the right column's in one.
Columns lay(const QList<PluginStore::DuplicateGroup> &groups, bool twoColumns = true);
// Two columns side by side from this width of the view on, as the other pages of two columns.
inline constexpr int twoColumnWidth = 1100;

} // namespace DuplicateLines

// The copies of every duplicated plug-in as rows of a model: two columns, a line each.
class DuplicatesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int lineKindRole = Qt::UserRole + 1;
    static constexpr int formatRole = Qt::UserRole + 2;
    static constexpr int countRole = Qt::UserRole + 3;
    static constexpr int firstRole = Qt::UserRole + 4;
    static constexpr int lastRole = Qt::UserRole + 5;

    explicit DuplicatesModel(const PluginStore &store, QObject *parent = nullptr);

    void setGroups(QList<PluginStore::DuplicateGroup> groups);
    void setTwoColumns(bool twoColumns);
    bool twoColumns() const { return m_twoColumns; }
    // The switches follow the staged changes and whether work runs, without a new layout.
    void refreshStates();
    const QList<PluginStore::DuplicateGroup> &groups() const { return m_groups; }
    // The copy's cell, invalid when it is not shown.
    QModelIndex indexOf(const QString &id) const;
    // The copy a cell shows, if it shows one.
    const PluginItem *copyAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const PluginStore &m_store;
    QList<PluginStore::DuplicateGroup> m_groups;
    DuplicateLines::Columns m_lines;
    bool m_twoColumns = true;
    void lay();
    QHash<QString, QModelIndex> m_cells;
};

// Every plug-in installed more than once in one format, with a switch for each copy so the extra ones can be
// turned off, and "Show in Finder" for each copy. Groups alternate between the left and the right column. The
// copies are one item view: one Tab stop, the arrows move between copies, Space flips the copy's switch.
class DuplicatesView : public Screen {
    Q_OBJECT

public:
    DuplicatesView(PluginStore &store, std::shared_ptr<FileManager> fileManager, QWidget *parent = nullptr);

    // Keys of the groups in each column, in order.
    QStringList leftKeys() const { return m_leftKeys; }
    QStringList rightKeys() const { return m_rightKeys; }
    QTableView *copiesView() const { return m_view; }
    DuplicatesModel *model() const { return m_model; }
    // Where the switch of a copy's cell is drawn, in the view's viewport.
    QRect switchRect(const QModelIndex &index) const;
    // Where the path of a copy's cell is drawn (elided in the middle when it is wider).
    QRect pathRect(const QModelIndex &index) const;
    // The user's flip of one copy's switch.
    void setCopy(const QString &id, bool on);
    // "Show in Finder" of one copy.
    void reveal(const QString &id);
    bool showsEmptyView() const;
    ContentUnavailable *emptyView() const { return m_empty; }
    int rebuildCount() const { return m_rebuildCount; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRebuild() { m_rebuildPass.request(); }
    void scheduleRefresh() { m_refreshPass.request(); }
    void rebuild();
    void refreshStates();
    void flip(const QModelIndex &index);
    void showMenu(const QModelIndex &index, const QPoint &globalPos);

    PluginStore &m_store;
    std::shared_ptr<FileManager> m_fileManager;
    QWidget *m_content;
    Label *m_description;
    QTableView *m_view;
    DuplicatesModel *m_model;
    ContentUnavailable *m_empty;
    QStringList m_leftKeys;
    QStringList m_rightKeys;
    OncePerPass m_rebuildPass{this, [this] { rebuild(); }};
    OncePerPass m_refreshPass{this, [this] { refreshStates(); }};
    int m_rebuildCount = 0;
};
