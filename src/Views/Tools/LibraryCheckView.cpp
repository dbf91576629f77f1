/*
 * Backs the Library Check screen. The constructor builds a two-column page and connects store and
 * check signals. showEvent prepares the list, reads the caches and draws at once. Later signals go
 * through scheduleRefresh, which OncePerPass folds into one refresh per event-loop pass. refresh
 * gets each section's model from LibraryCheckModel and passes it to a show method that rebuilds
 * that section's rows only when the model differs from the last one shown. A cache reset runs
 * requestReset, then either the quit alert or the confirmation, then reset.
 */
#include "Views/Tools/LibraryCheckView.h"

#include "Model/Diagnostics/LibraryCheck.h"
#include "Model/Store/PluginStore.h"
#include "Platform/FileManager.h"
#include "Platform/FileOperations.h"
#include "Platform/Workspace.h"
#include "Views/Kit/BusySpinner.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/DisclosureRow.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/SymbolView.h"
#include "Views/Library/PluginGroup.h"
#include "Views/Tools/IntelOnlyList.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Every row but `keep`.
void clearRows(CardSection *section, const QWidget *keep = nullptr)
{
    // Walks backwards so that takeAt never shifts the index of a row not yet visited. Each taken
    // row's widget and layout item are both deleted; `keep` stays in place.
    for (int i = section->rows()->count() - 1; i >= 0; --i) {
        if (section->rows()->itemAt(i)->widget() == keep)
            continue;
        QLayoutItem *item = section->rows()->takeAt(i);
        delete item->widget();
        delete item;
    }
}

QPushButton *sectionButton(const QString &text)
{
    auto *result = new QPushButton(PlainText::forMnemonic(text));
    result->setAutoDefault(false);
    return result;
}

// A green check with a sentence: the all-clear of a section.
CardRow *allClearRow(const QString &text)
{
    auto *row = new CardRow;
    auto *symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 16);
    symbol->setTint(Theme::SystemColor::green);
    auto *label = new Label(text);
    label->setTint(Theme::SystemColor::green);
    label->setWordWrap(true);
    row->row()->addWidget(symbol, 0, Qt::AlignVCenter);
    row->row()->addWidget(label, 1);
    return row;
}

CardRow *secondaryRow(const QString &text)
{
    auto *row = new CardRow;
    auto *label = new Label(text);
    label->setTone(Label::Tone::secondary);
    label->setWordWrap(true);
    row->row()->addWidget(label, 1);
    return row;
}

} // namespace

