/*
 * Lets the user tick a set of plug-ins of chosen formats in a modal sheet, with a search field and
 * an all or selected-only filter. PickerRows works out from the store's items which rows are shown
 * and how many are chosen. The sheet keeps those rows in m_rows and the working set in m_picked,
 * and the list model and row delegate read both back through the sheet's getters. Each typed
 * search, filter switch, tick and store change ends in refresh, which rebuilds the rows, tells the
 * model whether the list changed shape or only its ticks, and rewrites the texts.
 */
#include "Views/Modes/PluginPickerSheet.h"

#include "Model/Store/PluginStore.h"
#include "Model/Types/Vendor.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/SegmentedControl.h"
#include "Views/Kit/SheetButtons.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Kit/SearchField.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"
#include "Views/Library/PluginGrouping.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace PickerRows {

bool isLocked(const PluginItem &item, bool lockedByName)
{
    // Locked only when the caller asked for locking by name and the store's isWhitelisted accepts
    // this name; a locked plug-in counts as chosen whatever the picked set holds.
    return lockedByName && PluginStore::isWhitelisted(item.name);
}

QList<PluginItem> rows(const QList<PluginItem> &items, const QList<PluginFormat> &formats,
                       const QSet<QString> &picked, const QString &search, bool onlyPicked, bool lockedByName)
{
    // Lower-cased once so the test ignores case: a search of "KON" becomes "kon" and matches the
    // name "Kontakt" through its lower-cased "kontakt".
    const QString query = search.toLower();
    // Each name lower-cased once, not at every comparison of the sort.
    QList<std::pair<QString, const PluginItem *>> kept;
    for (const PluginItem &item : items) {
        if (!formats.contains(item.format))
            continue;
        // Under the selected-only filter a locked plug-in stays listed even when its id is absent
        // from picked.
        if (onlyPicked && !isLocked(item, lockedByName) && !picked.contains(item.id))
            continue;
        QString lowerName = item.name.toLower();
        if (!query.isEmpty() && !matchesSearch(lowerName, item.vendor.toLower(), query))
            continue;
        // The pointers point into items, which this call never changes; the rows are copied out
        // only after sorting.
        kept.append({std::move(lowerName), &item});
    }
    // Stable, so two rows of one lower-cased name, such as one plug-in in two formats, keep the
    // store's order between them.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<PluginItem> result;
    result.reserve(kept.size());
    for (const auto &[name, item] : std::as_const(kept))
        result.append(*item);
    return result;
}

int onCount(const QList<PluginItem> &items, const QList<PluginFormat> &formats, const QSet<QString> &picked,
            bool lockedByName)
{
    // Each item is tested once, so a locked plug-in whose id is also in picked still counts once.
    return int(std::count_if(items.cbegin(), items.cend(), [&](const PluginItem &item) {
        return formats.contains(item.format) && (isLocked(item, lockedByName) || picked.contains(item.id));
    }));
}

} // namespace PickerRows

// The rows of the list: one checkable plug-in each.
class PickerListModel : public QAbstractListModel {
public:
    // The role through which data reports a locked row; flags and the delegate read it, so a
    // locked row is drawn and treated as fixed.
    static constexpr int lockedRole = Qt::UserRole + 1;

