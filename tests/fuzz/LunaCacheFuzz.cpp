// One file of LUNA's plug-in cache, read as the Audio Unit file and as another format's.
#include "Model/Diagnostics/LunaCache.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ScanLog::LunaScan scan;
    ScanLog::addLunaFile(bytes, true, scan);
    ScanLog::addLunaFile(bytes, false, scan);
    return 0;
}
