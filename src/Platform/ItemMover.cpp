#include "Platform/ItemMover.h"

#include "Platform/FileOperations.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Entry names of a folder without "." and ".."; false (with errno) when it cannot be read.
bool entriesOf(const QByteArray &folder, std::vector<std::string> &names)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

QByteArray child(const QByteArray &folder, const std::string &name)
{
    return folder + '/' + QByteArray::fromStdString(name);
}

#if defined(__APPLE__)
#define VELMOR_ATIME(st) (st).st_atimespec
#define VELMOR_MTIME(st) (st).st_mtimespec
#else
#define VELMOR_ATIME(st) (st).st_atim
#define VELMOR_MTIME(st) (st).st_mtim
#endif

void keepTimes(const QByteArray &path, const struct stat &st)
{
    const timespec times[2] = {VELMOR_ATIME(st), VELMOR_MTIME(st)};
    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Removes a tree; with `ownCopy` each folder is first made writable and searchable for its owner, as a folder of a
// copy this process made may carry a read-only mode.
int removeTreeIn(const QByteArray &path, bool ownCopy)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 ? 0 : errno;
    if (ownCopy && (st.st_mode & S_IRWXU) != S_IRWXU && ::chmod(path.constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return errno;
    std::vector<std::string> names;
    if (!entriesOf(path, names))
        return errno ? errno : EIO;
    int first = 0;
    for (const std::string &name : names) {
        const int removed = removeTreeIn(child(path, name), ownCopy);
        if (removed != 0 && first == 0)
            first = removed;
    }
    if (first != 0)
        return first;
    return ::rmdir(path.constData()) == 0 ? 0 : errno;
}

} // namespace

ItemMover::ItemMover(std::shared_ptr<FileOperations> files) : m_files(std::move(files)) {}

ItemMover::Result ItemMover::moveNoReplace(const QString &from, const QString &to)
{
    const int renamed = m_files->renameNoReplace(from, to);
    if (renamed != EXDEV)
        return {renamed, renamed == EEXIST};

    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat st;
    if (::lstat(target.constData(), &st) == 0)
        return {EEXIST, true};
    std::vector<CopiedFolder> folders;
    bool made = false;
    int copied = copyTree(source, target, folders, &made);
    // Folder modes last, once everything is in: a read-only folder of the copy could neither be filled before nor
    // emptied by the clean-up of a copy that failed part-way.
    for (auto folder = folders.cbegin(); copied == 0 && folder != folders.cend(); ++folder) {
        if (::chmod(folder->path.constData(), folder->st.st_mode & 07777) != 0)
            copied = errno;
        else
            keepTimes(folder->path, folder->st);
    }
    if (copied != 0) {
        // Nothing of ours at the target: it failed before the copy began, or the target appeared meanwhile and
        // belongs to someone else.
        if (!made)
            return {copied, copied == EEXIST};
        // A copy that cannot be taken away is the failure to report: part of it stays at the target.
        const int removed = removeTreeIn(target, true);
        return {removed != 0 ? removed : copied, false};
    }
    // The copy is whole: only now may the source go. A removal that stops part-way leaves a full copy and the
    // rest of the source, so nothing is lost; it still reports its error.
    return {removeTree(source), false};
}

int ItemMover::copyTree(const QByteArray &from, const QByteArray &to, std::vector<CopiedFolder> &folders, bool *made)
{
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return errno;

    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t length = ::readlink(from.constData(), target.data(), target.size());
        if (length < 0)
            return errno;
        if (size_t(length) >= target.size())
            return ENAMETOOLONG; // the link changed while we looked
        target[size_t(length)] = 0;
        if (::symlink(target.data(), to.constData()) != 0)
            return errno;
        keepTimes(to, st);
        return 0;
    }
    if (S_ISREG(st.st_mode)) {
        const int copied = copyFile(from, to);
        // copyFile() makes its file exclusively: EEXIST is a file that was there first; any other failure may
        // leave a part of the file it made.
        if (made)
            *made = copied != EEXIST;
        return copied;
    }
    if (!S_ISDIR(st.st_mode))
        return ENOTSUP; // a device, FIFO or socket has no content to back up

    if (::mkdir(to.constData(), S_IRWXU) != 0)
        return errno;
    if (made)
        *made = true;
    std::vector<std::string> names;
    if (!entriesOf(from, names))
        return errno ? errno : EIO;
    for (const std::string &name : names) {
        const int copied = copyTree(child(from, name), child(to, name), folders);
        if (copied != 0)
            return copied;
    }
    // Inner folders come first, so a folder's time is set after everything inside it.
    folders.push_back({to, st});
    return 0;
}

int ItemMover::copyFile(const QByteArray &from, const QByteArray &to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        return ENOTSUP;
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            done += put;
        }
        if (error)
            break;
    }
    if (!error && ::fchmod(out, st.st_mode & 07777) != 0)
        error = errno;
    if (!error) {
        const timespec times[2] = {VELMOR_ATIME(st), VELMOR_MTIME(st)};
        ::futimens(out, times);
    }
    // A failed close can be a write the disk refused after all.
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    return error;
}

int removeTree(const QByteArray &path)
{
    return removeTreeIn(path, false);
}
