#pragma once

#include <QLayout>
#include <QList>

// A row whose items give way in a chosen order when it is short of room, instead of squeezing all of them at once
// and drawing them over each other: each item is added with its rank and a floor it yields to in the first round;
// the second round takes items down to their minimum sizes. Items that fill take what room is left over. Vertically
// every item is centred in the row.
class GiveWayLayout : public QLayout {
    Q_OBJECT

public:
    static constexpr int never = -1;

    explicit GiveWayLayout(QWidget *parent = nullptr);
    ~GiveWayLayout() override;

    // `floor` < 0: the item's minimum.
    enum Flag { none = 0, fills = 1, snaps = 2 };
    void addWidget(QWidget *widget, int rank = never, int floor = -1, int flags = none);
    void addLayout(QLayout *layout, int rank = never, int floor = -1, int flags = none);
    // A new floor for an item already added (one that follows the item's text).
    void setFloor(const QLayoutItem *item, int floor);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_slots.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    struct Slot {
        QLayoutItem *item;
        int rank;
        int floor;
        int flags;
    };
    void add(QLayoutItem *item, int rank, int floor, int flags);
    QSize total(bool minimum) const;

    QList<Slot> m_slots;
};
