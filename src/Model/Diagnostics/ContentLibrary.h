#pragma once

#include "Platform/Paths.h"

#include <QList>
#include <QString>
#include <QStringList>

class FileOperations;

// A vendor's sound-content library: where it may be installed and which application manages it.
struct ContentLibrary {
    QString id;        // the library's name, also the key of its measured size
    QString detail;    // what it holds (the same English text in every language)
    QStringList paths; // absolute folders where it may be installed, already below the root prefix or the home
    QString managerID; // bundle identifier of the vendor's manager application

    friend bool operator==(const ContentLibrary &, const ContentLibrary &) = default;

    // Every library the system knows, in its fixed order, with its folders placed below the root and the home.
    static QList<ContentLibrary> table(const Paths &paths);
    // The libraries with at least one existing folder, in table order; the disk is asked afresh on each call.
    static QList<ContentLibrary> known(const Paths &paths, const FileOperations &files);

    // The folders of `paths` that exist now (following links), in order.
    QStringList existingPaths(const FileOperations &files) const;
};

size_t qHash(const ContentLibrary &library, size_t seed = 0);
