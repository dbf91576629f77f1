#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>
#include <dirent.h>

// Plain system calls for the hot paths of scanning and measuring, where Qt's file classes would cost more than the
// work itself. Paths are the file system's own bytes.
namespace RawFileSystem {

enum class EntryKind { directory, symbolicLink, other, unknown };

// One folder's entries in the order the file system returns them, "." and ".." left out. Symbolic links are not
// followed: the kind is what the listing reports (`unknown` where the file system does not say).
class Directory {
public:
    enum Links { follow, noFollow };
    // With noFollow, a path that is a symbolic link does not open.
    explicit Directory(const char *path, Links links = follow);
    ~Directory();
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    // The next entry; false at the end. The name stays valid until the next call.
    bool next(const char *&name, size_t &length, EntryKind &kind);
    // The inode of the entry next() gave last, as the listing reports it: a symbolic link's own, not its target's.
    quint64 inode() const { return m_inode; }
    // The folder's descriptor, for calls relative to it.
    int descriptor() const;

private:
    DIR *m_dir;
    quint64 m_inode = 0;
};

// Both follow symbolic links.
bool exists(const char *path);
bool isDirectory(const char *path);
// The path with every symbolic link on it followed and no "." or ".." left; none when it cannot be reached.
std::optional<std::string> realPath(const char *path);

// What tells two paths to one file apart from two files: the device and the inode.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};
// The identity of the folder an entry of an open folder (a Directory's descriptor) names, symbolic links
// followed; none when it is not a folder or cannot be reached.
std::optional<FileIdentity> folderIdentityAt(int folder, const char *name);
// The same for an entry of any kind, symbolic links followed.
std::optional<FileIdentity> identityAt(int folder, const char *name);
// The identity of an open file or folder.
std::optional<FileIdentity> identity(int descriptor);

// Reads a whole file into `buffer`, resized to the content; one read for a file under 64 KiB, and a larger one read
// on into the capacity the buffer kept, so keep the buffer from call to call. Only a regular file is read (links
// followed): a FIFO or a folder fails at once, a device after one read of at most 64 KiB that never waits, whatever
// the buffer's capacity (what a device gives short of that in the read is taken as the content). Fails also for
// what cannot be opened or read and for files larger than `limit`.
bool readFile(const char *path, QByteArray &buffer, qsizetype limit);
// The same for a path relative to an open folder (a Directory's descriptor).
bool readFileAt(int folder, const char *path, QByteArray &buffer, qsizetype limit);

} // namespace RawFileSystem
