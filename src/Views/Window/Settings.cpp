/*
 * Builds the settings window: a fixed-size two-tab widget holding general preferences and the scan
 * locations. General controls are filled from the stored values by refreshControls and write back
 * only from user signals (idClicked, activated, clicked), so setting a control from code never
 * stores anything again. Each part sets its texts in retranslate, which runs again when the
 * store's language changes. The locations tab deletes and remakes all its rows after store
 * changes. Every file dialog is followed by activateAgain on the window, whether or not a path
 * came back.
 */
#include "Views/Window/Settings.h"

#include "Model/Store/PluginStore.h"
#include "Platform/FileOperations.h"
#include "Platform/HostName.h"
#include "Platform/LoginItem.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/SegmentGroup.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/SymbolView.h"
#include "Views/Kit/ToggleSwitch.h"
#include "Views/Window/AppPreferences.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A segment's index is its stored value: 0 auto, 1 light, 2 dark. retranslate labels the segments
// in this same order.
const QStringList appearanceValues{QStringLiteral("auto"), QStringLiteral("light"), QStringLiteral("dark")};

Page *pageIn(QWidget *owner)
{
    // The zero-margin layout makes the Page fill the whole of its owner.
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new Page(owner, 12, 14);
    layout->addWidget(page);
    return page;
}

// A label and a control at the trailing end.
CardRow *controlRow(Label *label, QWidget *control)
{
    auto *row = new CardRow;
    row->row()->addWidget(label);
    // The stretch pushes the control to the trailing edge; the fixed 12 keeps a gap even when the
    // label fills the row.
    row->row()->addSpacing(12);
    row->row()->addStretch(1);
    row->row()->addWidget(control);
    return row;
}

} // namespace

// --- General -------------------------------------------------------------------------------------------------------

