#pragma once

#include "Model/Diagnostics/ScanLog.h"
#include "Platform/DiskUsage.h"

#include <QList>

#include <optional>

struct HostApp;
class Workspace;

namespace ScanLog {

// What the host's own scan record says, from the reader that fits it: Cubase's scanner log, the Audio Unit
// validation logs of Logic Pro, GarageBand and MainStage, Sibelius's engine caches, LUNA's cache or Pro Tools'
// log. Nothing for any other host. Once `stop` is set, no further plug-in bundle is read.
std::optional<ScanLogResult> forApp(const Paths &paths, const Workspace &workspace, const HostApp &host,
                                    const QList<PluginItem> &items, const MeasurementStop *stop = nullptr);

} // namespace ScanLog
