#pragma once

#include "Model/Types/PluginModel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Paths;

// What a host application's own record of its plug-in scan says: when it was written, how many plug-ins it
// checked, the plug-in it was working on when it stopped, and which installed plug-ins it already skips.
struct ScanLogResult {
    // The modification date of the file read (the latest of several); set in every result a reader makes, the
    // distant past when the file's date could not be read.
    std::optional<QDateTime> date;
    qint64 checked = 0;
    // The plug-in, as the record names it, whose check began and never ended.
    std::optional<QString> stuck;
    // Ids of the given plug-ins the host's own lists mark as failed, in the order of those plug-ins.
    QStringList blocked;

    friend bool operator==(const ScanLogResult &, const ScanLogResult &) = default;
};

// Readers of hosts' scan records. They only read, keep no state, and never report an error: a missing,
// unreadable, over-long or malformed record gives no result. Paths of the user's Library are taken from the home
// folder of `paths`, shared folders from its root.
namespace ScanLog {

// How far these records are read. A log longer than this is read from its end, a cache from its start (whole lines
// either way); a property list or JSON file longer than its own limit is not read at all.
constexpr qsizetype maxTextSize = 32 * 1024 * 1024;
constexpr qsizetype maxJsonSize = 32 * 1024 * 1024;

// What a scan log says about its run.
struct ScanProgress {
    qint64 checked = 0;
    std::optional<QString> stuck;

    friend bool operator==(const ScanProgress &, const ScanProgress &) = default;
};

// The newest Audio Unit validation log ("AUScan*.plist" of the user's AudioUnitCache logs).
std::optional<ScanLogResult> audioUnits(const Paths &paths);
// The newest scanner log of Cubase, among the preference folders of this version when there are any.
std::optional<ScanLogResult> cubase(const Paths &paths, const QString &version);

// Lines of every "validator…" array, optionally stamped "[stamp] text": "… start" opens a check, "… took …" ends
// one. A "Global" line ending in "End scan" means the scan completed.
ScanProgress parseAU(const QVariantMap &log);
// "Scanning: NAME (i/n)" opens a check, another "Scanning: " line with " OK" or " FAILED" ends one; a line
// "Finished …" after a line feed means the scan completed.
ScanProgress parseCubase(const QString &text);
// The Cubase log's bytes, which must be valid UTF-8 as a whole; nothing otherwise.
std::optional<ScanProgress> parseCubase(const QByteArray &bytes);

// The earliest date the record can show; what an unreadable modification date counts as.
QDateTime distantPast();
// A file's content modification date, or distantPast().
QDateTime modDate(const QString &path);
// "[15-12-2024_10-32-07]" as "2024-12-15 10-32-07", which sorts as text in time order; a stamp that is not six
// pieces separated by "-" and "_" comes back as it was.
QString sortableTime(const QString &stamp);
// A four-character code: exactly four UTF-8 bytes, the first one most significant.
std::optional<quint32> fourCC(const QString &text);

// Folder entries and the newest file, shared by the readers.
// The full paths of a folder's entries in the order the file system lists them; nothing when it cannot be listed.
std::optional<QStringList> entries(const QString &folder);
// The file with the latest modDate(); of equal dates, the one listed first. Nothing for an empty list.
std::optional<QString> newest(const QStringList &files);
// A regular file, following symbolic links. Folders, FIFOs and devices are never taken for records.
bool isRegularFile(const QString &path);

} // namespace ScanLog
