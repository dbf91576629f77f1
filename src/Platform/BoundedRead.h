#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads files that other programs write and that may be of any size or kind. Only regular files are read (a FIFO,
// a device or a folder gives nothing, and nothing ever waits for a writer), and never more than `limit` bytes.
namespace BoundedRead {

// The whole file, or nothing when it cannot be read or is longer than `limit`: for formats that a cut would spoil
// (property lists, JSON).
std::optional<QByteArray> whole(const QString &path, qsizetype limit);

// Which end of an over-long line-based file to keep.
enum class Keep { head, tail };

// The whole file when it is at most `limit` bytes long. A longer file gives the whole lines that lie within its
// first (`head`) or last (`tail`) `limit` bytes. A tail begins with the line feed that ends the line before it, so
// its first line still reads as one that followed another. Nothing when the file cannot be read.
std::optional<QByteArray> lines(const QString &path, qsizetype limit, Keep keep);

} // namespace BoundedRead
