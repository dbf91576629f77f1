/*
 * Builds a four-tab disk-usage screen (overview, formats and copies, content libraries, vendors)
 * from the plug-in store, its measured sizes and the library sizes. It also provides a toolbar
 * item that shows either a Recompute button or the measurement's progress. Store, library and
 * tab-change signals all lead to scheduleRefresh, and refresh, which showEvent also calls
 * directly, rebuilds only the tab on screen by clearing its page and creating its widgets again.
 * Item and size changes also drop the cached plug-in summary and copies list, which their getters
 * rebuild lazily. The vendor tab uses a model and two delegates that paint format badges and
 * per-row buttons instead of creating widgets, with m_vendorManagers kept row for row in step with
 * the model so that a click, Return or Space can open a vendor's manager application or reveal its
 * files.
 */
#include "Views/Tools/DiskUsageView.h"

#include "Model/Diagnostics/LibrarySizes.h"
#include "Model/Store/PluginStore.h"
#include "Model/Types/Vendor.h"
#include "Platform/FileManager.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/BusySpinner.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/RowTable.h"
#include "Views/Kit/ScrollKeeper.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Library/PluginGroup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Wraps a layout in a new widget without a parent and sets the layout's margins to zero, so any
// margins the caller set on the layout beforehand are lost; the caller owns the widget until it is
// added somewhere.
QWidget *box(QBoxLayout *layout)
{
    auto *w = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    w->setLayout(layout);
    return w;
}

// A right-aligned, secondary-toned label of fixed width (80 by default), so that sizes in
// successive rows end on one vertical line.
Label *figure(const QString &text, int width = 80)
{
    auto *label = new Label(text);
    label->setTone(Label::Tone::secondary);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(width);
    return label;
}

// A name with an optional caption line under it.
QWidget *nameWithCaption(const QString &name, const QString &caption, bool keepEmptyCaption, int spacing = 1)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(spacing);
    auto *title = new ElidedLabel(name);
    // The minimum width is the text's natural width capped at 160, so a short name never elides,
    // while a long one may shrink to 160 pixels before eliding.
    title->setMinimumWidth(std::min(title->sizeHint().width(), 160));
    column->addWidget(title);
    // With keepEmptyCaption a blank second line is still added, so that rows with and without a
    // caption keep the same height.
    if (!caption.isEmpty() || keepEmptyCaption) {
        auto *sub = new ElidedLabel(caption);
        sub->setStyle(Theme::TextStyle::caption);
        sub->setSecondary(true);
        sub->setMinimumWidth(std::min(sub->sizeHint().width(), 160));
        column->addWidget(sub);
    }
    return box(column);
}

// Paints the format badges of the Vendors table without a widget per cell.
class FormatsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lays the badges left to right, starting 4 pixels in and with 4 pixels between them, each
    // centred on the row's middle; the clip cuts off badges that overflow the column instead of
    // letting them spill into the next cell.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // An invalid index makes the base class paint only the background and the selection, with
        // no text of its own under the badges.
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        // Formats arrive as ints from formatsRole and are converted back to PluginFormat one by
        // one.
        const QVariantList formats = index.data(VendorTableModel::formatsRole).toList();
        int x = option.rect.left() + 4;
        painter->save();
        painter->setClipRect(option.rect);
        for (const QVariant &value : formats) {
            const auto format = PluginFormat(value.toInt());
            const QSize size = FormatTag::badgeSize(format);
            FormatTag::paintInCell(*painter, {x, option.rect.center().y() - size.height() / 2}, format, true, false,
                                   option);
            x += size.width() + 4;
        }
        painter->restore();
    }
};

// Draws each vendor row's action as a push button, so that thousands of vendors need no widget each; a click on the
// drawn button runs the row's action.
class VendorButtonDelegate : public QStyledItemDelegate {
public:
    // run receives the model row of a button that was pressed and released inside itself; the
    // view's constructor passes runVendorAction.
    VendorButtonDelegate(std::function<void(int)> run, QObject *parent)
        : QStyledItemDelegate(parent), m_run(std::move(run))
    {
    }

    // Where a button of this text stands in the cell: its size hint, left-aligned within margins of 4 and 2,
    // centred in the row's height.
    static QRect buttonRect(const QStyleOptionViewItem &option, const QString &text)
    {
        // Falls back to the application style and to the option's font metrics when the option
        // carries no widget.
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        QStyleOptionButton button;
        button.initFrom(widget);
        button.text = text;
        const QSize content = (widget ? widget->fontMetrics() : option.fontMetrics).size(Qt::TextShowMnemonic, text);
        button.rect.setSize(content);
        // The style turns the text's size into a full push-button size, adding its bevel and
        // padding.
        const QSize hint = style->sizeFromContents(QStyle::CT_PushButton, &button, content, widget);
        const QRect room = option.rect.adjusted(4, 2, -4, -2);
        // Clamped to the room, so that in a narrow column the button shrinks instead of crossing
        // the cell edge: a hint of 210×24 in a room of 192×30 gives 192×24, placed (30 − 24) / 2 =
        // 3 pixels below the room's top.
        const QSize size(std::min(hint.width(), room.width()), std::min(hint.height(), room.height()));
        return {QPoint(room.left(), room.top() + (room.height() - size.height()) / 2), size};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Background only, as in the formats delegate, so the model's text for this cell is not
        // drawn behind the button.
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        const QString text = index.data(VendorTableModel::buttonTextRole).toString();
        // A row without button text draws no button, and editorEvent ignores clicks on it.
        if (text.isEmpty())
            return;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        QStyleOptionButton button;
        button.initFrom(widget);
        // Focus, hover and selection are cleared, so the button looks the same on a selected row;
        // it is drawn sunken only while this very index is the one the mouse pressed.
        button.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
        button.state |= QStyle::State_Enabled;
        button.state |= m_pressed == index ? QStyle::State_Sunken : QStyle::State_Raised;
        button.text = text;
        button.rect = buttonRect(option, text);
        painter->save();
        painter->setClipRect(option.rect);
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
        painter->restore();
    }

