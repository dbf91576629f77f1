#pragma once

#include <QWidget>

class QButtonGroup;
class QComboBox;

// The buttons of an exclusive group as joined segments while they fit, and as a drop-down of the same choices when
// the strip is given less room than the segments need. Either form chooses by clicking the group's button, so the
// group's idClicked is the one signal of a choice. The segments are one stop for the keyboard (see SegmentGroup).
class SegmentStrip : public QWidget {
    Q_OBJECT

public:
    explicit SegmentStrip(QButtonGroup *group, QWidget *parent = nullptr);

    // Where the segments go, left to right; sync() after adding or removing any.
    QWidget *segments() const { return m_segments; }
    QComboBox *menu() const { return m_menu; }
    // Takes the drop-down's choices from the group's buttons, in the order of the segments.
    void sync();
    bool isCompact() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void chooseForm();
    void showChecked();

    QButtonGroup *m_group;
    QWidget *m_segments;
    QComboBox *m_menu;
};
