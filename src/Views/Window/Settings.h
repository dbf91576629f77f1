#pragma once

#include "Localization.h"
#include "Platform/LoginItem.h"
#include "Platform/OncePerPass.h"

#include <QWidget>

#include <functional>
#include <optional>

class AppPreferences;
class CardSection;
class FileDialogs;
class Label;
class Page;
class PluginStore;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QTabWidget;
class QToolButton;
class ToggleSwitch;

// The General tab: appearance, language, open at login, the tray menu, automatic refresh, AAX, and the backup of
// which plug-ins are on. Controls report only the user's changes: setting them from the stored state (when shown,
// after a change of language, when the application comes back to the front) runs no handler.
class GeneralSettings : public QWidget {
    Q_OBJECT

public:
    GeneralSettings(PluginStore &store, AppPreferences &preferences, LoginItem &loginItem, FileDialogs &dialogs,
                    QWidget *parent = nullptr);

    // Reads the login item's status into its switch (also done when shown and when the application is activated).
    void refreshLoginState();

    QList<QToolButton *> appearanceButtons() const;
    QComboBox *languagePicker() const { return m_language; }
    ToggleSwitch *openAtLoginSwitch() const { return m_openAtLogin; }
    Label *loginErrorLabel() const { return m_loginError; }
    ToggleSwitch *showMenuBarSwitch() const { return m_showMenuBar; }
    ToggleSwitch *autoRefreshSwitch() const { return m_autoRefresh; }
    ToggleSwitch *showAAXSwitch() const { return m_showAAX; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *importButton() const { return m_import; }

    void exportState();
    void importState();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setOpenAtLogin(bool on);
    void retranslate();
    void showLoginError(Lang lang);
    void refreshControls();

    PluginStore &m_store;
    AppPreferences &m_preferences;
    LoginItem &m_loginItem;
    FileDialogs &m_dialogs;

    CardSection *m_looks;
    CardSection *m_behaviour;
    CardSection *m_backup;
    Label *m_appearanceLabel;
    QButtonGroup *m_appearance;
    Label *m_languageLabel;
    QComboBox *m_language;
    Label *m_openAtLoginLabel;
    ToggleSwitch *m_openAtLogin;
    Label *m_loginError;
    std::optional<LoginItem::Failure> m_loginErrorDetail; // worded in the language of the moment
    Label *m_showMenuBarLabel;
    ToggleSwitch *m_showMenuBar;
    Label *m_autoRefreshLabel;
    ToggleSwitch *m_autoRefresh;
    Label *m_showAAXLabel;
    ToggleSwitch *m_showAAX;
    QPushButton *m_export;
    QPushButton *m_import;
};

// The Locations tab: the folders the scan walks, each with a mark that says whether it is on disk; the user's own
// folders can be added through a folder dialog and removed.
class LocationsSettings : public QWidget {
    Q_OBJECT

public:
    LocationsSettings(PluginStore &store, FileDialogs &dialogs, QWidget *parent = nullptr);

    void addFolder();
    CardSection *defaultSection() const { return m_defaults; }
    CardSection *customSection() const { return m_custom; }
    QPushButton *addButton() const { return m_add; }

private:
    void scheduleRebuild() { m_rebuildPass.request(); }
    void rebuild();
    QWidget *locationRow(const QString &path, bool removable);

    PluginStore &m_store;
    FileDialogs &m_dialogs;
    CardSection *m_defaults;
    CardSection *m_custom;
    QPushButton *m_add = nullptr;
    OncePerPass m_rebuildPass{this, [this] { rebuild(); }};
};

// The settings window: the General and Locations tabs, 560 by 480.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    SettingsWindow(PluginStore &store, AppPreferences &preferences, LoginItem &loginItem, FileDialogs &dialogs,
                   QWidget *parent = nullptr);

    GeneralSettings *general() const { return m_general; }
    LocationsSettings *locations() const { return m_locations; }
    QTabWidget *tabs() const { return m_tabs; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    PluginStore &m_store;
    QTabWidget *m_tabs;
    GeneralSettings *m_general;
    LocationsSettings *m_locations;
};
