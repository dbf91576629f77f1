#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path == QLatin1String("/") ? QString() : path;
}
} // namespace

Paths::Paths(QString root, QString home)
    : m_root(withoutTrailingSlash(QDir::cleanPath(root.isEmpty() ? QStringLiteral("/") : root)))
    , m_home(home.isEmpty() ? QString() : QDir::cleanPath(home))
{
}

Paths Paths::fromEnvironment()
{
    const QString root = qEnvironmentVariable("VELMOR_ROOT");
    // VELMOR_HOME stands for the plug-in home without moving the desktop session's own HOME (its X authority,
    // settings and caches stay where they are).
    QString home = qEnvironmentVariable("VELMOR_HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    return Paths(root, home);
}

QString Paths::standardize(const QString &path) const
{
    if (path.isEmpty())
        return {};
    QString expanded = path;
    if (expanded == QLatin1String("~"))
        expanded = m_home;
    else if (expanded.startsWith(QLatin1String("~/")))
        expanded = m_home + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

QString Paths::folderText(const QString &path)
{
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString text;
    text.reserve(path.size());
    for (const QStringView component : QStringView(path).tokenize(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (absolute || !text.isEmpty())
            text.append(QLatin1Char('/'));
        text.append(component);
    }
    if (text.isEmpty())
        return absolute ? QStringLiteral("/") : path.isEmpty() ? QString() : QStringLiteral(".");
    return text;
}

QString Paths::joined(const QString &folder, QStringView name)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    return path.append(name);
}

QString Paths::resolvedFile(const QString &path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    // A link whose target does not exist yet leads to where the target will be; a chain of links is followed a
    // bounded number of steps, as the system follows one.
    for (int step = 0; step < 40 && info.isSymLink() && !info.exists(); ++step)
        info = QFileInfo(QFileInfo(info.symLinkTarget()).absoluteFilePath());
    if (info.exists())
        return info.canonicalFilePath();
    // The part that exists, resolved, with the rest of the path after it.
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath())
        return parent;
    return resolvedFile(parent) + QLatin1Char('/') + info.fileName();
}
