/*
 * Builds Mach-O and universal binaries byte by byte and checks what the MachOHeader reader and the
 * bundle checks make of them. The writers build on each other: putWord places one 32-bit word,
 * words and thin lay out whole headers, withWord patches a copy, and universalOver places real
 * slices behind a hand-written table so that entries can disagree with their slices. The
 * MachOHeader tests pass bytes straight to read and compare architectureNames. The
 * BundleArchitectures tests go through BundleFixture, which writes bundle folders under a
 * temporary directory, and then ask for families, names or the executable's path.
 */
#include "Model/Diagnostics/BundleArchitectures.h"
#include "Platform/MachOHeader.h"
#include "Platform/PropertyList.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

// A named namespace keeps the directive to this file: the next source of a batch never sees it.
namespace ArchitectureTests {

using namespace MachOHeader;
using SampleLibrary::machOExecutable;

// Writes value as four bytes starting at at, most significant first by default. Each char() cast
// keeps only the low byte of the shifted value, so 0xCAFEBABE becomes CA FE BA BE big-endian and
// BE BA FE CA little-endian. Nothing is appended: the four bytes must already exist.
void putWord(QByteArray &bytes, qsizetype at, std::uint32_t value, bool bigEndian = true)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i));
}

QByteArray words(std::initializer_list<std::uint32_t> values, bool bigEndian = true)
{
    // Sized up front at four bytes per value, so putWord only overwrites; words({0xCAFEBABE, 2})
    // yields CA FE BA BE 00 00 00 02.
    QByteArray bytes(qsizetype(values.size()) * 4, '\0');
    qsizetype at = 0;
    for (const std::uint32_t value : values) {
        putWord(bytes, at, value, bigEndian);
        at += 4;
    }
    return bytes;
}

// A one-architecture Mach-O header in the usual field order: magic, processor type, subtype, file
// type word 8, then zero load commands, zero command bytes, zero flags and a reserved word. It is
// little-endian unless bigEndian is set, which the ppc cases need.
QByteArray thin(std::uint32_t cpuType, std::uint32_t subtype, bool is64 = true, bool bigEndian = false)
{
    QByteArray bytes = words({is64 ? 0xFEEDFACFu : 0xFEEDFACEu, cpuType, subtype, 8, 0, 0, 0, 0}, bigEndian);
    // The 32-bit header has no reserved word, so it is 28 bytes against 32 for the 64-bit one.
    return is64 ? bytes : bytes.left(28);
}

// Takes bytes by value so the caller's array is left alone. The word is always written big-endian,
// whatever byte order the rest of the array uses.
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

// A universal file of `count` slices of different (unknown) processor types.
QByteArray distinctFatOf(std::uint32_t count)
{
    QList<std::uint32_t> cpuTypes;
    // Each slice gets its own type: 0x100, 0x101 and so on. The first test expects one "unknown"
    // per slice here, while the same number of x86_64 slices is listed only once.
    for (std::uint32_t i = 0; i < count; ++i)
        cpuTypes.append(0x100 + i);
    return machOExecutable(cpuTypes);
}

// A universal file whose table names each processor type over the slice given with it (subtypes from `subtypes`,
// else 0), the slices 64 bytes apart after a 32-bit table.
QByteArray universalOver(const QList<std::pair<std::uint32_t, QByteArray>> &slices,
                         const QList<std::uint32_t> &subtypes = {}, bool littleEndianTable = false)
{
    // The 0xCAFEBABE word and the entry count are written in the table's chosen byte order; the
    // slices keep whatever order their own bytes have.
    QByteArray bytes = words({0xCAFEBABE, std::uint32_t(slices.size())}, !littleEndianTable);
    // The first slice offset is the 8-byte header plus 20 bytes per entry, rounded up to 64. For
    // two entries, 8 + 40 = 48 becomes 64; for four entries, 88 becomes 128.
    qsizetype offset = (8 + 20 * slices.size() + 63) / 64 * 64;
    // Padding to the first offset gives replace room to write the table entries.
    bytes.resize(offset, '\0');
    for (qsizetype i = 0; i < slices.size(); ++i) {
        const QByteArray &slice = slices[i].second;
        // Entry i holds the processor type, then the subtype (value() gives 0 past the end of
        // subtypes), then the offset and size. Last comes alignment exponent 6, meaning 2^6 = 64
        // bytes, which matches the spacing used here.
        bytes.replace(8 + 20 * i, 20,
                      words({slices[i].first, subtypes.value(i), std::uint32_t(offset), std::uint32_t(slice.size()), 6},
                            !littleEndianTable));
        // Pads with zeros up to this slice's offset; on the first pass the array is already that
        // long.
        bytes.resize(offset, '\0');
        bytes += slice;
        // The next slice starts at the next multiple of 64. Two 32-byte slices therefore land at
        // 64 and 128 and the file ends at 160, which are the offsets the read log below expects.
        offset = (bytes.size() + 63) / 64 * 64;
    }
    return bytes;
}

