/*
 * Writes a fake but structurally plausible plug-in installation to disk. generate drives one
 * seeded Mersenne Twister through a fixed sequence of picks to choose each bundle's format folder,
 * vendor, location, disabled state, version, plist encoding and executable size. It then calls
 * writeBundle, which lays out Contents/Info.plist and Contents/MacOS/<name>. Executables come from
 * machOExecutable, which builds thin or universal Mach-O headers through putThinHeader and
 * putWord. Because all randomness flows from one generator, the same options reproduce the same
 * library, and any added or reordered pick changes everything generated after it.
 */
#include "SampleLibrary.h"

#include "Platform/MachOHeader.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>

namespace SampleLibrary {
namespace {

// A vendor's subfolder name, the prefix of its bundle identifiers and the text written to
// NSHumanReadableCopyright.
struct VendorInfo {
    const char *folder;
    const char *identifierPrefix;
    const char *copyright;
};

// Picked uniformly for each bundle; the entries include non-ASCII letters and a no-break space, so
// those reach paths and plists too.
const VendorInfo vendors[] = {
    {"FabFilter", "com.fabfilter", "© 2024 FabFilter Software Instruments"},
    {"Native Instruments", "com.native-instruments", "Copyright © 2023 Native Instruments GmbH"},
    {"Arturia", "com.arturia", "Arturia ©2024"},
    {"u-he", "com.u-he", "© u-he 2024"},
    {"Valhalla DSP", "com.valhalladsp", "© 2023 Valhalla DSP, LLC"},
    {"Soundtoys", "com.soundtoys", "Copyright 2022 Soundtoys, Inc."},
    {"Wavesfactory", "com.wavesfactory", "©\u00a02021 Wavesfactory"},
    {"Søren Lydteknik", "dk.lydteknik", "© 2020 Søren Lydteknik ApS"},
};

// Names that must survive every path a name takes: the walk, the script, the export.
const char *const awkwardNames[] = {
    "Space Echo",       "Tom's \"Tape\" Delay", "Cash $(Money) Comp", "Back`tick` Verb", "Back\\slash EQ",
    "Éclair Chorus",    "Zeta Phaser",          "Ünïcødé Limiter",    "日本語 Reverb",    "100% Wet",
    "Semi;colon Gate",  "NotePerformer 5",
};

// The two word lists for generated names; generate indexes both with pick(16), so each must keep
// exactly 16 entries.
const char *const nameParts1[] = {"Pro", "Vintage", "Crystal", "Analog", "Deep", "Hyper", "Retro", "Silk",
                                  "Quantum", "Velvet", "Iron", "Golden", "Liquid", "Micro", "Ultra", "Dark"};
const char *const nameParts2[] = {"Reverb", "Delay", "Compressor", "EQ", "Chorus", "Synth", "Sampler", "Limiter",
                                  "Saturator", "Flanger", "Gate", "Filter", "Piano", "Strings", "Drums", "Bass"};

// A format's install folder, appended to the root or home, and the bundle extension that goes with
// it.
struct FormatFolder {
    const char *folder;
    const char *extension;
};

const FormatFolder formatFolders[] = {
    {"/Library/Audio/Plug-Ins/Components", "component"},
    {"/Library/Audio/Plug-Ins/VST", "vst"},
    {"/Library/Audio/Plug-Ins/VST3", "vst3"},
    {"/Library/Audio/Plug-Ins/CLAP", "clap"},
    {"/Library/Application Support/Avid/Audio/Plug-Ins", "aaxplugin"},
};

// Keeps only ASCII letters and digits, lowercased, for use inside a bundle identifier. 'Tom's
// "Tape" Delay' becomes "tomstapedelay" and "100% Wet" becomes "100wet". A name with no ASCII
// letter or digit falls back to "plugin", so the identifier never gets an empty segment.
QString sanitizedIdentifier(const QString &name)
{
    QString result;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            result += c.toLower();
    }
    return result.isEmpty() ? QStringLiteral("plugin") : result;
}

// Writes a 32-bit word at byte offset at, which must leave four bytes in the array. 0xFEEDFACE is
// stored as FE ED FA CE big-endian and CE FA ED FE little-endian; the char conversion keeps only
// the low byte of each shift.
void putWord(QByteArray &bytes, qsizetype at, std::uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(bigEndian ? value >> (24 - 8 * i) : value >> (8 * i));
}

// A thin header: magic, processor type and subtype, file type (bundle), no load commands.
void putThinHeader(QByteArray &bytes, qsizetype at, std::uint32_t cpuType)
{
    // The 64-bit ABI bit in the processor type selects the 64-bit magic. Only PowerPC headers are
    // written big-endian; all others are little-endian.
    const bool is64 = (cpuType & 0x01000000) != 0;
    const bool bigEndian = cpuType == MachOHeader::cpuTypePowerPC || cpuType == MachOHeader::cpuTypePowerPC64;
    const std::uint32_t subtype = cpuType == MachOHeader::cpuTypeX86 || cpuType == MachOHeader::cpuTypeX86_64 ? 3 : 0;
    putWord(bytes, at, is64 ? 0xFEEDFACF : 0xFEEDFACE, bigEndian);
    putWord(bytes, at + 4, cpuType, bigEndian);
    putWord(bytes, at + 8, subtype, bigEndian);
    putWord(bytes, at + 12, 8, bigEndian);
}

// The architectures of the generated bundles: mostly universal, then Intel-only, Apple-silicon-only and a few old
// 32-bit ones.
QList<std::uint32_t> sampleArchitectures(int index)
{
    // Repeats every ten bundle indices: five x86-64 plus arm64, two x86-64 only, two arm64 only,
    // and one x86 plus PowerPC pair. machOExecutable also turns that last pair into a universal
    // file, because it has two types.
    switch (index % 10) {
    case 0: case 1: case 2: case 3: case 4: return {MachOHeader::cpuTypeX86_64, MachOHeader::cpuTypeArm64};
    case 5: case 6: return {MachOHeader::cpuTypeX86_64};
    case 7: case 8: return {MachOHeader::cpuTypeArm64};
    default: return {MachOHeader::cpuTypeX86, MachOHeader::cpuTypePowerPC};
    }
}

} // namespace

