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

// Reads the bundle's executable (found through its Info.plist) and tells which families it holds code for; none
// when the executable cannot be found or is not a Mach-O file. The bundle may carry the ".disabled" suffix.
std::optional<Architectures> bundleArchitectures(const QString &bundlePath);

// The same executable described by architecture names as the platform's tools print them ("x86_64 arm64",
// "arm64e", "i386", "ppc"), in the file's order; empty when it is not a Mach-O file.
QStringList bundleArchitectureNames(const QString &bundlePath);
