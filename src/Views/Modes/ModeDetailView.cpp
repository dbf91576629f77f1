/*
 * Shows one mode as a screen: a header with icon, title, subtitle and the Apply and "Apply and
 * Open" buttons, then cards for what the mode does, the formats it changes and its members, or a
 * placeholder when a saved mode no longer exists. Every value comes from the ModeDetail functions;
 * rebuild recomputes the mode, its host and the whole page, and store changes schedule it again.
 * Actions (apply, a format switch, editing members, rename, delete) look the mode up in the store
 * afresh and hand the change to the store, whose change signal brings the next rebuild. The alerts
 * and dialogs it opens are non-blocking and delete themselves when closed.
 */
#include "Views/Modes/ModeDetailView.h"

#include "Model/Store/PluginStore.h"
#include "Platform/Workspace.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/ContentUnavailable.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/ScrollKeeper.h"
#include "Views/Kit/SheetButtons.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/SymbolView.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Modes/PluginPickerSheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The large control size of the header's buttons.
void makeLarge(QPushButton *button)
{
    // Applies the widget's own minimum height of 32 px for buttons without a style sheet.
    button->setMinimumHeight(32);
    // A style sheet's own minimum height (the prominent button's) wins over the widget's when the sheet is applied:
    // the sheet asks for the same 32 px, less its padding (3 px) and border (1 px) above and below.
    if (!button->styleSheet().isEmpty())
        button->setStyleSheet(button->styleSheet() + QStringLiteral(" QPushButton { min-height: 24px; }"));
    // The width is the larger of 88 px and the button's size hint, so a long localized label
    // widens the button rather than being cut off.
    button->setMinimumWidth(std::max(88, button->sizeHint().width()));
}

} // namespace

ModeDetailView::ModeDetailView(PluginStore &store, ModeKind kind, QWidget *parent)
    : Screen(parent), m_store(store), m_kind(std::move(kind)), m_page(new Page(this)),
      m_placeholder(new ContentUnavailable(QStringLiteral("slider.horizontal.3"), QString(), QString(), this))
{
    // The page and the placeholder share one layout; rebuild shows exactly one of them.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    layout->addWidget(m_placeholder);

    // The More button gets no parent here; toolbarItems offers it to the toolbar and the
    // destructor deletes it.
    m_more = new QToolButton;
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_more->setAutoRaise(true);
    m_more->setIcon(Symbols::icon(QStringLiteral("ellipsis.circle"), QPalette::WindowText));
    m_moreMenu = new QMenu(m_more);
    m_more->setMenu(m_moreMenu);

    // Whatever the store publishes may change a count, a name or a state; the page is built once per pass.
    connect(&m_store, &PluginStore::changed, this, &ModeDetailView::scheduleRebuild);
    // The first build runs at once, so the page exists before any store change arrives.
    rebuild();
}

ModeDetailView::~ModeDetailView()
{
    // The More button was made without a parent, so the screen deletes it itself.
    delete m_more;
}

std::optional<QString> ModeDetailView::title() const
{
    return ModeDetail::title(m_store, m_kind, m_mode);
}

Screen::ToolbarItems ModeDetailView::toolbarItems()
{
    ToolbarItems items;
    // The More button is offered only while a saved mode exists; the built-in kinds and a deleted
    // mode have nothing to rename or delete.
    if (m_mode && m_more)
        items.primary.append(m_more);
    return items;
}

bool ModeDetailView::showsPlaceholder() const
{
    // The placeholder is only for a saved mode that has since gone; the built-in kinds always have
    // a page.
    return m_kind.kind == ModeKind::Case::user && !m_mode;
}

