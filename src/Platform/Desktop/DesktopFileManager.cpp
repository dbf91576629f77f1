#include "Platform/Desktop/DesktopFileManager.h"

#include "Platform/Workspace.h"

#include <QFileInfo>
#include <QUrl>

#ifndef Q_OS_MACOS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#endif

DesktopFileManager::DesktopFileManager(std::shared_ptr<Workspace> workspace,
                                       std::function<void(const QString &folder)> unshown, ShowItemsService service)
    : m_workspace(std::move(workspace)), m_unshown(std::move(unshown)), m_service(std::move(service))
{
}

#ifndef Q_OS_MACOS

DesktopFileManager::ShowItemsService DesktopFileManager::sessionBusService()
{
    return [](const QStringList &uris, std::function<void(bool)> answered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            answered(false);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                         [answered = std::move(answered)](QDBusPendingCallWatcher *finished) {
                             answered(!finished->isError());
                             finished->deleteLater();
                         });
    };
}

void DesktopFileManager::showItems(const QStringList &paths)
{
    QStringList uris;
    uris.reserve(paths.size());
    // fromLocalFile escapes "#", "%", "?", quotes and line breaks; the list travels as a D-Bus string array.
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    // The answer may come after this object is gone (the screen that asked was closed): it keeps its own copies.
    const QString folder = paths.isEmpty() ? QString() : QFileInfo(paths.first()).absolutePath();
    auto answered = [folder, workspace = m_workspace, unshown = m_unshown](bool shown) {
        if (shown || folder.isEmpty())
            return;
        if (workspace && workspace->openFolder(folder))
            return;
        if (unshown)
            unshown(folder);
    };
    if (m_service)
        m_service(uris, std::move(answered));
    else
        answered(false);
}

#endif
