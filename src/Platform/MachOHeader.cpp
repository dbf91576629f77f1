/*
 * Reads the architecture list from Mach-O headers. read looks at the first word in both byte
 * orders and sends universal files to readFat and anything else to readThin. readFat checks each
 * table entry against the file size, then reads each slice's first bytes through the caller's
 * readAt and checks them with readThin. readFile supplies a readAt over an open descriptor, and
 * the in-memory read supplies one over a buffer. architectureName turns a type and a masked
 * subtype into the name the platform's tools print.
 */
#include "Platform/MachOHeader.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MachOHeader {
namespace {

constexpr std::uint32_t thinMagic32 = 0xFEEDFACE;
constexpr std::uint32_t thinMagic64 = 0xFEEDFACF;
constexpr std::uint32_t fatMagic32 = 0xCAFEBABE;
constexpr std::uint32_t fatMagic64 = 0xCAFEBABF;
constexpr qsizetype thinHeader32 = 28;
constexpr qsizetype thinHeader64 = 32;
constexpr qsizetype fatEntry32 = 20;
constexpr qsizetype fatEntry64 = 32;
// The high byte of a subtype carries capability flags (arm64e's pointer-authentication version, x86_64's
// library flag); the architecture is in the rest.
constexpr std::uint32_t subtypeMask = 0x00FFFFFF;

enum class Order { big, little };

// The caller must ensure that `at + 4` bytes exist. Each byte goes through uint8_t so a negative
// char does not spread sign bits; bytes 01 02 03 04 give 0x01020304 big-endian and 0x04030201
// little-endian.
std::uint32_t word(QByteArrayView bytes, qsizetype at, Order order)
{
    const auto b = [&](qsizetype i) { return std::uint32_t(std::uint8_t(bytes[at + i])); };
    return order == Order::big ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3))
                               : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
}

std::uint64_t doubleWord(QByteArrayView bytes, qsizetype at, Order order)
{
    const std::uint64_t first = word(bytes, at, order);
    const std::uint64_t second = word(bytes, at + 4, order);
    // In big-endian order the first word is the high half; in little-endian order it is the low
    // half.
    return order == Order::big ? (first << 32 | second) : (second << 32 | first);
}

// The header of a thin file, or of one slice of a universal file, `size` bytes long in all; nothing when the bytes
// are no Mach-O header.
std::optional<Slice> readThin(QByteArrayView header, std::uint64_t size)
{
    if (header.size() < 4)
        return std::nullopt;
    // The magic is read in both orders, and the little-endian reading is tried first.
    const std::uint32_t big = word(header, 0, Order::big);
    const std::uint32_t little = word(header, 0, Order::little);
    Order order;
    if (little == thinMagic32 || little == thinMagic64)
        order = Order::little;
    else if (big == thinMagic32 || big == thinMagic64)
        order = Order::big;
    else
        return std::nullopt;
    // The magic, read again in the chosen order, decides the header length.
    const qsizetype headerSize = word(header, 0, order) == thinMagic64 ? thinHeader64 : thinHeader32;
    // Checking that the header fits in `size` keeps the subtraction below from wrapping.
    if (header.size() < headerSize || size < std::uint64_t(headerSize))
        return std::nullopt;
    // The load commands follow the header; a file cut short before their end is not a usable executable.
    const std::uint64_t commandsSize = word(header, 20, order);
    // A 64-bit header in a 100-byte slice allows load commands of up to 68 bytes.
    if (commandsSize > size - std::uint64_t(headerSize))
        return std::nullopt;
    // The processor type is at offset 4 and the subtype at offset 8.
    return Slice{word(header, 4, order), word(header, 8, order)};
}

bool sameArchitecture(const Slice &a, const Slice &b)
{
    // Subtypes are compared without their flag byte, so arm64 and arm64e stay distinct while flags
    // alone do not tell two architectures apart.
    return a.cpuType == b.cpuType && (a.cpuSubtype & subtypeMask) == (b.cpuSubtype & subtypeMask);
}

