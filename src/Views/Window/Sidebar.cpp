#include "Views/Window/Sidebar.h"

#include "Model/Store/PluginStore.h"
#include "Views/Kit/AppStyle.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace {

// Inside a row: 8 px of inset at either end, the text 32 px from the inset's start, the badge 8 px before its end
// and 6 px after the text.
constexpr int rowInset = 8;
constexpr int textLeft = 32;

int badgeWidth(const QString &number)
{
    return QFontMetrics(Theme::font(Theme::TextStyle::caption, QFont::DemiBold)).horizontalAdvance(number) + 12;
}

// Headers in small bold secondary text, destinations with a tinted symbol and a count capsule at the trailing end,
// the New Mode button in the secondary tone.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const auto type = Sidebar::RowType(index.data(Sidebar::rowTypeRole).toInt());
        return {200, type == Sidebar::RowType::header ? (index.row() == 0 ? 26 : 36) : 30};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette &pal = option.palette;
        const auto type = Sidebar::RowType(index.data(Sidebar::rowTypeRole).toInt());
        const QString text = index.data(Qt::DisplayRole).toString();
        QRect rect = option.rect.adjusted(rowInset, 0, -rowInset, 0);

        if (type == Sidebar::RowType::header) {
            QFont font = Theme::font(Theme::TextStyle::caption, QFont::Bold);
            painter->setFont(font);
            painter->setPen(Theme::secondaryLabel(pal));
            QRect textRect = rect.adjusted(6, 0, 0, -4);
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, text);
            painter->restore();
            return;
        }

        const bool selected = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        const QColor accent = Theme::brandViolet();
        // The row the keyboard is on while the list has it is ringed like every control, the mark of a chosen row
        // inside the ring. The New Mode button never takes the selection; the ring shows where the keyboard rests.
        const bool keyboardHere = option.state & QStyle::State_HasFocus;
        const bool keyboardOnButton = type == Sidebar::RowType::newMode && keyboardHere;
        QRectF shape = QRectF(rect).adjusted(0, 1, 0, -1);
        if (keyboardHere) {
            AppStyle::paintFocusRing(*painter, shape, 7, pal);
            const int margin = AppStyle::focusRingMargin;
            shape.adjust(margin, margin, -margin, -margin);
        }
        if (selected || (hovered && type == Sidebar::RowType::destination) || keyboardOnButton) {
            QPainterPath path;
            path.addRoundedRect(shape, keyboardHere ? 4 : 6, keyboardHere ? 4 : 6);
            QColor fill = selected ? Theme::accentFill() : Theme::separator(pal);
            // In a window in the background the chosen row pales a little, never so far that its white text
            // stops reading.
            if (selected && !(option.state & QStyle::State_Active)) {
                fill.setAlphaF(0.75);
                fill = Theme::readableShade(Theme::composite(fill, pal.color(QPalette::Window)), {QColor(Qt::white)});
            }
            painter->fillPath(path, fill);
        }

        const QColor textColor = selected ? QColor(Qt::white)
                                 : type == Sidebar::RowType::newMode ? Theme::secondaryLabel(pal)
                                                                      : pal.color(QPalette::Text);
        const QColor iconColor = selected ? QColor(Qt::white)
                                 : type == Sidebar::RowType::newMode ? Theme::secondaryLabel(pal)
                                                                      : (Theme::isDark(pal) ? accent.lighter(150) : accent);
        const QRectF iconRect(rect.left() + 8, rect.center().y() - 8, 16, 16);
        Symbols::paint(*painter, index.data(Sidebar::symbolRole).toString(), iconRect, iconColor);

        const int right = rect.right() - 8;
        const int badge = index.data(Sidebar::badgeRole).toInt();
        QFont font = Theme::font(Theme::TextStyle::body);
        if (badge > 0) {
            QFont badgeFont = Theme::font(Theme::TextStyle::caption, QFont::DemiBold);
            painter->setFont(badgeFont);
            const QString number = Sidebar::badgeText(badge);
            const int width = badgeWidth(number);
            const QRectF capsule(right - width + 1, rect.center().y() - 8, width, 16);
            QPainterPath path;
            path.addRoundedRect(capsule, 8, 8);
            // On the chosen row the capsule darkens the fill, where its white figures read better still; elsewhere
            // the grey figures are shaded to read on the capsule's own grey.
            QColor fill = selected ? QColor(0, 0, 0, 56) : Theme::separator(pal);
            if (!selected)
                fill.setAlphaF(std::min(1.0, fill.alphaF() * 1.6));
            painter->fillPath(path, fill);
            const QColor behind = Theme::composite(fill, pal.color(QPalette::Window));
            painter->setPen(selected ? QColor(Qt::white)
                                     : Theme::readableShade(Theme::composite(Theme::secondaryLabel(pal), behind),
                                                            {behind}));
            painter->drawText(capsule, Qt::AlignCenter, number);
        }

        painter->setFont(font);
        painter->setPen(textColor);
        const QRect textRect(rect.left() + textLeft, rect.top(), Sidebar::textRoom(option.rect.width(), badge),
                             rect.height());
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter->restore();
    }
};

