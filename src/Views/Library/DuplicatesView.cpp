#include "Views/Library/DuplicatesView.h"

#include "Platform/FileManager.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/AppStyle.h"
#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/ScrollKeeper.h"
#include "Views/Kit/Theme.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Kit/Pane.h"
#include "Views/Library/PluginGroup.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace DuplicateLines {

const Line &Columns::at(int row, int column) const
{
    static const Line none;
    const QList<Line> &lines = column == 0 ? left : right;
    return row >= 0 && row < lines.size() ? lines.at(row) : none;
}

Columns lay(const QList<PluginStore::DuplicateGroup> &groups, bool twoColumns)
{
    Columns columns;
    QList<int> order;
    for (int group = 0; group < groups.size(); group += 2)
        order.append(group);
    for (int group = 1; group < groups.size(); group += 2)
        order.append(group);
    for (const int group : std::as_const(order)) {
        QList<Line> &lines = group % 2 == 0 || !twoColumns ? columns.left : columns.right;
        // Between two groups of a column, the space of a line.
        if (!lines.isEmpty())
            lines.append({Line::Kind::none, group});
        lines.append({Line::Kind::header, group});
        const qsizetype copies = groups.at(group).items.size();
        for (int copy = 0; copy < copies; ++copy)
            lines.append({Line::Kind::copy, group, copy, copy == 0, copy + 1 == copies});
    }
    return columns;
}

} // namespace DuplicateLines

namespace {

// One line of either column: a group's header, or a copy's row on the group's card.
constexpr int duplicatesLineHeight = 37;
// Half the space between the two columns.
constexpr int duplicatesHalfGap = 12;
constexpr int duplicatesCardInset = 14;
constexpr QSize duplicatesSwitchSize{36, 20};

// The cell without its half of the gap between two columns; `column` is -1 when there is one.
QRect duplicatesCellArea(const QRect &cell, int column)
{
    if (column < 0)
        return cell;
    return column == 0 ? cell.adjusted(0, 0, -duplicatesHalfGap, 0) : cell.adjusted(duplicatesHalfGap, 0, 0, 0);
}

// The column of a cell for the geometry above.
int duplicatesColumnOf(const QModelIndex &index)
{
    return index.model() && index.model()->columnCount() > 1 ? index.column() : -1;
}

QRect duplicatesSwitchArea(const QRect &cell, int column)
{
    const QRect area = duplicatesCellArea(cell, column);
    return QRect(QPoint(area.right() - duplicatesCardInset - duplicatesSwitchSize.width() + 1,
                        area.center().y() - duplicatesSwitchSize.height() / 2 + 1),
                 duplicatesSwitchSize);
}

// Where a copy's path is drawn: the card's width but for its insets and the switch.
QRect duplicatesPathArea(const QRect &cell, int column)
{
    const QRect area = duplicatesCellArea(cell, column);
    const int left = area.left() + duplicatesCardInset;
    return QRect(left, area.top(), std::max(0, duplicatesSwitchArea(cell, column).left() - 12 - left), area.height());
}

// Paints the lines as the cards of groups: a header with the format's badge, the name and how often it was found,
// then the copies on one card, a divider between two, each with its path and its switch.
class DuplicatesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, duplicatesLineHeight};
    }

    // The switch is drawn at the cell's end and flipped by the screen; the stock check box at the cell's start,
    // which a checkable cell would otherwise answer to, is not there.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        using Kind = DuplicateLines::Line::Kind;
        const auto kind = Kind(index.data(DuplicatesModel::lineKindRole).toInt());
        const QRect area = duplicatesCellArea(option.rect, duplicatesColumnOf(index));
        painter->save();
        painter->setClipRect(area);
        if (kind == Kind::header)
            paintHeader(*painter, option, index, area);
        else if (kind == Kind::copy)
            paintCopy(*painter, option, index, area);
        painter->restore();
    }

