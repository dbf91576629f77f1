#pragma once

#include "Platform/FileManager.h"

#include <functional>
#include <memory>

class Workspace;

// The file manager of this desktop. On Linux the freedesktop FileManager1 service over the session bus (ShowItems
// with file URLs); when no such service answers, the workspace opens the first item's folder with the desktop's
// default handler, and when that fails too, `unshown` hears that folder so the failure can be told. On macOS the
// workspace selects the files in the Finder. Lives with the interface, since it needs D-Bus.
class DesktopFileManager : public FileManager {
public:
    // Hands file URLs to a file manager service; `answered` hears once, on this thread, whether one showed them.
    using ShowItemsService = std::function<void(const QStringList &uris, std::function<void(bool shown)> answered)>;

    DesktopFileManager(std::shared_ptr<Workspace> workspace, std::function<void(const QString &folder)> unshown,
                       ShowItemsService service = sessionBusService());

    void showItems(const QStringList &paths) override;
#ifndef Q_OS_MACOS
    // A name that is not UTF-8 goes as its bytes percent-encoded in the file URL, so the entry shown is that one.
    void showEntries(const QList<QByteArray> &paths) override;
#endif

    // FileManager1 on the session bus; not answered when the bus is not there, the call fails or times out.
    static ShowItemsService sessionBusService();

private:
#ifndef Q_OS_MACOS
    void show(const QStringList &uris, const QByteArray &firstFolder);
#endif
    std::shared_ptr<Workspace> m_workspace;
    std::function<void(const QString &)> m_unshown;
    ShowItemsService m_service;
};