// m_mover is built on the store's file services; the other members hold references to the store,
// the check and the dialogs.
LibraryCheckView::LibraryCheckView(PluginStore &store, LibraryCheck &check, FileDialogs &dialogs,
                                   std::shared_ptr<FileManager> fileManager, QWidget *parent)
    : Screen(parent), m_store(store), m_check(check), m_dialogs(dialogs), m_fileManager(std::move(fileManager)),
      m_mover(store.services().files), m_page(new Page(this)), m_intelSection(new CardSection),
      m_intelList(new IntelOnlyList), m_changesSection(new CardSection), m_compareSection(new CardSection),
      m_cachesSection(new CardSection)
{
    setObjectName(QStringLiteral("libraryCheck"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    auto *columns = new Columns(24, false);
    columns->left()->addWidget(m_intelSection);
    columns->right()->addWidget(m_changesSection);
    columns->right()->addWidget(m_compareSection);
    columns->right()->addWidget(m_cachesSection);
    // Hidden until showCaches finds at least one cache.
    m_cachesSection->setVisible(false);
    m_page->addWidget(columns);

    // The list stays for the screen's life, shown while there are plug-ins to list: the keyboard's place in it and
    // the row chosen outlast a redraw.
    m_intelList->setObjectName(QStringLiteral("intelOnly"));
    m_intelList->hide();
    m_intelSection->addRow(m_intelList);
    // A new menu for each request, deleted when closed. The action captures the item by value, so
    // it acts on that plug-in even if the list changes meanwhile.
    connect(m_intelList, &IntelOnlyList::menuRequested, this, [this](const PluginItem &item, const QPoint &at) {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(PlainText::forMnemonic(loc(LKey::showInFinder, m_store.lang())), this,
                        [this, item] { revealInFinder(*m_fileManager, {item}); });
        menu->popup(at);
    });

    // Every new plug-in list is prepared as it arrives (the store publishes it once per pass); everything else the
    // screen shows is redrawn once per pass, however many signals the store and the check send.
    connect(&m_store, &PluginStore::itemsChanged, this, [this] { prepare(m_store.items()); });
    connect(&m_store, &PluginStore::changed, this, &LibraryCheckView::scheduleRefresh);
    connect(&m_check, &LibraryCheck::changed, this, &LibraryCheckView::scheduleRefresh);
}

LibraryCheckView::~LibraryCheckView() = default;

QString LibraryCheckView::backupRoot() const
{
    return HostCache::backupRoot(m_store.paths());
}

void LibraryCheckView::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    fitIntelList();
}

// The chrome is 2·24 + 2·8 + 2·6 = 76 pixels, plus the title and footer heights at the section's
// width when shown. With a viewport of 800, a 20-pixel title and a 40-pixel footer, the limit is
// 800 − 136 = 664.
void LibraryCheckView::fitIntelList()
{
    // At most the page's visible height: a long list scrolls by itself, the rest of the page stays in reach.
    constexpr int pagePadding = 24;
    constexpr int sectionSpacing = 8;
    constexpr int cardMargins = 6;
    const int width = m_intelSection->width();
    int chrome = 2 * pagePadding + 2 * sectionSpacing + 2 * cardMargins;
    for (const Label *label : {m_intelSection->titleLabel(), m_intelSection->footerLabel()}) {
        if (!label->isHidden())
            chrome += label->heightForWidth(width);
    }
    m_intelList->setHeightLimit(m_page->viewport()->height() - chrome);
}

void LibraryCheckView::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // A spontaneous show comes from the window system, for example a restored window. Only an
    // application-driven show starts a new visit.
    if (event->spontaneous())
        return;
    prepare(m_store.items());
    // The cache list is read again on every visit, not kept from the last one.
    m_caches = HostCache::known(m_store.paths(), *m_store.services().files, m_store.lang());
    // Drawn once, now, before the first frame: a long list is worked out once per visit, not twice.
    refresh();
}

void LibraryCheckView::prepare(const QList<PluginItem> &items)
{
    // Runs for every list received, baseline or not.
    m_check.checkArchitectures(items);
    // The first list seen becomes the baseline without asking; later ones only through "Mark as Checked".
    if (!m_check.hasBaseline())
        m_check.markChecked(items, m_store.includeAAX());
}

void LibraryCheckView::chooseCompareFile()
{
    const std::optional<QString> path = m_dialogs.openFile(this, QStringLiteral("JSON (*.json)"), QString());
    activateAgain(window());
    if (!path)
        return;
    m_compare = MacCompare::load(*path);
    // Another list is another comparison: its rows are shown for the first time, closed, even when they have the
    // same lines as before.
    m_compareOpen.clear();
    m_shownCompare.reset();
    // A file that fails to load leaves m_compare empty. The section then falls back to the
    // explanation, and the status line reports the error.
    if (!m_compare)
        m_store.setStatus(LKey::msgImportErr, {}, true);
    scheduleRefresh();
}

void LibraryCheckView::requestReset(const HostCache &cache)
{
    if (LibraryCheckModel::resetGate(cache, *m_store.services().workspace) == LibraryCheckModel::ResetGate::quitFirst)
        openQuitAlert(cache.id);
    else
        openConfirmation(cache);
}

// After any outcome, the caches are read again: a moved cache or a newly created backup folder
// changes what showCaches draws. A running host gets the alert instead of a status line.
void LibraryCheckView::reset(const HostCache &cache)
{
    const StoreServices &services = m_store.services();
    const LibraryCheckModel::ResetOutcome outcome = LibraryCheckModel::resetCache(
        cache, backupRoot(), *services.workspace, *services.clock, *services.files, m_mover);
    if (outcome.kind == LibraryCheckModel::ResetOutcome::Kind::hostRunning)
        openQuitAlert(cache.id);
    else
        m_store.setStatus(outcome.message, outcome.error);
    m_caches = HostCache::known(m_store.paths(), *m_store.services().files, m_store.lang());
    scheduleRefresh();
}

