#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Reads which processor architectures an executable holds code for from its Mach-O header: a thin file (one
// architecture, 32- or 64-bit header, either byte order) or a universal ("fat") file with its table of slices
// (32- or 64-bit entries). Executables come from other programs' bundles, so every count and offset in the header
// is checked against the bytes read and the file's size; anything that does not add up is not a Mach-O file.
namespace MachOHeader {

constexpr std::uint32_t cpuTypeX86 = 7;
constexpr std::uint32_t cpuTypeX86_64 = 0x01000007;
constexpr std::uint32_t cpuTypeArm = 12;
constexpr std::uint32_t cpuTypeArm64 = 0x0100000C;
constexpr std::uint32_t cpuTypeArm64_32 = 0x0200000C;
constexpr std::uint32_t cpuTypePowerPC = 18;
constexpr std::uint32_t cpuTypePowerPC64 = 0x01000012;

// Universal files and Java class files share their first four bytes; the next word is the number of slices in
// one and the class-file version (45 and up) in the other. Real universal files hold a handful of slices.
constexpr std::uint32_t maxSlices = 32;
// Enough for the header and a full table of 64-bit entries.
constexpr qsizetype bytesNeeded = 8 + maxSlices * 32;

struct Slice {
    std::uint32_t cpuType = 0;
    std::uint32_t cpuSubtype = 0;
    friend bool operator==(const Slice &, const Slice &) = default;
};

// Each slice of a universal file is looked at, not only its table entry: this many bytes at its start are enough for
// either header.
constexpr qsizetype sliceHeaderBytes = 32;

// Reads up to `length` bytes of the file from `offset` into `out`; gives the count read, fewer at the file's end
// and none when it cannot read.
using ReadAt = std::function<qsizetype(std::uint64_t offset, char *out, qsizetype length)>;

// The architectures of the file whose first bytes are `head` (at least bytesNeeded of them when the file is that
// long) and whose full length is `fileSize`, in the file's order, each once; empty when it is not a well-formed
// Mach-O file. A universal file's slice counts only when it starts with a Mach-O header of the processor type its
// table entry names; `readAt` reads those headers, one read of sliceHeaderBytes per slice.
QList<Slice> read(QByteArrayView head, std::uint64_t fileSize, const ReadAt &readAt);
// The same for a whole file held in memory.
QList<Slice> read(QByteArrayView file);

// The name the platform's tools print for an architecture: "x86_64", "x86_64h", "arm64", "arm64e", "i386",
// "armv7", "ppc", "ppc64", …; "unknown" for a processor type it does not know.
QString architectureName(const Slice &slice);
QStringList architectureNames(const QList<Slice> &slices);

// Reads the head of the file at `path` and its architectures. Only a regular file is read (a FIFO or a device in
// its place gives nothing and never blocks); a file that cannot be opened or read gives nothing.
QList<Slice> readFile(const char *path);

} // namespace MachOHeader