    // Implements press and release. A left press inside the drawn button records the index and
    // repaints it sunken. The release clears the record, repaints the cell that was pressed, and
    // runs the action only when press and release hit the same index and the release is still
    // inside the button. Events other than mouse presses, releases and double clicks go to the
    // base class.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QString text = index.data(VendorTableModel::buttonTextRole).toString();
        // A double click counts as a press here, so the second click of a double click presses the
        // button again instead of falling through to the view.
        const bool inside = mouse->button() == Qt::LeftButton && !text.isEmpty() &&
                            buttonRect(option, text).contains(mouse->position().toPoint());
        if (type == QEvent::MouseButtonRelease) {
            const bool wasPressed = m_pressed.isValid() && m_pressed == index;
            // Copied before clearing, so the cell that was pressed, which may be in another row,
            // is still repainted raised.
            const QPersistentModelIndex pressed = m_pressed;
            m_pressed = QPersistentModelIndex();
            if (pressed.isValid())
                repaint(option, pressed);
            if (wasPressed && inside) {
                m_run(index.row());
                return true;
            }
            // A release is consumed whenever this index held the press, even outside the button,
            // so the view does not act on it; otherwise the release is left to the view.
            return wasPressed;
        }
        if (!inside)
            return false;
        m_pressed = index;
        repaint(option, index);
        return true;
    }

private:
    // Asks the owning view to redraw just that cell; without an item view in the option nothing is
    // redrawn.
    static void repaint(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
            view->update(index);
    }

    std::function<void(int)> m_run;
    // Persistent, so that it follows its row through model changes and becomes invalid if the row
    // goes away.
    QPersistentModelIndex m_pressed;
};

} // namespace

// --- StorageBar, Legend ----------------------------------------------------------------------------------------

StorageBar::StorageBar(QWidget *parent) : QWidget(parent)
{
    // Takes the full width it is given, at a fixed height of 22 pixels.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(22);
}

// Each part pairs a value with its colour; the pixel spans are worked out only when painting, from
// the current width.
void StorageBar::setParts(QList<std::pair<double, QColor>> parts)
{
    m_parts = std::move(parts);
    update();
}

// Clips to a rounded rectangle of radius 6 and fills the whole track with the separator colour, so
// any width not covered by segments shows as an empty track. Each segment from
// DiskFigures::barSegments then gets a vertical gradient, slightly lighter at the top and darker
// at the bottom.
void StorageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    painter.setClipPath(clip);
    painter.fillPath(clip, Theme::separator(palette()));
    QList<double> values;
    for (const auto &part : std::as_const(m_parts))
        values.append(part.first);
    for (const DiskFigures::BarSegment &segment : DiskFigures::barSegments(values, width())) {
        // segment.part indexes back into m_parts, so each segment takes the colour of the part it
        // came from.
        const QColor color = m_parts.at(segment.part).second;
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, color.lighter(115));
        gradient.setColorAt(1, color.darker(110));
        painter.fillRect(QRectF(segment.x, 0, segment.width, height()), gradient);
    }
}

Legend::Legend(const QColor &color, const QString &title, const QString &value, QWidget *parent) : QWidget(parent)
{
    // A row of an 8-pixel coloured dot, the title, which takes the stretch, and the value in a
    // secondary tone.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *dot = new QLabel;
    // The pixmap is made in device pixels and tagged with the ratio, so the dot stays sharp at 8
    // logical pixels: at a ratio of 2 it is 16×16 pixels.
    QPixmap pixmap(8 * devicePixelRatio(), 8 * devicePixelRatio());
    pixmap.setDevicePixelRatio(devicePixelRatio());
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    }
    dot->setPixmap(pixmap);
    dot->setFixedSize(8, 8);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    // A long title wraps rather than widening the page at the narrowest window.
    m_title = new Label(title, Theme::TextStyle::callout);
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1);
    m_value = new Label(value, Theme::TextStyle::callout);
    m_value->setTone(Label::Tone::secondary);
    row->addWidget(m_value);
}

QSize Legend::sizeHint() const
{
    // A wrapped label proposes a width of its own choosing, narrower than its one line even where the row has
    // room; a title without spaces (Japanese) then breaks inside a word.
    QSize size = QWidget::sizeHint();
    // The hint grows by however much the title's one-line width (plus one pixel) exceeds the
    // wrapped label's own hint, so the layout offers one line whenever the row has room: a
    // one-line width of 141 and a label hint of 100 add 41.
    const int oneLine = m_title->fontMetrics().horizontalAdvance(m_title->text()) + 1;
    size.rwidth() += std::max(0, oneLine - m_title->sizeHint().width());
    return size;
}

QString Legend::value() const
{
    return m_value->text();
}

// --- Vendors table ---------------------------------------------------------------------------------------------

int VendorTableModel::minimumWidth(int column)
{
    // Floors enforced by the constructor's sectionResized handler: 120 for Formats and 150 for
    // Uninstall, and 60 for every other column, the header's own minimum.
    switch (column) {
    case formats: return 120;
    case uninstall: return 150;
    default: return 60;
    }
}

// Replaces all rows and their button texts in one reset. buttons is indexed by the same row, and a
// row beyond its end gets an empty text, which draws no button and takes no click.
void VendorTableModel::setRows(QList<DiskFigures::VendorRow> rows, Lang lang, QStringList buttons)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_buttons = std::move(buttons);
    m_lang = lang;
    endResetModel();
}

int VendorTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int VendorTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

// Answers by role before column: formatsRole and the accessible text for the Formats column, then
// the button roles for the Uninstall column, then right alignment for the two numeric columns, and
// plain display text last.
QVariant VendorTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DiskFigures::VendorRow &row = m_rows.at(index.row());
    if (role == formatsRole && index.column() == formats) {
        QVariantList list;
        // Formats travel as ints so that they fit in a QVariantList.
        for (const PluginFormat format : row.formats)
            list.append(int(format));
        return list;
    }
    if (role == Qt::AccessibleTextRole && index.column() == formats) {
        // The badges are drawn; a screen reader reads the formats' names instead.
        QStringList names;
        for (const PluginFormat format : row.formats)
            names.append(PluginFormats::rawValue(format));
        return names.join(QStringLiteral(", "));
    }
    if (index.column() == uninstall) {
        // The button is drawn; its text and the vendor's name are what a screen reader reads.
        const QString button = m_buttons.value(index.row());
        switch (role) {
        case buttonTextRole: return button;
        // Doubled ampersands, which a button label uses to show a literal '&', become single ones
        // for a screen reader.
        case Qt::AccessibleTextRole: return QString(button).replace(QStringLiteral("&&"), QStringLiteral("&"));
        case Qt::AccessibleDescriptionRole: return row.name;
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole && (index.column() == plugins || index.column() == size))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case vendor: return row.name;
    case plugins: return QString::number(row.plugins);
    // Sizes are formatted in the language stored by setRows, so a language change reaches the
    // table only with the next setRows.
    case size: return Formatting::bytes(row.size, m_lang);
    default: return {};
    }
}

QVariant VendorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // Headings sit over their figures: counts and sizes to the right, everything else to the left, as in the
    // plug-in table.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == plugins || section == size ? Qt::AlignRight : Qt::AlignLeft)
                                   | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // Headings come from the localisation table, in the language passed to the last setRows.
    switch (section) {
    case vendor: return loc(LKey::sortVendor, m_lang);
    case plugins: return loc(LKey::colPlugins, m_lang);
    case formats: return loc(LKey::colFormats, m_lang);
    case size: return loc(LKey::size, m_lang);
    case uninstall: return loc(LKey::colUninstall, m_lang);
    default: return {};
    }
}

// --- The screen --------------------------------------------------------------------------------------------------

