#include "Views/Library/PluginTableView.h"

#include "Model/Store/PluginStore.h"
#include "Model/Store/StoreSummary.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/AppStyle.h"
#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/RowTable.h"
#include "Views/Kit/SearchField.h"
#include "Views/Kit/SegmentStrip.h"
#include "Views/Kit/SheetButtons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Kit/Symbols.h"
#include "Views/Library/GroupInspector.h"
#include "Views/Library/PluginTableDelegate.h"
#include "Views/Library/PluginTableModel.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The inspector's width when the screen opens.
constexpr int inspectorWidth = 300;

// The narrowest each column may be dragged, and each one's width when the screen opens.
constexpr int columnMinimum[] = {44, 180, 120, 60, 70};
constexpr int columnIdeal[] = {44, 240, 200, 80, 110};

// The toolbar's search field: its usual width where the bar has room; where it has not, it narrows to its minimum
// before a title is cut inside its first word.
class ToolbarSearchField : public QLineEdit {
public:
    static constexpr int usualWidth = 180;
    using QLineEdit::QLineEdit;

    QSize sizeHint() const override
    {
        const QSize hint = QLineEdit::sizeHint();
        return {std::max(hint.width(), usualWidth), hint.height()};
    }
};

// The column headings, also for the keyboard: a Tab stop before the rows, Left and Right choose among the columns
// that sort, Space or Return sorts by the chosen one as a click does. The chosen heading is ringed while the
// headings have the keyboard, and screen readers hear its title.
class SortHeader : public QHeaderView {
public:
    SortHeader(QList<int> sortable, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), m_sortable(std::move(sortable)), m_chosen(m_sortable.value(0, 0))
    {
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
            if (m_sortable.contains(section))
                choose(section);
        });
    }

    int chosen() const { return m_chosen; }
    // The first heading that sorts, as when the table opens.
    void reset() { choose(m_sortable.value(0, 0)); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const qsizetype at = m_sortable.indexOf(m_chosen);
        switch (event->key()) {
        case Qt::Key_Left:
            choose(m_sortable.value(std::max<qsizetype>(0, at - 1), m_chosen));
            return;
        case Qt::Key_Right:
            choose(m_sortable.value(std::min<qsizetype>(m_sortable.size() - 1, at + 1), m_chosen));
            return;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit sectionClicked(m_chosen);
            return;
        default:
            QHeaderView::keyPressEvent(event);
        }
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QHeaderView::focusInEvent(event);
        announce();
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QHeaderView::focusOutEvent(event);
        viewport()->update();
    }

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (!hasFocus() || logicalIndex != m_chosen)
            return;
        painter->save();
        // The style puts back the clip it found after a section, and "no clip" comes back as a clip to nothing:
        // the ring gets a clip of its own.
        painter->setClipRect(rect);
        AppStyle::paintFocusRing(*painter, rect, 4, palette());
        painter->restore();
    }

private:
    void choose(int section)
    {
        m_chosen = section;
        announce();
        viewport()->update();
    }

    void announce()
    {
        if (model())
            setAccessibleName(model()->headerData(m_chosen, Qt::Horizontal).toString());
    }

    QList<int> m_sortable;
    int m_chosen;
};

} // namespace

SaveAsModeDialog::SaveAsModeDialog(PluginStore &store, QSet<QString> ids, QWidget *parent)
    : QDialog(parent), m_name(new QLineEdit)
{
    const Lang lang = store.lang();
    setWindowTitle(loc(LKey::saveAsMode, lang));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    auto *title = new Label(loc(LKey::saveAsMode, lang), Theme::TextStyle::headline);
    layout->addWidget(title);
    m_name->setPlaceholderText(loc(LKey::newModeName, lang));
    m_name->setMinimumWidth(260);
    layout->addWidget(m_name);
    const SheetButtons buttons = SheetButtons::addTo(this, layout);
    m_cancel = buttons.cancel;
    m_create = buttons.action;
    m_cancel->setText(PlainText::forMnemonic(loc(LKey::cancel, lang)));
    m_create->setText(PlainText::forMnemonic(loc(LKey::createBtn, lang)));
    PluginStore *s = &store;
    connect(m_create, &QPushButton::clicked, this, [this, s, ids = std::move(ids)] {
        // The store trims the name and makes nothing of a blank one or of no ids; no message either way.
        s->createMode(m_name->text(), ids, std::nullopt, std::nullopt);
        accept();
    });
}

