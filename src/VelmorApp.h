#pragma once

#include "Model/Diagnostics/BundleArchitectures.h"
#include "Platform/DiskUsage.h"
#include "Views/Window/ApplySheet.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/MenuBarMenu.h"
#include "Views/Window/QtTexts.h"
#include "Views/Window/Screens.h"
#include "Views/Window/Settings.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppPreferences;
class Clipboard;
class FileDialogs;
class LibraryCheck;
class LoginItem;
class PluginStore;
class QAction;
class QDialog;
class QMenuBar;
class SingleInstance;
class UserDefaults;

// What the application asks of the desktop and of its neighbours; tests replace any of it.
struct AppServices {
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<FileDialogs> dialogs;
    // Where a copied support report goes.
    std::shared_ptr<Clipboard> clipboard;
    std::function<bool()> trayAvailable;
    std::function<QString()> hostName;
    // Reads one bundle's architectures for the CSV export; called on a worker thread.
    std::function<std::optional<Architectures>(const QString &bundlePath)> readArchitectures;
    // The architecture check whose results the CSV export starts from; none: the process's shared one.
    LibraryCheck *libraryCheck = nullptr;
    ScreenFactory screens = Screens::standard;
    NewModeSheetFactory newModeSheet = Screens::standardNewModeSheet;
    ApplySheet::Delays applyDelays;

    // The desktop's own: autostart entry, Qt's file dialogs, the real tray and host name.
    static AppServices system();
};

// The application: the main window (made afresh each time it is opened after being closed), the settings window,
// the icon in the tray with its menu, the menu commands and the About window. It decides whether closing the last
// window quits: only when no tray menu can reopen a window.
class VelmorApp : public QObject {
    Q_OBJECT

public:
    VelmorApp(PluginStore &store, AppPreferences &preferences, AppServices services, QObject *parent = nullptr);
    ~VelmorApp() override;

    // Opens the main window and, when wanted and possible, the tray icon.
    void start();

    // Opens the main window, or brings the open one forward.
    MainWindow *showMainWindow();
    // A later start of the program brings the main window forward, as choosing it in the tray does; once quitting
    // has begun, later starts wait for the end instead.
    void answerLaterStarts(SingleInstance &instance);
    // Each session of the user's runs a copy of its own on the same settings: the settings that hold a set (the
    // custom folders, the plug-ins kept on in Sibelius mode, the hosts left out of Disk Usage) are written member by
    // member into what another copy wrote meanwhile, so that both copies' changes stay. Before anything is written.
    static void mergeSetsWithOtherCopies(UserDefaults &defaults);
    MainWindow *mainWindow() const { return m_main; }
    SettingsWindow *showSettings();
    SettingsWindow *settingsWindow() const { return m_settings; }
    TrayIcon *tray() const { return m_tray.get(); }
    QDialog *aboutWindow() const { return m_about; }
    ApplySheetPresenter &sheets() const { return *m_presenter; }

    // What choosing a setup in the tray menu does: stage it, bring the main window forward and ask for the apply
    // sheet when anything is staged.
    void chooseSetup(const std::function<void()> &stage);
    void exportCSV();
    void showAbout();
    // Ends the program, from the menu, its shortcut or the tray. An open apply sheet is closed first; while its
    // renames run, the program ends as soon as the apply has finished, never in the middle of it.
    void quit();

    // True when closing the last window ends the program.
    bool quitsOnLastWindowClosed() const;

    // The menu commands, shared by every main window.
    struct Commands {
        QAction *about, *settings, *quit;
        QAction *rescan, *exportCSV, *sibeliusMode, *enableAll, *reviewChanges, *discard;
    };
    const Commands &commands() const { return m_commands; }

    // Waits for every worker of the process (walks and the thread pool's tasks), so none hands a result to a store
    // that is gone, for at most `limit`: at quit they were told to stop and end within moments, but one stuck in a
    // dead network folder may never end. True when all of them ended.
    static constexpr std::chrono::milliseconds quitWaitLimit{3000};
    static bool waitForBackgroundWork(std::chrono::milliseconds limit = quitWaitLimit);
    // Ends the process with `status` once its objects are gone, without running the destructors of static data: a
    // worker still running after waitForBackgroundWork() may read that data.
    [[noreturn]] static void endProcess(int status);

signals:
    // A CSV export finished writing (or failed to).
    void csvExportFinished();

private:
    void createCommands();
    void fillMenuBar(QMenuBar *bar);
    void addCommandsTo(QWidget *window);
    void refreshCommands();
    void retranslate();
    void updateTray();
    void updateQuitPolicy();
    void finishCSV(const ArchitectureMap &archs, const QString &path);

    PluginStore &m_store;
    AppPreferences &m_preferences;
    AppServices m_services;
    QtTexts m_qtTexts;
    std::unique_ptr<ApplySheetPresenter> m_presenter;
    QPointer<MainWindow> m_main;
    QPointer<SettingsWindow> m_settings;
    QPointer<QDialog> m_about;
    std::unique_ptr<TrayIcon> m_tray;
    Commands m_commands{};
    QMetaObject::Connection m_waitForScan;
    // Stops the CSV export's reading of bundles when the application quits.
    std::shared_ptr<MeasurementStop> m_probeStop = std::make_shared<MeasurementStop>();
};
