#pragma once

#include "Model/Diagnostics/ScanLog.h"

#include <optional>

// Pro Tools' records: a text log of each start, whose last progress line names the plug-in it was loading, and one
// cache file per AAX plug-in it has checked.
namespace ScanLog {

// The newest non-empty log and the count of cached AAX plug-ins. While Pro Tools runs, nothing is stuck.
std::optional<ScanLogResult> proTools(const Paths &paths, bool running);
// The plug-in of the log's last progress line, without its count and ".aaxplugin"; nothing once loading finished.
std::optional<QString> parseProTools(const QString &text);

} // namespace ScanLog