void LibraryCheckView::openConfirmation(const HostCache &cache)
{
    // Only one confirmation at a time: pressing Reset… again while it is open does nothing.
    if (m_confirmDialog)
        return;
    const Lang lang = m_store.lang();
    // The cache waits in m_confirmReset until the box finishes. The handler takes it with
    // std::exchange, so any close clears it.
    m_confirmReset = cache;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(locf(LKey::resetConfirm, lang, {cache.id}));
    box->setInformativeText(loc(LKey::resetConfirmDesc, lang));
    QPushButton *resetButton =
        box->addButton(PlainText::forMnemonic(loc(LKey::resetEllipsis, lang).remove(QChar(0x2026))),
                       QMessageBox::DestructiveRole);
    box->addButton(PlainText::forMnemonic(loc(LKey::cancel, lang)), QMessageBox::RejectRole);
    box->setDefaultButton(resetButton);
    // finished fires on every close, including Cancel and Escape. Only a click on the destructive
    // button resets.
    connect(box, &QMessageBox::finished, this, [this, box, resetButton] {
        const std::optional<HostCache> cache = std::exchange(m_confirmReset, std::nullopt);
        if (cache && box->clickedButton() == resetButton)
            reset(*cache);
    });
    m_confirmDialog = box;
    returnFocusWhenClosed(box);
    box->open();
}

void LibraryCheckView::openQuitAlert(const QString &host)
{
    // A newer alert replaces an open one. The old alert's finished handler still matches
    // m_quitAlert at that point and clears the host, and the new host is set right after.
    if (m_quitAlert)
        m_quitAlert->close();
    const Lang lang = m_store.lang();
    m_quitHost = host;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(locf(LKey::quitFirst, lang, {host}));
    box->setInformativeText(loc(LKey::quitFirstDesc, lang));
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    connect(box, &QMessageBox::finished, this, [this, box] {
        // Only the current alert clears the host. A replaced alert that finishes later leaves the
        // newer host untouched.
        if (m_quitAlert == box)
            m_quitHost.reset();
    });
    m_quitAlert = box;
    returnFocusWhenClosed(box);
    box->open();
}

void LibraryCheckView::refresh()
{
    m_refreshPass.settle();
    ++m_refreshCount;
    const FocusKeeper keepFocus(this);
    const Lang lang = m_store.lang();
    // A language change forgets every shown model, so each show method rebuilds its section.
    if (m_shownLang != lang) {
        m_shownLang = lang;
        m_shownIntel.reset();
        m_shownChanges.reset();
        m_shownCompare.reset();
        m_shownCaches.reset();
    }
    const QList<PluginItem> &items = m_store.items();
    IntelInputs intel{items, m_check.archs(), !m_check.checkedSig().isEmpty(), m_store.working(), lang};
    // Rebuilt when there are no earlier inputs, when the section was forgotten, or when the inputs
    // differ.
    if (!m_intelInputs || !m_shownIntel || !m_intelInputs->sameAs(intel)) {
        m_intelInputs = std::move(intel);
        showIntel(LibraryCheckModel::intelSection(items, m_check, m_store.working(), lang));
    }
    ChangesInputs changes{m_check.changes(items, m_store.includeAAX()), m_check.hasBaseline(), m_check.snapshotDate(),
                          lang};
    if (!m_changesInputs || !m_shownChanges || !m_changesInputs->sameAs(changes)) {
        m_changesInputs = std::move(changes);
        showChanges(LibraryCheckModel::changesSection(items, m_check, m_store.includeAAX(), lang));
    }
    // Compare and caches models are built on every pass; their show methods compare them with what
    // is shown and return early when nothing changed.
    showCompare(LibraryCheckModel::compareSection(m_compare, items, m_store.includeAAX(), lang));
    showCaches();
    orderTabsAsLaidOut(this);
}

bool LibraryCheckView::IntelInputs::sameAs(const IntelInputs &other) const
{
    // isSharedWith is true only when both lists share one copy of the data. The check costs
    // nothing for large lists, but an equal list built separately still counts as changed and only
    // causes an extra redraw.
    return items.isSharedWith(other.items) && archs.isSharedWith(other.archs) && checked == other.checked
           && scanning == other.scanning && lang == other.lang;
}

