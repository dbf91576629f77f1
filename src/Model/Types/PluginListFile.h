#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <optional>

// The plug-in list this program exports, read back by the import and by the comparison with another computer: a
// JSON array with one object per plug-in ("path", "enabled", "name", "format", "version").
namespace PluginListFile {

// Larger files are not plug-in lists (ten thousand plug-ins export to a few megabytes).
inline constexpr qsizetype maxFileSize = 16 * 1024 * 1024;

// The elements when `data` is at most maxFileSize bytes of a JSON array of objects only; anything else is not a
// plug-in list.
std::optional<QJsonArray> parse(const QByteArray &data);
// The same for a file, which is refused unread when it is larger or no regular file (a FIFO never blocks).
std::optional<QJsonArray> read(const QString &filePath);

} // namespace PluginListFile
