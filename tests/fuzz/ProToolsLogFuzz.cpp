// A Pro Tools log, read as the reader does: UTF-8 with bad bytes replaced.
#include "Model/Diagnostics/ProToolsLog.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ScanLog::parseProTools(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
