// What du prints: any bytes give a non-negative count of whole kibibytes, never a crash or an overflow.
#include "Platform/DiskUsage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const qint64 bytes =
        DiskUsage::parseOutput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (bytes < 0 || bytes % 1024 != 0)
        __builtin_trap();
    return 0;
}