PluginTableView::PluginTableView(PluginStore &store, PluginTableServices services, QWidget *parent)
    : Screen(parent), m_store(store), m_services(std::move(services)), m_model(new PluginTableModel(store, this)),
      m_table(new RowTable), m_splitter(new QSplitter(Qt::Horizontal)), m_inspectorColumn(new QWidget),
      m_inspectorStack(new QStackedWidget), m_several(new QWidget), m_formatGroup(new QButtonGroup(this)),
      m_segments(new SegmentStrip(m_formatGroup)), m_search(new ToolbarSearchField), m_inspectorButton(new QToolButton)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // The table.
    m_table->setHorizontalHeader(
        new SortHeader({PluginTableModel::nameColumn, PluginTableModel::sizeColumn}, m_table));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new PluginTableDelegate(store, *m_model, m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Arrows move inside the table; Tab leaves it for the inspector and the toolbar, as in every other list.
    m_table->setTabKeyNavigation(false);
    m_table->setAlternatingRowColors(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(PluginTableDelegate::rowHeight);
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setMinimumSectionSize(44);
    header->setSectionResizeMode(PluginTableModel::onColumn, QHeaderView::Fixed);
    for (int column = 0; column < PluginTableModel::columnCount_; ++column)
        header->resizeSection(column, columnIdeal[column]);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header, &QHeaderView::sectionClicked, this, &PluginTableView::headerClicked);
    // Columns keep their minimum widths when dragged narrower.
    connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
        if (section >= 0 && section < int(std::size(columnMinimum)) && size < columnMinimum[section])
            header->resizeSection(section, columnMinimum[section]);
    });
    showSortIndicator();
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QMenu *menu = contextMenu(pos)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_table->viewport()->mapToGlobal(pos));
        }
    });
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this] { setInspectorShown(true); });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PluginTableView::userSelectionChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &PluginTableView::applySelection);
    connect(m_model, &PluginTableModel::rowsChanged, this, &PluginTableView::rowsChanged);

    m_noResults = new ContentUnavailable(QStringLiteral("doc.text.magnifyingglass"), QString(), QString(), m_table);
    m_noResults->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noResults->hide();
    m_table->installEventFilter(this);
    // Installed after the screen's filter, so that it sees Space before the screen takes it.
    Accessibility::announceCheckChanges(m_table);
    m_splitter->addWidget(m_table);

    // The inspector column.
    auto *inspectorLayout = new QVBoxLayout(m_inspectorColumn);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->addWidget(m_inspectorStack);
    m_inspectorColumn->setMinimumWidth(260);
    m_inspectorColumn->setMaximumWidth(420);
    m_noSelection = new ContentUnavailable(QStringLiteral("puzzlepiece.extension"), QString());
    m_inspectorStack->addWidget(m_noSelection);

    auto *severalPage = new Page(nullptr, 16, 16);
    auto *counts = new QWidget;
    auto *countsColumn = new QVBoxLayout(counts);
    countsColumn->setContentsMargins(0, 0, 0, 0);
    countsColumn->setSpacing(2);
    m_selectedCount = new Label(QString(), Theme::TextStyle::headline);
    m_selectedFiles = new Label(QString(), Theme::TextStyle::callout);
    m_selectedFiles->setTone(Label::Tone::secondary);
    countsColumn->addWidget(m_selectedCount);
    countsColumn->addWidget(m_selectedFiles);
    severalPage->addWidget(counts);
    auto *bulk = new CardSection;
    auto *bulkRow = new CardRow;
    auto *bulkColumn = new QVBoxLayout;
    bulkColumn->setSpacing(8);
    m_enableSelected = new QPushButton;
    m_disableSelected = new QPushButton;
    m_severalModes = new QPushButton;
    m_severalModesMenu = new QMenu(m_severalModes);
    m_severalModes->setMenu(m_severalModesMenu);
    bulkColumn->addWidget(m_enableSelected);
    bulkColumn->addWidget(m_disableSelected);
    bulkColumn->addWidget(m_severalModes);
    bulkRow->row()->addLayout(bulkColumn, 1);
    bulk->addRow(bulkRow);
    severalPage->addWidget(bulk);
    auto *severalLayout = new QVBoxLayout(m_several);
    severalLayout->setContentsMargins(0, 0, 0, 0);
    severalLayout->addWidget(severalPage);
    m_inspectorStack->addWidget(m_several);
    const auto selectedIDs = [this] {
        QSet<QString> ids;
        for (int r : selectedRows()) {
            for (const PluginItem &item : m_model->row(r).group.items)
                ids.insert(item.id);
        }
        return ids;
    };
    connect(m_enableSelected, &QPushButton::clicked, this, [this, selectedIDs] { m_store.stageEnableIDs(selectedIDs()); });
    connect(m_disableSelected, &QPushButton::clicked, this,
            [this, selectedIDs] { m_store.stageDisableIDs(selectedIDs()); });
    connect(m_severalModesMenu, &QMenu::aboutToShow, this, [this, selectedIDs] {
        m_severalModesMenu->clear();
        const QSet<QString> ids = selectedIDs();
        if (!ids.isEmpty())
            actions(ids, false, false).fill(*m_severalModesMenu);
    });
    m_splitter->addWidget(m_inspectorColumn);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setSizes({900, inspectorWidth});

    // The toolbar's items.
    m_formatGroup->setExclusive(true);
    connect(m_formatGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_model->setFilter(id < 0 ? std::nullopt : std::optional<PluginFormat>(PluginFormat(id)));
    });
    m_search->setClearButtonEnabled(true);
    // A second Escape in the empty field hands the keyboard to the rows it searches.
    SearchField::clearOnEscape(m_search, m_table);
    m_search->setMinimumWidth(140);
    m_search->setMaximumWidth(260);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_model->setSearch(text); });
    m_inspectorButton->setIcon(Symbols::icon(QStringLiteral("sidebar.trailing"), QPalette::ButtonText));
    m_inspectorButton->setAutoRaise(true);
    connect(m_inspectorButton, &QToolButton::clicked, this, [this] { setInspectorShown(!m_showInspector); });

    m_segmentsGuard = m_segments;
    m_searchGuard = m_search;
    m_inspectorGuard = m_inspectorButton;
    connect(&m_store, &PluginStore::changed, this, [this] {
        // Out of sight between visits, the screen catches up when it is shown again.
        if (!m_model->paused())
            refreshFromStore();
    });
    retranslate();
    rebuildSegments();
    rowsChanged();
    // The headings come before the rows, as they stand above them; set once the table is in its place.
    QWidget::setTabOrder(m_table->horizontalHeader(), m_table);
}

