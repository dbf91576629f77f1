#pragma once

#include "Model/Diagnostics/ScanLog.h"
#include "Platform/DiskUsage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The caches of Sibelius's plug-in playback engine: one list per format of the plug-ins it scanned and one of
// those that failed in it. The matching of failed entries against installed plug-ins is shared with LUNA's cache.
namespace ScanLog {

// Failed plug-ins by bundle path. A time (whole seconds since 1970) means "failed as the bundle was then": the
// entry stops applying once the bundle has another modification time.
using FailedPaths = QHash<QString, std::optional<qint64>>;
// Failed Audio Units as (manufacturer, type, subtype) or (manufacturer, type, subtype, version).
using FailedCodes = QSet<QList<quint32>>;

// Non-empty lines of a record read as UTF-8 with bad bytes replaced, split at line feeds.
QStringList recordLines(const QByteArray &bytes);
// The number of recordLines() without decoding them.
qint64 countRecordLines(const QByteArray &bytes);
// "path:field:time" lines; the path may itself hold ":".
FailedPaths parseVstFilter(const QStringList &lines);
// Lines of at least four unsigned decimal numbers separated by ";".
FailedCodes parseAuFilter(const QStringList &lines);

// What the engine's caches say, with the failed plug-ins among `items`; nothing when neither scan list has a line.
std::optional<ScanLogResult> sibelius(const Paths &paths, const QList<PluginItem> &items,
                                      const MeasurementStop *stop = nullptr);
// The codes of the components an Audio Unit bundle declares: (manufacturer, type, subtype) for each, followed by
// the same with the version when the component states one.
QList<QList<quint32>> auCodes(const QString &bundlePath);
// Ids of the items that `paths` or `au` mark as failed, in the items' order. A bundle is read (its modification
// time, its codes) only where diskPath() gives its path: one it refuses is never taken for failed by what another
// bundle says. Once `stop` is set no further bundle is read, and the ids found so far come back.
QStringList matching(const FailedPaths &paths, const FailedCodes &au, const QList<PluginItem> &items,
                     const MeasurementStop *stop = nullptr);

} // namespace ScanLog