QStandardItem *header(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setFlags(Qt::NoItemFlags);
    item->setData(int(Sidebar::RowType::header), Sidebar::rowTypeRole);
    return item;
}

} // namespace

Sidebar::Sidebar(PluginStore &store, QWidget *parent) : QListView(parent), m_store(store), m_model(new QStandardItemModel(this))
{
    // Installing the model reports a selection change of its own; no user chose anything yet.
    m_rebuilding = true;
    setModel(m_model);
    setItemDelegate(new SidebarDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(210);
    setAccessibleName(QStringLiteral("Velmor"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (isNewModeRow(index))
            emit newModeClicked();
    });
    connect(&m_store, &PluginStore::changed, this, &Sidebar::scheduleRebuild);
    rebuild();
}

QString Sidebar::symbolFor(const Pane &pane)
{
    switch (pane.kind) {
    case Pane::Kind::dashboard: return QStringLiteral("house");
    case Pane::Kind::all: return QStringLiteral("puzzlepiece.extension");
    case Pane::Kind::allOn: return QStringLiteral("power");
    case Pane::Kind::sibelius: return QStringLiteral("music.note.list");
    case Pane::Kind::mode: return QStringLiteral("slider.horizontal.3");
    case Pane::Kind::diskUsage: return QStringLiteral("internaldrive");
    case Pane::Kind::duplicates: return QStringLiteral("square.on.square");
    case Pane::Kind::problemFinder: return QStringLiteral("stethoscope");
    case Pane::Kind::libraryCheck: return QStringLiteral("checkmark.shield");
    }
    return {};
}

QString Sidebar::badgeText(int badge)
{
    // Digits as the status line writes its counts, so the two never show one number two ways.
    return QString::number(badge);
}

int Sidebar::textRoom(int rowWidth, int badge)
{
    int right = rowWidth - rowInset - 8;
    if (badge > 0)
        right -= badgeWidth(badgeText(badge)) + 6;
    return right - rowInset - textLeft;
}

int Sidebar::preferredWidth() const
{
    return m_preferredWidth;
}

QStringList Sidebar::elidedLabels() const
{
    QStringList elided;
    const QFontMetrics body(Theme::font(Theme::TextStyle::body));
    const int width = viewport()->width();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem *item = m_model->item(row);
        const auto type = RowType(item->data(rowTypeRole).toInt());
        if (type == RowType::header || Pane::Kind(item->data(paneKindRole).toInt()) == Pane::Kind::mode)
            continue;
        if (body.horizontalAdvance(item->text()) > textRoom(width, item->data(badgeRole).toInt()))
            elided.append(item->text());
    }
    return elided;
}

