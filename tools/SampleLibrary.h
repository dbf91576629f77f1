#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <memory>

// Builds a realistic plug-in installation under a root and a home folder: bundles of every format, enabled and
// disabled, in vendor subfolders, with XML and binary Info.plist files, Waves shells, a few host applications,
// and names with spaces, quotes, "$", backticks and non-ASCII letters.
namespace SampleLibrary {

struct Options {
    QString root;  // stands for "/"
    QString home;  // the user's home folder
    int bundleCount = 200;
    unsigned seed = 1;
    bool withHosts = true;
    bool withWaves = true;
};

struct Summary {
    int bundles = 0;  // plug-in bundles written (enabled and disabled)
    int disabled = 0;
    QStringList hostApps; // application bundle paths
};

Summary generate(const Options &options);

// One bundle with Contents/Info.plist and an executable of the given size that starts with `executableHead`
// (filler bytes without it); the helper the fixtures share.
bool writeBundle(const QString &bundlePath, const QString &identifier, const QString &version,
                 const QString &copyright, bool binaryPlist, int executableBytes = 64,
                 const QByteArray &executableHead = {});

// A small well-formed Mach-O executable of at least `size` bytes for the given processor types (the numbers of
// MachOHeader): one type gives a thin file (little-endian, big-endian for PowerPC), several a universal file with
// 32-bit entries (64-bit ones with `fat64`), each slice a thin header of its own.
QByteArray machOExecutable(const QList<std::uint32_t> &cpuTypes, qsizetype size = 0, bool fat64 = false);
// A ".app" bundle with the given identifier.
bool writeApplication(const QString &appPath, const QString &identifier, const QString &version = QStringLiteral("1.0"));

// A library generated into a temporary folder that goes with the object: `root` stands for "/", `home` for the
// home folder.
struct TemporaryLibrary {
    explicit TemporaryLibrary(int bundleCount, bool withHosts = false);

    QTemporaryDir dir;
    QString root;
    QString home;
    Summary summary;
};

// What benchmarks run on: one `Library` (made from a bundle count) of each size, made the first time it is asked
// for and kept for the whole run, so that generating it is never measured.
template <typename Library>
Library &keptPerSize(int bundleCount)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    std::unique_ptr<Library> &slot = libraries[bundleCount];
    if (!slot)
        slot = std::make_unique<Library>(bundleCount);
    return *slot;
}

} // namespace SampleLibrary
