/*
 * Shows files selected in the desktop's file manager by turning their paths into file URLs and
 * handing them to the injected ShowItemsService, whose answer comes back later through a callback.
 * When that answer is no, the first path's folder is opened through the workspace instead. If the
 * folder cannot be opened, `unshown` is told that folder.
 */
#include "Platform/Desktop/DesktopFileManager.h"

#include "Platform/Workspace.h"

#include <QFile>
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
    // Each call looks up the session bus; without a connection the answer is false at once, before
    // any message is built.
    return [](const QStringList &uris, std::function<void(bool)> answered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            answered(false);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes the URI list and a startup id, which is sent empty.
        call << uris << QString();
        // The call times out after 5000 ms; the heap-made watcher hears the reply once and deletes
        // itself later, with the callback moved into its handler.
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
    // Only the first path's folder is kept for the fallback; an empty list gives an empty folder,
    // which show() never opens.
    show(uris, paths.isEmpty() ? QByteArray() : QFile::encodeName(QFileInfo(paths.first()).absolutePath()));
}

void DesktopFileManager::showEntries(const QList<QByteArray> &paths)
{
    QStringList uris;
    uris.reserve(paths.size());
    for (const QByteArray &path : paths) {
        const QString text = QFile::decodeName(path);
        // A name whose bytes decode and encode back unchanged gets the ordinary URL; any other
        // keeps its raw bytes, percent-encoded with "/" left as is, so a byte 0xE9 goes as %E9
        // rather than a replacement character.
        if (QFile::encodeName(text) == path)
            uris.append(QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded));
        else
            uris.append(QString::fromLatin1("file://" + path.toPercentEncoding("/")));
    }
    QByteArray folder;
    if (!paths.isEmpty()) {
        // The folder is everything before the last "/": "/a/b" gives "/a", "/b" (slash at 0) gives
        // "/", and a name without a slash (-1) also gives "/".
        const qsizetype slash = paths.first().lastIndexOf('/');
        folder = slash > 0 ? paths.first().left(slash) : QByteArray("/");
    }
    show(uris, folder);
}

void DesktopFileManager::show(const QStringList &uris, const QByteArray &firstFolder)
{
    // The answer may come after this object is gone (the screen that asked was closed): it keeps its own copies.
    // A folder whose path is not UTF-8 has no text the workspace could open it by: the failure is told instead.
    const QString folder = QFile::decodeName(firstFolder);
    const bool openable = QFile::encodeName(folder) == firstFolder;
    auto answered = [folder, openable, workspace = m_workspace, unshown = m_unshown](bool shown) {
        // A shown answer or an empty folder ends here; otherwise the workspace is tried before
        // `unshown` hears the folder.
        if (shown || folder.isEmpty())
            return;
        if (openable && workspace && workspace->openFolder(folder))
            return;
        if (unshown)
            unshown(folder);
    };
    // Without a service the fallback runs at once, inside this call.
    if (m_service)
        m_service(uris, std::move(answered));
    else
        answered(false);
}

#endif