bool LibraryCheckView::ChangesInputs::sameAs(const ChangesInputs &other) const
{
    return changes.updated.isSharedWith(other.changes.updated) && changes.added.isSharedWith(other.changes.added)
           && changes.removed.isSharedWith(other.changes.removed) && hasBaseline == other.hasBaseline
           && date == other.date && lang == other.lang;
}

void LibraryCheckView::showIntel(const LibraryCheckModel::IntelSection &model)
{
    if (m_shownIntel == model)
        return;
    m_shownIntel = model;
    const Lang lang = m_store.lang();
    m_intelSection->setTitle(model.title);
    m_intelSection->setFooter(loc(LKey::intelOnlyFooter, lang));
    // The Intel-only list widget stays, with its scroll and selection; every other row is deleted
    // and rebuilt below.
    clearRows(m_intelSection, m_intelList);
    m_intelList->setAccessibleName(loc(LKey::intelOnlyTitle, lang));
    m_intelList->setVisible(model.state == LibraryCheckModel::IntelSection::State::list);
    // Items are set even while the list is hidden, so outside `list` it holds an empty list.
    m_intelList->setItems(model.items, lang);
    // A new title or footer can change their heights, and with them the list's height limit.
    fitIntelList();
    switch (model.state) {
    case LibraryCheckModel::IntelSection::State::computing: {
        auto *row = new CardRow;
        row->row()->addWidget(new BusySpinner(14), 0, Qt::AlignVCenter);
        auto *label = new Label(loc(LKey::computing, lang));
        label->setTone(Label::Tone::secondary);
        row->row()->addWidget(label, 1);
        m_intelSection->addRow(row);
        break;
    }
    case LibraryCheckModel::IntelSection::State::none:
        m_intelSection->addRow(allClearRow(loc(LKey::noIntel, lang)));
        break;
    case LibraryCheckModel::IntelSection::State::list: break;
    }
}

// openRows is m_open or m_compareOpen, which the view owns. The row writes its open state back
// under its key, so a rebuilt row with the same key opens as before.
QWidget *LibraryCheckView::changeRowWidget(const LibraryCheckModel::ChangeList &list, QHash<QString, bool> &openRows)
{
    const LibraryCheckModel::ChangeRowShown shown = LibraryCheckModel::changeRow(list.lines, m_store.lang());
    if (!shown.opens)
        return new ValueRow(list.title, shown.value);
    auto *row = new DisclosureRow(list.title, shown.value, shown.shown, shown.more);
    row->setObjectName(list.key);
    // A key never seen before opens closed.
    row->setExpanded(openRows.value(list.key, false));
    connect(row, &DisclosureRow::expandedChanged, this,
            [&openRows, key = list.key](bool open) { openRows[key] = open; });
    return row;
}

void LibraryCheckView::showChanges(const LibraryCheckModel::ChangesSection &model)
{
    if (m_shownChanges == model)
        return;
    m_shownChanges = model;
    const Lang lang = m_store.lang();
    m_changesSection->setTitle(loc(LKey::changesTitle, lang));
    clearRows(m_changesSection);
    // Without a baseline only this note and the last row appear, because `rows` is then empty.
    if (!model.hasBaseline)
        m_changesSection->addRow(secondaryRow(loc(LKey::firstCheck, lang)));
    for (const LibraryCheckModel::ChangeList &list : model.rows)
        m_changesSection->addRowWithDivider(changeRowWidget(list, m_open));

    auto *last = new CardRow;
    auto *date = new Label(model.lastChecked);
    date->setObjectName(QStringLiteral("lastChecked"));
    date->setTone(Label::Tone::secondary);
    date->setWordWrap(true);
    last->row()->addWidget(date, 1);
    // Only once it has a parent: shown before, the label would open as a window of its own and take the focus.
    date->setVisible(!model.lastChecked.isEmpty());
    last->row()->addStretch(0);
    QPushButton *mark = sectionButton(loc(LKey::markChecked, lang));
    mark->setObjectName(QStringLiteral("markChecked"));
    connect(mark, &QPushButton::clicked, this,
            [this] { m_check.markChecked(m_store.items(), m_store.includeAAX()); });
    last->row()->addWidget(mark, 0, Qt::AlignVCenter);
    m_changesSection->addRowWithDivider(last);
}

