#pragma once

#include <QString>

#include <memory>
#include <sys/stat.h>
#include <vector>

class FileOperations;

// Moves a file or folder to a path that must not exist yet. Within one file system this is the file operations'
// no-replace rename. Across file systems the item is copied in full first (symbolic links as links, never
// followed; modes and modification times kept, folder modes applied once everything is in) and the source is removed
// only after the whole copy succeeded; a copy that fails part-way, for whatever reason, is taken away again and the
// source is left as it was.
class ItemMover {
public:
    explicit ItemMover(std::shared_ptr<FileOperations> files);
    virtual ~ItemMover() = default;

    struct Result {
        int error = 0;            // 0 or the errno of the failure
        bool targetTaken = false; // `to` itself exists: nothing was made there and nothing replaced
    };
    // A failure inside a copy is never a taken target, whatever its errno: EEXIST from a file system that takes "a"
    // and "A" for one name says nothing about `to`, and another name for `to` would meet it again. When a failed
    // copy cannot be taken away again, the error of that removal.
    Result moveNoReplace(const QString &from, const QString &to);

protected:
    // One regular file's bytes, mode and time, into a new file at `to`. Tests fail it to stand for a full disk.
    virtual int copyFile(const QByteArray &from, const QByteArray &to);

private:
    struct CopiedFolder {
        QByteArray path;
        struct stat st;
    };
    // Copies everything, but leaves each folder writable: `folders` gets each copied folder with its source's
    // status, inner ones first. `made`, when given, is set once `to` is this copy's own: what lies there after a
    // failure is then ours to take away, and otherwise someone else's.
    int copyTree(const QByteArray &from, const QByteArray &to, std::vector<CopiedFolder> &folders,
                 bool *made = nullptr);
    std::shared_ptr<FileOperations> m_files;
};

// Removes a file, link or folder tree without following links; 0 or the errno of the first failure.
int removeTree(const QByteArray &path);