private:
    static void paintHeader(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                            const QRect &area)
    {
        // The header sits just above its card; the line before it, if any, parts it from the group above.
        const QRect line = QRect(area.left() + 4, area.bottom() - 8 - 22, area.width() - 8, 22);
        // A header is no item the keyboard visits, which the view draws as disabled; it reads as a title.
        QPalette active = option.palette;
        active.setCurrentColorGroup(QPalette::Active);
        const auto format = PluginFormat(index.data(DuplicatesModel::formatRole).toInt());
        const QSize badge = FormatTag::badgeSize(format);
        FormatTag::paint(painter, {line.left(), line.center().y() - badge.height() / 2 + 1}, format, true, false, active);
        const QString count = index.data(DuplicatesModel::countRole).toString();
        const QFont body = Theme::font(Theme::TextStyle::body);
        const int countWidth = QFontMetrics(body).horizontalAdvance(count);
        painter.setFont(body);
        painter.setPen(Theme::secondaryLabel(active));
        painter.drawText(QRect(line.right() - countWidth, line.top(), countWidth, line.height()),
                         Qt::AlignVCenter | Qt::AlignRight, count);
        const QFont headline = Theme::font(Theme::TextStyle::headline);
        const int nameLeft = line.left() + badge.width() + 8;
        const int nameWidth = std::max(0, line.right() - countWidth - 8 - nameLeft);
        painter.setFont(headline);
        painter.setPen(active.color(QPalette::WindowText));
        painter.drawText(QRect(nameLeft, line.top(), nameWidth, line.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(headline).elidedText(index.data().toString(), Qt::ElideRight, nameWidth));
    }

    static void paintCopy(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                          const QRect &area)
    {
        const bool first = index.data(DuplicatesModel::firstRole).toBool();
        const bool last = index.data(DuplicatesModel::lastRole).toBool();
        const bool enabled = index.flags() & Qt::ItemIsEnabled;
        // One card across the group's lines: its rounded ends on the first and the last, the lines between cut from
        // one taller shape.
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(area).adjusted(0, first ? 0 : -20, 0, last ? 0 : 20);
        QPainterPath shape;
        shape.addRoundedRect(card, 12, 12);
        painter.fillPath(shape, Theme::raisedSurface(option.palette));
        QColor hairline = Theme::separator(option.palette);
        hairline.setAlphaF(hairline.alphaF() * 0.6f);
        painter.setPen(QPen(hairline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
        if (!first)
            painter.fillRect(QRect(area.left() + duplicatesCardInset, area.top(),
                                   area.width() - 2 * duplicatesCardInset, 1),
                             Theme::separator(option.palette));

        const QRect switchArea = duplicatesSwitchArea(option.rect, duplicatesColumnOf(index));
        const bool on = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        ToggleSwitch::paint(painter, switchArea, on, enabled, option.palette);

        const QRect pathArea = duplicatesPathArea(option.rect, duplicatesColumnOf(index));
        const QFont body = Theme::font(Theme::TextStyle::body);
        painter.setFont(body);
        painter.setPen(option.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(pathArea, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(body).elidedText(index.data().toString(), Qt::ElideMiddle, pathArea.width()));
        if (option.state & QStyle::State_HasFocus)
            AppStyle::paintFocusRing(painter, QRectF(area).adjusted(4, 3, -4, -3), 6, option.palette);
    }
};

// The copies' view: the keyboard rests on copies only. A group's header is the list's first line, which the view
// alone would try to make current on entering and fail, leaving the keys with nothing to act on; entering by keyboard
// puts the keyboard on the copy it was on before, else on the first one. Home and End go to the first and the last
// copy of the column.
class DuplicateCopiesTable : public QTableView {
public:
    using QTableView::QTableView;

    DuplicatesModel *copies() const { return static_cast<DuplicatesModel *>(model()); }

    // The copy to start from: the one the keyboard was on, while it is still listed, else the first in reading order.
    QModelIndex startCopy() const
    {
        if (const QModelIndex kept = copies()->indexOf(m_lastCopy); kept.isValid())
            return kept;
        for (int column = 0; column < copies()->columnCount(); ++column) {
            for (int row = 0; row < copies()->rowCount(); ++row) {
                const QModelIndex index = copies()->index(row, column);
                if (copies()->copyAt(index))
                    return index;
            }
        }
        return {};
    }

    // After the lines are laid out again (a rescan, the other number of columns), the keyboard's copy is current
    // again where it now stands.
    void restoreCopy()
    {
        if (const QModelIndex kept = copies()->indexOf(m_lastCopy); kept.isValid() && selectionModel())
            selectionModel()->setCurrentIndex(kept, QItemSelectionModel::NoUpdate);
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QTableView::focusInEvent(event);
        if (event->reason() != Qt::MouseFocusReason)
            placeOnCopy();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // A click on a header gives the list the keyboard on no copy: the first key that moves puts it on one.
        static constexpr int moves[] = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right,
                                        Qt::Key_Home, Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown};
        const bool move = std::find(std::begin(moves), std::end(moves), event->key()) != std::end(moves);
        if (move && !copies()->copyAt(currentIndex()) && placeOnCopy()) {
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex current = currentIndex();
        if ((action == MoveHome || action == MoveEnd) && copies()->copyAt(current)) {
            const int column = current.column();
            const int rows = copies()->rowCount();
            for (int step = 0; step < rows; ++step) {
                const int row = action == MoveHome ? step : rows - 1 - step;
                const QModelIndex index = copies()->index(row, column);
                if (copies()->copyAt(index))
                    return index;
            }
        }
        return QTableView::moveCursor(action, modifiers);
    }

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QTableView::currentChanged(current, previous);
        if (const PluginItem *copy = copies()->copyAt(current))
            m_lastCopy = copy->id;
    }

private:
    bool placeOnCopy()
    {
        if (copies()->copyAt(currentIndex()) || !selectionModel())
            return false;
        const QModelIndex start = startCopy();
        if (!start.isValid())
            return false;
        selectionModel()->setCurrentIndex(start, QItemSelectionModel::NoUpdate);
        return true;
    }

    QString m_lastCopy;
};

} // namespace

// --- The model -----------------------------------------------------------------------------------------------------

DuplicatesModel::DuplicatesModel(const PluginStore &store, QObject *parent) : QAbstractTableModel(parent), m_store(store)
{
}

void DuplicatesModel::setGroups(QList<PluginStore::DuplicateGroup> groups)
{
    beginResetModel();
    m_groups = std::move(groups);
    lay();
    endResetModel();
}

void DuplicatesModel::setTwoColumns(bool twoColumns)
{
    if (twoColumns == m_twoColumns)
        return;
    beginResetModel();
    m_twoColumns = twoColumns;
    lay();
    endResetModel();
}

void DuplicatesModel::lay()
{
    m_lines = DuplicateLines::lay(m_groups, m_twoColumns);
    m_cells.clear();
    for (int column = 0; column < 2; ++column) {
        const QList<DuplicateLines::Line> &lines = column == 0 ? m_lines.left : m_lines.right;
        for (int row = 0; row < lines.size(); ++row) {
            const DuplicateLines::Line &line = lines.at(row);
            if (line.kind == DuplicateLines::Line::Kind::copy)
                m_cells.insert(m_groups.at(line.group).items.at(line.copy).id, createIndex(row, column));
        }
    }
}

void DuplicatesModel::refreshStates()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QModelIndex DuplicatesModel::indexOf(const QString &id) const
{
    return m_cells.value(id);
}

const PluginItem *DuplicatesModel::copyAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const DuplicateLines::Line &line = m_lines.at(index.row(), index.column());
    if (line.kind != DuplicateLines::Line::Kind::copy)
        return nullptr;
    return &m_groups.at(line.group).items.at(line.copy);
}

int DuplicatesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_lines.rows();
}

int DuplicatesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_twoColumns ? 2 : 1;
}

QVariant DuplicatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const DuplicateLines::Line &line = m_lines.at(index.row(), index.column());
    if (role == lineKindRole)
        return int(line.kind);
    if (line.kind == DuplicateLines::Line::Kind::header) {
        const QList<PluginItem> &items = m_groups.at(line.group).items;
        switch (role) {
        case Qt::DisplayRole: return items.first().name;
        // The line shows the name, the format's badge and how often it was found.
        case Qt::AccessibleTextRole:
            return items.first().name + QLatin1Char(' ') + PluginFormats::rawValue(items.first().format)
                   + QStringLiteral(", ") + locf(LKey::timesFound, m_store.lang(), {qint64(items.size())});
        case formatRole: return int(items.first().format);
        case countRole: return locf(LKey::timesFound, m_store.lang(), {qint64(items.size())});
        default: return {};
        }
    }
    if (line.kind == DuplicateLines::Line::Kind::copy) {
        const PluginItem &item = m_groups.at(line.group).items.at(line.copy);
        switch (role) {
        case Qt::DisplayRole: return item.currentPath;
        // A copy's line shows only its path; a screen reader that reaches it alone hears which plug-in it is too.
        case Qt::AccessibleTextRole:
            return item.name + QLatin1Char(' ') + PluginFormats::rawValue(item.format) + QStringLiteral(", ")
                   + item.currentPath;
        case Qt::ToolTipRole: return PlainText::forToolTip(item.currentPath);
        case Qt::CheckStateRole: return m_store.effectiveEnabled(item) ? Qt::Checked : Qt::Unchecked;
        case firstRole: return line.first;
        case lastRole: return line.last;
        default: return {};
        }
    }
    return {};
}

