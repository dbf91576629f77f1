// The Sibelius engine's scan lists and filter lists: the same bytes read as each of them, then matched against
// plug-ins whose bundles do not exist.
#include "Model/Diagnostics/SibeliusEngineCache.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ScanLog::countRecordLines(bytes);
    const QStringList lines = ScanLog::recordLines(bytes);
    const ScanLog::FailedPaths paths = ScanLog::parseVstFilter(lines);
    const ScanLog::FailedCodes codes = ScanLog::parseAuFilter(lines);
    static const QList<PluginItem> items{
        {"/nonexistent/A.vst3", "A", PluginFormat::vst3, "/nonexistent/A.vst3", true, "", ""},
        {"/nonexistent/B.component", "B", PluginFormat::au, "/nonexistent/B.component.disabled", false, "", ""},
    };
    ScanLog::matching(paths, codes, items);
    return 0;
}
