/*
 * Runs the dialog that makes a new mode. The constructor builds every widget with empty texts, and
 * refresh() then sets all texts, visibility and the primary button's state from the current
 * choices and the store's language; it runs again after every choice and every store change. The
 * host list is loaded once, on the first non-spontaneous show, in appear(). The primary button
 * goes to continueOn(), which either makes the mode at once from the enabled plug-ins or opens a
 * PluginPickerSheet whose saved() feeds create(). create() has the store make the mode, closes the
 * sheet, and emits created() only if a mode came back.
 */
#include "Views/Modes/NewModeSheet.h"

#include "Model/Store/PluginStore.h"
#include "Platform/Workspace.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/SegmentedControl.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Kit/SheetButtons.h"
#include "Views/Modes/PluginPickerSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

NewModeSheet::NewModeSheet(PluginStore &store, std::optional<HostApp> presetApp, QWidget *parent)
    : QDialog(parent), m_store(store), m_presetApp(std::move(presetApp))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(480);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    m_heading = new Label(QString(), Theme::TextStyle::headline);
    column->addWidget(m_heading);

    // The segment order app, fromNow, pick matches Kind, so the index converts straight to a Kind;
    // refresh() fills in the texts.
    m_kindControl = new SegmentedControl({QString(), QString(), QString()});
    m_kindControl->setCurrentIndex(0);
    connect(m_kindControl, &SegmentedControl::currentChanged, this, [this](int index) { setKind(Kind(index)); });
    column->addWidget(m_kindControl);

    auto *form = new CardSurface;
    m_formLayout = new QFormLayout(form);
    m_formLayout->setContentsMargins(14, 10, 14, 10);
    m_formLayout->setVerticalSpacing(10);
    m_formLayout->setHorizontalSpacing(12);
    m_formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_formLayout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameField = new QLineEdit;
    connect(m_nameField, &QLineEdit::textEdited, this, &NewModeSheet::setName);
    m_appPicker = new QComboBox;
    m_appPicker->setIconSize(QSize(16, 16));
    // The item data is the host's id, set in appear().
    connect(m_appPicker, &QComboBox::activated, this, [this](int index) {
        chooseApp(index >= 0 ? std::optional<QString>(m_appPicker->itemData(index).toString()) : std::nullopt);
    });
    m_formatsValue = new Label;
    m_formatsValue->setTone(Label::Tone::secondary);
    // These labels start empty; refresh() finds them through labelForField and sets their text.
    m_formLayout->addRow(new Label, m_nameField);
    m_formLayout->addRow(new Label, m_appPicker);
    m_formLayout->addRow(new Label, m_formatsValue);
    column->addWidget(form);
    m_formWidget = form;

    m_description = new Label(QString(), Theme::TextStyle::callout);
    m_description->setTone(Label::Tone::secondary);
    m_description->setWordWrap(true);
    column->addWidget(m_description);
    m_auNote = new Label(QString(), Theme::TextStyle::callout);
    m_auNote->setTone(Label::Tone::secondary);
    m_auNote->setWordWrap(true);
    column->addWidget(m_auNote);

    const SheetButtons buttons = SheetButtons::addTo(this, column);
    m_cancel = buttons.cancel;
    m_primary = buttons.action;
    connect(m_primary, &QPushButton::clicked, this, &NewModeSheet::continueOn);

    connect(&m_store, &PluginStore::changed, this, &NewModeSheet::refresh);
    // Runs before any host is loaded, so for the app kind the picker is empty and the primary
    // button is off until appear().
    refresh();
}

void NewModeSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_appeared limits this to the first show, so showing the sheet again does not reset the host
    // or the name.
    if (!event->spontaneous() && !m_appeared)
        appear();
}

void NewModeSheet::appear()
{
    m_appeared = true;
    m_hosts = HostApp::installed(*m_store.services().workspace);
    {
        const QSignalBlocker blocker(m_appPicker);
        m_appPicker->clear();
        for (const HostApp &host : std::as_const(m_hosts))
            m_appPicker->addItem(AppIcons::forFile(host.url), host.name, host.id);
    }
    // With a preset, m_appID is still empty when chooseApp runs, so old is none and the preset's
    // name is kept. Without one, the name is still empty, so it follows the first host. If there
    // are no hosts, no app is chosen.
    if (m_presetApp) {
        m_name = m_presetApp->name;
        m_nameField->setText(m_name);
        chooseApp(m_presetApp->id);
    } else {
        chooseApp(m_hosts.isEmpty() ? std::nullopt : std::optional<QString>(m_hosts.first().id));
    }
    refresh();
}