GeneralSettings::GeneralSettings(PluginStore &store, AppPreferences &preferences, LoginItem &loginItem,
                                 FileDialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_store(store), m_preferences(preferences), m_loginItem(loginItem), m_dialogs(dialogs)
{
    Page *page = pageIn(this);

    // Section 1: appearance and language.
    m_looks = new CardSection;
    m_appearanceLabel = new Label;
    auto *segments = new QWidget;
    auto *segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    m_appearance = new QButtonGroup(this);
    m_appearance->setExclusive(true);
    for (int i = 0; i < appearanceValues.size(); ++i) {
        auto *button = new QToolButton;
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setMinimumWidth(64);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The button id equals its index in appearanceValues; idClicked and refreshControls both
        // rely on this.
        m_appearance->addButton(button, i);
        segmentsLayout->addWidget(button);
    }
    // idClicked is the user's click only; setting the checked segment from the stored value runs nothing.
    connect(m_appearance, &QButtonGroup::idClicked, this, [this](int id) {
        // The new look is applied at once, not only stored.
        m_preferences.setAppearance(appearanceValues.value(id));
        AppAppearance::apply(m_preferences);
    });
    // The chosen segment in the accent colour, as a segmented control shows it; redrawn whenever it changes.
    connect(m_appearance, &QButtonGroup::buttonToggled, this, [](QAbstractButton *button, bool checked) {
        // Each change starts again from the parent's palette, so a segment that loses the check
        // also loses the accent fill and white text.
        QPalette palette = button->parentWidget()->palette();
        if (checked) {
            palette.setColor(QPalette::Button, Theme::accentFill());
            palette.setColor(QPalette::ButtonText, Qt::white);
        }
        button->setPalette(palette);
    });
    SegmentGroup::of(m_appearance)->refresh();
    m_looks->addRow(controlRow(m_appearanceLabel, segments));

    m_languageLabel = new Label;
    m_language = new QComboBox;
    m_languageLabel->setBuddy(m_language);
    // Each entry carries its Lang as an int, which findData in refreshControls and the activated
    // handler read back.
    for (Lang lang : Langs::allCases())
        m_language->addItem(Langs::displayName(lang), int(lang));
    // activated is the user's choice only; refilling or setting the current entry runs nothing.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_store.setLang(Lang(m_language->itemData(index).toInt()));
    });
    m_looks->addRowWithDivider(controlRow(m_languageLabel, m_language));
    page->addWidget(m_looks);

    // Section 2: switches.
    m_behaviour = new CardSection;
    m_openAtLoginLabel = new Label;
    // The switch starts from the login item's real state, not from a stored preference.
    auto *loginRow = new SwitchRow(m_openAtLoginLabel, m_loginItem.isOn());
    m_openAtLogin = loginRow->toggle();
    connect(m_openAtLogin, &ToggleSwitch::clicked, this, &GeneralSettings::setOpenAtLogin);
    m_behaviour->addRow(loginRow);
    // Hidden until setOpenAtLogin gets an error back.
    m_loginError = new Label({}, Theme::TextStyle::callout);
    m_loginError->setTint(Theme::SystemColor::orange);
    m_loginError->setWordWrap(true);
    m_loginError->hide();
    m_behaviour->addRow(m_loginError);

    m_showMenuBarLabel = new Label;
    auto *menuRow = new SwitchRow(m_showMenuBarLabel, m_preferences.showMenuBar());
    m_showMenuBar = menuRow->toggle();
    connect(m_showMenuBar, &ToggleSwitch::clicked, this, [this](bool on) { m_preferences.setShowMenuBar(on); });
    m_behaviour->addRowWithDivider(menuRow);

    m_autoRefreshLabel = new Label;
    auto *refreshRow = new SwitchRow(m_autoRefreshLabel, m_preferences.autoRefresh());
    m_autoRefresh = refreshRow->toggle();
    connect(m_autoRefresh, &ToggleSwitch::clicked, this, [this](bool on) { m_preferences.setAutoRefresh(on); });
    m_behaviour->addRowWithDivider(refreshRow);

    m_showAAXLabel = new Label;
    auto *aaxRow = new SwitchRow(m_showAAXLabel, m_store.includeAAX());
    m_showAAX = aaxRow->toggle();
    connect(m_showAAX, &ToggleSwitch::clicked, this, [this](bool on) {
        // A click that leaves the setting as the store already has it does nothing; a real change
        // is followed at once by a fresh scan.
        if (on == m_store.includeAAX())
            return;
        m_store.setIncludeAAX(on);
        m_store.scan(true);
    });
    m_behaviour->addRowWithDivider(aaxRow);
    page->addWidget(m_behaviour);

    // Section 3: backup.
    m_backup = new CardSection;
    auto *buttons = new CardRow;
    m_export = new QPushButton;
    m_import = new QPushButton;
    buttons->row()->addStretch(1);
    buttons->row()->addWidget(m_export);
    buttons->row()->addWidget(m_import);
    buttons->row()->addStretch(1);
    connect(m_export, &QPushButton::clicked, this, &GeneralSettings::exportState);
    connect(m_import, &QPushButton::clicked, this, &GeneralSettings::importState);
    m_backup->addRow(buttons);
    page->addWidget(m_backup);

    // These signals keep the switches and segments in step with changes made outside this tab.
    connect(&m_store, &PluginStore::langChanged, this, &GeneralSettings::retranslate);
    connect(&m_store, &PluginStore::includeAAXChanged, this, &GeneralSettings::refreshControls);
    connect(&m_preferences, &AppPreferences::showMenuBarChanged, this, &GeneralSettings::refreshControls);
    connect(&m_preferences, &AppPreferences::appearanceChanged, this, &GeneralSettings::refreshControls);
    // The user may have changed the login item elsewhere meanwhile.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshLoginState();
    });
    retranslate();
    refreshControls();
}

