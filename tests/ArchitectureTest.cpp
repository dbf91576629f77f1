/*
 * Tests the Mach-O header reader and the bundle lookups built on it. Byte helpers assemble thin
 * headers and universal tables word by word, and a table-driven test feeds well-formed, truncated,
 * overlapping and wrapping inputs through read and architectureNames. BundleFixture writes real
 * bundle folders into a temporary directory. The remaining tests vary their Info.plist and
 * executable to pin down which file bundleExecutablePath picks under each lookup rule, which files
 * bundleArchitectures agrees to read, and how the flag view and the names view differ.
 */
#include "Model/BundleArchitectures.h"
#include "Platform/MachOHeader.h"
#include "Platform/PropertyList.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace MachOHeader;
using SampleLibrary::machOExecutable;

// Writes one 32-bit word at byte offset `at`, most significant byte first unless bigEndian is
// false: 0x01020304 becomes 01 02 03 04, or 04 03 02 01 little-endian. The four bytes must already
// exist in `bytes`.
void putWord(QByteArray &bytes, qsizetype at, std::uint32_t value, bool bigEndian = true)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i));
}

// Packs the values back to back, four bytes each, so {a, b} gives 8 bytes with b starting at
// offset 4.
QByteArray words(std::initializer_list<std::uint32_t> values, bool bigEndian = true)
{
    QByteArray bytes(qsizetype(values.size()) * 4, '\0');
    qsizetype at = 0;
    for (const std::uint32_t value : values) {
        putWord(bytes, at, value, bigEndian);
        at += 4;
    }
    return bytes;
}

// A single-architecture header of eight words: the 64-bit or 32-bit magic, processor type,
// subtype, then fixed fill. It is little-endian unless asked otherwise; only the ppc cases ask for
// big-endian.
QByteArray thin(std::uint32_t cpuType, std::uint32_t subtype, bool is64 = true, bool bigEndian = false)
{
    QByteArray bytes = words({is64 ? 0xFEEDFACFu : 0xFEEDFACEu, cpuType, subtype, 8, 0, 0, 0, 0}, bigEndian);
    // The 32-bit header has no final reserved word, so only its first 28 bytes are kept.
    return is64 ? bytes : bytes.left(28);
}

// Returns a copy with one big-endian word overwritten, to corrupt a single field of an otherwise
// valid file.
QByteArray withWord(QByteArray bytes, qsizetype at, std::uint32_t value)
{
    putWord(bytes, at, value);
    return bytes;
}

// A universal file of `count` x86_64 slices, each 64 bytes, laid out as a real one would be.
QByteArray fatOf(std::uint32_t count)
{
    return machOExecutable(QList<std::uint32_t>(count, cpuTypeX86_64));
}

