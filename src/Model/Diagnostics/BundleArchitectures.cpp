/*
 * Finds a plug-in bundle's executable and reports which processor families its Mach-O slices hold.
 * Both public readers go through bundleExecutablePath and then hand the file to MachOHeader.
 * bundleArchitectures accepts a name guessed from the bundle and reduces the slices to two flags.
 * bundleArchitectureNames trusts only Info.plist and keeps every slice's name.
 */
#include "Model/Diagnostics/BundleArchitectures.h"

#include "Model/Types/PluginModel.h"
#include "Platform/FileOperations.h"
#include "Platform/MachOHeader.h"
#include "Platform/PlistStrings.h"
#include "Platform/PropertyList.h"
#include "Platform/RawFileSystem.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace {

// None when Info.plist cannot be read within PropertyList::maxFileSize or PlistStrings cannot
// parse it. Otherwise it gives the one value read for the key, which may itself be empty of a
// value.
std::optional<QString> declaredExecutableName(const QString &bundlePath)
{
    // Kept per thread: a check reads one Info.plist per bundle, on several threads at once.
    thread_local QByteArray buffer;
    if (!RawFileSystem::readFile(QFile::encodeName(bundlePath + QStringLiteral("/Contents/Info.plist")).constData(),
                                 buffer, PropertyList::maxFileSize))
        return std::nullopt;
    static constexpr std::array<QByteArrayView, 1> keys{QByteArrayView("CFBundleExecutable")};
    std::array<std::optional<QString>, 1> values;
    if (!PlistStrings::read(buffer, keys, values))
        return std::nullopt;
    return values[0];
}

QString bundleNameWithoutExtension(const QString &bundlePath)
{
    QString name = bundlePath.mid(bundlePath.lastIndexOf(QLatin1Char('/')) + 1);
    // The disabled suffix is dropped first, in any letter case, and then the last extension. A
    // leading dot is not an extension, so ".Foo" stays whole.
    if (name.endsWith(disabledSuffix, Qt::CaseInsensitive))
        name.chop(disabledSuffix.size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

std::optional<QString> bundleExecutablePath(const QString &bundlePath, ExecutableLookup lookup)
{
    // A text that does not encode to its bundle's bytes (a name that is not UTF-8) would read another bundle.
    if (!encodesExactly(bundlePath))
        return std::nullopt;
    QString bundle = bundlePath;
    // Trailing slashes would leave an empty last component for the name fallback, so
    // "/Lib/Foo.vst3/" becomes "/Lib/Foo.vst3". A lone "/" is kept.
    while (bundle.size() > 1 && bundle.endsWith(QLatin1Char('/')))
        bundle.chop(1);
    std::optional<QString> name = declaredExecutableName(bundle);
    // The fallback applies only when no name was read. A declared name that is empty or holds "/"
    // is refused below, not replaced by the bundle's name.
    if (!name && lookup == ExecutableLookup::bundleNameFallback)
        name = bundleNameWithoutExtension(bundle);
    if (!name || !isPlainFileName(*name))
        return std::nullopt;
    return bundle + QStringLiteral("/Contents/MacOS/") + *name;
}

std::optional<Architectures> bundleArchitectures(const QString &bundlePath)
{
    const std::optional<QString> executable = bundleExecutablePath(bundlePath, ExecutableLookup::bundleNameFallback);
    if (!executable)
        return std::nullopt;
    const QList<MachOHeader::Slice> slices = MachOHeader::readFile(QFile::encodeName(*executable).constData());
    // An unreadable file and one that is not Mach-O both give no slices, so the answer is none
    // rather than two false flags.
    if (slices.isEmpty())
        return std::nullopt;
    const auto holds = [&slices](std::uint32_t cpuType) {
        return std::any_of(slices.begin(), slices.end(),
                           [cpuType](const MachOHeader::Slice &slice) { return slice.cpuType == cpuType; });
    };
    return Architectures{holds(MachOHeader::cpuTypeArm64), holds(MachOHeader::cpuTypeX86_64)};
}

QStringList bundleArchitectureNames(const QString &bundlePath)
{
    const std::optional<QString> executable = bundleExecutablePath(bundlePath, ExecutableLookup::infoPlistOnly);
    if (!executable)
        return {};
    return MachOHeader::architectureNames(MachOHeader::readFile(QFile::encodeName(*executable).constData()));
}