QList<QToolButton *> GeneralSettings::appearanceButtons() const
{
    QList<QToolButton *> buttons;
    for (QAbstractButton *button : m_appearance->buttons())
        buttons.append(static_cast<QToolButton *>(button));
    return buttons;
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    // Values may have changed while the tab was hidden; both are read again on every show.
    QWidget::showEvent(event);
    refreshControls();
    refreshLoginState();
}

void GeneralSettings::refreshLoginState()
{
    m_openAtLogin->setChecked(m_loginItem.isOn());
}

void GeneralSettings::refreshControls()
{
    const int appearance = appearanceValues.indexOf(m_preferences.appearance());
    // A stored value other than light and dark follows the system, as "auto" does.
    m_appearance->button(appearance < 0 ? 0 : appearance)->setChecked(true);
    // A language missing from the list gives findData -1, which leaves no entry selected.
    m_language->setCurrentIndex(m_language->findData(int(m_store.lang())));
    m_showMenuBar->setChecked(m_preferences.showMenuBar());
    m_autoRefresh->setChecked(m_preferences.autoRefresh());
    m_showAAX->setChecked(m_store.includeAAX());
}

void GeneralSettings::setOpenAtLogin(bool on)
{
    // The old error goes first, so a success leaves no message behind.
    m_loginErrorDetail.reset();
    m_loginError->clear();
    m_loginError->hide();
    // An error detail comes back only on failure; it is kept so that retranslate can word it again
    // in another language.
    m_loginErrorDetail = m_loginItem.setEnabled(on);
    if (m_loginErrorDetail) {
        showLoginError(m_store.lang());
        m_loginError->show();
    } else if (m_loginItem.status() == LoginItem::Status::requiresApproval) {
        m_loginItem.openSystemSettings();
    }
    // The switch always shows the real status: after a failure, what it was.
    refreshLoginState();
}

void GeneralSettings::retranslate()
{
    const Lang lang = m_store.lang();
    m_appearanceLabel->setText(loc(LKey::appearance, lang));
    // The segments have no label of their own beside them: their group is named as the row's label.
    Accessibility::markGroup(m_appearance->button(0)->parentWidget(), loc(LKey::appearance, lang));
    // Same order as appearanceValues, so button i gets the label for value i.
    const LKey segments[] = {LKey::autoMode, LKey::lightMode, LKey::darkMode};
    for (int i = 0; i < 3; ++i)
        m_appearance->button(i)->setText(loc(segments[i], lang));
    m_languageLabel->setText(loc(LKey::language, lang));
    m_openAtLoginLabel->setText(loc(LKey::openAtLogin, lang));
    m_showMenuBarLabel->setText(loc(LKey::showMenuBar, lang));
    m_autoRefreshLabel->setText(loc(LKey::autoRefresh, lang));
    m_showAAXLabel->setText(loc(LKey::showAAX, lang));
    // The footer names every whitelisted entry, separated by commas.
    m_behaviour->setFooter(locf(LKey::whitelistInfo, lang, {PluginStore::whitelist.join(QStringLiteral(", "))}));
    m_backup->setTitle(loc(LKey::backupTitle, lang));
    m_backup->setFooter(loc(LKey::backupDesc, lang));
    m_export->setText(loc(LKey::exportList, lang));
    m_import->setText(loc(LKey::importList, lang));
    // A login error on show is reworded in the new language; none is shown when no error is kept.
    if (m_loginErrorDetail)
        showLoginError(lang);
}

void GeneralSettings::showLoginError(Lang lang)
{
    m_loginError->setText(locf(LKey::loginFailed, lang,
                               {systemReason(m_loginErrorDetail->error, lang), m_loginErrorDetail->path}));
}

void GeneralSettings::exportState()
{
    FileDialogs::Save request;
    // The proposed name is "Velmor - ", the host name made fit for a file name, then ".json".
    request.proposedName = QStringLiteral("Velmor - ") + HostName::forFileName(HostName::localized())
                           + QStringLiteral(".json");
    request.prompt = loc(LKey::panelSave, m_store.lang());
    // Without a suffix the file could not be chosen for import, which only takes JSON files.
    request.defaultSuffix = QStringLiteral("json");
    const std::optional<QString> path = m_dialogs.saveFile(window(), request);
    // Runs whether or not a path was chosen; only a chosen path is exported.
    activateAgain(window());
    if (path)
        m_store.exportState(*path);
}