// One type gives a thin file; any other count, including none, gives a universal one. For two
// types with 32-bit entries, the header takes 8 + 2·20 = 48 bytes, which rounds up to a first
// slice at 64. The slices then sit at 64 and 128, and with size 0 the buffer is 192 bytes, so the
// last slice is 64 long. With fat64 the same two types take 72 bytes, so the slices start at 128.
QByteArray machOExecutable(const QList<std::uint32_t> &cpuTypes, qsizetype size, bool fat64)
{
    constexpr qsizetype sliceSize = 64;
    if (cpuTypes.size() == 1) {
        // At least 32 bytes, so the 16-byte header fits even when size is smaller; the rest stays
        // zero.
        QByteArray bytes(std::max<qsizetype>(size, 32), '\0');
        putThinHeader(bytes, 0, cpuTypes.first());
        return bytes;
    }
    const qsizetype entrySize = fat64 ? 32 : 20;
    // Rounds the end of the header and its entries up to a multiple of sliceSize.
    const qsizetype firstSlice = (8 + cpuTypes.size() * entrySize + sliceSize - 1) / sliceSize * sliceSize;
    // Each slice gets sliceSize bytes, enough for its 16-byte thin header; a larger size only
    // lengthens the last slice.
    QByteArray bytes(std::max<qsizetype>(size, firstSlice + cpuTypes.size() * sliceSize), '\0');
    // The universal header and its entries are big-endian, whatever byte order the slices use.
    putWord(bytes, 0, fat64 ? 0xCAFEBABF : 0xCAFEBABE, true);
    putWord(bytes, 4, std::uint32_t(cpuTypes.size()), true);
    for (qsizetype i = 0; i < cpuTypes.size(); ++i) {
        const qsizetype entry = 8 + i * entrySize;
        const qsizetype offset = firstSlice + i * sliceSize;
        // The last slice runs to the end of the file.
        const qsizetype length = i + 1 == cpuTypes.size() ? bytes.size() - offset : sliceSize;
        putWord(bytes, entry, cpuTypes[i], true);
        putWord(bytes, entry + 4, cpuTypes[i] == MachOHeader::cpuTypeX86_64 ? 3 : 0, true);
        // A 64-bit entry has 64-bit offset and size fields at +8 and +16. Only their low words, at
        // +12 and +20, are written; the high words stay zero from the zero-filled buffer. The
        // alignment follows at +24.
        if (fat64) {
            putWord(bytes, entry + 12, std::uint32_t(offset), true);
            putWord(bytes, entry + 20, std::uint32_t(length), true);
            putWord(bytes, entry + 24, 6, true);
        } else {
            // A 32-bit entry: offset at +8, size at +12, alignment at +16.
            putWord(bytes, entry + 8, std::uint32_t(offset), true);
            putWord(bytes, entry + 12, std::uint32_t(length), true);
            putWord(bytes, entry + 16, 6, true);
        }
        // Each slice starts with its own thin header, in that processor's byte order.
        putThinHeader(bytes, offset, cpuTypes[i]);
    }
    return bytes;
}

