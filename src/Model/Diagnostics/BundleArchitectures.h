#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Which processor families a plug-in's executable holds code for.
struct Architectures {
    bool arm = false;
    bool intel = false;
    friend bool operator==(const Architectures &, const Architectures &) = default;
};

// Plug-in id to what its executable holds; plug-ins whose bundle gave no answer have no entry.
using ArchitectureMap = QHash<QString, Architectures>;

// How a bundle's executable is found: always through "CFBundleExecutable" in Contents/Info.plist, naming a file in
// Contents/MacOS. Without that key (or without a readable Info.plist) the system's bundle loader takes the bundle's
// own name without its extension; `infoPlistOnly` finds nothing then. A name holding "/" or being "." or ".." is
// refused either way: it would point outside Contents/MacOS.
enum class ExecutableLookup { infoPlistOnly, bundleNameFallback };

// The path of the bundle's executable, or none. Whether a file exists there is not checked. A ".disabled" bundle
// is looked up like the bundle it stands for.
std::optional<QString> bundleExecutablePath(const QString &bundlePath, ExecutableLookup lookup);

// Reads the bundle's executable and tells which families it holds code for (arm64, x86_64); none when the
// executable cannot be found or read or is not a Mach-O file. A file holding only other architectures (i386, ppc)
// gives both false.
std::optional<Architectures> bundleArchitectures(const QString &bundlePath);

// The architecture names of the executable named by the bundle's Info.plist, as the platform's tools print them
// ("x86_64", "arm64", "arm64e", "i386", "ppc"), in the file's order; empty when there is no such executable or it
// is not a Mach-O file. Joined with " " they read like the tools' own answer ("x86_64 arm64").
QStringList bundleArchitectureNames(const QString &bundlePath);
