#pragma once

#include <QStyledItemDelegate>

class PluginStore;
class PluginTableModel;

// Paints the plug-in table's cells from the rows' prepared values: the name with the vendor beneath and the
// playback-engine and Sibelius marks, the format badges, the size and the modes in the secondary colour. No widget
// per cell. The check box column is the stock one.
class PluginTableDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    PluginTableDelegate(PluginStore &store, const PluginTableModel &model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static constexpr int rowHeight = 36;
    static constexpr int markSize = 14;

private:
    struct NameLayout {
        QRect name;
        QRect vendor;
        QString nameText; // as drawn: elided to the room there is
        QString vendorText;
        QRect playback; // empty when not shown
        QRect sibelius;
    };
    NameLayout nameLayout(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    PluginStore &m_store;
    const PluginTableModel &m_model;
};
