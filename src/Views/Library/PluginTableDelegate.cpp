/*
 * Paints the plug-in table's cells from the model's prepared PluginTableRow values and answers
 * tooltips for them. nameLayout places the name, the vendor and the two marks. Both paint and
 * helpEvent call it with the same option, so a tooltip's hit boxes fall where the marks were
 * drawn. The check box column and rows past the model's count go to the stock delegate. The
 * tooltip texts use the store's current language.
 */
#include "Views/Library/PluginTableDelegate.h"

#include "Model/Store/PluginStore.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"
#include "Views/Library/PluginTableModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// The horizontal inset on each side of every custom-painted cell.
constexpr int padding = 6;
constexpr int markGap = 6;

QColor textColor(const QStyleOptionViewItem &option, bool secondary)
{
    // A selected row draws both its primary and its secondary text in the highlighted text colour,
    // so the secondary grey is not shown on the highlight.
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::HighlightedText);
    return secondary ? Theme::secondaryLabel(option.palette) : option.palette.color(QPalette::Text);
}

// What the name cell says of the row's bundles on disk: a name that is not text, a turned-off twin beside one.
QString nameCellDiskNote(const QList<PluginItem> &items, Lang lang)
{
    QStringList notes;
    // Each note appears once, however many of the row's items call for it, and the notes are
    // joined one per line.
    if (std::any_of(items.cbegin(), items.cend(), [](const PluginItem &item) { return !item.exactPath; }))
        notes.append(loc(LKey::nameNotText, lang));
    if (std::any_of(items.cbegin(), items.cend(), [](const PluginItem &item) { return item.disabledTwinBeside; }))
        notes.append(loc(LKey::disabledTwinBeside, lang));
    return notes.join(QLatin1Char('\n'));
}

// One line of text at the left of `rect`, centred in its height, in the painter's font. A whole table of cells is
// painted at every change of its rows: a line is placed by its font's metrics rather than laid out as a paragraph.
void drawLine(QPainter *painter, const QRect &rect, const QString &text)
{
    const QFontMetrics metrics = painter->fontMetrics();
    // The baseline centres the font's full height in the rect. For example, with top 0, height 36,
    // font height 16 and ascent 12, the baseline is at 0 + 10 + 12 = 22.
    painter->drawText(QPoint(rect.left(), rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent()),
                      text);
}

} // namespace

PluginTableDelegate::PluginTableDelegate(PluginStore &store, const PluginTableModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_store(store), m_model(model)
{
}

QSize PluginTableDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Every row gets the fixed rowHeight of 36, and only the width comes from the base hint.
    size.setHeight(rowHeight);
    return size;
}

void PluginTableDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The text is cleared and HasDisplay is dropped so that the style paints only the selection
    // and hover background, leaving the text to this delegate.
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
}

PluginTableDelegate::NameLayout PluginTableDelegate::nameLayout(const QStyleOptionViewItem &option,
                                                                const QModelIndex &index) const
{
    const PluginTableRow &row = m_model.row(index.row());
    const QRect cell = option.rect.adjusted(padding, 0, -padding, 0);
    // Measured for the device painted on, as the painter will draw.
    const QPaintDevice *device = option.widget;
    const QFontMetrics nameMetrics(Theme::font(Theme::TextStyle::body), device);
    const QFontMetrics vendorMetrics(Theme::font(Theme::TextStyle::caption), device);
    const int marks = (row.playbackEngine ? 1 : 0) + (row.sibeliusKept ? 1 : 0);
    // Each mark takes its size plus a gap from the text's room. For example, a 200 px cell with
    // both marks leaves 200 - 2 * (14 + 6) = 160; the max keeps a narrow cell at 0.
    const int textRoom = std::max(0, cell.width() - marks * (markSize + markGap));
    NameLayout layout;
    const int nameHeight = nameMetrics.height();
    const int vendorHeight = row.group.vendor.isEmpty() ? 0 : vendorMetrics.height() + 1;
    // Name and vendor are centred as one block. For example, a 36 px cell with a 16 px name and a
    // 13 px vendor plus 1 px gap gives top = (36 - 30) / 2 = 3; with no vendor, the name alone is
    // centred.
    const int top = cell.top() + (cell.height() - nameHeight - vendorHeight) / 2;
    layout.name = QRect(cell.left(), top, textRoom, nameHeight);
    layout.nameText = nameMetrics.elidedText(row.group.name, Qt::ElideRight, textRoom);
    if (vendorHeight) {
        layout.vendor = QRect(cell.left(), top + nameHeight + 1, textRoom, vendorMetrics.height());
        layout.vendorText = vendorMetrics.elidedText(row.group.vendor, Qt::ElideRight, textRoom);
    }
    if (marks == 0)
        return layout;
    // The marks follow the text as drawn (elided or not).
    const int shown = std::max(nameMetrics.horizontalAdvance(layout.nameText),
                               vendorHeight ? vendorMetrics.horizontalAdvance(layout.vendorText) : 0);
    // The marks sit after the wider of the two drawn lines, capped at textRoom so they stay inside
    // the space reserved for them.
    int x = cell.left() + std::min(shown, textRoom) + markGap;
    // The marks are centred in the row height, for example (36 - 14) / 2 = 11.
    const int markTop = cell.top() + (cell.height() - markSize) / 2;
    if (row.playbackEngine) {
        layout.playback = QRect(x, markTop, markSize, markSize);
        x += markSize + markGap;
    }
    if (row.sibeliusKept)
        layout.sibelius = QRect(x, markTop, markSize, markSize);
    return layout;
}

void PluginTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == PluginTableModel::onColumn || index.row() >= m_model.rowCount()) {
        // The current cell's focus frame drew a faint box beside the check box; the table selects whole rows, and
        // the row's highlight shows where the focus is.
        QStyleOptionViewItem plain = option;
        // Only the focus flag is removed; selection and the check state are painted as usual.
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        return;
    }
    paintBackground(painter, option, index);
    const PluginTableRow &row = m_model.row(index.row());
    const QRect cell = option.rect.adjusted(padding, 0, -padding, 0);
    painter->save();
    // The clip and the save/restore pair keep the font, the pen and any overflow, such as a badge
    // running past the edge, out of neighbouring cells.
    painter->setClipRect(option.rect);
    switch (index.column()) {
    case PluginTableModel::nameColumn: {
        const NameLayout layout = nameLayout(option, index);
        painter->setFont(Theme::font(Theme::TextStyle::body));
        painter->setPen(textColor(option, false));
        drawLine(painter, layout.name, layout.nameText);
        if (!layout.vendor.isNull()) {
            painter->setFont(Theme::font(Theme::TextStyle::caption));
            painter->setPen(textColor(option, true));
            drawLine(painter, layout.vendor, layout.vendorText);
        }
        const QColor green = Theme::color(Theme::SystemColor::green, option.palette);
        if (!layout.playback.isNull())
            Symbols::paint(*painter, QStringLiteral("waveform"), layout.playback, green);
        if (!layout.sibelius.isNull())
            Symbols::paint(*painter, QStringLiteral("music.note"), layout.sibelius, green);
        break;
    }
    case PluginTableModel::formatsColumn: {
        int x = cell.left();
        for (const PluginTableRow::Badge &badge : row.badges) {
            const QSize size = FormatTag::badgeSize(badge.format);
            // Badges are laid left to right 4 px apart. A badge is skipped once its start passes
            // the cell's right edge, while one that starts inside may run past it and is cut by
            // the clip.
            if (x > cell.right())
                break;
            const QPoint topLeft(x, cell.top() + (cell.height() - size.height()) / 2);
            FormatTag::paintInCell(*painter, topLeft, badge.format, badge.on, badge.pending, option);
            x += size.width() + 4;
        }
        break;
    }
    case PluginTableModel::sizeColumn:
    case PluginTableModel::modesColumn: {
        const QString &text = index.column() == PluginTableModel::sizeColumn ? row.sizeText : row.modesText;
        // An empty size or modes text paints nothing beyond the background.
        if (text.isEmpty())
            break;
        painter->setFont(option.font);
        painter->setPen(textColor(option, true));
        // These columns use the option's own font and metrics rather than a theme style, elided to
        // the padded cell width.
        drawLine(painter, cell, option.fontMetrics.elidedText(text, Qt::ElideRight, cell.width()));
        break;
    }
    default: break;
    }
    painter->restore();
}

bool PluginTableDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Invalid indexes and rows the model no longer has get the stock behaviour.
    if (!event || !index.isValid() || index.row() >= m_model.rowCount())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const PluginTableRow &row = m_model.row(index.row());
    QString tip;
    if (index.column() == PluginTableModel::nameColumn) {
        const NameLayout layout = nameLayout(option, index);
        // The playback mark is tested first, then the Sibelius mark, then the whole cell falls
        // back to the disk notes.
        if (layout.playback.contains(event->pos()))
            tip = loc(LKey::playbackKept, m_store.lang());
        else if (layout.sibelius.contains(event->pos()))
            tip = loc(LKey::sibKeepTitle, m_store.lang());
        else
            tip = nameCellDiskNote(row.group.items, m_store.lang());
    } else if (index.column() == PluginTableModel::modesColumn) {
        tip = row.modesText;
    }
    if (tip.isEmpty()) {
        // Hiding any shown tooltip and returning true keeps the base delegate from showing the
        // model's own tooltip for cells that have nothing to say.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), PlainText::forToolTip(tip), view);
    return true;
}