// Steps run in order: create Contents/MacOS with any missing parents, write Info.plist, then write
// the executable. It returns false at the first step that fails and leaves whatever was already
// written. The executable name comes from the bundle path: "Pro Reverb 12.vst3.disabled" gives
// completeBaseName "Pro Reverb 12.vst3" and then "Pro Reverb 12".
bool writeBundle(const QString &bundlePath, const QString &identifier, const QString &version,
                 const QString &copyright, bool binaryPlist, int executableBytes, const QByteArray &executableHead)
{
    const QString contents = bundlePath + QStringLiteral("/Contents");
    if (!QDir().mkpath(contents + QStringLiteral("/MacOS")))
        return false;
    // The name up to its first dot, leading dots (a hidden bundle) left out.
    const QString executable = QFileInfo(bundlePath).completeBaseName().section(QLatin1Char('.'), 0, 0,
                                                                               QString::SectionSkipEmpty);
    // Both version keys carry the same string, and the package type is BNDL for every bundle,
    // applications included.
    QVariantMap info{{QStringLiteral("CFBundleIdentifier"), identifier},
                     {QStringLiteral("CFBundleShortVersionString"), version},
                     {QStringLiteral("CFBundleVersion"), version},
                     {QStringLiteral("CFBundleExecutable"), executable},
                     {QStringLiteral("CFBundlePackageType"), QStringLiteral("BNDL")}};
    if (!copyright.isEmpty())
        info.insert(QStringLiteral("NSHumanReadableCopyright"), copyright);
    // binaryPlist chooses the plist encoding, so one library can hold both kinds.
    if (!PropertyList::writeDictionary(contents + QStringLiteral("/Info.plist"), info, binaryPlist))
        return false;
    QFile file(contents + QStringLiteral("/MacOS/") + executable);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The buffer is filled with 0x7f and then the head overwrites its start. A head longer than
    // executableBytes sets the length: 64 requested with a 192-byte head gives 192 bytes.
    QByteArray bytes(std::max<qsizetype>(executableBytes, executableHead.size()), '\x7f');
    bytes.replace(0, executableHead.size(), executableHead);
    // Only a complete write counts as success.
    return file.write(bytes) == bytes.size();
}

bool writeApplication(const QString &appPath, const QString &identifier, const QString &version)
{
    return writeBundle(appPath, identifier, version, QString(), false, 16);
}

