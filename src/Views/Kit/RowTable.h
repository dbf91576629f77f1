#pragma once

#include <QTableView>

// A table that chooses whole rows. While it has the keyboard, the row the keyboard is on is ringed across every
// column, as any control with the keyboard is; no cell has a ring of its own. Tab into the table puts the keyboard
// on the first chosen row, or on the first row when none is chosen yet; then the first Up or Down chooses that row
// instead of moving past it. A context menu asked for on a row outside the chosen ones (a right-click, the Menu key)
// chooses that row first, so the menu acts on what is marked; asked for on a chosen row, it keeps the choice.
class RowTable : public QTableView {
    Q_OBJECT

public:
    explicit RowTable(QWidget *parent = nullptr);

    // The keyboard's row, across the viewport; none when there is no current row.
    QRect currentRowRect() const;

    // For a table whose rows are all made anew when what they show changes (and whose choice means nothing beyond
    // the row marked): while it has the keyboard, its row stays the keyboard's, by its place, and stays chosen if it
    // was; the reset would leave the keyboard on no row, with nothing ringed. A table that keeps its own choice by
    // the rows' identity does without.
    void setKeepsRowThroughReset(bool keeps) { m_keepsRow = keeps; }
    void setModel(QAbstractItemModel *model) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    QRect rowRect(const QModelIndex &index) const;
    void chooseForMenu(const QModelIndex &index);
    void keepRowThroughReset();

    // The keyboard came in by Tab and rests on a row it has not chosen.
    bool m_rowNotChosen = false;
    bool m_keepsRow = false;
    // The keyboard's row before the model's reset, and whether it was chosen.
    int m_rowBeforeReset = -1;
    bool m_chosenBeforeReset = false;
    QMetaObject::Connection m_aboutToReset;
    QMetaObject::Connection m_afterReset;
};