DiskUsageView::DiskUsageView(PluginStore &store, std::shared_ptr<FileManager> fileManager, LibrarySizes *libs,
                             QWidget *parent)
    : Screen(parent), m_store(store), m_fileManager(std::move(fileManager)),
      m_libs(libs ? *libs : LibrarySizes::shared(store.paths(), store.services().files)), m_tabs(new QTabWidget),
      m_overview(new Page(nullptr, 20, 24)), m_formats(new Page), m_libraries(new Page(nullptr, 8, 24)),
      m_vendorTable(new RowTable), m_vendorModel(new VendorTableModel(this))
{
    // The tab order here (0 overview, 1 formats, 2 libraries, 3 vendors) must match refresh's
    // titles and build switch, and the tab numbers that recommendations pass to showTab.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    // Tabs start without titles; refresh sets them in the language in force.
    m_tabs->addTab(m_overview, QString());
    m_tabs->addTab(m_formats, QString());
    m_tabs->addTab(m_libraries, QString());
    // The table sits inside the page's margins like the other tabs' cards, not from edge to edge.
    auto *vendorPage = new QWidget;
    auto *vendorLayout = new QVBoxLayout(vendorPage);
    vendorLayout->setContentsMargins(24, 16, 24, 24);
    vendorLayout->addWidget(m_vendorTable);
    m_tabs->addTab(vendorPage, QString());

    // Its rows are made anew with every change of the figures, also while the keyboard is on one of them.
    static_cast<RowTable *>(m_vendorTable)->setKeepsRowThroughReset(true);
    m_vendorTable->setModel(m_vendorModel);
    m_vendorTable->setAlternatingRowColors(true);
    // One Tab stop for the whole table: arrows choose a row, Return or Space presses its button. The buttons
    // themselves take no focus, since those of rows scrolled out of sight are hidden and Tab would skip them.
    m_vendorTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_vendorTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_vendorTable->setFocusPolicy(Qt::StrongFocus);
    m_vendorTable->setTabKeyNavigation(false);
    m_vendorTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter lets eventFilter catch Return, Enter and Space on the table before the view
    // handles them.
    m_vendorTable->installEventFilter(this);
    // Sorting stays off, so the view's row numbers remain the model's and m_vendorManagers' row
    // numbers, which runVendorAction relies on.
    m_vendorTable->setSortingEnabled(false);
    m_vendorTable->setShowGrid(false);
    m_vendorTable->verticalHeader()->hide();
    // Rows of 34 pixels leave room for the drawn push button inside the delegate's margins of 2
    // above and below.
    m_vendorTable->verticalHeader()->setDefaultSectionSize(34);
    // The delegates are parented to the table and go away with it; the button delegate calls back
    // with the model row of the button that was pressed.
    m_vendorTable->setItemDelegateForColumn(VendorTableModel::formats, new FormatsDelegate(m_vendorTable));
    m_vendorTable->setItemDelegateForColumn(
        VendorTableModel::uninstall, new VendorButtonDelegate([this](int row) { runVendorAction(row); }, m_vendorTable));
    QHeaderView *header = m_vendorTable->horizontalHeader();
    header->setMinimumSectionSize(60);
    // Vendor takes whatever width is left; Formats and Uninstall can be dragged and start at 220
    // and 200.
    header->setSectionResizeMode(VendorTableModel::vendor, QHeaderView::Stretch);
    header->setSectionResizeMode(VendorTableModel::plugins, QHeaderView::Fixed);
    header->setSectionResizeMode(VendorTableModel::formats, QHeaderView::Interactive);
    header->setSectionResizeMode(VendorTableModel::size, QHeaderView::Fixed);
    header->setSectionResizeMode(VendorTableModel::uninstall, QHeaderView::Interactive);
    header->resizeSection(VendorTableModel::formats, 220);
    header->resizeSection(VendorTableModel::uninstall, 200);
    // The figures' columns are fixed, as wide as their figures, and never narrower than their headings in the
    // language in force ("プラグイン" is wider than any count).
    const auto fitFigureHeadings = [header] {
        header->resizeSection(VendorTableModel::plugins,
                              std::max(60, header->sectionSizeHint(VendorTableModel::plugins)));
        header->resizeSection(VendorTableModel::size, std::max(80, header->sectionSizeHint(VendorTableModel::size)));
    };
    fitFigureHeadings();
    // Run again after every reset, since setRows may bring a new language and so wider or narrower
    // headings.
    connect(m_vendorModel, &QAbstractItemModel::modelReset, header, fitFigureHeadings);
    // The header knows one minimum for all sections; Formats and Uninstall need more room than the others.
    connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
        const int least = VendorTableModel::minimumWidth(section);
        if (size < least)
            header->resizeSection(section, least);
    });

    // The toolbar item: Recompute, or the measurement's progress while it runs.
    auto *item = new QWidget;
    auto *itemRow = new QHBoxLayout(item);
    itemRow->setContentsMargins(0, 0, 0, 0);
    // Drawn like the shell's Rescan beside it: a flat tool button, not a framed push button.
    m_recompute = new QToolButton;
    m_recompute->setObjectName(QStringLiteral("recompute"));
    m_recompute->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_recompute->setAutoRaise(true);
    m_recompute->setIconSize(QSize(16, 16));
    m_recompute->setIcon(Symbols::icon(QStringLiteral("gauge.with.dots.needle.33percent"), QPalette::ButtonText));
    m_progress = new QProgressBar;
    // Progress runs from 0 to 1000, so the store's fraction maps to tenths of a percent: 0.4567
    // shows as 456 after truncation.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(90);
    itemRow->addWidget(m_recompute);
    itemRow->addWidget(m_progress);
    m_toolbarItem = item;
    // Recompute goes straight to the store; the view follows the outcome through the signals
    // connected below.
    connect(m_recompute, &QToolButton::clicked, &m_store, &PluginStore::computeSizes);

    // The tabs are built from the plug-ins, their sizes, the language and whether anything runs (Turn off copies);
    // a measurement's progress and its start move only the toolbar item.
    for (auto signal : {&PluginStore::itemsChanged, &PluginStore::sizesChanged, &PluginStore::langChanged,
                        &PluginStore::workingChanged})
        connect(&m_store, signal, this, &DiskUsageView::scheduleRefresh);
    // Item and size changes also clear the cached summary and copies, so the next build computes
    // them afresh.
    connect(&m_store, &PluginStore::itemsChanged, this, &DiskUsageView::forgetPluginFigures);
    connect(&m_store, &PluginStore::sizesChanged, this, &DiskUsageView::forgetPluginFigures);
    // A measurement's progress, start and end update only the toolbar item, not the pages.
    connect(&m_store, &PluginStore::sizeProgressChanged, this, &DiskUsageView::refreshToolbar);
    connect(&m_store, &PluginStore::computingSizesChanged, this, &DiskUsageView::refreshToolbar);
    connect(&m_libs, &LibrarySizes::changed, this, &DiskUsageView::scheduleRefresh);
    // Choosing a tab builds it, since only the tab on screen is kept up to date.
    connect(m_tabs, &QTabWidget::currentChanged, this, &DiskUsageView::scheduleRefresh);
    // Built when first shown, in the pass that shows it, with the hosts looked up then: a build now would go before
    // the first frame is painted, and the show's build would need a second frame.
    scheduleRefresh();
}

DiskUsageView::~DiskUsageView()
{
    // The shell takes the toolbar item out of its bar without deleting it.
    delete m_toolbarItem.data();
}

// An empty first list, and the Recompute or progress widget as the only item in the second.
Screen::ToolbarItems DiskUsageView::toolbarItems()
{
    return {{}, {m_toolbarItem.data()}};
}

// A spontaneous show, one coming from the window system, changes nothing here. A show made by the
// application looks up the installed hosts again, drops the cached copies that depend on them,
// asks the library sizes to be measured if needed, and builds at once.
void DiskUsageView::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    if (event->spontaneous())
        return;
    m_hosts = HostApp::installedForFormats(*m_store.services().workspace);
    m_copies.reset();
    m_libs.computeIfNeeded();
    // In this pass: the frame that shows the screen shows its figures.
    refresh();
}

// The stored list of switched-off host IDs, or an empty string when nothing is stored.
QString DiskUsageView::appsOff() const
{
    return m_store.services().defaults->string(DiskFigures::appsOffKey).value_or(QString());
}

// Uncached: asks the store for the copies belonging to the hosts in m_hosts that remain switched
// on.
QList<PluginItem> DiskUsageView::copies() const
{
    return m_store.copies(DiskFigures::selectedApps(m_hosts, DiskFigures::offIDs(appsOff())));
}

// Both caches are rebuilt lazily by pluginSummary and cachedCopies on their next use.
void DiskUsageView::forgetPluginFigures()
{
    m_pluginSummary.reset();
    m_copies.reset();
}

