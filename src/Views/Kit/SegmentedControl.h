#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

// A row of joined buttons of which exactly one is chosen, at its natural width; one stop for the keyboard (see
// SegmentGroup). `currentChanged` reports only the user's choices.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList &segments = {}, QWidget *parent = nullptr);

    void setSegments(const QStringList &segments);
    // Renames one segment and keeps the choice (a count in a segment's text).
    void setSegmentText(int index, const QString &text);
    QString segmentText(int index) const;
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QPushButton *button(int index) const;

signals:
    void currentChanged(int index);

private:
    QButtonGroup *m_group;
    QList<QPushButton *> m_buttons;
};