void NewModeSheet::setKind(Kind kind)
{
    m_kind = kind;
    // Keeps the segmented control in step when the kind is set from code rather than by a click.
    m_kindControl->setCurrentIndex(int(kind));
    refresh();
}

void NewModeSheet::setName(const QString &name)
{
    m_name = name;
    // Skipped while typing, since setText would move the cursor to the end of the field.
    if (m_nameField->text() != name)
        m_nameField->setText(name);
    refresh();
}

void NewModeSheet::chooseApp(const std::optional<QString> &appID)
{
    // Choosing the same host again must not reapply the name rule.
    if (appID == m_appID)
        return;
    auto hostWithID = [this](const std::optional<QString> &id) -> std::optional<HostApp> {
        if (!id)
            return std::nullopt;
        for (const HostApp &host : std::as_const(m_hosts)) {
            if (host.id == *id)
                return host;
        }
        return std::nullopt;
    };
    const std::optional<HostApp> old = hostWithID(m_appID);
    m_appID = appID;
    // A name the user typed stays; an empty one, or one that is still the previous host's, follows the host.
    const bool keepName = !m_name.isEmpty() && (!old || m_name != old->name);
    // Example: host A is chosen and the name is "A"; choosing B gives "B". If the user typed
    // "Mix", it stays "Mix".
    if (!keepName) {
        // An id not among the installed hosts leaves the name as it is.
        if (const auto chosen = hostWithID(appID)) {
            m_name = chosen->name;
            m_nameField->setText(m_name);
        }
    }
    refresh();
}

std::optional<HostApp> NewModeSheet::host() const
{
    if (!m_appID)
        return std::nullopt;
    for (const HostApp &host : m_hosts) {
        if (host.id == *m_appID)
            return host;
    }
    return std::nullopt;
}

QList<PluginFormat> NewModeSheet::formats() const
{
    // For an app, the host's own formats, or none if no host. Otherwise the mode formats in their
    // fixed order, keeping only those the store shows.
    if (m_kind == Kind::app) {
        const auto chosen = host();
        return chosen ? chosen->formats : QList<PluginFormat>{};
    }
    const QList<PluginFormat> visible = m_store.visibleFormats();
    QList<PluginFormat> result;
    for (PluginFormat format : PluginStore::modeFormats) {
        if (visible.contains(format))
            result.append(format);
    }
    return result;
}

QSet<QString> NewModeSheet::enabledNow() const
{
    QSet<QString> ids;
    for (const PluginItem &item : m_store.items()) {
        // Only plug-ins in the mode formats count, the same set the fromNow mode is made from.
        if (item.enabled && PluginStore::modeFormats.contains(item.format))
            ids.insert(item.id);
    }
    return ids;
}

bool NewModeSheet::canContinue() const
{
    // The same trim as the store's when it makes the mode: a name of line breaks alone would make nothing and lose
    // the picked plug-ins.
    if (m_name.trimmed().isEmpty())
        return false;
    switch (m_kind) {
    case Kind::app: return host().has_value();
    case Kind::fromNow: return !enabledNow().isEmpty();
    case Kind::pick: return true;
    }
    // Reached only by a value outside the three kinds.
    return false;
}