// Computed on the first call after a reset and kept until the items or the sizes change.
const DiskFigures::PluginSummary &DiskUsageView::pluginSummary()
{
    if (!m_pluginSummary)
        m_pluginSummary = DiskFigures::pluginSummary(m_store.items(), m_store.sizes());
    return *m_pluginSummary;
}

const QList<PluginItem> &DiskUsageView::cachedCopies()
{
    // The hosts switched off live in the user defaults, which another window may change too.
    const QString off = appsOff();
    // m_copiesAppsOff remembers the switch-off string the cache was built from; a different stored
    // string, or no cache at all, recomputes the copies.
    if (!m_copies || off != m_copiesAppsOff) {
        m_copies = copies();
        m_copiesAppsOff = off;
    }
    return *m_copies;
}

// Swaps the button for the progress bar while sizes are measured. The button is handed to
// m_recomputeKeyboard.away before it hides, and back() is called once it shows again. Texts and
// tooltips are set on every call, so a language change reaches the toolbar too.
void DiskUsageView::refreshToolbar()
{
    const Lang lang = m_store.lang();
    const bool computing = m_store.computingSizes();
    if (computing)
        m_recomputeKeyboard.away({m_recompute});
    m_recompute->setVisible(!computing);
    m_progress->setVisible(computing);
    m_recompute->setText(loc(LKey::recomputeBtn, lang));
    m_recompute->setToolTip(loc(LKey::recomputeBtn, lang));
    m_progress->setToolTip(loc(LKey::computing, lang));
    m_progress->setValue(int(m_store.sizeProgress() * 1000));
    if (!computing)
        m_recomputeKeyboard.back();
}

// Used by the overview's recommendation rows to jump to the tab a recommendation leads to.
void DiskUsageView::showTab(int tab)
{
    // The page that goes hides the control the keyboard is on; the tab widget would then give the keyboard to the
    // new page itself, which is no control, when that page has none yet (its content is built in the next pass).
    QWidget *focused = window()->focusWidget();
    // Only when the keyboard is inside the page being left; the tab bar then holds it.
    if (focused && m_tabs->currentWidget() && m_tabs->currentWidget()->isAncestorOf(focused))
        m_tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    m_tabs->setCurrentIndex(tab);
}

// Sets the tab titles, the table's accessible name and the toolbar in the current language, then
// builds only the visible tab. The FocusKeeper stays alive through the whole build, which deletes
// and recreates the controls the keyboard may be on.
void DiskUsageView::refresh()
{
    m_refreshPass.settle();
    ++m_refreshCount;
    const FocusKeeper keepFocus(this);
    const Lang lang = m_store.lang();
    m_tabs->setTabText(0, loc(LKey::tabOverview, lang));
    m_tabs->setTabText(1, loc(LKey::colFormats, lang));
    m_tabs->setTabText(2, loc(LKey::tabLibraries, lang));
    m_tabs->setTabText(3, loc(LKey::tabVendors, lang));
    m_vendorTable->setAccessibleName(loc(LKey::tabVendors, lang));
    refreshToolbar();
    // Every tab follows the store; only the one on screen is built now, the others when they are chosen.
    switch (m_tabs->currentIndex()) {
    case 0: buildOverview(); break;
    case 1: buildFormats(); break;
    case 2: buildLibraries(); break;
    case 3: buildVendors(); break;
    default: break;
    }
}

// Clears the overview page and builds a card with the volume's name, a used-space text, the
// stacked bar and its legend, followed by two columns: recommendations on the left and the largest
// plug-ins on the right.
void DiskUsageView::buildOverview()
{
    const Lang lang = m_store.lang();
    const ScrollKeeper keep(m_overview);
    m_overview->clear();

    const QList<PluginItem> &copyItems = cachedCopies();
    const DiskFigures::PluginSummary &summary = pluginSummary();
    // One set of figures (plug-in bytes, copy bytes and count, library total and whether libraries
    // are still being measured, and the vendors) feeds the text, bar, legend and recommendations,
    // so they all agree.
    DiskFigures::Overview figures;
    figures.plugins = summary.bytes;
    figures.copies = DiskFigures::sizeOf(copyItems, m_store.sizes());
    figures.copyCount = int(copyItems.size());
    figures.libraries = m_libs.total();
    figures.librariesComputing = m_libs.computing();
    figures.vendors = summary.vendors;

    // The volume and its bar.
    auto *barColumn = new QVBoxLayout;
    barColumn->setSpacing(10);
    auto *headRow = new QHBoxLayout;
    headRow->addWidget(new Label(DiskFigures::volumeName(m_store.paths().root()), Theme::TextStyle::headline),
                       0, Qt::AlignBaseline);
    headRow->addStretch(1);
    auto *used = new Label(DiskFigures::usedText(figures, lang));
    used->setTone(Label::Tone::secondary);
    used->setObjectName(QStringLiteral("usedByPlugins"));
    headRow->addWidget(used, 0, Qt::AlignBaseline);
    barColumn->addLayout(headRow);
    auto *bar = new StorageBar;
    bar->setObjectName(QStringLiteral("storageBar"));
    bar->setParts(DiskFigures::barParts(figures, palette()));
    barColumn->addWidget(bar);
    auto *legendRow = new QHBoxLayout;
    legendRow->setSpacing(18);
    for (const DiskFigures::LegendEntry &entry : DiskFigures::legends(figures, lang, palette()))
        legendRow->addWidget(new Legend(entry.color, entry.title, entry.value));
    legendRow->addStretch(1);
    barColumn->addLayout(legendRow);
    m_overview->addWidget(new Card(box(barColumn)));

    auto *columns = new Columns(24, false);
    columns->left()->setSpacing(12);
    columns->left()->addWidget(new SectionHeader(loc(LKey::recommendations, lang)));
    auto *recs = new QVBoxLayout;
    recs->setSpacing(0);
    bool first = true;
    // Each recommendation names the tab it leads to. Its row's action calls showTab with it, and
    // its object name is "rec" plus that number: rec1 for the formats tab.
    for (const DiskFigures::Recommendation &rec : DiskFigures::recommendations(figures, lang)) {
        // Dividers go between rows only, never before the first.
        if (!first)
            recs->addWidget(new RowDivider);
        first = false;
        const int tab = rec.tab;
        auto *row = new RecRow(new SymbolTile(rec.symbol, rec.color, 30), rec.title, rec.detail, rec.value,
                               rec.action, [this, tab] { showTab(tab); });
        row->setObjectName(QStringLiteral("rec%1").arg(tab));
        recs->addWidget(row);
    }
    columns->left()->addWidget(new Card(box(recs)));
    columns->left()->addStretch(1);

    columns->right()->setSpacing(12);
    columns->right()->addWidget(new SectionHeader(loc(LKey::largestPlugins, lang)));
    auto *largest = new QVBoxLayout;
    largest->setSpacing(0);
    first = true;
    for (const DiskFigures::ProductSize &product : summary.largest) {
        if (!first)
            largest->addWidget(new RowDivider);
        first = false;
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 7, 0, 7);
        row->setSpacing(10);
        row->addWidget(nameWithCaption(product.name, product.vendor, false), 1);
        auto *tags = new QHBoxLayout;
        tags->setSpacing(4);
        for (const PluginItem &item : product.items)
            tags->addWidget(new FormatTag(item.format, true, false));
        row->addLayout(tags);
        row->addWidget(figure(Formatting::bytes(product.size, lang)));
        auto *rowWidget = box(row);
        // box reset the row's margins to zero, and this is the same layout, so the 7 pixels above
        // and below set at the start are restored here.
        rowWidget->layout()->setContentsMargins(0, 7, 0, 7);
        largest->addWidget(rowWidget);
    }
    auto *largestCard = new Card(box(largest));
    largestCard->setObjectName(QStringLiteral("largestPlugins"));
    columns->right()->addWidget(largestCard);
    columns->right()->addStretch(1);
    m_overview->addWidget(columns);
}

