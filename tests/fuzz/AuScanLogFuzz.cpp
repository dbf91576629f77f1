// An Audio Unit validation log: any bytes as a property list, then as a scan log.
#include "Model/Diagnostics/ScanLog.h"
#include "Platform/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto log = PropertyList::parseDictionary(bytes))
        ScanLog::parseAU(*log);
    // The stamps of its lines, on their own.
    ScanLog::sortableTime(QString::fromUtf8(bytes));
    ScanLog::fourCC(QString::fromUtf8(bytes));
    return 0;
}
