#pragma once

#include "Model/Diagnostics/ScanLog.h"

#include <QList>

#include <optional>

struct HostApp;
class Workspace;

namespace ScanLog {

// What the host's own scan record says, from the reader that fits it: Cubase's scanner log, the Audio Unit
// validation logs of Logic Pro, GarageBand and MainStage, Sibelius's engine caches, LUNA's cache or Pro Tools'
// log. Nothing for any other host.
std::optional<ScanLogResult> forApp(const Paths &paths, const Workspace &workspace, const HostApp &host,
                                    const QList<PluginItem> &items);

} // namespace ScanLog