QStandardItem *Sidebar::destination(const QString &text, const QString &symbol, const Pane &pane, int badge)
{
    auto *item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(int(RowType::destination), rowTypeRole);
    item->setData(int(pane.kind), paneKindRole);
    item->setData(pane.modeId, modeIdRole);
    item->setData(badge, badgeRole);
    item->setData(symbol, symbolRole);
    item->setToolTip(PlainText::forToolTip(text));
    return item;
}

void Sidebar::rebuild()
{
    m_rebuildPass.settle();
    const Lang lang = m_store.lang();
    m_rebuilding = true;
    QList<QStandardItem *> rows;
    rows.append(header(loc(LKey::secLibrary, lang)));
    rows.append(destination(loc(LKey::home, lang), symbolFor(Pane::dashboard()), Pane::dashboard()));
    rows.append(destination(loc(LKey::allPlugins, lang), symbolFor(Pane::all()), Pane::all(),
                            int(m_store.items().size())));
    rows.append(header(loc(LKey::secModes, lang)));
    rows.append(destination(loc(LKey::allPluginsOn, lang), symbolFor(Pane::allOn()), Pane::allOn()));
    rows.append(destination(QStringLiteral("Sibelius"), symbolFor(Pane::sibelius()), Pane::sibelius()));
    for (const PluginMode &mode : m_store.modes())
        rows.append(destination(mode.name, symbolFor(Pane::mode(mode.id)), Pane::mode(mode.id)));
    auto *newMode = new QStandardItem(loc(LKey::newModeCard, lang) + QStringLiteral("…"));
    newMode->setFlags(Qt::ItemIsEnabled);
    newMode->setData(int(RowType::newMode), rowTypeRole);
    newMode->setData(QStringLiteral("plus.circle"), symbolRole);
    newMode->setToolTip(PlainText::forToolTip(newMode->text()));
    rows.append(newMode);
    rows.append(header(loc(LKey::secTools, lang)));
    rows.append(destination(loc(LKey::diskUsage, lang), symbolFor(Pane::diskUsage()), Pane::diskUsage()));
    rows.append(destination(loc(LKey::duplicates, lang), symbolFor(Pane::duplicates()), Pane::duplicates(),
                            m_store.duplicateGroupCount()));
    rows.append(destination(loc(LKey::findProblem, lang), symbolFor(Pane::problemFinder()), Pane::problemFinder()));
    rows.append(destination(loc(LKey::libraryCheck, lang), symbolFor(Pane::libraryCheck()), Pane::libraryCheck()));

    // The rows are updated where they stand rather than replaced: a model emptied and filled again moves the
    // current row away and back, and each move tells screen readers that the sidebar's row has the focus, also
    // while the keyboard is in a sheet or on the screen.
    const int kept = std::min(int(rows.size()), m_model->rowCount());
    for (int row = 0; row < kept; ++row) {
        QStandardItem *item = m_model->item(row);
        const QStandardItem *fresh = rows[row];
        if (item->flags() != fresh->flags())
            item->setFlags(fresh->flags());
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(rowTypeRole), int(paneKindRole),
                               int(modeIdRole), int(badgeRole), int(symbolRole)}) {
            if (item->data(role) != fresh->data(role))
                item->setData(fresh->data(role), role);
        }
        delete fresh;
    }
    if (m_model->rowCount() > int(rows.size()))
        m_model->removeRows(int(rows.size()), m_model->rowCount() - int(rows.size()));
    for (qsizetype row = kept; row < rows.size(); ++row)
        m_model->appendRow(rows[row]);
    selectPane(m_selection);
    m_rebuilding = false;
    refreshPreferredWidth();
}

void Sidebar::refreshPreferredWidth()
{
    // The language's own labels set the width, the badges at their present counts included; a mode's name is the
    // user's and may be any length, so it elides instead.
    const QFontMetrics body(Theme::font(Theme::TextStyle::body));
    int needed = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem *item = m_model->item(row);
        const auto type = RowType(item->data(rowTypeRole).toInt());
        if (type == RowType::header || (type == RowType::destination
                                        && Pane::Kind(item->data(paneKindRole).toInt()) == Pane::Kind::mode))
            continue;
        const int text = body.horizontalAdvance(item->text());
        const int room = textRoom(idealWidth, item->data(badgeRole).toInt());
        needed = std::max(needed, idealWidth + text - room);
    }
    const int width = std::clamp(needed + 1, idealWidth, maximumWidth);
    if (width == m_preferredWidth)
        return;
    m_preferredWidth = width;
    updateGeometry();
    emit preferredWidthChanged();
}