QList<Slice> readFat(QByteArrayView head, std::uint64_t fileSize, Order order, bool is64, const ReadAt &readAt)
{
    // The slice count is the word after the magic; a zero count is rejected, and the maxSlices cap
    // keeps the table within bytesNeeded.
    const std::uint32_t count = word(head, 4, order);
    if (count == 0 || count > maxSlices)
        return {};
    const qsizetype entrySize = is64 ? fatEntry64 : fatEntry32;
    // With two 32-bit entries, the table ends at 8 + 2 × 20 = 48.
    const qsizetype tableEnd = 8 + qsizetype(count) * entrySize;
    // The whole table must be in `head`, since it is parsed from those bytes alone.
    if (head.size() < tableEnd)
        return {};
    struct Entry {
        Slice slice;
        std::uint64_t offset;
        std::uint64_t size;
    };
    QList<Entry> entries;
    entries.reserve(count);
    for (qsizetype at = 8; at < tableEnd; at += entrySize) {
        const std::uint64_t offset = is64 ? doubleWord(head, at + 8, order) : word(head, at + 8, order);
        // A 32-bit entry holds its offset at 8 and its size at 12; a 64-bit entry holds 64-bit
        // values at 8 and 16. The check below tests size > fileSize before fileSize - size, so
        // that subtraction cannot wrap.
        const std::uint64_t size = is64 ? doubleWord(head, at + 16, order) : word(head, at + 12, order);
        // Each slice lies after the table and inside the file; a truncated download fails here.
        if (size == 0 || offset < std::uint64_t(tableEnd) || size > fileSize || offset > fileSize - size)
            return {};
        // The type and subtype recorded here are the table's; the slice's own header only confirms
        // the type.
        entries.append({Slice{word(head, at, order), word(head, at + 4, order)}, offset, size});
    }
    // The table may say anything: a slice counts for what its own header says, and only when that is what its
    // entry says. An entry for an architecture already listed adds nothing.
    QList<Slice> slices;
    slices.reserve(count);
    for (const Entry &entry : entries) {
        char header[sliceHeaderBytes];
        // A slice shorter than sliceHeaderBytes is read only up to its own length.
        const qsizetype wanted = qsizetype(std::min<std::uint64_t>(entry.size, sliceHeaderBytes));
        // The clamp keeps a negative or oversized count from readAt within the buffer.
        const qsizetype got = std::clamp<qsizetype>(readAt(entry.offset, header, wanted), 0, wanted);
        // The slice's own size is the limit for its load commands.
        const std::optional<Slice> own = readThin(QByteArrayView(header, got), entry.size);
        if (!own || own->cpuType != entry.slice.cpuType)
            continue;
        // Duplicate architectures keep the first entry, and slices stay in table order.
        if (std::none_of(slices.cbegin(), slices.cend(),
                         [&entry](const Slice &listed) { return sameArchitecture(listed, entry.slice); }))
            slices.append(entry.slice);
    }
    return slices;
}

QString subtypeName(std::uint32_t subtype, std::initializer_list<std::pair<std::uint32_t, const char *>> names,
                    const char *fallback)
{
    // This is a linear search; a subtype that is not listed gets the fallback name.
    for (const auto &[value, name] : names) {
        if (value == subtype)
            return QString::fromLatin1(name);
    }
    return QString::fromLatin1(fallback);
}

} // namespace

QList<Slice> read(QByteArrayView head, std::uint64_t fileSize, const ReadAt &readAt)
{
    // Eight bytes are needed to read a universal file's magic and count.
    if (head.size() < 8)
        return {};
    // fileSize is never taken as smaller than the bytes already in hand.
    fileSize = std::max<std::uint64_t>(fileSize, std::uint64_t(head.size()));
    const std::uint32_t big = word(head, 0, Order::big);
    const std::uint32_t little = word(head, 0, Order::little);
    // Both universal magics, in both orders, are tried before a thin header.
    if (big == fatMagic32 || big == fatMagic64)
        return readFat(head, fileSize, Order::big, big == fatMagic64, readAt);
    if (little == fatMagic32 || little == fatMagic64)
        return readFat(head, fileSize, Order::little, little == fatMagic64, readAt);
    if (const std::optional<Slice> slice = readThin(head, fileSize))
        return {*slice};
    return {};
}

