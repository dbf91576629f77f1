#pragma once

#include "Localization.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Screen.h"
#include "Views/Library/GroupInspector.h"
#include "Views/Library/PluginActions.h"
#include "Views/Library/PluginMeta.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <optional>

class ContentUnavailable;
class GroupInspector;
class Label;
class PluginStore;
class PluginTableModel;
class QButtonGroup;
class SegmentStrip;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QToolButton;

// What the plug-in table needs besides the store: the file manager and the support report for the actions, and
// the loader of the inspector's bundle details.
struct PluginTableServices {
    PluginActionServices actions;
    PluginMetaLoader metaLoader = backgroundMetaLoader();
};

// The alert that turns a set of plug-ins into a new mode: a name field, Create and Cancel. Opened without
// blocking; Create hands the name to the store, which trims it and makes nothing of a blank name or no ids.
class SaveAsModeDialog : public QDialog {
    Q_OBJECT

public:
    SaveAsModeDialog(PluginStore &store, QSet<QString> ids, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_name;
    QPushButton *m_create;
    QPushButton *m_cancel;
};

// The screen of all plug-ins: one row per product with its check box, name, format badges, size and modes; a
// format filter, a search field and the inspector button in the toolbar; the inspector column for none, one or
// several selected products; the actions menu on the rows. Every switch only stages through the store.
//
// The selection is a set of product ids (lower-cased names) of the screen's own: it survives the filter, the
// search, the sort and rescans. Ids hidden by the filter or the search stay selected and come back when they show
// again; only a selection change made by the user replaces the set with the rows selected then.
class PluginTableView : public Screen {
    Q_OBJECT

public:
    PluginTableView(PluginStore &store, PluginTableServices services, QWidget *parent = nullptr);
    ~PluginTableView() override;

    std::optional<QString> subtitle() const override;
    ToolbarItems toolbarItems() override;
    // Grouping a large library takes long: the screen is kept between visits.
    bool keptBetweenVisits() const override { return true; }
    void startVisit() override;

    PluginTableModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    const QSet<QString> &selection() const { return m_selection; }
    // The rows, in display order, whose id is selected.
    QList<int> selectedRows() const;

    // The item ids the context menu at a point of the table's viewport acts on: the clicked row's, or every
    // selected row's when the clicked row is selected; none below the rows.
    QSet<QString> contextMenuIDs(const QPoint &viewportPos) const;
    // The menu for those ids, or none; the caller owns it.
    QMenu *contextMenu(const QPoint &viewportPos);

    bool inspectorShown() const { return m_showInspector; }
    // The narrowest the table may be with every column at its minimum width and the scroll bar beside them; the
    // inspector gives way (narrower, then off) before the table gets less.
    int tableMinimumWidth() const;
    void setInspectorShown(bool shown);
    // What the inspector column shows now: nothing selected, one product, or several.
    QWidget *inspectorPage() const;
    ContentUnavailable *noSelectionView() const { return m_noSelection; }
    GroupInspector *groupInspector() const { return m_groupInspector; }
    QWidget *severalInspector() const { return m_several; }
    QPushButton *enableSelectedButton() const { return m_enableSelected; }
    QPushButton *disableSelectedButton() const { return m_disableSelected; }
    Label *selectedCountLabel() const { return m_selectedCount; }
    ContentUnavailable *noResultsView() const { return m_noResults; }
    QLineEdit *searchField() const { return m_search; }
    QButtonGroup *formatButtons() const { return m_formatGroup; }
    SegmentStrip *formatFilter() const { return m_segments; }
    QToolButton *inspectorButton() const { return m_inspectorButton; }
    SaveAsModeDialog *saveAsModeDialog() const { return m_saveDialog; }

    // Opens the Save as mode alert for these item ids.
    void saveAsMode(const QSet<QString> &ids);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshFromStore();
    void fitInspector();
    void rowsChanged();
    void applySelection();
    void userSelectionChanged();
    void refreshInspector();
    void refreshSeveral(const QList<int> &rows);
    void refreshOverlay();
    void refreshChrome();
    void rebuildSegments();
    void retranslate();
    void headerClicked(int section);
    void showSortIndicator();
    PluginActions actions(const QSet<QString> &ids, bool toggles, bool finder);

    PluginStore &m_store;
    PluginTableServices m_services;
    PluginTableModel *m_model;
    QTableView *m_table;
    ContentUnavailable *m_noResults;
    QSplitter *m_splitter;
    QWidget *m_inspectorColumn;
    QStackedWidget *m_inspectorStack;
    ContentUnavailable *m_noSelection;
    QPointer<GroupInspector> m_groupInspector;
    QWidget *m_several;
    Label *m_selectedCount;
    Label *m_selectedFiles;
    QPushButton *m_enableSelected;
    QPushButton *m_disableSelected;
    QPushButton *m_severalModes;
    QMenu *m_severalModesMenu;
    FocusStandIn m_severalKeyboard{this};

    QButtonGroup *m_formatGroup;
    SegmentStrip *m_segments;
    QList<PluginFormat> m_segmentFormats;
    Lang m_segmentLang = Lang::en;
    QLineEdit *m_search;
    QToolButton *m_inspectorButton;
    QPointer<SaveAsModeDialog> m_saveDialog;
    QPointer<QWidget> m_segmentsGuard;
    QPointer<QWidget> m_searchGuard;
    QPointer<QWidget> m_inspectorGuard;

    QSet<QString> m_selection;
    bool m_applyingSelection = false;
    bool m_showInspector = true;
    QString m_subtitle;
};