TEST(MachOHeader, ReadsThinAndUniversalFilesInBothByteOrders)
{
    // The first file has a 32-bit universal table; the second passes true for a 64-bit table and
    // lists its slices in the opposite order.
    const QByteArray universal = machOExecutable({cpuTypeX86_64, cpuTypeArm64}, 4096);
    const QByteArray universal64 = machOExecutable({cpuTypeArm64, cpuTypeX86_64}, 0, true);
    // Reversing each four-byte group across the 8-byte header and both 20-byte table entries (8 +
    // 2 × 20 = 48) turns the whole universal table little-endian while the slices themselves stay
    // untouched.
    QByteArray swappedTable = universal;
    for (qsizetype at = 0; at < 48; at += 4)
        std::reverse(swappedTable.begin() + at, swappedTable.begin() + at + 4);
    QByteArray pastTheEnd = universal;
    // A 32-bit table entry is five words (processor, subtype, offset, size, alignment), so the
    // second entry's size sits at 8 + 20 + 12; setting it to the whole file size makes offset plus
    // size run beyond the file.
    putWord(pastTheEnd, 8 + 20 + 12, std::uint32_t(universal.size())); // second slice's size
    QByteArray insideTable = universal;
    // Offset 16 points into the table itself, which ends at byte 48, so the slice would overlap
    // the header.
    putWord(insideTable, 8 + 8, 16); // first slice's offset
    QByteArray overflowing64 = universal64;
    // In a 64-bit entry the offset is a 64-bit field at 8 + 8; with high word 0xFFFFFFFF and low
    // word 0xFFFFFF00 it equals 2^64 − 256, so any size above 255 overflows when added.
    putWord(overflowing64, 8 + 8, 0xFFFFFFFF);
    putWord(overflowing64, 8 + 12, 0xFFFFFF00); // offset near 2^64, plus the size wraps around

    // Each case pairs input bytes with the names expected in slice order; an empty list means no
    // architecture may be reported at all.
    const struct {
        const char *what;
        QByteArray bytes;
        QStringList names;
    } cases[] = {
        {"thin x86_64", thin(cpuTypeX86_64, 3), {"x86_64"}},
        {"thin x86_64h", thin(cpuTypeX86_64, 8), {"x86_64h"}},
        {"thin arm64", thin(cpuTypeArm64, 0), {"arm64"}},
        {"thin arm64e with its ABI flag", thin(cpuTypeArm64, 0x80000002), {"arm64e"}},
        {"thin armv7", thin(cpuTypeArm, 9, false), {"armv7"}},
        {"thin i386", thin(cpuTypeX86, 3, false), {"i386"}},
        {"big-endian ppc", thin(cpuTypePowerPC, 0, false, true), {"ppc"}},
        {"big-endian ppc64", thin(cpuTypePowerPC64, 0, true, true), {"ppc64"}},
        {"unknown processor", thin(0x77, 0), {"unknown"}},
        {"universal, 32-bit table", universal, {"x86_64", "arm64"}},
        {"universal, 64-bit table", universal64, {"arm64", "x86_64"}},
        {"universal, little-endian table", swappedTable, {"x86_64", "arm64"}},
        {"universal i386 and ppc", machOExecutable({cpuTypeX86, cpuTypePowerPC}), {"i386", "ppc"}},
        {"as many slices as allowed", fatOf(maxSlices), QStringList(maxSlices, "x86_64")},
        // Not Mach-O, or not whole:
        {"one slice over the cap", withWord(fatOf(maxSlices + 1), 4, maxSlices + 1), {}},
        {"Java class file, version 52.0", words({0xCAFEBABE, 0x00000034, 0x000A0001, 0x07000207}), {}},
        {"Java class file, version 45.3", words({0xCAFEBABE, 0x0003002D, 0x000A0001, 0x07000207}), {}},
        {"universal without slices", words({0xCAFEBABE, 0}), {}},
        {"universal header cut inside its table", universal.left(8 + 20 + 10), {}},
        {"universal header alone", universal.left(8), {}},
        {"slice past the end of the file", pastTheEnd, {}},
        {"slice inside the table", insideTable, {}},
        {"slice offset and size wrap around", overflowing64, {}},
        {"thin header cut short", thin(cpuTypeArm64, 0).left(20), {}},
        {"load commands past the end", withWord(thin(cpuTypeArm64, 0), 20, 0x1000), {}},
        {"ELF file", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16), {}},
        {"empty", QByteArray(), {}},
    };
    // The Java cases begin with the same magic as a universal file, so their next word would be
    // taken as a slice count; they must still be rejected.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // read is given the byte count as the file size, so a slice whose offset plus size exceed
        // bytes.size() counts as past the end.
        EXPECT_EQ(architectureNames(read(c.bytes, std::uint64_t(c.bytes.size()))), c.names);
    }
}

// Bundles live in a temporary directory owned by the fixture, so each test starts from an empty
// folder.
struct BundleFixture {
    QTemporaryDir dir;

    // The executable goes under Contents/MacOS with the name CFBundleExecutable gives, or "Plug"
    // when the key is absent; an empty `info` writes no Info.plist at all, so only a name-based
    // lookup can find the file.
    QString bundle(const QString &name, const QByteArray &executable, const QVariantMap &info) const
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(path + QStringLiteral("/Contents/MacOS"));
        if (!info.isEmpty()) {
            EXPECT_TRUE(PropertyList::writeDictionary(path + QStringLiteral("/Contents/Info.plist"), info));
        }
        const QString executableName = info.value(QStringLiteral("CFBundleExecutable"), QStringLiteral("Plug")).toString();
        QFile file(path + QStringLiteral("/Contents/MacOS/") + executableName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(executable);
        return path;
    }