Qt::ItemFlags DuplicatesModel::flags(const QModelIndex &index) const
{
    if (!copyAt(index))
        return Qt::NoItemFlags;
    // While work runs the copies rest: shown, not switched. A copy's cell is its switch, which screen readers hear
    // as a check box.
    return m_store.working() ? Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                             : Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

// --- The screen ----------------------------------------------------------------------------------------------------

DuplicatesView::DuplicatesView(PluginStore &store, std::shared_ptr<FileManager> fileManager, QWidget *parent)
    : Screen(parent), m_store(store), m_fileManager(std::move(fileManager)), m_content(new QWidget(this)),
      m_description(new Label), m_view(new DuplicateCopiesTable), m_model(new DuplicatesModel(store, this)),
      m_empty(new ContentUnavailable(QStringLiteral("square.on.square"), QString(), QString(), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    layout->addWidget(m_empty);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 24, 24, 0);
    column->setSpacing(16);
    m_description->setTone(Label::Tone::secondary);
    m_description->setWordWrap(true);
    column->addWidget(m_description);
    column->addWidget(m_view, 1);

    // One view for every copy, however many: its lines are drawn, never made into widgets.
    m_view->setModel(m_model);
    m_view->setItemDelegate(new DuplicatesDelegate(m_view));
    m_view->horizontalHeader()->hide();
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(duplicatesLineHeight);
    m_view->setShowGrid(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setTabKeyNavigation(false);
    m_view->setWordWrap(false);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    connect(m_model, &QAbstractItemModel::modelReset, m_view,
            [view = static_cast<DuplicateCopiesTable *>(m_view)] { view->restoreCopy(); });
    Accessibility::announceCheckChanges(m_view);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        showMenu(m_view->indexAt(pos), m_view->viewport()->mapToGlobal(pos));
    });

    // The groups change only with the plug-in list (and the texts with the language); staging and work only flip
    // switches, so the lines, the keyboard's place and the scroll position stay.
    connect(&m_store, &PluginStore::itemsChanged, this, &DuplicatesView::scheduleRebuild);
    connect(&m_store, &PluginStore::langChanged, this, &DuplicatesView::scheduleRebuild);
    connect(&m_store, &PluginStore::pendingChanged, this, &DuplicatesView::scheduleRefresh);
    connect(&m_store, &PluginStore::workingChanged, this, &DuplicatesView::scheduleRefresh);
    rebuild();
}

