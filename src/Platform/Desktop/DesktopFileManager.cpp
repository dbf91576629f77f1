#include "Platform/Desktop/DesktopFileManager.h"

#ifndef Q_OS_MACOS

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QList>
#include <QUrl>

namespace {

void openFolderOf(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
}

} // namespace

void DesktopFileManager::showItems(const QStringList &paths)
{
    QStringList uris;
    uris.reserve(paths.size());
    // fromLocalFile escapes "#", "%", "?", quotes and line breaks; the list travels as a D-Bus string array.
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(paths);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [paths](QDBusPendingCallWatcher *finished) {
        if (finished->isError())
            openFolderOf(paths);
        finished->deleteLater();
    });
}

#endif