    PickerListModel(PluginPickerSheet &sheet, const PluginStore &store)
        : QAbstractListModel(&sheet), m_sheet(sheet), m_store(store)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The rows belong to the sheet, not the model, so each change to them must be followed by
        // reset or rowsChangedInPlace.
        return parent.isValid() ? 0 : int(m_sheet.rows().size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // An index past the sheet's current rows yields no data rather than reading out of range.
        if (!index.isValid() || index.row() >= m_sheet.rows().size())
            return {};
        const PluginItem &item = m_sheet.rows()[index.row()];
        const bool locked = PickerRows::isLocked(item, m_sheet.setup().lockedByName);
        switch (role) {
        case Qt::DisplayRole: return item.name;
        case Qt::AccessibleTextRole: {
            // What the row shows, in its order: the badge, the name, the vendor, "always" for a locked one.
            QStringList parts{item.name, PluginFormats::rawValue(item.format)};
            if (const QString vendor = Vendor::displayName(item.vendor); !vendor.isEmpty())
                parts.append(vendor);
            if (locked)
                parts.append(loc(LKey::sibAlways, m_store.lang()));
            return parts.join(QStringLiteral(", "));
        }
        // Two copies of one plug-in in one format differ only in where they lie.
        case Qt::AccessibleDescriptionRole: return item.currentPath;
        case Qt::ToolTipRole: return {};
        // A locked row always reads as checked, matching what onCount counts.
        case Qt::CheckStateRole: return locked || m_sheet.picked().contains(item.id) ? Qt::Checked : Qt::Unchecked;
        case lockedRole: return locked;
        default: return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_sheet.rows().size())
            return false;
        // setPicked rebuilds the rows, so the list this row was read from is replaced before
        // setData returns.
        const PluginItem item = m_sheet.rows()[index.row()];
        // Returns true for any check state; setPicked itself decides to ignore a locked plug-in.
        m_sheet.setPicked(item, value.value<Qt::CheckState>() == Qt::Checked);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        // A locked row stays enabled but not user-checkable, and that missing flag is what makes
        // the delegate's editorEvent decline it.
        if (!data(index, lockedRole).toBool())
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    void reset()
    {
        // For rows added, removed or reordered: the view drops its item state and asks for
        // rowCount again.
        beginResetModel();
        endResetModel();
    }

    void rowsChangedInPlace()
    {
        // For the same rows in the same order where only ticks may differ: check states repaint
        // while focus and scroll stay put. With zero rows there is no valid range to signal.
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    }

private:
    PluginPickerSheet &m_sheet;
    const PluginStore &m_store;
};

namespace {

// Height in pixels shared by every row, which lets the list use uniform item sizes.
constexpr int rowHeight = 38;

// Paints a row: checkbox, format badge, name over vendor, and "always" with a lock for the playback engine. A click
// anywhere on the row or the space bar ticks it.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    PickerRowDelegate(const PluginPickerSheet &sheet, const PluginStore &store, QObject *parent)
        : QStyledItemDelegate(parent), m_sheet(sheet), m_store(store)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, rowHeight}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Skips a row index the sheet no longer has.
        if (index.row() >= m_sheet.rows().size())
            return;
        const PluginItem &item = m_sheet.rows()[index.row()];
        const bool locked = index.data(PickerListModel::lockedRole).toBool();
        const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();

        // The style paints only the row's panel: text, check features and the selected state are
        // stripped, since the delegate draws its own checkbox and texts and the list has no
        // selection.
        QStyleOptionViewItem background = option;
        background.text.clear();
        background.features = QStyleOptionViewItem::None;
        background.state &= ~QStyle::State_Selected;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
        if (option.state & QStyle::State_HasFocus) {
            // The row the arrows and Space act on, marked like every control that has the keyboard.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(Theme::focusRing(option.palette), 2));
            painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 4, 4);
            painter->restore();
        }

        painter->save();
        // A 10 px inset on each side; everything below is centred on rect.center().y().
        const QRect rect = option.rect.adjusted(10, 0, -10, 0);
        QStyleOptionButton box;
        // A 16 by 16 box centred on the row: for a row from y 0 to 37 the centre is 18, so the box
        // spans 10 to 25.
        box.rect = QRect(rect.left(), rect.center().y() - 8, 16, 16);
        box.state = (checked ? QStyle::State_On : QStyle::State_Off);
        // A locked row's box is drawn checked but disabled, so it reads as fixed.
        if (!locked)
            box.state |= QStyle::State_Enabled;
        box.palette = option.palette;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

        const QSize badge = FormatTag::badgeSize(item.format);
        // QRect::right() is left plus width minus 1, so the badge starts 25 px after the box's
        // left edge.
        int x = box.rect.right() + 10;
        FormatTag::paintInCell(*painter, QPoint(x, rect.center().y() - badge.height() / 2), item.format, true, false,
                               option);
        // The names line up whatever the badge: the column is as wide as the widest one.
        int column = 0;
        for (PluginFormat format : PluginFormats::allCases)
            column = std::max(column, FormatTag::badgeSize(format).width());
        x += column + 8;

        // The right edge of the text area; the locked caption and lock symbol are cut from it
        // right to left.
        int right = rect.right();
        const QColor secondary = Theme::secondaryLabel(option.palette);
        if (locked) {
            const QFont caption = Theme::font(Theme::TextStyle::caption);
            const QString always = loc(LKey::sibAlways, m_store.lang());
            const int textWidth = QFontMetrics(caption).horizontalAdvance(always);
            painter->setFont(caption);
            painter->setPen(secondary);
            painter->drawText(QRect(right - textWidth, rect.top(), textWidth, rect.height()),
                              Qt::AlignVCenter | Qt::AlignLeft, always);
            // From the right: caption, 4 px gap, 12 px lock, 10 px gap. A 40 px caption ending at
            // 500 puts the lock at 444 to 456 and stops the name at 434.
            right -= textWidth + 4;
            Symbols::paint(*painter, QStringLiteral("lock.fill"), QRectF(right - 12, rect.center().y() - 6, 12, 12),
                           secondary);
            right -= 12 + 10;
        }

        // Clamped so a very narrow row gives an empty text rect rather than a negative width.
        const int width = std::max(0, right - x);
        const QFont body = Theme::font(Theme::TextStyle::body);
        const QFontMetrics bodyMetrics(body);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(body);
        // The vendor as every other list shows it ("Native Instruments"), not the raw text a scan stored.
        const QString vendor = Vendor::displayName(item.vendor);
        // Without a vendor the name sits alone, centred in the row; with one, name and vendor are
        // stacked as one block centred on the row.
        if (vendor.isEmpty()) {
            painter->drawText(QRect(x, rect.top(), width, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              bodyMetrics.elidedText(item.name, Qt::ElideRight, width));
        } else {
            const QFont caption = Theme::font(Theme::TextStyle::caption);
            const QFontMetrics captionMetrics(caption);
            // Block height is two lines plus 1 px: with heights of 17 and 14 the block is 32 tall,
            // so in a row centred at 18 the name starts at 2.
            const int total = bodyMetrics.height() + 1 + captionMetrics.height();
            const int top = rect.center().y() - total / 2;
            painter->drawText(QRect(x, top, width, bodyMetrics.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              bodyMetrics.elidedText(item.name, Qt::ElideRight, width));
            painter->setFont(caption);
            painter->setPen(secondary);
            painter->drawText(QRect(x, top + bodyMetrics.height() + 1, width, captionMetrics.height()),
                              Qt::AlignVCenter | Qt::AlignLeft,
                              captionMetrics.elidedText(vendor, Qt::ElideRight, width));
        }
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Rows without ItemIsUserCheckable, the locked ones, get no toggling at all.
        if (!(model->flags(index) & Qt::ItemIsUserCheckable))
            return false;
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A release outside the row, as after dragging off it, does nothing.
            toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress) {
            return true; // the release ticks; a double click is two ticks, as two clicks would be
        } else if (event->type() == QEvent::KeyPress) {
            // Only Space toggles; other keys go on to the view for moving between rows.
            toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
        }
        if (!toggle)
            return false;
        const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        // Flips through the model, so setData and then setPicked do the work.
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    const PluginPickerSheet &m_sheet;
    const PluginStore &m_store;
};

} // namespace