bool DuplicatesView::showsEmptyView() const
{
    return m_leftKeys.isEmpty();
}

QRect DuplicatesView::switchRect(const QModelIndex &index) const
{
    return duplicatesSwitchArea(m_view->visualRect(index), duplicatesColumnOf(index));
}

QRect DuplicatesView::pathRect(const QModelIndex &index) const
{
    return duplicatesPathArea(m_view->visualRect(index), duplicatesColumnOf(index));
}

void DuplicatesView::rebuild()
{
    m_rebuildPass.settle();
    m_refreshPass.settle();
    ++m_rebuildCount;
    const FocusKeeper keepFocus(this);
    const ScrollKeeper keepScroll(m_view);
    const Lang lang = m_store.lang();
    QList<PluginStore::DuplicateGroup> groups = m_store.duplicateGroups();
    m_leftKeys.clear();
    m_rightKeys.clear();
    for (int i = 0; i < groups.size(); ++i)
        (i % 2 == 0 ? m_leftKeys : m_rightKeys).append(groups.at(i).key);

    m_empty->setContent(QStringLiteral("square.on.square"), loc(LKey::noDuplicates, lang), loc(LKey::duplicatesDesc, lang));
    m_empty->setVisible(groups.isEmpty());
    m_content->setVisible(!groups.isEmpty());
    m_description->setText(loc(LKey::duplicatesDesc, lang));
    m_view->setAccessibleName(Pane::duplicates().shellTitle(lang).value_or(QString()));
    m_view->setAccessibleDescription(loc(LKey::duplicatesDesc, lang));
    m_model->setGroups(std::move(groups));
}

void DuplicatesView::refreshStates()
{
    m_refreshPass.settle();
    m_model->refreshStates();
}

void DuplicatesView::flip(const QModelIndex &index)
{
    const PluginItem *item = m_model->copyAt(index);
    if (!item || !(m_model->flags(index) & Qt::ItemIsEnabled))
        return;
    setCopy(item->id, !m_store.effectiveEnabled(*item));
}

void DuplicatesView::showMenu(const QModelIndex &index, const QPoint &globalPos)
{
    const PluginItem *item = m_model->copyAt(index);
    if (!item)
        return;
    m_view->setCurrentIndex(index);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(loc(LKey::showInFinder, m_store.lang()), this, [this, id = item->id] { reveal(id); });
    menu->popup(globalPos);
}

bool DuplicatesView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize) {
        const ScrollKeeper keepScroll(m_view);
        m_model->setTwoColumns(m_view->width() >= DuplicateLines::twoColumnWidth);
    }
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // A click on a switch flips it, as the switch of a row does; elsewhere it only puts the keyboard there.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = m_view->indexAt(at);
        if (mouse->button() == Qt::LeftButton && index.isValid() && switchRect(index).contains(at))
            flip(index);
    } else if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            flip(m_view->currentIndex());
            return true;
        }
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            const QModelIndex current = m_view->currentIndex();
            showMenu(current, m_view->viewport()->mapToGlobal(m_view->visualRect(current).center()));
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

void DuplicatesView::setCopy(const QString &id, bool on)
{
    if (m_store.working())
        return;
    for (const PluginItem &item : m_store.items()) {
        if (item.id == id) {
            m_store.setDesired(item, on);
            return;
        }
    }
}

void DuplicatesView::reveal(const QString &id)
{
    for (const PluginItem &item : m_store.items()) {
        if (item.id == id) {
            revealInFinder(*m_fileManager, {item});
            return;
        }
    }
}
