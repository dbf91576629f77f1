#pragma once

#include "Localization.h"
#include "Model/Types/PluginModel.h"
#include "Views/Kit/RowTable.h"

#include <QAbstractListModel>
#include <QList>

// The plug-ins that run only on Intel, one row each, in the order given. What a row says is worked out when it is
// asked for, and the rows are painted, never built: only the rows in sight cost anything, however long the list.
class IntelOnlyModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { vendorRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<PluginItem> items, Lang lang);
    const QList<PluginItem> &items() const { return m_items; }
    Lang lang() const { return m_lang; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<PluginItem> m_items;
    Lang m_lang = Lang::en;
};

// The Intel-only list of Library Check: one Tab stop, the arrows (and Home, End, Page Up and Page Down) move in it,
// the context menu key and a right click
// ask for a row's menu (a right click on a row not chosen chooses it first). Each row shows the name with the vendor
// beneath, the format badge and the orange "Intel only" mark, on the card, with a hairline between rows. As tall as
// its rows up to `heightLimit`; beyond that it scrolls.
class IntelOnlyList : public RowTable {
    Q_OBJECT

public:
    explicit IntelOnlyList(QWidget *parent = nullptr);

    // A new list; the row chosen stays chosen when its plug-in is still listed.
    void setItems(const QList<PluginItem> &items, Lang lang);
    const IntelOnlyModel &list() const { return *m_model; }
    void setHeightLimit(int pixels);
    int rowPitch() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The menu of a row, to open at `globalPos`.
    void menuRequested(const PluginItem &item, const QPoint &globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent *event) override;

private:
    IntelOnlyModel *m_model;
    int m_heightLimit = 0;
};