// The top card holds the copies' total size, a line with their count and a per-format summary, and
// the Turn off copies button, enabled by DiskFigures::turnOffEnabled from the copies and whether
// the store is working. Below it, one switch per installed host goes on the left and, only when
// there are copies, the largest ones go on the right.
void DiskUsageView::buildFormats()
{
    const Lang lang = m_store.lang();
    const ScrollKeeper keep(m_formats);
    m_formats->clear();
    const QList<PluginItem> &copyItems = cachedCopies();
    const QHash<QString, qint64> &sizes = m_store.sizes();

    auto *copiesCard = new CardSection(QString(), loc(LKey::copiesNote, lang));
    auto *copiesRow = new CardRow;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *total = new Label(Formatting::bytes(DiskFigures::sizeOf(copyItems, sizes), lang));
    total->setStyle(Theme::TextStyle::title2, QFont::Bold);
    total->setObjectName(QStringLiteral("copiesTotal"));
    texts->addWidget(total);
    auto *line = new Label(DiskFigures::copiesLine(copyItems.size(),
                                                   DiskFigures::formatSummary(copyItems, sizes, lang), lang));
    line->setTone(Label::Tone::secondary);
    line->setWordWrap(true);
    line->setObjectName(QStringLiteral("copiesSummary"));
    texts->addWidget(line);
    copiesRow->row()->addWidget(box(texts), 1);
    auto *turnOff = new QPushButton(loc(LKey::turnOffCopies, lang));
    turnOff->setObjectName(QStringLiteral("turnOffCopies"));
    Theme::makeProminent(turnOff);
    turnOff->setEnabled(DiskFigures::turnOffEnabled(copyItems, m_store.working()));
    connect(turnOff, &QPushButton::clicked, this, &DiskUsageView::turnOffCopies);
    copiesRow->row()->addWidget(turnOff, 0, Qt::AlignVCenter);
    copiesCard->addRow(copiesRow);
    m_formats->addWidget(copiesCard);

    auto *columns = new Columns(24, false);
    auto *apps = new CardSection(loc(LKey::appsYouUse, lang), loc(LKey::appsFooter, lang));
    apps->setObjectName(QStringLiteral("appsYouUse"));
    const QSet<QString> off = DiskFigures::offIDs(appsOff());
    // A host shows as on unless its ID is in the stored switch-off list; each row takes the host's
    // ID as its object name.
    for (const HostApp &host : std::as_const(m_hosts)) {
        auto *label = new QHBoxLayout;
        label->setSpacing(10);
        label->addWidget(new AppIconView(AppIcons::forFile(host.url), 26));
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(new Label(host.name));
        auto *loads = new Label(DiskFigures::loadsText(host.formats, lang), Theme::TextStyle::caption);
        loads->setTone(Label::Tone::secondary);
        names->addWidget(loads);
        label->addWidget(box(names), 1);
        auto *row = new SwitchRow(box(label), !off.contains(host.id));
        row->setObjectName(host.id);
        // A toggle goes through setHostOn, which stores the choice and schedules a rebuild.
        connect(row->toggle(), &ToggleSwitch::clicked, this,
                [this, id = host.id](bool on) { setHostOn(id, on); });
        // The first row is added plainly; every later row gets a divider above it.
        if (apps->rows()->count() > 0)
            apps->addRowWithDivider(row);
        else
            apps->addRow(row);
    }
    columns->left()->addWidget(apps);
    columns->left()->addStretch(1);
    if (!copyItems.isEmpty()) {
        auto *largest = new CardSection(loc(LKey::largestCopies, lang));
        largest->setObjectName(QStringLiteral("largestCopies"));
        for (const PluginItem &item : DiskFigures::largestCopies(copyItems, sizes)) {
            auto *row = new CardRow;
            // keepEmptyCaption is true here, so a copy without a vendor keeps a blank second line
            // and the same height as the other rows.
            QWidget *name = nameWithCaption(item.name, Vendor::displayName(item.vendor), true);
            name->setMinimumHeight(26);
            row->row()->addWidget(name, 1);
            row->row()->addWidget(new FormatTag(item.format, item.enabled, false));
            // A copy missing from the size table shows 0 bytes.
            row->row()->addWidget(figure(Formatting::bytes(sizes.value(item.id, 0), lang)));
            if (largest->rows()->count() > 0)
                largest->addRowWithDivider(row);
            else
                largest->addRow(row);
        }
        columns->right()->addWidget(largest);
    }
    columns->right()->addStretch(1);
    m_formats->addWidget(columns);
}