TEST(MachOHeader, ReadsThinAndUniversalFilesInBothByteOrders)
{
    const QByteArray universal = machOExecutable({cpuTypeX86_64, cpuTypeArm64}, 4096);
    const QByteArray universal64 = machOExecutable({cpuTypeArm64, cpuTypeX86_64}, 0, true);
    // Reversing every word in the first 48 bytes (the 8-byte header and two 20-byte entries) turns
    // the table little-endian, while the slices keep their own order.
    QByteArray swappedTable = universal;
    for (qsizetype at = 0; at < 48; at += 4)
        std::reverse(swappedTable.begin() + at, swappedTable.begin() + at + 4);
    // The second entry's size becomes the whole file's size, so its offset plus size overshoots
    // the end by exactly the offset.
    QByteArray pastTheEnd = universal;
    putWord(pastTheEnd, 8 + 20 + 12, std::uint32_t(universal.size())); // second slice's size
    // Moves the first slice to byte 16, inside the 48 bytes of header and table.
    QByteArray insideTable = universal;
    putWord(insideTable, 8 + 8, 16); // first slice's offset
    // In a 64-bit table, each entry's offset is 8 bytes long and starts at entry byte 8. The words
    // at 16 and 20 are therefore its high and low halves, giving 0xFFFFFFFFFFFFFF00.
    QByteArray overflowing64 = universal64;
    putWord(overflowing64, 8 + 8, 0xFFFFFFFF);
    putWord(overflowing64, 8 + 12, 0xFFFFFF00); // offset near 2^64, plus the size wraps around

    // Empty names mark input that is not Mach-O or not whole. The Java cases share the universal
    // magic, and their second word, read as a slice count, claims 52 or 196653 entries that 16
    // bytes cannot hold. The ELF literal is split after \x7f because a hex escape would also
    // swallow the hex digits E and F, and its length is given because it holds NULs. In the
    // load-commands case, 0x1000 written big-endian into a little-endian header reads as 0x100000
    // command bytes, far past 32.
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
        {"as many slices as allowed", distinctFatOf(maxSlices), QStringList(maxSlices, "unknown")},
        {"as many slices as allowed, all x86_64: listed once", fatOf(maxSlices), {"x86_64"}},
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
    for (const auto &c : cases) {
        // Every case shares one assertion line, so the trace labels which case a failure came
        // from.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(architectureNames(read(c.bytes)), c.names);
    }
}