PluginTableView::~PluginTableView()
{
    // The toolbar holds the items while the screen is shown; they are the screen's, unless the toolbar went first
    // and took them along.
    for (QWidget *item : {m_segmentsGuard.data(), m_searchGuard.data(), m_inspectorGuard.data()})
        delete item;
}

std::optional<QString> PluginTableView::subtitle() const
{
    return m_subtitle;
}

Screen::ToolbarItems PluginTableView::toolbarItems()
{
    ToolbarItems items;
    items.principal = {m_segments};
    items.primary = {m_search, m_inspectorButton};
    return items;
}

PluginActions PluginTableView::actions(const QSet<QString> &ids, bool toggles, bool finder)
{
    return PluginActions{m_store, ids, toggles, finder, [this](const QSet<QString> &chosen) { saveAsMode(chosen); },
                         m_services.actions};
}

QList<int> PluginTableView::selectedRows() const
{
    QList<int> rows;
    rows.reserve(m_selection.size());
    for (const QString &id : m_selection) {
        const int r = m_model->rowOf(id);
        if (r >= 0)
            rows.append(r);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PluginTableView::applySelection()
{
    // A reset clears the view's selection; the screen's set is put back, merged into runs of adjacent rows.
    QItemSelection selection;
    const QList<int> rows = selectedRows();
    const int last = PluginTableModel::columnCount_ - 1;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(m_model->index(rows[i], 0), m_model->index(rows[j], last));
        i = j + 1;
    }
    m_applyingSelection = true;
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applyingSelection = false;
}

void PluginTableView::userSelectionChanged()
{
    if (m_applyingSelection)
        return;
    QSet<QString> selected;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        selected.insert(m_model->row(index.row()).group.id);
    m_selection = std::move(selected);
    refreshInspector();
}

void PluginTableView::rowsChanged()
{
    refreshInspector();
    refreshOverlay();
    refreshChrome();
}

QSet<QString> PluginTableView::contextMenuIDs(const QPoint &viewportPos) const
{
    const QModelIndex clicked = m_table->indexAt(viewportPos);
    if (!clicked.isValid())
        return {};
    QList<int> rows;
    if (m_selection.contains(m_model->row(clicked.row()).group.id))
        rows = selectedRows();
    else
        rows = {clicked.row()};
    QSet<QString> ids;
    for (int r : std::as_const(rows)) {
        for (const PluginItem &item : m_model->row(r).group.items)
            ids.insert(item.id);
    }
    return ids;
}

QMenu *PluginTableView::contextMenu(const QPoint &viewportPos)
{
    const QSet<QString> ids = contextMenuIDs(viewportPos);
    if (ids.isEmpty())
        return nullptr;
    auto *menu = new QMenu(this);
    actions(ids, true, true).fill(*menu);
    return menu;
}

int PluginTableView::tableMinimumWidth() const
{
    int width = 0;
    for (int minimum : columnMinimum)
        width += minimum;
    return width + m_table->verticalScrollBar()->sizeHint().width() + 2 * m_table->frameWidth();
}

void PluginTableView::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    fitInspector();
}

