/*
 * Draws the Intel-only list by hand and keeps its size and chosen row in step with the items. The
 * model serves each plug-in's name, vendor and a spoken description, worked out on request. A
 * delegate paints every row straight from the model's PluginItem. Painting and tooltips both place
 * a row's parts through the same layout function, so they agree on how much room the text has. The
 * list fixes the row height from the fonts and restores the chosen row by plug-in id across new
 * items. It sizes itself to its rows up to a height limit and turns right clicks and the menu key
 * into a signal carrying the row's item.
 */
#include "Views/Tools/IntelOnlyList.h"

#include "Model/Types/Vendor.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// As the card rows elsewhere: 6 px above and below the texts, at least 36 px, and the hairline between rows.
constexpr int intelRowPadding = 6;
constexpr int intelRowMinimum = 36;
constexpr int intelRowGap = 10;
// Room enough for a few rows before the list scrolls, however short the window.
constexpr int intelRowsAlwaysShown = 4;

// Name line, a 1 px gap and the vendor line, plus 6 px padding above and below, at least 36, then
// 1 px for the hairline. With a name 17 px high and a vendor 14 px high: 12+17+1+14 = 44, max(36,
// 44) = 44, giving 45.
int intelRowPitch(const QWidget *device)
{
    const QFontMetrics name(Theme::font(Theme::TextStyle::body), device);
    const QFontMetrics vendor(Theme::font(Theme::TextStyle::caption), device);
    return std::max(intelRowMinimum, 2 * intelRowPadding + name.height() + 1 + vendor.height()) + 1;
}

// One line of text at the left of `rect`, centred in its height, in the painter's font.
void drawIntelRowLine(QPainter *painter, const QRect &rect, const QString &text)
{
    const QFontMetrics metrics = painter->fontMetrics();
    // The baseline centres the font's full height in the rect. With a rect 20 high, font height 16
    // and ascent 13, the baseline sits at top+2+13.
    painter->drawText(QPoint(rect.left(), rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent()),
                      text);
}

// Where a row's parts go, from the trailing edge: the orange mark, the format badge, then the name and vendor in
// what room is left.
struct IntelRowLayout {
    QRect content;
    QRect mark;
    QPoint badge;
    int textRoom = 0;
};

// Lays the row out from the right edge. A content width of 300 from x=0 with a 60 px mark puts the
// mark at x=240. A 40 px badge then starts at 240-10-40 = 190, and the text room is 190-10-0 =
// 180. The room is clamped at 0, never negative.
IntelRowLayout intelRowLayout(const QStyleOptionViewItem &option, const PluginItem &item, const QString &mark)
{
    const bool selected = option.state & QStyle::State_Selected;
    IntelRowLayout layout;
    // The row's top pixel holds the hairline, so the parts are laid out below it.
    const QRect row = option.rect.adjusted(0, 1, 0, 0);
    // A scroll bar beside the rows would otherwise touch the mark.
    const auto *view = qobject_cast<const QAbstractScrollArea *>(option.widget);
    const int scrollBarGap = view && view->verticalScrollBar()->isVisible() ? intelRowGap / 2 : 0;
    // A chosen row pulls its content 6 px in on both sides. The scroll-bar gap of 5 px only trims
    // the right.
    layout.content = row.adjusted(selected ? intelRowPadding : 0, 0,
                                  (selected ? -intelRowPadding : 0) - scrollBarGap, 0);
    const int markWidth = QFontMetrics(Theme::font(Theme::TextStyle::callout), option.widget).horizontalAdvance(mark);
    layout.mark = QRect(layout.content.right() + 1 - markWidth, layout.content.top(), markWidth,
                        layout.content.height());
    const QSize badge = FormatTag::badgeSize(item.format);
    layout.badge = QPoint(layout.mark.left() - intelRowGap - badge.width(),
                          layout.content.top() + (layout.content.height() - badge.height()) / 2);
    layout.textRoom = std::max(0, layout.badge.x() - intelRowGap - layout.content.left());
    return layout;
}