PluginPickerSheet::PluginPickerSheet(PluginStore &store, PickerSetup setup, QWidget *parent)
    : QDialog(parent), m_store(store), m_setup(std::move(setup)), m_name(m_setup.name), m_picked(m_setup.picked)
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(560, 600);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    m_title = new Label(m_setup.title, Theme::TextStyle::headline);
    m_title->setWordWrap(true);
    m_subtitle = new Label(m_setup.subtitle, Theme::TextStyle::callout);
    m_subtitle->setTone(Label::Tone::secondary);
    m_subtitle->setWordWrap(true);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    column->addLayout(header);

    if (m_setup.nameField) {
        m_nameField = new QLineEdit(m_name);
        // m_name follows every keystroke, so Save sees the text as typed.
        connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString &text) { m_name = text; });
        column->addWidget(m_nameField);
    }

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setClearButtonEnabled(true);
    // A second Escape in the empty field is the sheet's own: it cancels, as Escape does anywhere in it.
    SearchField::clearOnEscape(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &PluginPickerSheet::setSearch);
    // Segment texts start empty; retranslate, reached through the refresh at the end of the
    // constructor, fills them. Segment 1 means selected only.
    m_filter = new SegmentedControl({QString(), QString()});
    m_filter->setCurrentIndex(0);
    connect(m_filter, &SegmentedControl::currentChanged, this, [this](int index) { setOnlyPicked(index == 1); });
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_filter);
    column->addLayout(searchRow);

    m_stack = new QStackedWidget;
    m_list = new QListView;
    // The model reads rows through references to this sheet and the store, and is parented to the
    // sheet.
    m_model = new PickerListModel(*this, m_store);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PickerRowDelegate(*this, m_store, m_list));
    m_list->setAlternatingRowColors(true);
    m_list->setUniformItemSizes(true);
    // Without selection, the delegate's focus ring alone marks the current row.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // No edit triggers: ticks reach the model only through the delegate's editorEvent.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    Accessibility::announceCheckChanges(m_list);
    // Shown in the stack in place of the list when there are no rows; refresh sets its texts.
    m_noResults = new ContentUnavailable(QStringLiteral("magnifyingglass"), QString());
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_noResults);
    column->addWidget(m_stack, 1);

    const SheetButtons buttons = SheetButtons::addTo(this, column);
    m_cancel = buttons.cancel;
    m_save = buttons.action;
    connect(m_save, &QPushButton::clicked, this, &PluginPickerSheet::save);

    // Store changes go through scheduleRefresh rather than calling refresh directly.
    connect(&m_store, &PluginStore::changed, this, &PluginPickerSheet::scheduleRefresh);
    // First build of rows and texts; until it runs m_rows is empty and the filter's segments have
    // no text.
    refresh();
}