void PluginTableView::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    if (!event->spontaneous() && m_model->paused()) {
        m_model->setPaused(false);
        refreshFromStore();
    }
    // Sizes given before the screen showed were passing ones; the one it shows at counts.
    fitInspector();
}

void PluginTableView::hideEvent(QHideEvent *event)
{
    Screen::hideEvent(event);
    // Kept out of sight between visits, the rows do not follow every change of the store meanwhile (a rescan would
    // group the whole library again for no one); the next visit catches up once.
    if (!event->spontaneous())
        m_model->setPaused(true);
}

void PluginTableView::startVisit()
{
    // The view state of a fresh screen: every format, no search, sorted by name ascending, nothing selected, the
    // inspector open and no Save as mode alert; the rows from the top and the columns at their first widths. The
    // rows are made once, when the screen shows.
    if (m_saveDialog)
        m_saveDialog->close();
    m_model->setFilter(std::nullopt);
    for (QAbstractButton *segment : m_formatGroup->buttons()) {
        if (m_formatGroup->id(segment) < 0) // "All": its id was given by the group
            segment->setChecked(true);
    }
    m_search->clear();
    m_model->setSortOrder({GroupSortKey{}});
    static_cast<SortHeader *>(m_table->horizontalHeader())->reset();
    showSortIndicator();
    m_selection.clear();
    m_applyingSelection = true;
    m_table->selectionModel()->clear();
    m_applyingSelection = false;
    QHeaderView *header = m_table->horizontalHeader();
    for (int column = 0; column < PluginTableModel::columnCount_; ++column)
        header->resizeSection(column, columnIdeal[column]);
    m_table->scrollToTop();
    m_table->horizontalScrollBar()->setValue(0);
    setInspectorShown(true);
    m_splitter->setSizes({900, inspectorWidth});
}

void PluginTableView::refreshFromStore()
{
    retranslate();
    rebuildSegments();
    refreshInspector();
    refreshChrome();
}