class IntelRowDelegate : public QStyledItemDelegate {
public:
    IntelRowDelegate(const IntelOnlyModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), intelRowPitch(option.widget)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // An index beyond the model's rows is painted as nothing.
        if (index.row() >= m_model.rowCount())
            return;
        const PluginItem &item = m_model.items()[index.row()];
        const QPalette &palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        // The hairline goes on top of every row but the first, so lines fall only between rows.
        if (index.row() > 0)
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1),
                              Theme::separator(palette));
        const QRect row = option.rect.adjusted(0, 1, 0, 0);

        // The row's highlight when chosen, as the tables draw it; the view rings the keyboard's row itself.
        QStyleOptionViewItem background = option;
        background.rect = row;
        // Focus, display text and text are stripped so the style paints only the highlight; the
        // texts are drawn by hand below.
        background.state &= ~QStyle::State_HasFocus;
        background.features &= ~QStyleOptionViewItem::HasDisplay;
        background.text.clear();
        const QWidget *widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        // Clipping keeps the mark, badge and texts from spilling into the neighbouring rows.
        painter->setClipRect(row);
        const QString mark = loc(LKey::intelBadge, m_model.lang());
        const IntelRowLayout layout = intelRowLayout(option, item, mark);
        const QRect &content = layout.content;
        painter->setFont(Theme::font(Theme::TextStyle::callout));
        painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                 : Theme::textColor(Theme::SystemColor::orange, palette));
        drawIntelRowLine(painter, layout.mark, mark);

        // The layout keeps only the badge's position, so its size is asked for again here.
        const QSize badge = FormatTag::badgeSize(item.format);
        const QPoint badgeAt = layout.badge;
        if (selected) {
            // The badge keeps its own colours on the highlight, on a backing of the list's base colour.
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Base));
            painter->drawRoundedRect(QRectF(badgeAt, badge), 5, 5);
        }
        FormatTag::paint(*painter, badgeAt, item.format, item.enabled, false, palette);

        // The name with the vendor beneath, cut short with an ellipsis.
        const int room = layout.textRoom;
        const QFont nameFont = Theme::font(Theme::TextStyle::body);
        const QFont vendorFont = Theme::font(Theme::TextStyle::caption);
        const QFontMetrics nameMetrics(nameFont, option.widget);
        const QFontMetrics vendorMetrics(vendorFont, option.widget);
        const QString vendor = index.data(IntelOnlyModel::vendorRole).toString();
        // Without a vendor there is no second line and no 1 px gap, so the name is centred alone.
        const int vendorHeight = vendor.isEmpty() ? 0 : vendorMetrics.height() + 1;
        // Centres the name-plus-vendor block in the content. With height 44, name 17 and vendor
        // 14+1, top = content.top() + (44-32)/2 = +6.
        const int top = content.top() + (content.height() - nameMetrics.height() - vendorHeight) / 2;
        painter->setFont(nameFont);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        drawIntelRowLine(painter, QRect(content.left(), top, room, nameMetrics.height()),
                         nameMetrics.elidedText(item.name, Qt::ElideRight, room));
        if (!vendor.isEmpty()) {
            painter->setFont(vendorFont);
            painter->setPen(selected ? palette.color(QPalette::HighlightedText) : Theme::secondaryLabel(palette));
            drawIntelRowLine(painter, QRect(content.left(), top + nameMetrics.height() + 1, room,
                                            vendorMetrics.height()),
                             vendorMetrics.elidedText(vendor, Qt::ElideRight, room));
        }
        painter->restore();
    }

    // A name or vendor cut short shows in full under the pointer.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (!event || !index.isValid() || index.row() >= m_model.rowCount())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const PluginItem &item = m_model.items()[index.row()];
        const IntelRowLayout layout = intelRowLayout(option, item, loc(LKey::intelBadge, m_model.lang()));
        const QString vendor = index.data(IntelOnlyModel::vendorRole).toString();
        // Measured with the same fonts and layout as paint, so a tip appears only when paint
        // actually elided the name or the vendor.
        const bool cut =
            QFontMetrics(Theme::font(Theme::TextStyle::body), option.widget).horizontalAdvance(item.name)
                > layout.textRoom
            || QFontMetrics(Theme::font(Theme::TextStyle::caption), option.widget).horizontalAdvance(vendor)
                   > layout.textRoom;
        // Returning true even when no tip is shown consumes the event. A tip left from another row
        // is hidden, and the base class never shows its own one. Outside the text room (over the
        // badge or mark) nothing shows.
        if (!cut || event->pos().x() >= layout.content.left() + layout.textRoom) {
            QToolTip::hideText();
            return true;
        }
        const QString tip = vendor.isEmpty() ? item.name : item.name + QLatin1Char('\n') + vendor;
        QToolTip::showText(event->globalPos(), PlainText::forToolTip(tip), view);
        return true;
    }

private:
    const IntelOnlyModel &m_model;
};

} // namespace

void IntelOnlyModel::setItems(QList<PluginItem> items, Lang lang)
{
    // A full reset: views drop every row and index, and the list restores the chosen row
    // afterwards by id.
    beginResetModel();
    m_items = std::move(items);
    m_lang = lang;
    endResetModel();
}

int IntelOnlyModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant IntelOnlyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const PluginItem &item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return item.name;
    case vendorRole: return Vendor::displayName(item.vendor);
    case Qt::AccessibleDescriptionRole: {
        QStringList parts;
        // Vendor, format and mark are joined with commas, skipping any that are blank after
        // trimming. A vendor whose display name is blank leaves just the format and the mark.
        for (const QString &part :
             {Vendor::displayName(item.vendor), PluginFormats::rawValue(item.format), loc(LKey::intelBadge, m_lang)}) {
            if (!part.trimmed().isEmpty())
                parts.append(part);
        }
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

IntelOnlyList::IntelOnlyList(QWidget *parent) : RowTable(parent), m_model(new IntelOnlyModel(this))
{
    setModel(m_model);
    // The delegate reads the model through a reference, and both are owned by the list.
    setItemDelegate(new IntelRowDelegate(*m_model, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Arrows move inside the list; Tab leaves it, as in every other list.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // Every row has the same fixed height, the pitch. A minimum section size of 1 stops the header
    // from raising a small pitch to its own default minimum.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowPitch());
    // The card's surface shows between the rows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The height is fixed to sizeHint, which follows the row count, so layouts cannot stretch or
    // squeeze the list.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int IntelOnlyList::rowPitch() const
{
    return intelRowPitch(this);
}

void IntelOnlyList::setItems(const QList<PluginItem> &items, Lang lang)
{
    // The reset below loses the current index, so the current plug-in's id is taken first. A
    // chosen id is taken only when that row was also selected.
    const QModelIndex current = currentIndex();
    const QString chosenId = current.isValid() && selectionModel()->isSelected(current)
                                 ? m_model->items()[current.row()].id
                                 : QString();
    // Both ids are read from the old items, before the model is reset.
    const QString currentId = current.isValid() ? m_model->items()[current.row()].id : QString();
    m_model->setItems(items, lang);
    const auto rowOf = [&items](const QString &id) -> int {
        if (id.isEmpty())
            return -1;
        const auto found = std::find_if(items.cbegin(), items.cend(), [&id](const PluginItem &i) { return i.id == id; });
        return found == items.cend() ? -1 : int(found - items.cbegin());
    };
    // If the plug-in is gone (or nothing was current), no row is made current. If it was selected
    // it is selected again; otherwise only the keyboard's row moves back, with the selection left
    // untouched.
    if (const int row = rowOf(currentId); row >= 0) {
        const QItemSelectionModel::SelectionFlags chosen = chosenId == currentId
                                                               ? QItemSelectionModel::ClearAndSelect
                                                               : QItemSelectionModel::NoUpdate;
        selectionModel()->setCurrentIndex(m_model->index(row), chosen | QItemSelectionModel::Rows);
    }
    // A different number of rows changes the height the list asks for.
    updateGeometry();
}

void IntelOnlyList::setHeightLimit(int pixels)
{
    // An unchanged limit triggers no relayout.
    if (pixels == m_heightLimit)
        return;
    m_heightLimit = pixels;
    updateGeometry();
}

QSize IntelOnlyList::sizeHint() const
{
    const int pitch = rowPitch();
    // The limit is at least 4 rows. With a pitch of 45 and a limit of 100, the limit becomes 180.
    // Ten rows ask for 180 and scroll; two rows ask for 90; no rows ask for only the frame.
    const int limit = std::max(m_heightLimit, intelRowsAlwaysShown * pitch);
    const int rows = m_model->rowCount();
    // The product is taken in 64 bits before the min, so a huge row count cannot overflow.
    return {RowTable::sizeHint().width(), int(std::min<qint64>(qint64(rows) * pitch, limit)) + 2 * frameWidth()};
}

QSize IntelOnlyList::minimumSizeHint() const
{
    // The minimum height equals the hint, so a layout never shrinks the list below its rows or
    // limit.
    return {RowTable::minimumSizeHint().width(), sizeHint().height()};
}

void IntelOnlyList::contextMenuEvent(QContextMenuEvent *event)
{
    QModelIndex index;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Mouse) {
        // A right click on an empty area gives an invalid index, and the event is ignored below so
        // a parent may handle it.
        index = indexAt(event->pos());
        at = event->globalPos();
        if (index.isValid() && !selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        // From the keyboard: the keyboard's row, its menu beside the name.
        index = currentIndex();
        // With no current row the keyboard's menu request is ignored.
        if (index.isValid()) {
            scrollTo(index);
            const QRect row = visualRect(index);
            // The menu opens 6 px in from the row's left, level with its middle, after scrolling
            // the row into sight.
            at = viewport()->mapToGlobal(QPoint(row.left() + intelRowPadding, row.center().y()));
        }
    }
    if (!index.isValid()) {
        event->ignore();
        return;
    }
    event->accept();
    // The signal carries the item from the model's current list, at the row found above.
    emit menuRequested(m_model->items()[index.row()], at);
}

QModelIndex IntelOnlyList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // One column: Home and End go to the first and the last row, not to the row's first and last cell.
    if ((action == MoveHome || action == MoveEnd) && m_model->rowCount() > 0)
        return m_model->index(action == MoveHome ? 0 : m_model->rowCount() - 1);
    // Arrows, Page Up and Page Down keep the table's behaviour.
    return RowTable::moveCursor(action, modifiers);
}

void IntelOnlyList::changeEvent(QEvent *event)
{
    RowTable::changeEvent(event);
    // New fonts or a new style change the text heights, so the row pitch is worked out again and
    // the height hint follows.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        verticalHeader()->setDefaultSectionSize(rowPitch());
        updateGeometry();
    }
}