// Return, Enter and Space on the table run the current row's action, the keyboard counterpart of
// clicking the drawn button, and are consumed. The check against m_vendorManagers leaves keys on
// rows without an entry to the view.
bool DiskUsageView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_vendorTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = m_vendorTable->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && current.isValid()) {
            if (current.row() < m_vendorManagers.size()) {
                runVendorAction(current.row());
                return true;
            }
        }
    }
    return Screen::eventFilter(watched, event);
}

// Rewrites the stored switch-off string with this host added or removed, drops the copies cache
// and schedules a rebuild.
void DiskUsageView::setHostOn(const QString &hostID, bool on)
{
    m_store.services().defaults->setString(DiskFigures::appsOffKey, DiskFigures::switchHost(appsOff(), hostID, on));
    m_copies.reset();
    scheduleRefresh();
}

// Works from freshly computed copies rather than the cache, stages the chosen ones for disabling,
// and shows the Apply control only when anything is pending.
void DiskUsageView::turnOffCopies()
{
    m_store.stageDisableIDs(DiskFigures::copiesToTurnOff(copies()));
    m_store.setShowApply(!m_store.pending().isEmpty());
}

void DiskUsageView::RowSlots::align() const
{
    // The sizes stand in one column: each row's size in a slot as wide as the widest, and the trailing Open button
    // (only where there is a manager application) in a slot as wide as the widest button.
    int sizeWidth = 0;
    int buttonWidth = 0;
    for (QWidget *slot : sizes)
        sizeWidth = std::max(sizeWidth, slot->sizeHint().width());
    for (QWidget *slot : buttons)
        buttonWidth = std::max(buttonWidth, slot->layout()->count() > 0 ? slot->sizeHint().width() : 0);
    // The slots of both columns share one width, so sizes and buttons also line up across the two
    // columns.
    for (QWidget *slot : sizes)
        slot->setFixedWidth(sizeWidth);
    for (QWidget *slot : buttons) {
        slot->setFixedWidth(buttonWidth);
        slot->setVisible(buttonWidth > 0);
    }
}

// Builds one card section with a row per library. Each row holds the manager's icon when the
// workspace finds its application, otherwise a books symbol; the ID with its detail; the size, or
// a spinner while it is unmeasured; a folder button; and an Open button for the manager. Every
// size slot and open slot is appended to trailing, so align can size them all together after both
// calls.
QWidget *DiskUsageView::libraryRows(const QList<ContentLibrary> &libraries, RowSlots &trailing)
{
    const Lang lang = m_store.lang();
    const std::shared_ptr<Workspace> workspace = m_store.services().workspace;
    auto *section = new CardSection;
    for (const ContentLibrary &library : libraries) {
        auto *row = new CardRow;
        row->setObjectName(library.id);
        const std::optional<QString> manager = workspace->applicationPath(library.managerID);
        if (manager)
            row->row()->addWidget(new AppIconView(AppIcons::forFile(*manager), 30));
        else
            row->row()->addWidget(new SymbolTile(QStringLiteral("books.vertical"), Theme::SystemColor::blue, 30));
        row->row()->addWidget(nameWithCaption(library.id, library.detail, false), 1);
        // A library with no entry in the size table is still unmeasured and gets a spinner;
        // LibrarySizes::changed schedules the rebuild that replaces it.
        const auto size = m_libs.sizes().constFind(library.id);
        auto *sizeSlot = new QWidget;
        auto *sizeRow = new QHBoxLayout(sizeSlot);
        sizeRow->setContentsMargins(0, 0, 0, 0);
        sizeRow->addStretch(1);
        if (size != m_libs.sizes().cend()) {
            auto *bytes = new Label(Formatting::bytes(*size, lang));
            bytes->setObjectName(QStringLiteral("librarySize"));
            sizeRow->addWidget(bytes);
        } else {
            auto *spinner = new BusySpinner(14);
            spinner->setObjectName(QStringLiteral("librarySpinner"));
            sizeRow->addWidget(spinner);
        }
        trailing.sizes.append(sizeSlot);
        row->row()->addWidget(sizeSlot);
        auto *folder = new QToolButton;
        folder->setObjectName(QStringLiteral("showFolders"));
        folder->setAutoRaise(true);
        folder->setIcon(Symbols::icon(QStringLiteral("folder"), QPalette::ButtonText));
        folder->setToolTip(loc(LKey::showInFinder, lang));
        const std::shared_ptr<FileOperations> files = m_store.services().files;
        // The lambda captures the shared file manager, the file operations and the library by
        // value, so it depends on none of the view's members when pressed.
        connect(folder, &QToolButton::clicked, this, [fileManager = m_fileManager, files, library] {
            // The folders that exist at the moment of the press.
            fileManager->showItems(library.existingPaths(*files));
        });
        row->row()->addWidget(folder);
        auto *openSlot = new QWidget;
        auto *openRow = new QHBoxLayout(openSlot);
        openRow->setContentsMargins(0, 0, 0, 0);
        if (manager) {
            // The label is the localised Open text with the manager's display name, passed through
            // PlainText::forMnemonic.
            auto *open = new QPushButton(PlainText::forMnemonic(
                locf(LKey::openApp, lang, {DiskFigures::appName(workspace->displayName(*manager))})));
            open->setObjectName(QStringLiteral("openManager"));
            connect(open, &QPushButton::clicked, this, [workspace, path = *manager] { workspace->openApplication(path); });
            openRow->addWidget(open);
        }
        trailing.buttons.append(openSlot);
        row->row()->addWidget(openSlot);
        if (section->rows()->count() > 0)
            section->addRowWithDivider(row);
        else
            section->addRow(row);
    }
    return section;
}