void PluginTableView::fitInspector()
{
    // The columns stay reachable: the inspector narrows to its minimum first, and when even that leaves the table
    // too little it is switched off, as the toggle would.
    if (!m_showInspector || !isVisible())
        return;
    const int total = m_splitter->width() - m_splitter->handleWidth();
    const int needed = tableMinimumWidth();
    if (m_table->width() >= needed)
        return;
    const int inspectorMinimum = m_inspectorColumn->minimumWidth();
    if (total - inspectorMinimum >= needed) {
        // The table gets what the inspector can spare, and never more than the first split gave the inspector.
        const int inspector = std::clamp(total - needed, inspectorMinimum, std::max(inspectorMinimum, inspectorWidth));
        m_splitter->setSizes({total - inspector, inspector});
    } else {
        setInspectorShown(false);
    }
}

void PluginTableView::setInspectorShown(bool shown)
{
    m_showInspector = shown;
    m_inspectorColumn->setVisible(shown);
    m_inspectorButton->setChecked(shown);
}

QWidget *PluginTableView::inspectorPage() const
{
    return m_inspectorStack->currentWidget();
}

void PluginTableView::refreshInspector()
{
    const QList<int> rows = selectedRows();
    if (rows.size() != 1 && m_groupInspector) {
        // Entering the one-product view anew starts from the placeholders again.
        m_inspectorStack->removeWidget(m_groupInspector);
        m_groupInspector->deleteLater();
        m_groupInspector = nullptr;
    }
    if (rows.isEmpty()) {
        m_inspectorStack->setCurrentWidget(m_noSelection);
    } else if (rows.size() == 1) {
        if (!m_groupInspector) {
            m_groupInspector = new GroupInspector(m_store, m_services.actions, m_services.metaLoader,
                                                  [this](const QSet<QString> &ids) { saveAsMode(ids); });
            m_inspectorStack->addWidget(m_groupInspector);
        }
        m_groupInspector->setGroup(m_model->row(rows.first()).group);
        m_inspectorStack->setCurrentWidget(m_groupInspector);
    } else {
        refreshSeveral(rows);
        m_inspectorStack->setCurrentWidget(m_several);
    }
}

void PluginTableView::refreshSeveral(const QList<int> &rows)
{
    const Lang lang = m_store.lang();
    int files = 0;
    for (int r : rows)
        files += int(m_model->row(r).group.items.size());
    m_selectedCount->setText(locf(LKey::selectedCount, lang, {qint64(rows.size())}));
    m_selectedFiles->setText(locf(LKey::pluginsFiles, lang, {qint64(rows.size()), qint64(files)}));
    const bool enabled = !m_store.working();
    // The keyboard waits beside the buttons while the store works and comes back after.
    if (!enabled)
        m_severalKeyboard.away({m_enableSelected, m_disableSelected, m_severalModes});
    m_enableSelected->setEnabled(enabled);
    m_disableSelected->setEnabled(enabled);
    m_severalModes->setEnabled(enabled);
    if (enabled)
        m_severalKeyboard.back();
}

void PluginTableView::refreshOverlay()
{
    // Rows still being made are not rows that none matched.
    const bool show = m_model->rowCount() == 0 && !m_store.items().isEmpty() && m_model->upToDate();
    if (show) {
        const Lang lang = m_store.lang();
        m_noResults->setContent(QStringLiteral("doc.text.magnifyingglass"),
                                ShellTexts::noResultsTitle(lang, m_model->query().search),
                                ShellTexts::noResultsHint(lang));
        QRect area = m_table->viewport()->geometry();
        m_noResults->setGeometry(area);
        m_noResults->raise();
    }
    m_noResults->setVisible(show);
}

bool PluginTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::Resize && m_noResults->isVisible())
        m_noResults->setGeometry(m_table->viewport()->geometry());
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        // Space switches the check boxes of the selected rows, each as its click would (the current row when none
        // is selected); held down it switches once. Ctrl+Space keeps selecting.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!key->isAutoRepeat()) {
                QList<int> rows = selectedRows();
                if (rows.isEmpty() && m_table->currentIndex().isValid())
                    rows = {m_table->currentIndex().row()};
                m_model->toggleRows(rows);
            }
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

void PluginTableView::refreshChrome()
{
    const QString subtitle = statusLine(
        m_store, locf(LKey::pluginsFiles, m_store.lang(),
                      {qint64(m_model->rowCount()), qint64(m_model->fileCount())}));
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    emit chromeChanged();
}

