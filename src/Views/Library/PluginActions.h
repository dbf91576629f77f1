#pragma once

#include "Model/Types/PluginModel.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class FileManager;
class PluginStore;
class QMenu;

// What the plug-in actions reach outside the store: the file manager, and the support report (which puts its text
// on the clipboard and reports through the store's status line).
struct PluginActionServices {
    std::shared_ptr<FileManager> fileManager;
    std::function<void(const QList<PluginItem> &items)> copySupportReport;
};

// The menu entries that act on a set of plug-ins: enable, disable, add to or remove from a mode, save as a new
// mode, keep in or drop from the Sibelius exceptions, copy a support report, show in the file manager. The entries
// hold no state; what they show follows the store at the moment the menu is filled.
struct PluginActions {
    PluginStore &store;
    QSet<QString> ids;
    bool toggles = true; // Enable and Disable
    bool finder = true;  // Show in Finder
    std::function<void(const QSet<QString> &)> onSaveAsMode;
    PluginActionServices services;

    // Appends the entries to the menu.
    void fill(QMenu &menu) const;

    // The store's items whose id is in `ids`, in the store's order.
    static QList<PluginItem> itemsActedOn(const PluginStore &store, const QSet<QString> &ids);
};