void GeneralSettings::importState()
{
    const std::optional<QString> path
        = m_dialogs.openFile(window(), QStringLiteral("JSON (*.json)"), loc(LKey::panelLoad, m_store.lang()));
    // As in exportState: the window is activated again first, then only a chosen file is imported.
    activateAgain(window());
    if (path)
        m_store.importState(*path);
}

// --- Locations -----------------------------------------------------------------------------------------------------

LocationsSettings::LocationsSettings(PluginStore &store, FileDialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_store(store), m_dialogs(dialogs)
{
    Page *page = pageIn(this);
    m_defaults = new CardSection;
    m_custom = new CardSection;
    page->addWidget(m_defaults);
    page->addWidget(m_custom);
    // Store changes only schedule a rebuild. rebuild starts by settling that pending pass; the
    // first build runs here directly.
    connect(&m_store, &PluginStore::changed, this, &LocationsSettings::scheduleRebuild);
    rebuild();
}

QWidget *LocationsSettings::locationRow(const QString &path, bool removable)
{
    const Lang lang = m_store.lang();
    // Anything at the path counts, a plain file too.
    const bool exists = m_store.services().files->exists(path);
    auto *row = new CardRow;
    row->row()->setSpacing(8);
    // The row and its parts carry object names (the path, "mark", "path", "remove"), so each row
    // and its parts can be found by name.
    row->setObjectName(path);
    auto *mark = new SymbolView(exists ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("minus.circle"), 16);
    if (exists)
        mark->setTint(Theme::SystemColor::green);
    else
        mark->setTone(SymbolView::Tone::secondary);
    mark->setToolTip(loc(exists ? LKey::exists : LKey::notExists, lang));
    mark->setObjectName(QStringLiteral("mark"));
    row->row()->addWidget(mark);
    auto *text = new ElidedLabel(path);
    text->setElideMode(Qt::ElideMiddle);
    text->setSecondary(!exists);
    text->setObjectName(QStringLiteral("path"));
    row->setToolTip(PlainText::forToolTip(path));
    row->row()->addWidget(text, 1);
    if (removable) {
        auto *trash = new QToolButton;
        trash->setAutoRaise(true);
        trash->setIcon(Symbols::icon(QStringLiteral("trash"), Theme::secondaryLabel(palette())));
        trash->setToolTip(loc(LKey::remove, lang));
        trash->setAccessibleName(loc(LKey::remove, lang));
        trash->setAccessibleDescription(path);
        trash->setObjectName(QStringLiteral("remove"));
        // The path is captured by value: the removal changes the store, which schedules a rebuild
        // that deletes this very row.
        connect(trash, &QToolButton::clicked, this, [this, path] { m_store.removeCustomLocation(path); });
        row->row()->addWidget(trash);
    }
    return row;
}

void LocationsSettings::rebuild()
{
    m_rebuildPass.settle();
    // Rows are deleted and made anew below; the keeper is there so that keyboard focus is not lost
    // along with a deleted row.
    const FocusKeeper keepFocus(this);
    const Lang lang = m_store.lang();
    for (CardSection *section : {m_defaults, m_custom}) {
        // takeAt(0) empties each section one row at a time until it returns null; both the widget
        // and its layout item are deleted.
        while (QLayoutItem *item = section->rows()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    // The Add button was deleted with its row; it stays null until made again below.
    m_add = nullptr;

    m_defaults->setTitle(loc(LKey::defaultLocations, lang));
    bool first = true;
    // Default and Waves locations are listed together and have no remove button.
    for (const QString &path : m_store.defaultLocations() + m_store.wavesLocations()) {
        QWidget *row = locationRow(path, false);
        // Only the first row goes without a divider above it.
        first ? m_defaults->addRow(row) : m_defaults->addRowWithDivider(row);
        first = false;
    }

    m_custom->setTitle(loc(LKey::customLocations, lang));
    m_custom->setFooter(loc(LKey::scanNote, lang));
    // With no custom locations, a placeholder row stands in their place.
    if (m_store.customLocations().isEmpty()) {
        auto *none = new Label(loc(LKey::noCustom, lang));
        none->setTone(Label::Tone::secondary);
        auto *row = new CardRow;
        row->row()->addWidget(none);
        m_custom->addRow(row);
    } else {
        first = true;
        for (const QString &path : m_store.customLocations()) {
            QWidget *row = locationRow(path, true);
            first ? m_custom->addRow(row) : m_custom->addRowWithDivider(row);
            first = false;
        }
    }
    auto *buttonRow = new CardRow;
    m_add = new QPushButton(loc(LKey::addFolder, lang));
    connect(m_add, &QPushButton::clicked, this, &LocationsSettings::addFolder);
    buttonRow->row()->addWidget(m_add);
    buttonRow->row()->addStretch(1);
    // The Add button is always the last row of the custom section, under a divider.
    m_custom->addRowWithDivider(buttonRow);
}

void LocationsSettings::addFolder()
{
    const Lang lang = m_store.lang();
    const std::optional<QString> path
        = m_dialogs.openFolder(window(), loc(LKey::panelAdd, lang), loc(LKey::panelAddMsg, lang));
    activateAgain(window());
    if (path)
        m_store.addCustomLocation(*path);
}

// --- Window --------------------------------------------------------------------------------------------------------

SettingsWindow::SettingsWindow(PluginStore &store, AppPreferences &preferences, LoginItem &loginItem,
                               FileDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), m_store(store), m_tabs(new QTabWidget(this)),
      m_general(new GeneralSettings(store, preferences, loginItem, dialogs)),
      m_locations(new LocationsSettings(store, dialogs))
{
    setObjectName(QStringLiteral("settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_general, QString());
    m_tabs->addTab(m_locations, QString());
    // 560 by 480, and the user cannot resize it.
    setFixedSize(560, 480);
    // Closed from the keyboard as the desktop's other settings windows are: Escape, or the platform's Close keys
    // (Ctrl+W).
    auto *closeWindow = new QAction(this);
    // The platform's Close keys come first; Escape and Ctrl+W are added only if missing. Example:
    // a platform whose Close is already Ctrl+W ends with two keys, Ctrl+W and Escape, not a
    // doubled Ctrl+W.
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        if (!closeKeys.contains(key))
            closeKeys.append(key);
    }
    closeWindow->setShortcuts(closeKeys);
    // The keys work only while the settings window itself is active.
    closeWindow->setShortcutContext(Qt::WindowShortcut);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);
    connect(&m_store, &PluginStore::langChanged, this, &SettingsWindow::retranslate);
    retranslate();
}

void SettingsWindow::retranslate()
{
    const Lang lang = m_store.lang();
    // The icons take the palette's current text colour; changeEvent calls this again when the
    // palette changes.
    const QColor tint = palette().color(QPalette::WindowText);
    m_tabs->setTabText(0, loc(LKey::general, lang));
    m_tabs->setTabIcon(0, Symbols::icon(QStringLiteral("gearshape"), tint));
    m_tabs->setTabText(1, loc(LKey::locations, lang));
    m_tabs->setTabIcon(1, Symbols::icon(QStringLiteral("folder"), tint));
    // The window title is the settings command's text without its last character.
    setWindowTitle(ShellTexts::settingsCommand(lang).chopped(1));
}

void SettingsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The tab symbols are drawn in the text colour of the palette in force.
    if (event->type() == QEvent::PaletteChange)
        retranslate();
}