void ModeDetailView::rebuild()
{
    m_rebuildPass.settle();
    ++m_rebuildCount;
    const FocusKeeper keepFocus(this);
    const Lang lang = m_store.lang();
    const Workspace &workspace = *m_store.services().workspace;
    // The mode and its host are looked up anew on every rebuild.
    m_mode = ModeDetail::findMode(m_store, m_kind);
    m_host = ModeDetail::host(workspace, m_kind, m_mode);
    // Only a saved mode's host leads the subtitle; Sibelius's host is used for "Apply and Open"
    // alone.
    m_modeHost = m_kind.kind == ModeKind::Case::user ? m_host : std::nullopt;

    const bool placeholder = showsPlaceholder();
    m_placeholder->setContent(QStringLiteral("slider.horizontal.3"), loc(LKey::secModes, lang));
    m_placeholder->setVisible(placeholder);
    m_page->setVisible(!placeholder);

    // The page is built anew; the scroll position stays where the user left it.
    std::optional<ScrollKeeper> keepScroll(m_page);
    m_page->clear();
    // These pointers named widgets of the old page; they are reset here and filled again by
    // header() and the sections for the new one.
    m_apply = m_applyAndOpen = m_editPlugins = nullptr;
    m_formatRows.clear();
    if (!placeholder) {
        auto *headerSection = new CardSection;
        headerSection->addRow(header());
        m_page->addWidget(headerSection);
        // All Plugins On has only the "What it does" card at full width; the other kinds get two
        // columns, with "What it does" and formats on the left and the members on the right.
        if (m_kind.kind == ModeKind::Case::allOn) {
            m_page->addWidget(whatItDoesSection());
        } else {
            auto *columns = new Columns(24, false);
            columns->left()->addWidget(whatItDoesSection());
            columns->left()->addWidget(formatsSection());
            columns->right()->addWidget(membersSection());
            m_page->addWidget(columns);
        }
    }
    keepScroll.reset();

    m_more->setText(loc(LKey::moreLabel, lang));
    m_more->setToolTip(loc(LKey::moreLabel, lang));
    // The menu is emptied and filled again on each rebuild, so its texts follow the store's
    // language.
    m_moreMenu->clear();
    m_moreMenu->addAction(loc(LKey::renameEllipsis, lang), this, &ModeDetailView::beginRename);
    m_moreMenu->addSeparator();
    QAction *remove = m_moreMenu->addAction(loc(LKey::deleteMode, lang), this, &ModeDetailView::beginDelete);
    remove->setIcon(Symbols::icon(QStringLiteral("trash"), Theme::color(Theme::SystemColor::red)));

    // A nameless mode or a deleted one changes what the shell shows above the screen.
    const std::optional<QString> shownTitle = title();
    const bool shownMore = m_mode.has_value();
    // The shell is told only when the title or the presence of the More button changed, not on
    // every store change.
    if (shownTitle != m_shownTitle || shownMore != m_shownMore) {
        m_shownTitle = shownTitle;
        m_shownMore = shownMore;
        emit chromeChanged();
    }
}