// A universal file's table is only a claim about its slices: each slice is looked at, and counts only when it
// starts with a Mach-O header (of either byte order) of the processor type its entry names.
TEST(MachOHeader, SlicesCountOnlyForWhatTheirOwnHeadersSay)
{
    const QByteArray arm64 = thin(cpuTypeArm64, 0);
    const QByteArray x86_64 = thin(cpuTypeX86_64, 3);
    // Plain text padded with spaces to 64 bytes: the slice has a full body but no Mach-O magic.
    const QByteArray script = QByteArray("#!/bin/sh\necho plug-in\n").leftJustified(64, ' ');
    QByteArray commandsPastSlice = arm64;
    // Sets the command-byte word at 20 of the little-endian header to 64. Together with the
    // header's own 32 bytes, this claims 96 bytes inside a 32-byte slice.
    putWord(commandsPastSlice, 20, 64, false);

    // universalOver gives entries subtype 0 unless told otherwise, which is why the arm64e cases
    // pass theirs. The expected names show that a wrong entry drops only itself, that equal names
    // are listed once, and that a nested universal slice counts for nothing.
    const struct {
        const char *what;
        QByteArray bytes;
        QStringList names;
    } cases[] = {
        {"x86_64 entry over an arm64 slice", universalOver({{cpuTypeX86_64, arm64}}), {}},
        {"one entry of two is wrong", universalOver({{cpuTypeX86_64, arm64}, {cpuTypeArm64, arm64}}), {"arm64"}},
        {"arm64 entry over a slice that is no Mach-O file", universalOver({{cpuTypeArm64, script}}), {}},
        {"slice that is itself universal", universalOver({{cpuTypeArm64, machOExecutable({cpuTypeArm64, cpuTypeX86_64})}}),
         {}},
        {"slice too short for its header", universalOver({{cpuTypeArm64, arm64.left(20)}}), {}},
        {"slice's load commands past its end", universalOver({{cpuTypeArm64, commandsPastSlice}}), {}},
        {"the same entry twice", universalOver({{cpuTypeX86_64, x86_64}, {cpuTypeX86_64, x86_64}, {cpuTypeArm64, arm64}}),
         {"x86_64", "arm64"}},
        {"arm64e twice, with different capability flags",
         universalOver({{cpuTypeArm64, thin(cpuTypeArm64, 2)}, {cpuTypeArm64, thin(cpuTypeArm64, 0x80000002)}},
                       {2, 0x80000002}),
         {"arm64e"}},
        {"arm64 and arm64e are two architectures",
         universalOver({{cpuTypeArm64, arm64}, {cpuTypeArm64, thin(cpuTypeArm64, 2)}}, {0, 2}), {"arm64", "arm64e"}},
        {"big-endian ppc and little-endian i386 slices",
         universalOver({{cpuTypePowerPC, thin(cpuTypePowerPC, 0, false, true)}, {cpuTypeX86, thin(cpuTypeX86, 3, false)}}),
         {"ppc", "i386"}},
        {"little-endian table", universalOver({{cpuTypeArm64, arm64}, {cpuTypeX86_64, x86_64}}, {}, true),
         {"arm64", "x86_64"}},
        {"little-endian table, wrong entry",
         universalOver({{cpuTypeArm64, x86_64}, {cpuTypeX86_64, x86_64}}, {}, true), {"x86_64"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(architectureNames(read(c.bytes)), c.names);
    }

    // One read per slice header, of no more than the header, and only inside the file.
    const QByteArray file = universalOver({{cpuTypeX86_64, x86_64}, {cpuTypeArm64, arm64}});
    // The reader callback logs each request and copies straight from file, returning the full
    // length. The log therefore shows exactly what the reader asks for beyond the head it is
    // handed.
    QList<std::pair<std::uint64_t, qsizetype>> reads;
    // Only the first bytesNeeded bytes, or the whole file if it is shorter, are passed as the
    // head; the file's full size goes in separately.
    const QList<Slice> slices = read(file.first(std::min(file.size(), bytesNeeded)), std::uint64_t(file.size()),
                                     [&](std::uint64_t offset, char *out, qsizetype length) {
                                         reads.append({offset, length});
                                         std::copy_n(file.constData() + offset, length, out);
                                         return length;
                                     });
    EXPECT_EQ(architectureNames(slices).join(' '), "x86_64 arm64");
    // Offsets 64 and 128 are the slice positions traced in universalOver, and 32 is the size of
    // one 64-bit header.
    EXPECT_EQ(reads, (QList<std::pair<std::uint64_t, qsizetype>>{{64, 32}, {128, 32}}));
}

// Writes bundle folders inside one temporary directory, which QTemporaryDir removes when the
// fixture goes out of scope.
struct BundleFixture {
    QTemporaryDir dir;

    QString bundle(const QString &name, const QByteArray &executable, const QVariantMap &info) const
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QDir().mkpath(path + QStringLiteral("/Contents/MacOS"));
        // An empty info map writes no Info.plist at all; the name-fallback tests rely on this.
        if (!info.isEmpty()) {
            EXPECT_TRUE(PropertyList::writeDictionary(path + QStringLiteral("/Contents/Info.plist"), info));
        }
        // The executable is named by CFBundleExecutable if given, else Plug, and is written
        // whether or not a plist was.
        const QString executableName = info.value(QStringLiteral("CFBundleExecutable"), QStringLiteral("Plug")).toString();
        QFile file(path + QStringLiteral("/Contents/MacOS/") + executableName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(executable);
        return path;
    }

    QString bundle(const QString &name, const QList<std::uint32_t> &cpuTypes) const
    {
        // Convenience form: a universal executable of the given processor types, declared as Plug
        // in the plist.
        return bundle(name, machOExecutable(cpuTypes, 256), {{QStringLiteral("CFBundleExecutable"), "Plug"}});
    }
};

TEST(BundleArchitectures, FamiliesOfTheExecutable)
{
    BundleFixture f;
    using A = std::optional<Architectures>;
    // Per these cases, the first flag is set by arm64 (arm64e included) and the second by x86_64.
    // i386 and ppc set neither flag, yet still give an answer rather than none.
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
    EXPECT_EQ(bundleArchitectures(empty), A());
    EXPECT_EQ(bundleArchitectures(f.dir.path() + "/Missing.vst3"), A());
    // This plain file holds a valid arm64 header, but it is not a folder with Contents/MacOS, so
    // it gives no answer.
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
    // Writes only an Info.plist with the given CFBundleExecutable value and no executable file.
    // The expected paths thus show that the lookup resolves names without checking that the file
    // exists.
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
    // CFBundleExecutable is stored as a number, not text. The declared lookup refuses it, and the
    // fallback uses the bundle's name instead.
    const QString notText = withExecutable("Number.clap", 12);

    // declared comes from the plist alone. loaded falls back to the bundle's name with its
    // extensions removed, so "Bare Off.vst3.DISABLED" gives "Bare Off", and a trailing slash on
    // the path changes nothing. A missing key or a non-text value falls back, but a present name
    // that is refused, the empty one included, yields nothing in both lookups.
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
    EXPECT_EQ(bundleArchitectures(fifoBundle), std::nullopt);

    const QString folderBundle = FixtureTree::bare(f.dir.path() + "/Folder.vst3");
    // Here the executable path exists but is a directory, which is refused as well.
    QDir().mkpath(folderBundle + "/Contents/MacOS/Folder");
    EXPECT_EQ(bundleArchitectures(folderBundle), std::nullopt);

    // A link to a regular file is read like the file.
    const QString linked = FixtureTree::bare(f.dir.path() + "/Linked.vst3");
    const QString target = f.bundle("Target.vst3", {cpuTypeArm64}) + "/Contents/MacOS/Plug";
    // A symbolic link from Linked's executable to Target's arm64 Plug.
    ASSERT_TRUE(QFile::link(target, linked + "/Contents/MacOS/Linked"));
    EXPECT_EQ(bundleArchitectures(linked), std::optional(Architectures{true, false}));
}

// The check reads each slice's header from the file, wherever the slice lies: a table that claims Intel over an
// Apple silicon slice is not an Intel plug-in.
TEST(BundleArchitectures, SlicesAreLookedAtInTheFile)
{
    BundleFixture f;
    const QVariantMap info{{"CFBundleExecutable", "Plug"}};
    // The first entry claims x86_64 over 64 bytes of 'x'; the second entry starts out as arm64 at
    // 128.
    QByteArray farSlice = universalOver({{cpuTypeX86_64, QByteArray(64, 'x')}, {cpuTypeArm64, thin(cpuTypeArm64, 0)}});
    // The second slice moved to 1 MiB, far beyond the head read with the table.
    putWord(farSlice, 8 + 20 + 8, 1 << 20);
    // Zero-pads to exactly 1 MiB so the appended arm64 header sits at the new offset. The entry's
    // size stays 32, and the old copy at 128 is no longer referenced.
    farSlice.resize(1 << 20, '\0');
    farSlice += thin(cpuTypeArm64, 0);

    using A = std::optional<Architectures>;
    const struct {
        const char *what;
        QByteArray executable;
        A families;
        QStringList names;
    } cases[] = {
        {"x86_64 entry over an arm64 slice", universalOver({{cpuTypeX86_64, thin(cpuTypeArm64, 0)}}), A(), {}},
        {"x86_64 entry over text, arm64 slice far out", farSlice, A(Architectures{true, false}), {"arm64"}},
        {"duplicate entries", universalOver({{cpuTypeArm64, thin(cpuTypeArm64, 0)}, {cpuTypeArm64, thin(cpuTypeArm64, 0)}}),
         A(Architectures{true, false}), {"arm64"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its own bundle named after its label, so labels must be distinct and
        // usable as folder names.
        const QString bundle = f.bundle(QString::fromLatin1(c.what) + ".vst3", c.executable, info);
        // When no slice holds up, as in the first case, families give no answer and names come
        // back empty.
        EXPECT_EQ(bundleArchitectures(bundle), c.families);
        EXPECT_EQ(bundleArchitectureNames(bundle), c.names);
    }
}

TEST(BundleArchitectures, NamesComeOnlyFromTheDeclaredExecutable)
{
    BundleFixture f;
    EXPECT_EQ(bundleArchitectureNames(f.bundle("Uni.vst3", {cpuTypeX86_64, cpuTypeArm64})).join(' '), "x86_64 arm64");
    EXPECT_EQ(bundleArchitectureNames(f.bundle("Old.vst", {cpuTypePowerPC})), QStringList{"ppc"});
    // The loader would find Contents/MacOS/Plug by the bundle's name; the names view asks the Info.plist only.
    const QString undeclared = f.bundle("Plug.vst3", machOExecutable({cpuTypeArm64}), {});
    // With an empty info map no plist is written, so only the bundle-name fallback finds Plug.
    ASSERT_TRUE(bundleArchitectures(undeclared).has_value());
    EXPECT_TRUE(bundleArchitectureNames(undeclared).isEmpty());
}

} // namespace ArchitectureTests