void NewModeSheet::continueOn()
{
    // Checked again because continueOn() is public and can be called while the button is off.
    if (!canContinue())
        return;
    // fromNow makes the mode without the picker.
    if (m_kind == Kind::fromNow) {
        create(enabledNow());
        return;
    }
    PickerSetup setup;
    setup.title = m_name;
    setup.subtitle = loc(LKey::pickDesc, m_store.lang());
    setup.formats = formats();
    // Any earlier picker goes away before the new one replaces it.
    if (m_picker)
        m_picker->deleteLater();
    m_picker = new PluginPickerSheet(m_store, std::move(setup), this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    // Saving in the picker makes the mode and closes both sheets; its Cancel returns here unchanged.
    connect(m_picker, &PluginPickerSheet::saved, this, [this](const QString &, const QSet<QString> &ids) { create(ids); });
    returnFocusWhenClosed(m_picker);
    m_picker->open();
}

void NewModeSheet::create(const QSet<QString> &ids)
{
    // fromNow passes no formats and no app; the other kinds pass the formats the sheet shows, and
    // only app passes a host.
    std::optional<QList<PluginFormat>> modeFormats;
    if (m_kind != Kind::fromNow)
        modeFormats = formats();
    std::optional<QString> modeApp;
    if (m_kind == Kind::app) {
        if (const auto chosen = host())
            modeApp = chosen->id;
    }
    const std::optional<PluginMode> mode = m_store.createMode(m_name, ids, modeFormats, modeApp);
    // The sheet closes even when the store returns no mode, and it closes before created() is
    // emitted, so listeners see it already closed.
    accept();
    if (mode)
        emit created(*mode);
}

void NewModeSheet::refresh()
{
    const Lang lang = m_store.lang();
    m_heading->setText(loc(LKey::newModeCard, lang));
    setAccessibleName(loc(LKey::newModeCard, lang));
    m_kindControl->setAccessibleName(ShellTexts::kindOfMode(lang));
    m_kindControl->setSegmentText(0, loc(LKey::forAnApp, lang));
    m_kindControl->setSegmentText(1, loc(LKey::fromNow, lang));
    m_kindControl->setSegmentText(2, loc(LKey::pickPlugins, lang));
    // These casts rely on each field's label being the Label added for it in the constructor.
    static_cast<QLabel *>(m_formLayout->labelForField(m_nameField))->setText(loc(LKey::nameLabel, lang));
    static_cast<QLabel *>(m_formLayout->labelForField(m_appPicker))->setText(loc(LKey::appLabel, lang));
    static_cast<QLabel *>(m_formLayout->labelForField(m_formatsValue))->setText(loc(LKey::colFormats, lang));
    // The labels beside the fields name them; the app picker is named by its label, not by the app it shows.
    static_cast<QLabel *>(m_formLayout->labelForField(m_nameField))->setBuddy(m_nameField);
    static_cast<QLabel *>(m_formLayout->labelForField(m_appPicker))->setBuddy(m_appPicker);
    m_nameField->setAccessibleName(loc(LKey::nameLabel, lang));
    m_appPicker->setAccessibleName(loc(LKey::appLabel, lang));
    // The app row appears only for the app kind; the fixed height of 160 or 120 matches three rows
    // or two.
    m_formLayout->setRowVisible(m_appPicker, m_kind == Kind::app);
    m_formWidget->setFixedHeight(m_kind == Kind::app ? 160 : 120);
    {
        const QSignalBlocker blocker(m_appPicker);
        // Stays -1 when no app is chosen or its id is not listed, which leaves the picker blank.
        int index = -1;
        for (int i = 0; i < m_appPicker->count(); ++i) {
            if (m_appID && m_appPicker->itemData(i).toString() == *m_appID)
                index = i;
        }
        m_appPicker->setCurrentIndex(index);
    }
    const QList<PluginFormat> shown = formats();
    m_formatsValue->setText(Formatting::list(PluginFormats::rawValues(shown), lang));
    // fromNow states how many plug-ins are on now, counted the same way as enabledNow().
    m_description->setText(m_kind == Kind::fromNow ? locf(LKey::fromNowDesc, lang, {qint64(enabledNow().size())})
                                                   : loc(LKey::pickDesc, lang));
    m_auNote->setText(loc(LKey::auNote, lang));
    // The note shows only when AU is among the formats shown.
    m_auNote->setVisible(shown.contains(PluginFormat::au));
    m_cancel->setText(loc(LKey::cancel, lang));
    m_primary->setText(loc(m_kind == Kind::fromNow ? LKey::createBtn : LKey::choosePlugins, lang));
    // The button's state mirrors canContinue(), so it changes with every name, kind, host and
    // store change.
    m_primary->setEnabled(canContinue());
    // The AU note and the app row change the content height, so the dialog is resized to fit.
    adjustSize();
}
