/*
 * Carries out the file operations with direct POSIX calls, each path turned into bytes by
 * QFile::encodeName, and reports plain bools or errno values. renameNoReplace first refuses paths
 * that do not encode exactly. It then tries the system's no-replace rename and, where the file
 * system lacks one, looks at the target before a plain rename.
 */
#include "Platform/FileOperations.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

bool encodesExactly(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        // A high surrogate followed by a low one is a proper pair and is stepped over together:
        // D83D DE00 passes, while a lone D83D or DE00 fails.
        if (c.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate() || c.isNull())
            return false;
    }
    return true;
}

std::optional<QStringList> FileOperations::listDirectory(const QString &path) const
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Only "." and ".." are skipped; other names starting with a dot, such as ".hidden", are
        // kept.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        names.append(QFile::decodeName(name));
    }
    ::closedir(dir);
    return names;
}

bool FileOperations::exists(const QString &path) const
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool FileOperations::isDirectory(const QString &path) const
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileOperations::entryExists(const QString &path) const
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int FileOperations::entryError(const QString &path) const
{
    struct stat st;
    // errno is read straight after the failed lstat, before another call could change it.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? 0 : errno;
}

bool FileOperations::isWritableDirectory(const QString &path) const
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

int FileOperations::renameNoReplace(const QString &from, const QString &to)
{
    // Such a text would name another entry, or none.
    if (!encodesExactly(from) || !encodesExactly(to))
        return EILSEQ;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned int noReplace = 1; // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), noReplace) == 0)
        return 0;
    // EINVAL or ENOSYS means the kernel or file system lacks this rename; any other errno, EEXIST
    // included, is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot rename without replacing: check first, then rename (a narrow race, but never
    // onto a path that exists when we look).
#elif defined(__APPLE__)
    if (::renamex_np(source.constData(), target.constData(), RENAME_EXCL) == 0)
        return 0;
    // ENOTSUP or EINVAL means the volume has no exclusive rename; any other errno is returned as
    // it is.
    if (errno != ENOTSUP && errno != EINVAL)
        return errno;
    // As above: a file system without exclusive renames gets the check first.
#endif
    struct stat st;
    // lstat, so even a dangling link at the target counts as taken.
    if (::lstat(target.constData(), &st) == 0)
        return EEXIST;
    if (::rename(source.constData(), target.constData()) == 0)
        return 0;
    return errno;
}
