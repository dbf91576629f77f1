#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Writing a whole file so that a reader finds either its earlier content or all of the new one, never a part of
// it: the bytes go to a new file in the same folder, are synced to the disk and only then take the file's name.
// Every step is checked (each write, including a short one on a full disk, the sync, the close and the rename), so
// a file reported written is complete on the disk.
namespace AtomicFile {

enum class Existing {
    replace, // a file of that name is replaced; it keeps its permission bits, and a link has its target replaced
    keep,    // a file of that name stays as it is and the write fails with EEXIST
};

struct Failure {
    int error = 0;   // the errno of the step that failed
    QString message; // the step, the path and the system's description of the error
};

// Writes `bytes` as the whole content of `path`, whose folder must exist. Nothing when written; on a failure the
// file at `path` is as it was and nothing of the new content is left behind.
std::optional<Failure> write(const QString &path, const QByteArray &bytes, Existing existing = Existing::replace);

} // namespace AtomicFile