    // A universal executable of the given processor types, declared as "Plug" in the Info.plist.
    QString bundle(const QString &name, const QList<std::uint32_t> &cpuTypes) const
    {
        return bundle(name, machOExecutable(cpuTypes, 256), {{QStringLiteral("CFBundleExecutable"), "Plug"}});
    }
};

TEST(BundleArchitectures, FamiliesOfTheExecutable)
{
    BundleFixture f;
    using A = std::optional<Architectures>;
    // By these cases the first flag is set for arm64 and arm64e and the second for x86_64; i386
    // plus ppc sets neither, yet still yields an answer rather than nothing.
    EXPECT_EQ(bundleArchitectures(f.bundle("Uni.vst3", {cpuTypeX86_64, cpuTypeArm64})), A(Architectures{true, true}));
    EXPECT_EQ(bundleArchitectures(f.bundle("Arm.vst3", {cpuTypeArm64})), A(Architectures{true, false}));
    EXPECT_EQ(bundleArchitectures(f.bundle("Intel.component", {cpuTypeX86_64})), A(Architectures{false, true}));
    EXPECT_EQ(bundleArchitectures(f.bundle("Old.vst", {cpuTypeX86, cpuTypePowerPC})), A(Architectures{false, false}));
    EXPECT_EQ(bundleArchitectures(f.bundle("E.clap", thin(cpuTypeArm64, 0x80000002), {{"CFBundleExecutable", "E"}})),
              A(Architectures{true, false}));
    // A disabled bundle reads like the bundle it stands for.
    EXPECT_EQ(bundleArchitectures(f.bundle("Off.vst3.disabled", {cpuTypeArm64})), A(Architectures{true, false}));

    // No answer: not a Mach-O file, no executable, not a bundle at all.
    EXPECT_EQ(bundleArchitectures(f.bundle("Text.vst3", "#!/bin/sh\n", {{"CFBundleExecutable", "Plug"}})), A());
    const QString empty = FixtureTree::bare(f.dir.path() + "/Empty.vst3");
    // Nothing is expected from the bare folder, from a path that does not exist, or from a regular
    // file named like a bundle even though it holds a valid arm64 header.
    EXPECT_EQ(bundleArchitectures(empty), A());
    EXPECT_EQ(bundleArchitectures(f.dir.path() + "/Missing.vst3"), A());
    QFile plainFile(f.dir.path() + "/File.vst3");
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.write(thin(cpuTypeArm64, 0));
    plainFile.close();
    EXPECT_EQ(bundleArchitectures(plainFile.fileName()), A());
}

