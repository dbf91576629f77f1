#pragma once

#include <QString>
#include <QStringList>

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

// One bundle with Contents/Info.plist and an executable of the given size; the helper the fixtures share.
bool writeBundle(const QString &bundlePath, const QString &identifier, const QString &version,
                 const QString &copyright, bool binaryPlist, int executableBytes = 64);
// A ".app" bundle with the given identifier.
bool writeApplication(const QString &appPath, const QString &identifier, const QString &version = QStringLiteral("1.0"));

} // namespace SampleLibrary
