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

    // A folder's path with repeated separators and "." components left out and no trailing separator ("/" stays
    // "/"), so that one folder has one text whichever way it was written. ".." stays: through a symbolic link it
    // is not the folder's textual parent.
    static QString folderText(const QString &path);
    // The path of the entry `name` in `folder`: joined by one separator, also when the folder's text ends in one
    // ("/", "X/"). With an empty name, the folder's text ready for names to follow.
    static QString joined(const QString &folder, QStringView name);
    // The file a path leads to, every link in it followed, also when the file or some of its folders do not exist
    // yet: two spellings of one file give one path, the one the system opens for either. Resolved as the kernel
    // resolves it: a link before a ".." after it, a relative link's target from the link's folder, at most 40 links
    // (a path with more, a loop of links, stays as given, made absolute: nothing opens there). The settings'
    // reading, their lock, their writes and the one-copy guard all go by it.
    static QString resolvedFile(const QString &path);

private:
    QString m_root;
    QString m_home;
};
