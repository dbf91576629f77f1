#include "Platform/Paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as Linux follows in one path before it refuses it with ELOOP.
constexpr int maxLinksInAPath = 40;

// What a symbolic link holds, as written; none when it cannot be read.
std::optional<QByteArray> linkTarget(const QByteArray &link)
{
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return std::nullopt;
        if (length < target.size()) {
            target.resize(length);
            return target;
        }
        target.resize(target.size() * 2);
    }
}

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
    if (path.isEmpty())
        return {};
    QByteArray given = QFile::encodeName(path);
    if (!given.startsWith('/'))
        given = QFile::encodeName(QDir::currentPath()) + '/' + given;
    // Walked as the kernel walks a path, one component at a time: a link is followed where it stands, before any
    // ".." after it, so "link/.." is the folder the link leads into, not the folder the link lies in. The
    // components still to walk, the next one last.
    std::vector<QByteArray> rest;
    const auto pushFront = [&rest](const QByteArray &components) {
        const QList<QByteArray> parts = components.split('/');
        for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
            if (!it->isEmpty() && *it != ".")
                rest.push_back(*it);
        }
    };
    pushFront(given);
    QByteArray resolved; // empty for "/"
    // How many of the last components of `resolved` do not exist yet. Below a missing folder nothing is a link, and
    // a ".." back out of it is its textual parent: the folders made for the file will be plain folders.
    int missing = 0;
    int linksFollowed = 0;
    while (!rest.empty()) {
        const QByteArray name = std::move(rest.back());
        rest.pop_back();
        if (name == "..") {
            resolved.truncate(std::max<qsizetype>(resolved.lastIndexOf('/'), 0));
            missing = std::max(missing - 1, 0);
            continue;
        }
        const QByteArray next = resolved + '/' + name;
        if (missing > 0) {
            resolved = next;
            ++missing;
            continue;
        }
        struct stat status;
        if (::lstat(next.constData(), &status) != 0) {
            resolved = next;
            missing = 1;
            continue;
        }
        if (S_ISLNK(status.st_mode)) {
            // The kernel refuses a path with more links than that (ELOOP), and so does this: the path stays as
            // given, and whatever uses it fails the way the kernel makes it fail. The rest of it as far as the
            // bound would be a path the kernel opens, another file than the one the path was meant for.
            if (linksFollowed == maxLinksInAPath)
                return QFile::decodeName(given);
            const std::optional<QByteArray> target = linkTarget(next);
            if (target && !target->isEmpty()) {
                ++linksFollowed;
                // A relative target is read from the link's own folder, which `resolved` still is.
                if (target->startsWith('/'))
                    resolved.clear();
                pushFront(*target);
                continue;
            }
        }
        resolved = next;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : QFile::decodeName(resolved);
}
