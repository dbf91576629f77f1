/*
 * Gathers what the inspector shows of a bundle on disk. The architecture text comes from the
 * Mach-O reader's names passed through archString, and the date from the bundle folder's
 * modification time. The byte-path overload uses the text path only when the bytes survive a
 * decode and re-encode, and otherwise takes just the folder's time from stat. backgroundMetaLoader
 * wraps that overload in a loader that runs it on workPool() and hands back a QFuture.
 */
#include "Views/Library/PluginMeta.h"
#include "Platform/WorkPool.h"

#include "Model/Diagnostics/BundleArchitectures.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

QString archString(const QString &toolAnswer)
{
    const QString text = toolAnswer.trimmed();
    // A blank or whitespace-only answer gives the en dash, the same as PluginMeta's default.
    if (text.isEmpty())
        return QStringLiteral("\u2013");
    QStringList kinds;
    if (text.contains(QLatin1String("arm64")))
        kinds.append(QStringLiteral("Apple Silicon"));
    if (text.contains(QLatin1String("x86_64")))
        kinds.append(QStringLiteral("Intel"));
    // For example, "x86_64 arm64" gives "Apple Silicon + Intel", while "i386" names neither and
    // comes back as it stands.
    return kinds.isEmpty() ? text : kinds.join(QStringLiteral(" + "));
}

PluginMeta loadPluginMeta(const QString &path)
{
    PluginMeta meta;
    // The Mach-O reader stands in for the tool: the executable the Info.plist names, never a path outside the
    // bundle's Contents/MacOS (a name with "/" or "." / ".." is refused), read with a bounded header.
    meta.arch = archString(bundleArchitectureNames(path).join(QLatin1Char(' ')));
    const QFileInfo info(path);
    if (info.exists()) {
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            meta.modified = modified;
    }
    return meta;
}

PluginMeta loadPluginMeta(const QByteArray &pathBytes)
{
    const QString text = QFile::decodeName(pathBytes);
    // A path that does not round-trip would decode to a text that names another file, so such a
    // path is stat'ed only by its raw bytes.
    if (QFile::encodeName(text) == pathBytes)
        return loadPluginMeta(text);
    PluginMeta meta;
    struct stat st;
    if (::stat(pathBytes.constData(), &st) == 0) {
        // Only whole seconds are kept, and a failed stat leaves the date empty.
        meta.modified = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec));
    }
    return meta;
}

PluginMetaLoader backgroundMetaLoader()
{
    return [](const QByteArray &pathBytes) {
        // The cast picks the QByteArray overload, since the overloaded name alone cannot be passed
        // to run.
        return QtConcurrent::run(&workPool(),
                                 static_cast<PluginMeta (*)(const QByteArray &)>(loadPluginMeta), pathBytes);
    };
}
