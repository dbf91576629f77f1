#include "Views/Screens.h"

#include "Model/LibraryCheck.h"
#include "Model/PluginStore.h"
#include "Platform/Desktop/DesktopFileManager.h"
#include "Views/ContentUnavailable.h"
#include "Views/DiskUsageView.h"
#include "Views/FileDialogs.h"
#include "Views/HomeView.h"
#include "Views/LibraryCheckView.h"
#include "Views/PlaceholderScreen.h"
#include "Views/ProblemFinderView.h"
#include "Views/PluginTableView.h"
#include "Views/ShellTexts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace Screens {

Screen *standard(PluginStore &store, const Pane &pane, const ScreenCallbacks &callbacks)
{
    switch (pane.kind) {
    case Pane::Kind::dashboard: return new HomeView(store, callbacks.navigate, callbacks.newMode);
    // Screens still to come show a notice until their own screen takes their line.
    case Pane::Kind::all: {
        PluginTableServices services;
        // The plug-in table gets a desktop file manager and a support-report action that passes
        // both optional arguments empty. The action captures the store by reference, so the store
        // must outlive the view.
        services.actions.fileManager = std::make_shared<DesktopFileManager>();
        services.actions.copySupportReport = [&store](const QList<PluginItem> &items) {
            store.copySupportReport(items, std::nullopt, std::nullopt);
        };
        return new PluginTableView(store, std::move(services));
    }
    case Pane::Kind::allOn: return new PlaceholderScreen(store, pane);         // ModeDetailView(allOn)
    case Pane::Kind::sibelius: return new PlaceholderScreen(store, pane);      // ModeDetailView(sibelius)
    case Pane::Kind::mode: return new PlaceholderScreen(store, pane);          // ModeDetailView(user), modeDeleted
    case Pane::Kind::duplicates: return new PlaceholderScreen(store, pane);    // DuplicatesView
    case Pane::Kind::diskUsage: return new DiskUsageView(store);
    case Pane::Kind::problemFinder: return new ProblemFinderView(store);
    case Pane::Kind::libraryCheck: {
        // A function-local static, constructed on first use and shared by every library-check view
        // whose callbacks supply no dialogs.
        static QtFileDialogs qtDialogs;
        return new LibraryCheckView(store, LibraryCheck::shared(), callbacks.dialogs ? *callbacks.dialogs : qtDialogs);
    }
    }
    // Reached only when kind holds a value that none of the cases above names.
    return new PlaceholderScreen(store, pane);
}

QDialog *standardNewModeSheet(PluginStore &store, const std::optional<HostApp> &preset,
                              std::function<void(const PluginMode &)> onCreated, QWidget *parent)
{
    // Until the new-mode sheet exists: a sheet that says so and only closes.
    Q_UNUSED(preset);
    Q_UNUSED(onCreated);
    // The dialog is window-modal and deletes itself when closed; it is returned unshown.
    auto *dialog = new QDialog(parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const Lang lang = store.lang();
    dialog->setWindowTitle(loc(LKey::newModeCard, lang));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new ContentUnavailable(QStringLiteral("plus.circle"), loc(LKey::newModeCard, lang),
                                             ShellTexts::notAvailableYet(lang)));
    auto *buttons = new QDialogButtonBox(dialog);
    // The only button carries the reject role, so pressing it, or Escape through that role, closes
    // the dialog.
    QPushButton *close = buttons->addButton(loc(LKey::close, lang), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(440, 260);
    return dialog;
}

} // namespace Screens