int PluginPickerSheet::onCount() const
{
    // Counts against the store's full list, not m_rows, so neither the search nor the filter
    // changes the number.
    return PickerRows::onCount(m_store.items(), m_setup.formats, m_picked, m_setup.lockedByName);
}

void PluginPickerSheet::setSearch(const QString &search)
{
    // Setting m_search's text below emits textChanged, which calls back here with the same text;
    // this return ends that loop.
    if (search == m_searchText)
        return;
    m_searchText = search;
    if (m_search->text() != search)
        m_search->setText(search);
    refresh();
}

void PluginPickerSheet::setOnlyPicked(bool onlyPicked)
{
    // Setting the filter's index may report back through currentChanged; this return ends that
    // loop.
    if (onlyPicked == m_onlyPicked)
        return;
    m_onlyPicked = onlyPicked;
    m_filter->setCurrentIndex(onlyPicked ? 1 : 0);
    refresh();
}

void PluginPickerSheet::setPicked(const PluginItem &item, bool on)
{
    // A locked plug-in is left alone even if the model asks to change it.
    if (PickerRows::isLocked(item, m_setup.lockedByName))
        return;
    if (on)
        m_picked.insert(item.id);
    else
        m_picked.remove(item.id);
    // Refreshes so a row unticked under selected only leaves the list and the count in the
    // filter's second segment follows.
    refresh();
}

void PluginPickerSheet::save()
{
    // Hands back the whole set, ids of hidden rows included, then accept closes the sheet.
    emit saved(m_name, m_picked);
    accept();
}

void PluginPickerSheet::retranslate()
{
    const Lang lang = m_store.lang();
    m_search->setPlaceholderText(loc(LKey::search, lang));
    m_search->setAccessibleName(loc(LKey::search, lang));
    Accessibility::nameClearButton(m_search, ShellTexts::clearSearch(lang));
    if (m_nameField) {
        m_nameField->setPlaceholderText(loc(LKey::newModeName, lang));
        m_nameField->setAccessibleName(loc(LKey::newModeName, lang));
    }
    setAccessibleName(m_setup.title);
    m_list->setAccessibleName(m_setup.title);
    m_filter->setAccessibleName(ShellTexts::pickerShows(lang));
    m_filter->setSegmentText(0, loc(LKey::filterAll, lang));
    // Rebuilt on every refresh, so the count follows each tick.
    m_filter->setSegmentText(1, locf(LKey::filterPicked, lang, {qint64(onCount())}));
    m_cancel->setText(loc(LKey::cancel, lang));
    m_save->setText(loc(LKey::saveBtn, lang));
}

void PluginPickerSheet::refresh()
{
    m_refreshPass.settle();
    QList<PluginItem> rows =
        PickerRows::rows(m_store.items(), m_setup.formats, m_picked, m_searchText, m_onlyPicked, m_setup.lockedByName);
    // The four-iterator std::equal also compares lengths, so a list that grew or shrank is never
    // taken as the same.
    const bool sameRows = std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), m_rows.cend(),
                                     [](const PluginItem &a, const PluginItem &b) {
                                         return a.id == b.id && a.name == b.name && a.vendor == b.vendor
                                                && a.format == b.format;
                                     });
    m_rows = std::move(rows);
    // Same plug-ins in the same order: only ticks can differ, so nothing is reset.
    if (sameRows) {
        m_model->rowsChangedInPlace();
    } else {
        // A row that leaves the list (unticked under "Selected only") must not send the list back to the top.
        const int scroll = m_list->verticalScrollBar()->value();
        m_model->reset();
        m_list->verticalScrollBar()->setValue(scroll);
    }
    retranslate();
    m_noResults->setContent(QStringLiteral("magnifyingglass"), ShellTexts::noResultsTitle(m_store.lang(), m_searchText),
                            ShellTexts::noResultsHint(m_store.lang()));
    // The cast gives both arms of the conditional one type.
    m_stack->setCurrentWidget(m_rows.isEmpty() ? static_cast<QWidget *>(m_noResults) : m_list);
}