// Each bundle draws, in this fixed order: format, vendor, two name parts (past the awkward names
// only), home or root, vendor folder, disabled, three version numbers, plist encoding and
// executable size. Only bundles whose write succeeds are counted.
Summary generate(const Options &options)
{
    Summary summary;
    std::mt19937 random(options.seed);
    // Maps the generator onto 0..n-1 by remainder; n must be positive.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };

    QStringList usedPaths;
    const int awkwardCount = int(std::size(awkwardNames));
    for (int i = 0; i < options.bundleCount; ++i) {
        const FormatFolder &format = formatFolders[pick(int(std::size(formatFolders)))];
        const VendorInfo &vendor = vendors[pick(int(std::size(vendors)))];
        // The awkward names are used in order while i is below their count. Only the other branch
        // draws from the generator, so changing that list shifts every later pick. A generated
        // name looks like "Velvet Delay 37"; the trailing index keeps names, and so paths,
        // distinct.
        QString name = i < awkwardCount ? QString::fromUtf8(awkwardNames[i])
                                         : QStringLiteral("%1 %2 %3")
                                               .arg(QString::fromLatin1(nameParts1[pick(16)]),
                                                    QString::fromLatin1(nameParts2[pick(16)]))
                                               .arg(i);
        // Most bundles sit in the system folders, some in the home folder; about a third in a vendor folder.
        const bool inHome = pick(5) == 0;
        QString folder = (inHome ? options.home : options.root) + QString::fromLatin1(format.folder);
        if (pick(3) == 0)
            folder += QLatin1Char('/') + QString::fromUtf8(vendor.folder);
        // About one bundle in four gets ".disabled" appended after its format extension.
        const bool disabled = pick(4) == 0;
        QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + QString::fromLatin1(format.extension);
        if (disabled)
            path += QStringLiteral(".disabled");
        // The trailing index keeps identifiers unique even when two names sanitize alike, e.g.
        // com.u-he.velvetdelay37.
        const QString identifier = QString::fromLatin1(vendor.identifierPrefix) + QLatin1Char('.')
                                   + sanitizedIdentifier(name) + QString::number(i);
        // Major 1–9, minor 0–19, patch 0–9.
        const QString version = QStringLiteral("%1.%2.%3").arg(1 + pick(9)).arg(pick(20)).arg(pick(10));
        // Half the plists are binary, and executables run from 512 to 66,047 bytes with a Mach-O
        // head from sampleArchitectures.
        if (writeBundle(path, identifier, version, QString::fromUtf8(vendor.copyright), pick(2) == 0,
                        512 + pick(64 * 1024), machOExecutable(sampleArchitectures(i)))) {
            ++summary.bundles;
            summary.disabled += disabled ? 1 : 0;
        }
    }

    // Four shell bundles with binary plists go under the Waves application folder, plus one VST3
    // WaveShell. Identifiers come from the sanitized names, so "SSL E-Channel" gives
    // com.waves.sslechannel.
    if (options.withWaves) {
        const QString waves = options.root + QStringLiteral("/Applications/Waves/Plug-Ins V15");
        const char *const shells[] = {"CLA-76", "H-Reverb", "SSL E-Channel", "Abbey Road Chambers"};
        for (const char *shell : shells) {
            const QString name = QString::fromLatin1(shell);
            if (writeBundle(waves + QLatin1Char('/') + name + QStringLiteral(".bundle"),
                            QStringLiteral("com.waves.") + sanitizedIdentifier(name), QStringLiteral("15.0.1"),
                            QStringLiteral("Copyright © 2024 Waves Audio Ltd."), true, 2048))
                ++summary.bundles;
        }
        writeBundle(options.root + QStringLiteral("/Library/Audio/Plug-Ins/VST3/WaveShell1-VST3 15.0.vst3"),
                    QStringLiteral("com.waves.waveshell.vst3"), QStringLiteral("15.0.0"),
                    QStringLiteral("Copyright © 2024 Waves Audio Ltd."), false, 4096);
        ++summary.bundles;
    }

    // Six applications go under the root, one Cubase inside a Steinberg subfolder rather than
    // directly in Applications. A path is added to hostApps only if its bundle was written.
    if (options.withHosts) {
        const std::pair<const char *, const char *> hosts[] = {
            {"/Applications/Logic Pro.app", "com.apple.logic10"},
            {"/Applications/Cubase 14.app", "com.steinberg.cubase14"},
            {"/Applications/Steinberg/Cubase 13.app", "com.steinberg.cubase13"},
            {"/Applications/REAPER.app", "com.cockos.reaper"},
            {"/Applications/Sibelius.app", "com.avid.sibelius"},
            {"/Applications/Waveform 13.app", "com.tracktion.waveform13"},
        };
        for (const auto &[path, identifier] : hosts) {
            const QString appPath = options.root + QString::fromUtf8(path);
            if (writeApplication(appPath, QString::fromLatin1(identifier)))
                summary.hostApps.append(appPath);
        }
    }
    return summary;
}

// dir is declared before root and home, so it is constructed first and its path exists when they
// are initialised; reordering the members would break this. Generation uses the Options defaults
// for seed and Waves, and everything goes away with dir when the object is destroyed.
TemporaryLibrary::TemporaryLibrary(int bundleCount, bool withHosts)
    : root(dir.path() + QStringLiteral("/root")), home(dir.path() + QStringLiteral("/home"))
{
    Options options;
    options.root = root;
    options.home = home;
    options.bundleCount = bundleCount;
    options.withHosts = withHosts;
    summary = generate(options);
}

} // namespace SampleLibrary