void LibraryCheckView::showCompare(const LibraryCheckModel::CompareSection &model)
{
    if (m_shownCompare == model)
        return;
    m_shownCompare = model;
    const Lang lang = m_store.lang();
    m_compareSection->setTitle(loc(LKey::compareTitle, lang));
    // The footer is empty while nothing is loaded, and the explanation sits in the chooser row
    // instead.
    m_compareSection->setFooter(model.footer);
    clearRows(m_compareSection);
    if (model.same)
        m_compareSection->addRow(allClearRow(loc(LKey::compareSame, lang)));
    for (const LibraryCheckModel::ChangeList &list : model.rows)
        m_compareSection->addRowWithDivider(changeRowWidget(list, m_compareOpen));

    auto *chooser = new CardRow;
    auto *text = new Label(model.chooserText);
    text->setObjectName(QStringLiteral("chooserText"));
    text->setTone(Label::Tone::secondary);
    text->setWordWrap(true);
    chooser->row()->addWidget(text, 1);
    chooser->row()->addSpacing(12);
    QPushButton *choose = sectionButton(loc(LKey::compareChoose, lang));
    choose->setObjectName(QStringLiteral("compareChoose"));
    connect(choose, &QPushButton::clicked, this, &LibraryCheckView::chooseCompareFile);
    chooser->row()->addWidget(choose, 0, Qt::AlignVCenter);
    m_compareSection->addRowWithDivider(chooser);
}

void LibraryCheckView::showCaches()
{
    // The shown state includes each host's app location and whether the backup folder exists. An
    // app that appears or disappears, or a first backup, also rebuilds the section.
    const Workspace &workspace = *m_store.services().workspace;
    CachesShown shown;
    shown.caches = m_caches;
    shown.lang = m_store.lang();
    for (const HostCache &cache : std::as_const(m_caches))
        shown.icons.append(cache.appURL(workspace));
    shown.backups = m_store.services().files->exists(backupRoot());
    if (m_shownCaches == shown)
        return;
    m_shownCaches = shown;

    const Lang lang = m_store.lang();
    // The section is visible only while at least one cache is known.
    m_cachesSection->setVisible(!m_caches.isEmpty());
    m_cachesSection->setTitle(loc(LKey::cachesTitle, lang));
    m_cachesSection->setFooter(loc(LKey::cachesFooter, lang));
    clearRows(m_cachesSection);
    if (m_caches.isEmpty())
        return;
    for (qsizetype i = 0; i < m_caches.size(); ++i) {
        const HostCache &cache = m_caches[i];
        auto *row = new CardRow;
        row->setObjectName(cache.id);
        // The icon appears only for a host whose app was found.
        if (const std::optional<QString> &app = shown.icons[i])
            row->row()->addWidget(new AppIconView(AppIcons::forFile(*app), 24), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new Label(cache.id));
        auto *detail = new Label(cache.detail, Theme::TextStyle::caption);
        detail->setTone(Label::Tone::secondary);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        row->row()->addLayout(texts, 1);
        QPushButton *resetButton = sectionButton(loc(LKey::resetEllipsis, lang));
        resetButton->setObjectName(QStringLiteral("reset"));
        // The cache is captured by value, so the request uses the cache as it was when the row was
        // built.
        connect(resetButton, &QPushButton::clicked, this, [this, cache] { requestReset(cache); });
        row->row()->addWidget(resetButton, 0, Qt::AlignVCenter);
        m_cachesSection->addRowWithDivider(row);
    }
    // The backups button appears only once the backup folder exists.
    if (shown.backups) {
        auto *row = new CardRow;
        row->row()->addStretch(1);
        QPushButton *backups = sectionButton(loc(LKey::showBackups, lang));
        backups->setObjectName(QStringLiteral("showBackups"));
        connect(backups, &QPushButton::clicked, this,
                [this] { m_store.services().workspace->openFolder(backupRoot()); });
        row->row()->addWidget(backups);
        m_cachesSection->addRowWithDivider(row);
    }
}
