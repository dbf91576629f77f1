#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

Failure failureOf(const char *step, const QByteArray &path, int error)
{
    return Failure{error, QStringLiteral("%1 %2: %3")
                              .arg(QLatin1String(step), QFile::decodeName(path),
                                   QString::fromLocal8Bit(std::strerror(error)))};
}

bool isLink(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link is replaced by way of the file it points to, as an editor saving through it would, so a settings file
// kept elsewhere and linked into place stays linked, also while the file it points to does not exist yet. Still a
// link when its links go round in a loop.
QByteArray fileToReplace(const QByteArray &path)
{
    if (!isLink(path))
        return path;
    return QFile::encodeName(Paths::resolvedFile(QFile::decodeName(path)));
}

// A name beside the target that no one else uses, created here; the umask applies to its permissions.
int createBeside(const QByteArray &target, QByteArray &temporary)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                    + ".tmp";
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Every byte or an error: a write that takes only part of the bytes is continued, and one that takes none ends the
// file short, which is a failure.
int writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (put == 0)
            return ENOSPC;
        done += put;
    }
    return 0;
}

// Gives the written file its name. Keeping an existing file needs a rename that refuses to replace; where the
// file system has none, a second link to the file does the same.
int giveName(const QByteArray &from, const QByteArray &to, Existing existing)
{
    if (existing == Existing::replace)
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// The rename itself reaches the disk with the folder. The content is complete and in place by now, so a folder
// that cannot be synced (some file systems refuse it) does not make the write a failure.
void syncFolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::optional<Failure> write(const QString &path, const QByteArray &bytes, Existing existing)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QByteArray target = existing == Existing::replace ? fileToReplace(encoded) : encoded;
    // Links that lead nowhere the system can open: the user's link stays, not replaced by a file of its own.
    if (existing == Existing::replace && isLink(target))
        return failureOf("Cannot follow the links of", encoded, ELOOP);

    QByteArray temporary;
    const int fd = createBeside(target, temporary);
    if (fd < 0)
        return failureOf("Cannot create a file beside", target, errno);

    int error = writeAll(fd, bytes);
    const char *step = "Cannot write";
    struct stat existingFile;
    if (!error && existing == Existing::replace && ::stat(target.constData(), &existingFile) == 0
        && ::fchmod(fd, existingFile.st_mode & 07777) != 0) {
        error = errno;
        step = "Cannot set the permissions of";
    }
    if (!error && ::fsync(fd) != 0) {
        error = errno;
        step = "Cannot sync";
    }
    // A failed close can be a write the disk refused after all.
    if (::close(fd) != 0 && !error && errno != EINTR) {
        error = errno;
        step = "Cannot close";
    }
    if (!error) {
        error = giveName(temporary, target, existing);
        step = "Cannot rename into";
    }
    if (error) {
        ::unlink(temporary.constData());
        return failureOf(step, target, error);
    }
    syncFolderOf(target);
    return std::nullopt;
}

} // namespace AtomicFile
