#pragma once

#include <QString>

// Where the macOS folders of the system live on this machine. Every "/Library/…" or "/Applications/…" path goes
// through system(), so that tests and the sample library can build a whole fixture tree under a temporary root
// and nothing ever touches the real system folders.
class Paths {
public:
    Paths() = default;
    Paths(QString root, QString home);

    // Root from VELMOR_ROOT (empty means "/"), home from VELMOR_HOME, else HOME.
    static Paths fromEnvironment();

    // The root prefix without a trailing slash: "" for the real "/".
    const QString &root() const { return m_root; }
    const QString &home() const { return m_home; }

    // A system path such as "/Library/Audio/Plug-Ins/VST3" below the root prefix.
    QString system(const QString &absolutePath) const { return m_root + absolutePath; }
    // A folder of the same name inside the home folder: home + "/Library/…" (plain concatenation).
    QString inHome(const QString &absolutePath) const { return m_home + absolutePath; }

    // Tilde expanded, redundant separators and dot components removed, no trailing slash.
    QString standardize(const QString &path) const;

private:
    QString m_root;
    QString m_home;
};
