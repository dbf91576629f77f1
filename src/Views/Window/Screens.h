#pragma once

#include "Model/Types/HostApp.h"
#include "Platform/Desktop/DesktopFileManager.h"
#include "Views/Kit/Pane.h"

#include <functional>
#include <memory>
#include <optional>

class FileDialogs;
class FileManager;
struct PluginMode;
class PluginStore;
class QDialog;
class QWidget;
class Screen;

// What a screen may ask of the main window.
struct ScreenCallbacks {
    std::function<void(const Pane &)> navigate;                    // the dashboard moves the selection
    std::function<void(const std::optional<HostApp> &)> newMode;   // the dashboard starts a new mode
    std::function<void()> modeDeleted;                             // a saved mode's screen deleted its mode
    FileDialogs *dialogs = nullptr;                                // the program's file dialogs; Qt's when none
    std::shared_ptr<FileManager> fileManager;                      // the desktop's one (desktopFileManager) when none
};

// Makes the screen of a destination, fresh for each visit (a screen kept between visits is made for the first).
using ScreenFactory = std::function<Screen *(PluginStore &, const Pane &, const ScreenCallbacks &)>;

// Makes the new-mode sheet as a window-modal dialog over `parent`; it calls `onCreated` with a mode it added.
using NewModeSheetFactory = std::function<QDialog *(PluginStore &, const std::optional<HostApp> &preset,
                                                    std::function<void(const PluginMode &)> onCreated,
                                                    QWidget *parent)>;

namespace Screens {

// The desktop's file manager; when neither it nor the desktop's default handler can show a folder, the store's
// status line says so.
std::shared_ptr<FileManager> desktopFileManager(
    PluginStore &store, DesktopFileManager::ShowItemsService service = DesktopFileManager::sessionBusService());
// The screens of this version: one line per destination, so that each later screen replaces its line.
Screen *standard(PluginStore &store, const Pane &pane, const ScreenCallbacks &callbacks);
// The new-mode sheet of this version.
QDialog *standardNewModeSheet(PluginStore &store, const std::optional<HostApp> &preset,
                              std::function<void(const PluginMode &)> onCreated, QWidget *parent);

} // namespace Screens
