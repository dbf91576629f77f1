#pragma once

#include "Localization.h"
#include "Model/Types/PluginModel.h"
#include "Platform/OncePerPass.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>

class ContentUnavailable;
class Label;
class PluginStore;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class SegmentedControl;

// Which plug-ins the picker lists and counts, without widgets.
namespace PickerRows {

// The playback engine is shown as always chosen where the caller asks for it.
bool isLocked(const PluginItem &item, bool lockedByName);
// The store's plug-ins of the formats that pass the filter and the search (a plain substring of the lower-cased
// name or vendor, the search text untrimmed), sorted stably by lower-cased name.
QList<PluginItem> rows(const QList<PluginItem> &items, const QList<PluginFormat> &formats,
                       const QSet<QString> &picked, const QString &search, bool onlyPicked, bool lockedByName);
// The chosen plug-ins of those formats, locked ones included; the search does not change it, and ids of other
// formats or of plug-ins no longer installed do not count.
int onCount(const QList<PluginItem> &items, const QList<PluginFormat> &formats, const QSet<QString> &picked,
            bool lockedByName);

} // namespace PickerRows

// What the caller hands the picker; the values are copies, nothing reaches the caller before Save.
struct PickerSetup {
    QString title;
    QString subtitle;
    QList<PluginFormat> formats;
    bool nameField = false;
    bool lockedByName = false;
    QString name;
    QSet<QString> picked;
};

// The sheet in which the user ticks a set of plug-ins of some formats. Save hands the name as typed and the whole
// chosen set back, ids hidden by the search, the filter or the formats included, then closes; Cancel closes
// without a word. It follows the store while it is open and changes nothing in it.
class PluginPickerSheet : public QDialog {
    Q_OBJECT

public:
    PluginPickerSheet(PluginStore &store, PickerSetup setup, QWidget *parent = nullptr);

    const PickerSetup &setup() const { return m_setup; }
    QString name() const { return m_name; }
    const QSet<QString> &picked() const { return m_picked; }
    const QList<PluginItem> &rows() const { return m_rows; }
    int onCount() const;

    void setSearch(const QString &search);
    void setOnlyPicked(bool onlyPicked);
    // The user's tick; a locked plug-in cannot be changed.
    void setPicked(const PluginItem &item, bool on);
    void save();

    QLineEdit *nameField() const { return m_nameField; }
    QLineEdit *searchField() const { return m_search; }
    SegmentedControl *filter() const { return m_filter; }
    QListView *list() const { return m_list; }
    ContentUnavailable *noResultsView() const { return m_noResults; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void saved(const QString &name, const QSet<QString> &picked);

private:
    void scheduleRefresh() { m_refreshPass.request(); }
    void refresh();
    void retranslate();

    PluginStore &m_store;
    PickerSetup m_setup;
    QString m_name;
    QSet<QString> m_picked;
    QString m_searchText;
    bool m_onlyPicked = false;
    QList<PluginItem> m_rows;
    OncePerPass m_refreshPass{this, [this] { refresh(); }};

    Label *m_title;
    Label *m_subtitle;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_search;
    SegmentedControl *m_filter;
    QStackedWidget *m_stack;
    QListView *m_list;
    class PickerListModel *m_model;
    ContentUnavailable *m_noResults;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