void PluginTableView::rebuildSegments()
{
    const QList<PluginFormat> formats = m_store.visibleFormats();
    if (formats == m_segmentFormats && m_segmentLang == m_store.lang() && !m_formatGroup->buttons().isEmpty())
        return;
    m_segmentFormats = formats;
    m_segmentLang = m_store.lang();
    for (QAbstractButton *button : m_formatGroup->buttons()) {
        m_formatGroup->removeButton(button);
        delete button;
    }
    const std::optional<PluginFormat> filter = m_model->query().filter;
    const auto add = [this, &filter](const QString &text, int id, bool checked) {
        auto *button = new QToolButton;
        button->setText(text);
        button->setCheckable(true);
        button->setChecked(checked);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_formatGroup->addButton(button, id);
        m_segments->segments()->layout()->addWidget(button);
        Q_UNUSED(filter);
    };
    add(loc(LKey::allFormats, m_store.lang()), -1, !filter);
    for (PluginFormat format : formats)
        add(PluginFormats::rawValue(format), int(format), filter == format);
    m_segments->setAccessibleName(loc(LKey::format, m_store.lang()));
    m_segments->sync();
}

void PluginTableView::retranslate()
{
    const Lang lang = m_store.lang();
    m_search->setPlaceholderText(loc(LKey::search, lang));
    m_search->setAccessibleName(loc(LKey::search, lang));
    Accessibility::nameClearButton(m_search, ShellTexts::clearSearch(lang));
    m_table->setAccessibleName(loc(LKey::allPlugins, lang));
    QHeaderView *header = m_table->horizontalHeader();
    header->setAccessibleName(
        m_model->headerData(static_cast<SortHeader *>(header)->chosen(), Qt::Horizontal, Qt::DisplayRole).toString());
    m_inspectorButton->setText(loc(LKey::inspector, lang));
    m_inspectorButton->setToolTip(loc(LKey::inspector, lang));
    m_inspectorButton->setCheckable(true);
    m_inspectorButton->setChecked(m_showInspector);
    m_noSelection->setContent(QStringLiteral("puzzlepiece.extension"), loc(LKey::noSelection, lang));
    m_enableSelected->setText(PlainText::forMnemonic(loc(LKey::enableSelected, lang)));
    m_disableSelected->setText(PlainText::forMnemonic(loc(LKey::disableSelected, lang)));
    m_severalModes->setText(PlainText::forMnemonic(loc(LKey::modesLabel, lang)));
    refreshOverlay();
}

void PluginTableView::headerClicked(int section)
{
    std::optional<GroupSortKey::Column> column;
    if (section == PluginTableModel::nameColumn)
        column = GroupSortKey::Column::name;
    else if (section == PluginTableModel::sizeColumn)
        column = GroupSortKey::Column::size;
    if (column) {
        // The first key flips; another column comes to the front, ascending, with the earlier keys behind it.
        QList<GroupSortKey> order = m_model->query().sortOrder;
        if (!order.isEmpty() && order.first().column == *column) {
            order.first().ascending = !order.first().ascending;
        } else {
            order.removeIf([&column](const GroupSortKey &key) { return key.column == *column; });
            order.prepend(GroupSortKey{*column, true});
        }
        m_model->setSortOrder(order);
    }
    showSortIndicator();
}

void PluginTableView::showSortIndicator()
{
    const QList<GroupSortKey> &order = m_model->query().sortOrder;
    QHeaderView *header = m_table->horizontalHeader();
    if (order.isEmpty()) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    const int section = order.first().column == GroupSortKey::Column::name ? PluginTableModel::nameColumn
                                                                           : PluginTableModel::sizeColumn;
    header->blockSignals(true);
    header->setSortIndicator(section, order.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    header->blockSignals(false);
}

void PluginTableView::saveAsMode(const QSet<QString> &ids)
{
    if (m_saveDialog)
        m_saveDialog->close();
    m_saveDialog = new SaveAsModeDialog(m_store, ids, this);
    m_saveDialog->setAttribute(Qt::WA_DeleteOnClose);
    returnFocusWhenClosed(m_saveDialog);
    m_saveDialog->open();
}
