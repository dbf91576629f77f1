#pragma once

#include "Model/Types/HostApp.h"
#include "Platform/OncePerPass.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Screen.h"
#include "Views/Tools/DiskUsageModel.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>
#include <optional>

class FileManager;
class Label;
class LibrarySizes;
class Page;
class PluginStore;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;

// The bar of the Overview: one segment per part above zero, side by side, in the part's colour.
class StorageBar : public QWidget {
    Q_OBJECT

public:
    explicit StorageBar(QWidget *parent = nullptr);
    void setParts(QList<std::pair<double, QColor>> parts);
    const QList<std::pair<double, QColor>> &parts() const { return m_parts; }

    QSize sizeHint() const override { return {200, 22}; }
    QSize minimumSizeHint() const override { return {20, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<std::pair<double, QColor>> m_parts;
};

// A dot in a colour, a title and a figure.
class Legend : public QWidget {
    Q_OBJECT

public:
    Legend(const QColor &color, const QString &title, const QString &value, QWidget *parent = nullptr);
    QString value() const;
    Label *titleLabel() const { return m_title; }
    // Wide enough for the title on one line: it wraps only where the row has no room for it.
    QSize sizeHint() const override;

private:
    Label *m_title;
    Label *m_value;
};

// The rows of the Vendors tab.
class VendorTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { vendor, plugins, formats, size, uninstall, columnCount_ };
    static constexpr int formatsRole = Qt::UserRole + 1;
    // The text of the row's action button, as a button takes it (ampersands doubled).
    static constexpr int buttonTextRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;
    // The narrowest a column may be dragged: Formats keeps room for its badges, Uninstall for its button.
    static int minimumWidth(int column);
    // `buttons` holds each row's action text, as a button takes it.
    void setRows(QList<DiskFigures::VendorRow> rows, Lang lang, QStringList buttons = {});
    const QList<DiskFigures::VendorRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<DiskFigures::VendorRow> m_rows;
    QStringList m_buttons;
    Lang m_lang = Lang::en;
};

// The Disk Usage screen: how much the plug-ins take, how much of that are copies no chosen host loads, how much
// the vendors' content libraries add, and where space can be won. Four tabs: Overview, Formats, Libraries,
// Vendors. The screen deletes nothing; it stages copies off and opens folders and vendors' applications.
class DiskUsageView : public Screen {
    Q_OBJECT

public:
    // Without a library object the process's one is used (and made, the first time).
    DiskUsageView(PluginStore &store, std::shared_ptr<FileManager> fileManager, LibrarySizes *libs = nullptr,
                  QWidget *parent = nullptr);
    ~DiskUsageView() override;

    ToolbarItems toolbarItems() override;

    QTabWidget *tabs() const { return m_tabs; }
    int refreshCount() const { return m_refreshCount; }
    const QList<HostApp> &hosts() const { return m_hosts; }
    QToolButton *recomputeButton() const { return m_recompute; }
    QProgressBar *progressBar() const { return m_progress; }
    VendorTableModel *vendorModel() const { return m_vendorModel; }
    QTableView *vendorTable() const { return m_vendorTable; }
    // Where the vendor row's action button is drawn, in the table's viewport; empty when the row is not shown.
    QRect vendorButtonRect(int row) const;
    Page *overviewPage() const { return m_overview; }
    Page *formatsPage() const { return m_formats; }
    Page *librariesPage() const { return m_libraries; }

    // The hosts switched off for these figures, read from the user defaults each time.
    QString appsOff() const;
    // The copies in formats none of the chosen hosts load.
    QList<PluginItem> copies() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRefresh() { m_refreshPass.request(); }
    void refresh();
    // The figures worked out from every plug-in, kept until the plug-ins, their sizes or the hosts change: the
    // tabs are rebuilt more often than that (a measurement of the content libraries starts and ends).
    const DiskFigures::PluginSummary &pluginSummary();
    const QList<PluginItem> &cachedCopies();
    void forgetPluginFigures();
    void refreshToolbar();
    void buildOverview();
    void buildFormats();
    void buildLibraries();
    void buildVendors();
    // Opens the vendor's manager application, or shows the vendor's bundles in the file manager.
    void runVendorAction(int row);
    void setHostOn(const QString &hostID, bool on);
    void turnOffCopies();
    // Shows a tab from a control on a page; the keyboard, when it was on the page that goes, goes to the tabs.
    void showTab(int tab);
    // The trailing slots of the library rows, made as wide as the widest of their kind across both columns.
    struct RowSlots {
        QList<QWidget *> sizes;
        QList<QWidget *> buttons;
        void align() const;
    };
    QWidget *libraryRows(const QList<ContentLibrary> &libraries, RowSlots &trailing);

    PluginStore &m_store;
    std::shared_ptr<FileManager> m_fileManager;
    LibrarySizes &m_libs;
    QList<HostApp> m_hosts;

    QTabWidget *m_tabs;
    Page *m_overview;
    Page *m_formats;
    Page *m_libraries;
    QTableView *m_vendorTable;
    VendorTableModel *m_vendorModel;
    QList<std::optional<QString>> m_vendorManagers; // per vendor row, found once when the rows are set
    QPointer<QWidget> m_toolbarItem;
    QToolButton *m_recompute;
    QProgressBar *m_progress;
    // While a measurement runs Recompute gives way to its progress: the keyboard waits beside it and comes back.
    FocusStandIn m_recomputeKeyboard{this};

    std::optional<DiskFigures::PluginSummary> m_pluginSummary;
    std::optional<QList<PluginItem>> m_copies;
    QString m_copiesAppsOff; // the hosts switched off when the copies were worked out
    OncePerPass m_refreshPass{this, [this] { refresh(); }};
    int m_refreshCount = 0;
};