void Sidebar::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The list view announces its new current row as focused; only true when the sidebar has the keyboard.
    if (hasFocus())
        QListView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

void Sidebar::selectPane(const std::optional<Pane> &pane)
{
    const bool wasRebuilding = m_rebuilding;
    m_rebuilding = true;
    m_selection = pane;
    const int row = pane ? rowOf(*pane) : -1;
    // Every rebuild comes here: a row marked already keeps its mark, and the current row stays where the keyboard
    // left it (on the New Mode button, say).
    if (row < 0)
        selectionModel()->clearSelection();
    else if (!(selectionModel()->isRowSelected(row, {}) && selectionModel()->selectedRows().size() == 1))
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
    m_rebuilding = wasRebuilding;
}

std::optional<Pane> Sidebar::selectedPane() const { return m_selection; }

bool Sidebar::isNewModeRow(const QModelIndex &index)
{
    return index.isValid() && RowType(index.data(rowTypeRole).toInt()) == RowType::newMode;
}

QItemSelectionModel::SelectionFlags Sidebar::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // The New Mode row is a button: pressing it, or moving the keyboard onto it, leaves the destination shown
    // selected. A plain list would clear the selection there, and no selection shows Home.
    if (isNewModeRow(index))
        return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void Sidebar::keyPressEvent(QKeyEvent *event)
{
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                       || event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
    if (press && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isNewModeRow(currentIndex())) {
        event->accept();
        emit newModeClicked();
        return;
    }
    QListView::keyPressEvent(event);
}

QModelIndex Sidebar::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QListView::moveCursor(action, modifiers);
    if (target.isValid() && (target.flags() & Qt::ItemIsEnabled))
        return target;
    // The list starts with a section's header, which no key can choose: a move to the top (or a page up to a
    // header) goes to the first row below it that can be chosen, a move to the end to the last one above.
    const bool down = action == MoveEnd || action == MovePageDown;
    if (!down && action != MoveHome && action != MovePageUp)
        return target;
    const int rows = m_model->rowCount();
    int row = target.isValid() ? target.row() : (down ? rows - 1 : 0);
    for (; row >= 0 && row < rows; row += down ? -1 : 1) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.flags() & Qt::ItemIsEnabled)
            return index;
    }
    return target;
}

void Sidebar::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (m_rebuilding)
        return;
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    std::optional<Pane> pane;
    if (!indexes.isEmpty()) {
        const QModelIndex index = indexes.constFirst();
        pane = Pane{Pane::Kind(index.data(paneKindRole).toInt()), index.data(modeIdRole).toString()};
    }
    if (pane == m_selection)
        return;
    m_selection = pane;
    emit paneChosen(pane);
}

void Sidebar::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

QStringList Sidebar::rowTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_model->rowCount(); ++row)
        texts.append(m_model->item(row)->text());
    return texts;
}

int Sidebar::rowOf(const Pane &pane) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem *item = m_model->item(row);
        if (RowType(item->data(rowTypeRole).toInt()) != RowType::destination)
            continue;
        if (Pane{Pane::Kind(item->data(paneKindRole).toInt()), item->data(modeIdRole).toString()} == pane)
            return row;
    }
    return -1;
}

int Sidebar::newModeRow() const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (RowType(m_model->item(row)->data(rowTypeRole).toInt()) == RowType::newMode)
            return row;
    }
    return -1;
}

int Sidebar::badgeOf(const Pane &pane) const
{
    const int row = rowOf(pane);
    return row < 0 ? 0 : m_model->item(row)->data(badgeRole).toInt();
}
