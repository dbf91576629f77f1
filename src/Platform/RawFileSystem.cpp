#include "Platform/RawFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace RawFileSystem {

Directory::Directory(const char *path, Links links)
    : m_dir(nullptr)
{
    if (links == follow) {
        m_dir = ::opendir(path);
        return;
    }
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    m_dir = ::fdopendir(fd);
    if (!m_dir)
        ::close(fd);
}

Directory::~Directory()
{
    if (m_dir)
        ::closedir(m_dir);
}

bool Directory::next(const char *&name, size_t &length, EntryKind &kind)
{
    if (!m_dir)
        return false;
    while (const dirent *entry = ::readdir(m_dir)) {
        const char *n = entry->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        name = n;
        length = std::strlen(n);
        m_inode = quint64(entry->d_ino);
        switch (entry->d_type) {
        case DT_DIR: kind = EntryKind::directory; break;
        case DT_LNK: kind = EntryKind::symbolicLink; break;
        case DT_UNKNOWN: kind = EntryKind::unknown; break;
        default: kind = EntryKind::other; break;
        }
        return true;
    }
    return false;
}

int Directory::descriptor() const
{
    return m_dir ? ::dirfd(m_dir) : -1;
}

bool exists(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0;
}

bool isDirectory(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> realPath(const char *path)
{
    char *resolved = ::realpath(path, nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::optional<FileIdentity> folderIdentityAt(int folder, const char *name)
{
    struct stat st;
    if (::fstatat(folder, name, &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

std::optional<FileIdentity> identityAt(int folder, const char *name)
{
    struct stat st;
    if (::fstatat(folder, name, &st, 0) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

std::optional<FileIdentity> identity(int descriptor)
{
    struct stat st;
    if (::fstat(descriptor, &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

bool readFile(const char *path, QByteArray &buffer, qsizetype limit)
{
    return readFileAt(AT_FDCWD, path, buffer, limit);
}

bool readFileAt(int folder, const char *path, QByteArray &buffer, qsizetype limit)
{
    // Non-blocking, so that opening a FIFO returns at once. A scan reads one small file per bundle: the file's kind
    // is asked for only when the first read leaves it open (nothing read, or all that was asked for), which is where
    // a device (a link to /dev/zero would otherwise be read up to the limit) is refused. That first read asks for one
    // initial buffer at most, however large the buffer kept from an earlier file has grown, so a device gives no
    // more than that before it is refused. A FIFO refuses a read at an offset, and so does a folder.
    const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool kindAsked = false;
    const auto notRegular = [fd, &kindAsked] {
        if (std::exchange(kindAsked, true))
            return false;
        struct stat status;
        return ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
    };
    constexpr qsizetype initialCapacity = 64 * 1024;
    const qsizetype firstRead = std::min(initialCapacity, limit + 1);
    buffer.resize(std::max(buffer.capacity(), firstRead));
    // How far the reads fill the buffer for now: at most one byte past the limit, which tells a file too large.
    qsizetype wanted = firstRead;
    qsizetype size = 0;
    bool ok = true;
    for (;;) {
        if (size == wanted) {
            if (notRegular() || size > limit) {
                ok = false;
                break;
            }
            wanted = std::min(std::max(buffer.size(), size * 2), limit + 1);
            if (buffer.size() < wanted)
                buffer.resize(wanted);
        }
        const ssize_t n = ::pread(fd, buffer.data() + size, size_t(wanted - size), off_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        size += n;
        if (n == 0 && notRegular())
            ok = false;
        // A regular file gives less than asked for only at its end; the next read would return nothing.
        if (n == 0 || size < wanted)
            break;
    }
    ::close(fd);
    buffer.resize(ok ? size : 0);
    return ok && size <= limit;
}

} // namespace RawFileSystem