TEST(BundleArchitectures, ExecutableIsFoundThroughTheInfoPlistOrTheBundleName)
{
    BundleFixture f;
    const QString root = f.dir.path();
    // The declared value is any QVariant, so a non-text value such as the number 12 can be written
    // as the executable name.
    const auto withExecutable = [&](const QString &name, const QVariant &executable) {
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(path + "/Contents/MacOS");
        EXPECT_TRUE(PropertyList::writeDictionary(path + "/Contents/Info.plist",
                                                  {{"CFBundleIdentifier", "com.acme.x"}, {"CFBundleExecutable", executable}}));
        return path;
    };
    const QString named = withExecutable("Named.vst3", "Engine");
    const QString bare = FixtureTree::bare(root + "/Bare.component");
    const QString bareOff = FixtureTree::bare(root + "/Bare Off.vst3.DISABLED");
    QDir().mkpath(root + "/NoKey.vst/Contents/MacOS");
    PropertyList::writeDictionary(root + "/NoKey.vst/Contents/Info.plist", {{"CFBundleIdentifier", "com.acme.x"}});
    const QString notText = withExecutable("Number.clap", 12);

    // declared trusts only the Info.plist; loaded also falls back to the bundle's own name without
    // its extension and any disabled suffix, whatever its case, so "Bare Off.vst3.DISABLED" gives
    // "Bare Off".
    const struct {
        QString bundle;
        std::optional<QString> declared; // infoPlistOnly
        std::optional<QString> loaded;   // bundleNameFallback
    } cases[] = {
        {named, named + "/Contents/MacOS/Engine", named + "/Contents/MacOS/Engine"},
        {named + "/", named + "/Contents/MacOS/Engine", named + "/Contents/MacOS/Engine"},
        {bare, std::nullopt, bare + "/Contents/MacOS/Bare"},
        {bareOff, std::nullopt, bareOff + "/Contents/MacOS/Bare Off"},
        {root + "/NoKey.vst", std::nullopt, root + "/NoKey.vst/Contents/MacOS/NoKey"},
        {notText, std::nullopt, notText + "/Contents/MacOS/Number"},
        // A name that leaves Contents/MacOS is refused, also by the loader's rule.
        {withExecutable("Up.vst3", "../../../../etc/passwd"), std::nullopt, std::nullopt},
        {withExecutable("Slash.vst3", "MacOS/Plug"), std::nullopt, std::nullopt},
        {withExecutable("Dot.vst3", "."), std::nullopt, std::nullopt},
        {withExecutable("DotDot.vst3", ".."), std::nullopt, std::nullopt},
        {withExecutable("Blank.vst3", ""), std::nullopt, std::nullopt},
    };
    // A trailing slash on the bundle path must not change the answer, and a refused declared name
    // blocks the fallback too instead of falling through to the bundle name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bundle.toStdString());
        EXPECT_EQ(bundleExecutablePath(c.bundle, ExecutableLookup::infoPlistOnly), c.declared);
        EXPECT_EQ(bundleExecutablePath(c.bundle, ExecutableLookup::bundleNameFallback), c.loaded);
    }
}

TEST(BundleArchitectures, OnlyRegularFilesAreRead)
{
    BundleFixture f;
    const QString fifoBundle = FixtureTree::bare(f.dir.path() + "/Fifo.vst3");
    // Opening a FIFO for reading waits for a writer, which never comes: the check must not wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoBundle + "/Contents/MacOS/Fifo").constData(), 0600), 0);
    // The call returning at all shows the check did not block on the FIFO; it reports no
    // architectures for it.
    EXPECT_EQ(bundleArchitectures(fifoBundle), std::nullopt);

    const QString folderBundle = FixtureTree::bare(f.dir.path() + "/Folder.vst3");
    // A directory where the executable should be is not a regular file and yields nothing.
    QDir().mkpath(folderBundle + "/Contents/MacOS/Folder");
    EXPECT_EQ(bundleArchitectures(folderBundle), std::nullopt);

    // A link to a regular file is read like the file.
    const QString linked = FixtureTree::bare(f.dir.path() + "/Linked.vst3");
    // The target is a real bundle's arm64 executable, so the linked bundle must report arm only.
    const QString target = f.bundle("Target.vst3", {cpuTypeArm64}) + "/Contents/MacOS/Plug";
    ASSERT_TRUE(QFile::link(target, linked + "/Contents/MacOS/Linked"));
    EXPECT_EQ(bundleArchitectures(linked), std::optional(Architectures{true, false}));
}

TEST(BundleArchitectures, NamesComeOnlyFromTheDeclaredExecutable)
{
    BundleFixture f;
    // Names follow the slice order of the universal table, x86_64 then arm64 as written.
    EXPECT_EQ(bundleArchitectureNames(f.bundle("Uni.vst3", {cpuTypeX86_64, cpuTypeArm64})).join(' '), "x86_64 arm64");
    EXPECT_EQ(bundleArchitectureNames(f.bundle("Old.vst", {cpuTypePowerPC})), QStringList{"ppc"});
    // The loader would find Contents/MacOS/Plug by the bundle's name; the names view asks the Info.plist only.
    const QString undeclared = f.bundle("Plug.vst3", machOExecutable({cpuTypeArm64}), {});
    ASSERT_TRUE(bundleArchitectures(undeclared).has_value());
    EXPECT_TRUE(bundleArchitectureNames(undeclared).isEmpty());
}

} // namespace
