#include "Views/Kit/RowTable.h"

#include "Views/Kit/AppStyle.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

RowTable::RowTable(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void RowTable::setModel(QAbstractItemModel *model)
{
    disconnect(m_aboutToReset);
    disconnect(m_afterReset);
    QTableView::setModel(model);
    if (!model)
        return;
    m_aboutToReset = connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = currentIndex();
        m_rowBeforeReset = m_keepsRow && hasFocus() && current.isValid() ? current.row() : -1;
        m_chosenBeforeReset = current.isValid() && selectionModel()
                              && selectionModel()->isRowSelected(current.row(), current.parent());
    });
    // After the view and its selection have forgotten the rows, which they do on the same signal.
    m_afterReset = connect(model, &QAbstractItemModel::modelReset, this, &RowTable::keepRowThroughReset);
}

void RowTable::keepRowThroughReset()
{
    const int row = std::exchange(m_rowBeforeReset, -1);
    if (row < 0 || !hasFocus() || !model() || !selectionModel() || currentIndex().isValid())
        return;
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return;
    const QModelIndex again = model()->index(std::min(row, rows - 1), 0, rootIndex());
    selectionModel()->setCurrentIndex(again, m_chosenBeforeReset
                                                 ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                 : QItemSelectionModel::NoUpdate);
    m_rowNotChosen = !m_chosenBeforeReset;
}

QRect RowTable::rowRect(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return QRect(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row()));
}

QRect RowTable::currentRowRect() const
{
    return rowRect(currentIndex());
}

void RowTable::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!hasFocus() || !currentIndex().isValid())
        return;
    QPainter painter(viewport());
    AppStyle::paintFocusRing(painter, currentRowRect(), 4, palette());
}

void RowTable::focusInEvent(QFocusEvent *event)
{
    const bool placed = currentIndex().isValid();
    QTableView::focusInEvent(event);
    m_rowNotChosen = false;
    if (placed || event->reason() == Qt::MouseFocusReason || !model() || !selectionModel())
        return;
    // The keyboard starts where the rows chosen are, else at the top; the view alone would start at the top (or
    // nowhere) and make the first Down choose the second row.
    const QModelIndexList chosen = selectionModel()->selectedRows();
    QModelIndex start = model()->index(0, 0, rootIndex());
    if (!chosen.isEmpty())
        start = *std::min_element(chosen.cbegin(), chosen.cend(),
                                  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    if (!start.isValid())
        return;
    selectionModel()->setCurrentIndex(start, QItemSelectionModel::NoUpdate);
    m_rowNotChosen = chosen.isEmpty();
}

void RowTable::keyPressEvent(QKeyEvent *event)
{
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (std::exchange(m_rowNotChosen, false) && arrow && event->modifiers() == Qt::NoModifier
        && currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(currentIndex(),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RowTable::mousePressEvent(QMouseEvent *event)
{
    m_rowNotChosen = false;
    // The context menu that follows chooses the row; the view's own handling of a right press would start a drag
    // or change the choice again at the release.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void RowTable::chooseForMenu(const QModelIndex &index)
{
    if (!index.isValid() || !selectionModel())
        return;
    m_rowNotChosen = false;
    if (selectionModel()->isRowSelected(index.row(), index.parent())) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool RowTable::viewportEvent(QEvent *event)
{
    // A menu asked for with the mouse, at the row under the pointer.
    if (event->type() == QEvent::ContextMenu)
        chooseForMenu(indexAt(static_cast<QContextMenuEvent *>(event)->pos()));
    return QTableView::viewportEvent(event);
}

bool RowTable::event(QEvent *event)
{
    // A menu asked for from the keyboard, at the keyboard's row.
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard)
        chooseForMenu(currentIndex());
    return QTableView::event(event);
}

void RowTable::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The view redraws the two cells; the ring spans their rows.
    viewport()->update(rowRect(previous));
    viewport()->update(rowRect(current));
}
