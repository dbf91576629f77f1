#pragma once

#include <QObject>

class QAbstractButton;
class QButtonGroup;

// The segments of an exclusive button group as one stop for the keyboard, as a radio group is: Tab lands on the
// chosen segment (the first one while none is chosen), and Left and Right choose the segment beside it and take the
// keyboard there, so the ring never rests on a segment other than the chosen one. Screen readers hear the segments
// as radio buttons.
class SegmentGroup : public QObject {
    Q_OBJECT

public:
    // The group's keys, made with the first call and kept by the group.
    static SegmentGroup *of(QButtonGroup *group);
    // After buttons are added to the group or removed from it.
    void refresh();

    // Whether `button` is a segment of such a group.
    static bool isSegment(const QObject *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SegmentGroup(QButtonGroup *group);
    // The segments a person can choose, left to right as drawn.
    QList<QAbstractButton *> shownInOrder() const;
    void updateStop();

    QButtonGroup *m_group;
};
