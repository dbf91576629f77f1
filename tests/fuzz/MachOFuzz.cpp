// Mach-O headers of other programs' executables: both views of the one reader (processor types for the
// architecture check, names for the inspector) must take any bytes without reading past them.
#include "Platform/MachOHeader.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The reader sees at most the head of a file; the file itself may be longer.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), MachOHeader::bytesNeeded));
    // Slice headers are read from the bytes; past them the file reads short, as a file that changed would.
    const auto readAt = [bytes](std::uint64_t offset, char *out, qsizetype length) -> qsizetype {
        if (length < 0 || length > MachOHeader::sliceHeaderBytes)
            __builtin_trap();
        if (offset >= std::uint64_t(bytes.size()))
            return 0;
        const qsizetype count = std::min(length, bytes.size() - qsizetype(offset));
        std::copy_n(bytes.data() + offset, count, out);
        return count;
    };
    for (const std::uint64_t fileSize : {std::uint64_t(size), std::uint64_t(size) * 4096, ~std::uint64_t(0)}) {
        const QList<MachOHeader::Slice> slices = MachOHeader::read(head, fileSize, readAt);
        if (qsizetype(slices.size()) > qsizetype(MachOHeader::maxSlices))
            __builtin_trap();
        // Each architecture once.
        for (qsizetype i = 0; i < slices.size(); ++i) {
            for (qsizetype j = i + 1; j < slices.size(); ++j) {
                if (slices[i].cpuType == slices[j].cpuType
                    && ((slices[i].cpuSubtype ^ slices[j].cpuSubtype) & 0x00FFFFFF) == 0)
                    __builtin_trap();
            }
        }
        for (const QString &name : MachOHeader::architectureNames(slices)) {
            if (name.isEmpty())
                __builtin_trap();
        }
    }
    return 0;
}