QList<Slice> read(QByteArrayView file)
{
    // Reads past the end give 0, and a read that runs into the end is cut short there.
    const auto readAt = [file](std::uint64_t offset, char *out, qsizetype length) -> qsizetype {
        if (offset >= std::uint64_t(file.size()))
            return 0;
        const qsizetype count = std::min(length, file.size() - qsizetype(offset));
        std::copy_n(file.data() + offset, count, out);
        return count;
    };
    // Only the first bytesNeeded bytes are passed as `head`, as readFile does; slice headers
    // beyond them come through readAt.
    return read(file.first(std::min(file.size(), bytesNeeded)), std::uint64_t(file.size()), readAt);
}

QString architectureName(const Slice &slice)
{
    // The flag byte is masked off, so an arm64e slice with flags set is still named arm64e.
    const std::uint32_t subtype = slice.cpuSubtype & subtypeMask;
    switch (slice.cpuType) {
    case cpuTypeX86: return QStringLiteral("i386");
    case cpuTypeX86_64: return subtypeName(subtype, {{8, "x86_64h"}}, "x86_64");
    case cpuTypeArm64: return subtypeName(subtype, {{1, "arm64v8"}, {2, "arm64e"}}, "arm64");
    case cpuTypeArm64_32: return QStringLiteral("arm64_32");
    case cpuTypeArm:
        return subtypeName(subtype,
                           {{5, "armv4t"}, {6, "armv6"}, {7, "armv5"}, {8, "xscale"}, {9, "armv7"}, {10, "armv7f"},
                            {11, "armv7s"}, {12, "armv7k"}, {13, "armv8"}, {14, "armv6m"}, {15, "armv7m"},
                            {16, "armv7em"}},
                           "arm");
    case cpuTypePowerPC:
        return subtypeName(subtype, {{10, "ppc7400"}, {11, "ppc7450"}, {100, "ppc970"}}, "ppc");
    case cpuTypePowerPC64: return subtypeName(subtype, {{100, "ppc970-64"}}, "ppc64");
    // Processor types that have no named constant are matched by their numbers here.
    case 6: return QStringLiteral("m68k");
    case 11: return QStringLiteral("hppa");
    case 13: return QStringLiteral("m88k");
    case 14: return QStringLiteral("sparc");
    case 15: return QStringLiteral("i860");
    default: return QStringLiteral("unknown");
    }
}

QStringList architectureNames(const QList<Slice> &slices)
{
    QStringList names;
    names.reserve(slices.size());
    for (const Slice &slice : slices)
        names.append(architectureName(slice));
    return names;
}

QList<Slice> readFile(const char *path)
{
    // Non-blocking, so that opening a FIFO returns at once; it is then refused as not a regular file.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    // The status starts zeroed, so a failed fstat leaves st_size at 0 and the head empty, and read
    // returns nothing.
    struct stat status {};
    char head[bytesNeeded];
    qsizetype size = 0;
    // A file that is not regular leaves `size` at 0.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        while (size < bytesNeeded) {
            const ssize_t n = ::read(fd, head + size, size_t(bytesNeeded - size));
            // An interrupted read is retried; end of file or any other error stops with what was
            // read so far.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            size += n;
        }
    }
    const auto readAt = [fd](std::uint64_t offset, char *out, qsizetype length) -> qsizetype {
        // Offsets beyond off_t's range give 0 rather than a negative offset.
        if (offset > std::uint64_t(std::numeric_limits<off_t>::max()))
            return 0;
        for (;;) {
            const ssize_t n = ::pread(fd, out, size_t(length), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            // A failed pread reads as 0 bytes, as ReadAt expects.
            return n < 0 ? 0 : qsizetype(n);
        }
    };
    // readAt uses the descriptor inside read, so the descriptor is closed only afterwards.
    const QList<Slice> slices = read(QByteArrayView(head, size), std::uint64_t(status.st_size), readAt);
    ::close(fd);
    return slices;
}

} // namespace MachOHeader
