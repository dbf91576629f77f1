// Mach-O headers of other programs' executables: both views of the one reader (processor types for the
// architecture check, names for the inspector) must take any bytes without reading past them.
#include "Platform/MachOHeader.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The reader sees at most the head of a file; the file itself may be longer.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), MachOHeader::bytesNeeded));
    for (const std::uint64_t fileSize : {std::uint64_t(size), std::uint64_t(size) * 4096, ~std::uint64_t(0)}) {
        const QList<MachOHeader::Slice> slices = MachOHeader::read(head, fileSize);
        if (qsizetype(slices.size()) > qsizetype(MachOHeader::maxSlices))
            __builtin_trap();
        for (const QString &name : MachOHeader::architectureNames(slices)) {
            if (name.isEmpty())
                __builtin_trap();
        }
    }
    return 0;
}
