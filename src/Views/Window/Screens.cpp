/*
 * Makes the screen widget for each destination kind and the new-mode sheet, wiring each to the
 * store, a file manager and the main window's callbacks. Screens get the caller's file manager or
 * a fresh desktop one that reports a folder it could not show on the store's status line. The
 * library check screen gets the caller's file dialogs, or else one Qt-backed set kept for the life
 * of the program. Both the sheet and the mode screen pass their events on only to callbacks that
 * are set.
 */
#include "Views/Window/Screens.h"

#include "Model/Diagnostics/LibraryCheck.h"
#include "Model/Store/PluginStore.h"
#include "Platform/Desktop/DesktopFileManager.h"
#include "Views/Home/HomeView.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Library/DuplicatesView.h"
#include "Views/Library/PluginTableView.h"
#include "Views/Modes/ModeDetailView.h"
#include "Views/Modes/NewModeSheet.h"
#include "Views/Tools/DiskUsageView.h"
#include "Views/Tools/LibraryCheckView.h"
#include "Views/Tools/ProblemFinderView.h"

#include <QDialog>
#include <QPointer>

namespace Screens {

std::shared_ptr<FileManager> desktopFileManager(PluginStore &store, DesktopFileManager::ShowItemsService service)
{
    // The file manager is shared and may live on after the store; the guarded pointer makes the
    // failure report do nothing once the store is deleted.
    QPointer<PluginStore> reported(&store);
    const auto unshown = [reported](const QString &folder) {
        if (reported)
            reported->setStatus(LKey::msgRevealFailed, {folder}, true);
    };
    return std::make_shared<DesktopFileManager>(store.services().workspace, unshown, std::move(service));
}

Screen *standard(PluginStore &store, const Pane &pane, const ScreenCallbacks &callbacks)
{
    // One file manager is made per call and handed to whichever views of this screen need it.
    const std::shared_ptr<FileManager> fileManager =
        callbacks.fileManager ? callbacks.fileManager : desktopFileManager(store);
    switch (pane.kind) {
    case Pane::Kind::dashboard: return new HomeView(store, callbacks.navigate, callbacks.newMode);
    case Pane::Kind::all: {
        PluginTableServices services;
        services.actions.fileManager = fileManager;
        // The store is captured by reference, so the report can be copied only while the store
        // still exists.
        services.actions.copySupportReport = [&store](const QList<PluginItem> &items) {
            store.copySupportReport(items, std::nullopt, std::nullopt);
        };
        return new PluginTableView(store, std::move(services));
    }
    case Pane::Kind::allOn: return new ModeDetailView(store, ModeKind::allOn());
    case Pane::Kind::sibelius: return new ModeDetailView(store, ModeKind::sibelius());
    case Pane::Kind::mode: {
        auto *screen = new ModeDetailView(store, ModeKind::user(pane.modeId));
        // The screen is the connection's context, so the link ends with the screen; the callback
        // is copied in, and an empty one is skipped.
        QObject::connect(screen, &ModeDetailView::modeDeleted, screen, [deleted = callbacks.modeDeleted] {
            if (deleted)
                deleted();
        });
        return screen;
    }
    case Pane::Kind::duplicates: return new DuplicatesView(store, fileManager);
    case Pane::Kind::diskUsage: return new DiskUsageView(store, fileManager);
    case Pane::Kind::problemFinder: return new ProblemFinderView(store);
    case Pane::Kind::libraryCheck: {
        // Built on the first library check visit and then kept, so the reference handed to each
        // such screen stays valid for as long as the program runs.
        static QtFileDialogs qtDialogs;
        return new LibraryCheckView(store, LibraryCheck::shared(), callbacks.dialogs ? *callbacks.dialogs : qtDialogs,
                                    fileManager);
    }
    }
    // Every Kind returns above; only a value outside the enum could get here.
    Q_UNREACHABLE();
    return nullptr;
}

QDialog *standardNewModeSheet(PluginStore &store, const std::optional<HostApp> &preset,
                              std::function<void(const PluginMode &)> onCreated, QWidget *parent)
{
    auto *sheet = new NewModeSheet(store, preset, parent);
    // The sheet deletes itself once closed, so the caller keeps no ownership after showing it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Tied to the sheet, the connection goes away with it; an unset onCreated is ignored.
    QObject::connect(sheet, &NewModeSheet::created, sheet, [onCreated = std::move(onCreated)](const PluginMode &mode) {
        if (onCreated)
            onCreated(mode);
    });
    return sheet;
}

} // namespace Screens