// With no libraries, only a note is shown. Otherwise the page gets a header with the measuring
// state, the total and the volume's name, then two columns split by DiskFigures::leftHalf, then a
// footer.
void DiskUsageView::buildLibraries()
{
    const Lang lang = m_store.lang();
    const ScrollKeeper keep(m_libraries);
    m_libraries->clear();
    const QList<ContentLibrary> &libraries = m_libs.libraries();
    if (libraries.isEmpty()) {
        auto *none = new Label(loc(LKey::noLibraries, lang));
        none->setTone(Label::Tone::secondary);
        none->setObjectName(QStringLiteral("noLibraries"));
        m_libraries->addWidget(none);
        return;
    }
    auto *header = new Label(DiskFigures::librariesHeader(m_libs.computing(), m_libs.total(),
                                                          DiskFigures::volumeName(m_store.paths().root()), lang),
                             Theme::TextStyle::headline);
    header->setObjectName(QStringLiteral("libsHeader"));
    header->setContentsMargins(4, 0, 4, 0);
    m_libraries->addWidget(header);
    // The right column is filled only when leftHalf leaves libraries over; both columns share one
    // RowSlots, so align runs once over all rows.
    const int left = DiskFigures::leftHalf(int(libraries.size()));
    auto *columns = new Columns(12, true);
    columns->setObjectName(QStringLiteral("libraryColumns"));
    RowSlots trailing;
    columns->left()->addWidget(libraryRows(libraries.mid(0, left), trailing));
    if (libraries.size() > left)
        columns->right()->addWidget(libraryRows(libraries.mid(left), trailing));
    trailing.align();
    m_libraries->addWidget(columns);
    auto *footer = new Label(loc(LKey::libsFooter, lang), Theme::TextStyle::callout);
    footer->setTone(Label::Tone::secondary);
    footer->setWordWrap(true);
    footer->setContentsMargins(4, 0, 4, 0);
    m_libraries->addWidget(footer);
}

// Rebuilds m_vendorManagers and the button texts in the same order as rows before handing both to
// setRows, so model row n, its button text and m_vendorManagers[n] all belong to the same vendor.
void DiskUsageView::buildVendors()
{
    const Lang lang = m_store.lang();
    const ScrollKeeper keep(m_vendorTable);
    QList<DiskFigures::VendorRow> rows = DiskFigures::vendorRows(m_store.items(), m_store.sizes(), lang);
    const std::shared_ptr<Workspace> workspace = m_store.services().workspace;
    m_vendorManagers.clear();
    m_vendorManagers.reserve(rows.size());
    QStringList buttons;
    buttons.reserve(rows.size());
    for (const DiskFigures::VendorRow &row : rows) {
        // A row with an empty vendor never looks up a manager and gets the showInFinder text.
        const std::optional<QString> manager =
            row.vendor.isEmpty() ? std::nullopt : Vendor::manager(row.vendor, *workspace);
        // With a manager the button reads Open plus the application's name; without one, it
        // reveals the vendor's items.
        buttons.append(manager ? PlainText::forMnemonic(locf(
                                     LKey::openApp, lang, {DiskFigures::appName(workspace->displayName(*manager))}))
                               : loc(LKey::showInFinder, lang));
        m_vendorManagers.append(manager);
    }
    m_vendorModel->setRows(std::move(rows), lang, std::move(buttons));
}

// Builds the same option the view gives the delegate, so a caller gets the very rectangle the
// delegate draws and hit-tests. A row with no button, or no such row, gives an empty rectangle.
QRect DiskUsageView::vendorButtonRect(int row) const
{
    const QModelIndex index = m_vendorModel->index(row, VendorTableModel::uninstall);
    const QString text = index.data(VendorTableModel::buttonTextRole).toString();
    if (!index.isValid() || text.isEmpty())
        return {};
    QStyleOptionViewItem option;
    option.initFrom(m_vendorTable);
    option.widget = m_vendorTable;
    option.rect = m_vendorTable->visualRect(index);
    return VendorButtonDelegate::buttonRect(option, text);
}

// Shared by a click on the drawn button and by the keyboard filter. The row is checked against
// both the model and m_vendorManagers; a found manager application is opened, otherwise the row's
// items are revealed through the file manager.
void DiskUsageView::runVendorAction(int row)
{
    const QList<DiskFigures::VendorRow> &rows = m_vendorModel->rows();
    if (row < 0 || row >= rows.size() || row >= m_vendorManagers.size())
        return;
    if (const std::optional<QString> &manager = m_vendorManagers.at(row))
        m_store.services().workspace->openApplication(*manager);
    else
        revealInFinder(*m_fileManager, rows.at(row).items);
}