QWidget *ModeDetailView::header()
{
    const Lang lang = m_store.lang();
    const Workspace &workspace = *m_store.services().workspace;
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(14);

    QWidget *icon = nullptr;
    switch (m_kind.kind) {
    case ModeKind::Case::allOn: icon = new SymbolTile(QStringLiteral("power"), Theme::SystemColor::green, 52); break;
    case ModeKind::Case::sibelius: icon = sibeliusIcon(52, workspace); break;
    // The header is only built when the placeholder is hidden, so a saved mode is present here.
    case ModeKind::Case::user: icon = m_mode ? modeIcon(*m_mode, 52, workspace) : nullptr; break;
    }
    if (icon)
        row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new Label(ModeDetail::title(m_store, m_kind, m_mode), Theme::TextStyle::title2);
    title->setStyle(Theme::TextStyle::title2, QFont::Bold);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("modeTitle"));
    auto *subtitle = new Label(ModeDetail::subtitle(m_store, m_kind, m_mode, m_modeHost));
    subtitle->setTone(Label::Tone::secondary);
    subtitle->setWordWrap(true);
    subtitle->setObjectName(QStringLiteral("modeSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);

    m_apply = new QPushButton(loc(LKey::applyBtn, lang));
    Theme::makeProminent(m_apply);
    makeLarge(m_apply);
    // Apply is disabled while the mode is already in effect (see ModeDetail::isOn) and while the
    // store is working.
    m_apply->setEnabled(!ModeDetail::isOn(m_store, m_kind, m_mode) && !m_store.working());
    connect(m_apply, &QPushButton::clicked, this, &ModeDetailView::apply);
    row->addWidget(m_apply, 0, Qt::AlignVCenter);

    // "Apply and Open" appears only when a host was found; the host's name passes through
    // PlainText::forMnemonic, and visibleTexts turns doubled ampersands back into single ones.
    if (m_host) {
        m_applyAndOpen = new QPushButton(PlainText::forMnemonic(locf(LKey::applyAndOpen, lang, {m_host->name})));
        makeLarge(m_applyAndOpen);
        m_applyAndOpen->setEnabled(!m_store.working());
        connect(m_applyAndOpen, &QPushButton::clicked, this, &ModeDetailView::applyAndOpen);
        row->addWidget(m_applyAndOpen, 0, Qt::AlignVCenter);
    }
    return header;
}

QWidget *ModeDetailView::whatItDoesSection()
{
    auto *section = new CardSection(loc(LKey::whatItDoes, m_store.lang()));
    for (const ModeDetail::ValueLine &line : ModeDetail::whatItDoes(m_store, m_kind, m_mode))
        section->addRowWithDivider(new ValueRow(line.label, line.value));
    return section;
}

QWidget *ModeDetailView::formatsSection()
{
    auto *section = new CardSection(loc(LKey::formatsItChanges, m_store.lang()),
                                    ModeDetail::formatsFooter(m_store, m_kind, m_mode));
    for (const ModeDetail::FormatLine &line : ModeDetail::formatLines(m_store, m_kind, m_mode)) {
        auto *label = new QWidget;
        auto *labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(8);
        labelRow->addWidget(new FormatTag(line.format, true, false));
        auto *name = new Label(line.longName);
        name->setTone(Label::Tone::secondary);
        labelRow->addWidget(name);
        labelRow->addStretch(1);
        auto *row = new SwitchRow(label, line.on);
        // Rows that formatLines marks as not enabled (every Sibelius row, a saved mode's only
        // format) cannot be toggled.
        row->setEnabled(line.enabled);
        const PluginFormat format = line.format;
        // The format is captured by value, so each switch reports its own format to switchFormat.
        connect(row->toggle(), &ToggleSwitch::clicked, this, [this, format](bool on) { switchFormat(format, on); });
        section->addRowWithDivider(row);
        m_formatRows.append(row);
    }
    return section;
}

QWidget *ModeDetailView::membersSection()
{
    const Lang lang = m_store.lang();
    // Sibelius mode titles this card "always kept on"; the other kinds use the members title.
    auto *section = new CardSection(loc(m_kind.kind == ModeKind::Case::sibelius ? LKey::alwaysKeptOn : LKey::membersTitle, lang));
    const ModeDetail::Members members = ModeDetail::members(m_store, m_kind, m_mode);
    for (const ModeDetail::MemberLine &line : members.lines) {
        auto *row = new CardRow;
        if (line.locked) {
            auto *lock = new SymbolView(QStringLiteral("lock.fill"), 13);
            lock->setTone(SymbolView::Tone::secondary);
            row->row()->addWidget(lock);
        }
        auto *name = new Label(line.name);
        // The Ignored horizontal policy lets a long name shrink below its size hint, so it does
        // not widen the card.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->row()->addWidget(name, 1);
        auto *tags = new QHBoxLayout;
        tags->setSpacing(4);
        for (PluginFormat format : line.formats)
            tags->addWidget(new FormatTag(format, true, false));
        row->row()->addLayout(tags);
        section->addRow(row);
        section->addRow(new RowDivider);
    }
    // When there are more names than the card shows, one row says how many are left out.
    if (members.more > 0) {
        auto *row = new CardRow;
        auto *more = new Label(locf(LKey::andMore, lang, {qint64(members.more)}));
        more->setTone(Label::Tone::secondary);
        row->row()->addWidget(more);
        section->addRow(row);
        section->addRow(new RowDivider);
    }
    auto *last = new CardRow;
    // The last row always holds "Edit plugins"; with no member at all it also says "none".
    if (members.none) {
        auto *none = new Label(loc(LKey::noneLabel, lang));
        none->setTone(Label::Tone::secondary);
        last->row()->addWidget(none);
    }
    last->row()->addStretch(1);
    m_editPlugins = new QPushButton(loc(LKey::editPlugins, lang));
    m_editPlugins->setMinimumWidth(m_editPlugins->sizeHint().width() + 16);
    connect(m_editPlugins, &QPushButton::clicked, this, &ModeDetailView::editPlugins);
    last->row()->addWidget(m_editPlugins);
    section->addRow(last);
    return section;
}

void ModeDetailView::apply()
{
    // The mode is looked up at click time, not taken from m_mode, so the store's current state is
    // what gets staged.
    const auto mode = ModeDetail::findMode(m_store, m_kind);
    ModeDetail::apply(m_store, m_kind, mode);
}

void ModeDetailView::applyAndOpen()
{
    const auto mode = ModeDetail::findMode(m_store, m_kind);
    const auto host = ModeDetail::host(*m_store.services().workspace, m_kind, mode);
    // No installed host means nothing is staged or opened.
    if (!host)
        return;
    // Only a running host needs this screen's own alert; the other outcomes are carried on by the
    // store and the workspace.
    if (ModeDetail::applyAndOpen(m_store, *m_store.services().workspace, m_kind, mode, *host)
        == ModeDetail::OpenOutcome::hostRunning)
        showQuitAlert(*host);
}

void ModeDetailView::showQuitAlert(const HostApp &host)
{
    const Lang lang = m_store.lang();
    // An earlier alert still open is scheduled for deletion before the new one replaces it.
    if (m_quitAlert)
        m_quitAlert->deleteLater();
    m_quitAlert = new QMessageBox(this);
    m_quitAlert->setAttribute(Qt::WA_DeleteOnClose);
    m_quitAlert->setWindowModality(Qt::WindowModal);
    m_quitAlert->setIcon(QMessageBox::Warning);
    // Plain text, so the host's name is never read as markup.
    m_quitAlert->setTextFormat(Qt::PlainText);
    m_quitAlert->setText(locf(LKey::quitFirst, lang, {host.name}));
    m_quitAlert->setInformativeText(loc(LKey::quitFirstDesc, lang));
    m_quitAlert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    returnFocusWhenClosed(m_quitAlert);
    m_quitAlert->open();
}

void ModeDetailView::switchFormat(PluginFormat format, bool on)
{
    // Only a saved mode's formats can be changed; Sibelius's are fixed.
    if (m_kind.kind != ModeKind::Case::user)
        return;
    // The switch was drawn from an earlier state of the store: the mode is looked up again.
    const auto mode = ModeDetail::findMode(m_store, m_kind);
    if (!mode)
        return;
    // The new list is worked out from the store's current formats, so a new format goes after
    // those and a removed one leaves the rest in order.
    m_store.setModeFormats(*mode, ModeDetail::switchedFormats(m_store.formats(*mode), format, on));
}

void ModeDetailView::editPlugins()
{
    const Lang lang = m_store.lang();
    PickerSetup setup;
    std::optional<PluginMode> mode;
    // Sibelius edits its keep set over its fixed formats, with items locked by name; a saved mode
    // edits its name and ids over its own formats, starting from no picks when it has no id list.
    if (m_kind.kind == ModeKind::Case::sibelius) {
        setup.title = loc(LKey::sibKeepTitle, lang);
        setup.subtitle = loc(LKey::sibKeepDesc, lang);
        setup.formats = PluginStore::sibeliusFormats;
        setup.lockedByName = true;
        setup.picked = m_store.sibeliusKeep();
    } else {
        mode = ModeDetail::findMode(m_store, m_kind);
        // All Plugins On has no saved mode, so it returns here and opens no sheet.
        if (!mode)
            return;
        setup.title = loc(LKey::editMode, lang);
        setup.subtitle = loc(LKey::editModeDesc, lang);
        setup.formats = m_store.formats(*mode);
        setup.nameField = true;
        setup.name = mode->name;
        if (mode->ids)
            setup.picked = QSet<QString>(mode->ids->cbegin(), mode->ids->cend());
    }
    if (m_editSheet)
        m_editSheet->deleteLater();
    m_editSheet = new PluginPickerSheet(m_store, std::move(setup), this);
    m_editSheet->setAttribute(Qt::WA_DeleteOnClose);
    // The mode captured is the one found when the sheet opened; with it the store updates that
    // mode, without it the Sibelius keep set is replaced.
    connect(m_editSheet, &PluginPickerSheet::saved, this, [this, mode](const QString &name, const QSet<QString> &ids) {
        if (mode)
            m_store.updateMode(*mode, name, ids);
        else
            m_store.replaceSibeliusKeep(ids);
    });
    returnFocusWhenClosed(m_editSheet);
    m_editSheet->open();
}

void ModeDetailView::beginRename()
{
    const auto mode = ModeDetail::findMode(m_store, m_kind);
    if (!mode)
        return;
    const Lang lang = m_store.lang();
    if (m_renameDialog)
        m_renameDialog->deleteLater();
    auto *dialog = new QDialog(this);
    m_renameDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(loc(LKey::renameEllipsis, lang));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *heading = new Label(loc(LKey::renameEllipsis, lang), Theme::TextStyle::headline);
    column->addWidget(heading);
    // The field starts with the current name, fully selected, so typing replaces it.
    m_renameField = new QLineEdit(mode->name);
    m_renameField->setPlaceholderText(loc(LKey::nameLabel, lang));
    m_renameField->setAccessibleName(loc(LKey::nameLabel, lang));
    m_renameField->setMinimumWidth(260);
    m_renameField->selectAll();
    column->addWidget(m_renameField);
    const SheetButtons buttons = SheetButtons::addTo(dialog, column);
    buttons.cancel->setText(loc(LKey::cancel, lang));
    buttons.action->setText(loc(LKey::saveBtn, lang));
    connect(buttons.action, &QPushButton::clicked, dialog, [this, dialog] {
        // The name is taken before accept() closes the dialog that owns the field.
        const QString name = m_renameField ? m_renameField->text() : QString();
        dialog->accept();
        commitRename(name);
    });
    returnFocusWhenClosed(dialog);
    dialog->open();
}

void ModeDetailView::commitRename(const QString &name)
{
    // The store ignores a blank name; the mode keeps its id, so this screen stays on it.
    if (const auto mode = ModeDetail::findMode(m_store, m_kind))
        m_store.renameMode(*mode, name);
}

void ModeDetailView::beginDelete()
{
    // A mode gone since the menu was built opens no confirmation.
    if (!ModeDetail::findMode(m_store, m_kind))
        return;
    const Lang lang = m_store.lang();
    if (m_deleteConfirmation)
        m_deleteConfirmation->deleteLater();
    m_deleteConfirmation = new QMessageBox(this);
    m_deleteConfirmation->setAttribute(Qt::WA_DeleteOnClose);
    m_deleteConfirmation->setWindowModality(Qt::WindowModal);
    m_deleteConfirmation->setIcon(QMessageBox::Warning);
    m_deleteConfirmation->setTextFormat(Qt::PlainText);
    m_deleteConfirmation->setText(loc(LKey::deleteMode, lang));
    QPushButton *remove = m_deleteConfirmation->addButton(loc(LKey::deleteMode, lang), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("deleteButton"));
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, Theme::color(Theme::SystemColor::red));
    remove->setPalette(red);
    QPushButton *cancel = m_deleteConfirmation->addButton(loc(LKey::cancel, lang), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Return or Esc keeps the mode.
    m_deleteConfirmation->setDefaultButton(cancel);
    m_deleteConfirmation->setEscapeButton(cancel);
    // Only the delete button leads to confirmDelete; Cancel just closes the alert.
    connect(remove, &QPushButton::clicked, this, &ModeDetailView::confirmDelete);
    returnFocusWhenClosed(m_deleteConfirmation);
    m_deleteConfirmation->open();
}

void ModeDetailView::confirmDelete()
{
    const auto mode = ModeDetail::findMode(m_store, m_kind);
    // The mode may have vanished while the alert was open; then nothing is deleted and modeDeleted
    // is not emitted.
    if (!mode)
        return;
    m_store.deleteMode(*mode);
    emit modeDeleted();
}

QStringList ModeDetailView::visibleTexts() const
{
    QStringList texts;
    // With the placeholder shown, its title is the only text reported.
    if (showsPlaceholder()) {
        texts.append(m_placeholder->title());
        return texts;
    }
    const auto widgets = m_page->content()->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Labels count only when non-empty and visible within the page; push buttons count
        // regardless of visibility, with doubled ampersands collapsed to one.
        if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty() && label->isVisibleTo(m_page))
            texts.append(label->text());
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            texts.append(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
    return texts;
}
