// Cubase's scanner log: bytes that must be UTF-8, then its lines; also the lossy reading of the same text, which
// reaches the line rules with bytes the strict reading refuses.
#include "Model/Diagnostics/ScanLog.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ScanLog::parseCubase(bytes);
    ScanLog::parseCubase(QString::fromUtf8(bytes));
    return 0;
}
