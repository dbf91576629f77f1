#pragma once

#include "Model/Diagnostics/SibeliusEngineCache.h"

#include <QByteArray>
#include <QList>

#include <optional>

// LUNA's plug-in cache: one JSON file per format in which every plug-in module has a scan state. Scanned modules
// are counted; crashed ones become failed paths, or failed Audio Unit codes when the Audio Unit file names them by
// an identifier of the form com.MMMM.au.TTTT_SSSS.
namespace ScanLog {

// What the cache files read so far hold.
struct LunaScan {
    qint64 checked = 0;
    FailedPaths paths;
    FailedCodes au;
};

// Adds one cache file to `scan`. False, and nothing added, when the bytes are not a JSON object with a "modules"
// array of objects: such a file does not count as read.
bool addLunaFile(const QByteArray &json, bool audioUnitFile, LunaScan &scan);

// What the cache says, with the crashed plug-ins among `items`; nothing when no cache file could be read.
std::optional<ScanLogResult> luna(const Paths &paths, const QList<PluginItem> &items,
                                  const MeasurementStop *stop = nullptr);

} // namespace ScanLog
