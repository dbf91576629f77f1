#pragma once

#include "Model/Types/HostApp.h"
#include "Model/Types/PluginModel.h"
#include "Views/Modes/PluginPickerSheet.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <optional>

class Label;
class PluginStore;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class SegmentedControl;

// The sheet in which a new mode is made: for a host application (its formats, plug-ins picked by hand, the host
// remembered), from the plug-ins that are on now, or from plug-ins picked by hand. It never stages or applies; the
// store makes the mode. It closes after every attempt to make one, and emits created() with the new mode only
// after it has closed, so the window can open that mode's screen.
class NewModeSheet : public QDialog {
    Q_OBJECT

public:
    enum class Kind { app, fromNow, pick };

    NewModeSheet(PluginStore &store, std::optional<HostApp> presetApp, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QString name() const { return m_name; }
    void setName(const QString &name);
    std::optional<QString> appID() const { return m_appID; }
    // The user's choice of host: the name follows the host while it is empty or still the previous host's name.
    void chooseApp(const std::optional<QString> &appID);
    const QList<HostApp> &hosts() const { return m_hosts; }

    // Derived from the choices and the store.
    std::optional<HostApp> host() const;
    QList<PluginFormat> formats() const;
    QSet<QString> enabledNow() const;
    bool canContinue() const;

    // The primary button: makes the mode from what is on now, or opens the picker.
    void continueOn();
    // Makes the mode from these plug-ins, closes the sheet, and reports the mode when one was made.
    void create(const QSet<QString> &ids);

    SegmentedControl *kindControl() const { return m_kindControl; }
    QLineEdit *nameField() const { return m_nameField; }
    QComboBox *appPicker() const { return m_appPicker; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }
    PluginPickerSheet *picker() const { return m_picker; }
    Label *formatsValue() const { return m_formatsValue; }
    Label *description() const { return m_description; }
    Label *auNote() const { return m_auNote; }

signals:
    void created(const PluginMode &mode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void appear();
    void refresh();

    PluginStore &m_store;
    std::optional<HostApp> m_presetApp;
    Kind m_kind = Kind::app;
    QString m_name;
    std::optional<QString> m_appID;
    QList<HostApp> m_hosts;
    bool m_appeared = false;

    Label *m_heading;
    SegmentedControl *m_kindControl;
    QWidget *m_formWidget;
    QFormLayout *m_formLayout;
    QLineEdit *m_nameField;
    QComboBox *m_appPicker;
    Label *m_formatsValue;
    Label *m_description;
    Label *m_auNote;
    QPushButton *m_cancel;
    QPushButton *m_primary;
    QPointer<PluginPickerSheet> m_picker;
};
