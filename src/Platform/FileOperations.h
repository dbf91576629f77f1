#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether a path text encodes to the bytes it stands for: not when it holds a lone surrogate (how a scan keeps a
// byte of a name that is not UTF-8), which encodes as other bytes, or a NUL, which cuts the path short.
bool encodesExactly(const QString &path);

// The file operations the engine performs on plug-in folders. Tests replace them to make a folder unwritable or
// a move fail: as root, chmod cannot.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    // Entry names of a folder in the order the file system returns them (hidden entries and broken links
    // included); nothing when the folder cannot be listed.
    virtual std::optional<QStringList> listDirectory(const QString &path) const;
    // Both follow symbolic links.
    virtual bool exists(const QString &path) const;
    virtual bool isDirectory(const QString &path) const;
    // True when something, even a dangling symbolic link, lies at the path.
    virtual bool entryExists(const QString &path) const;
    // 0 when something, even a dangling symbolic link, lies at the path; otherwise why it could not be looked at,
    // as an errno: ENOENT when nothing is there, EACCES when a folder on the way may not be searched.
    virtual int entryError(const QString &path) const;
    virtual bool isWritableDirectory(const QString &path) const;

    // Renames without ever replacing what lies at the target; returns 0 or the errno of the failure
    // (EEXIST when the target is taken, EILSEQ for a path that does not encode exactly).
    virtual int renameNoReplace(const QString &from, const QString &to);
};
