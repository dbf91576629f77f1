#pragma once

#include "Localization.h"
#include "Platform/Paths.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Clock;
class FileOperations;
class ItemMover;
class Workspace;

// A host application's cache of scanned plug-ins. Resetting it moves its files into a dated backup folder, so the
// host scans again on its next launch and nothing is deleted.
struct HostCache {
    QString id;             // the host's name, also the start of the backup folder's name
    QStringList bundleIDs;  // the host application's bundle identifiers
    QStringList paths;      // the cache's files and folders
    QString detail;         // one line under the name, in the store's language

    friend bool operator==(const HostCache &, const HostCache &) = default;

    // The folder in the home under which the backups are made.
    static QString backupRoot(const Paths &paths);

    // The caches present on this computer (at least one existing path), in the order Cubase, Pro Tools, Sibelius.
    // Folders are listed afresh; one that cannot be listed counts as empty.
    static QList<HostCache> known(const Paths &paths, const FileOperations &files, Lang lang);

    // The paths that exist now, in order.
    QStringList existing(const FileOperations &files) const;
    // The installed host application (the newest installed version of a known host), if any.
    std::optional<QString> appURL(const Workspace &workspace) const;
    // True when any running application's identifier begins with one of the identifiers without its trailing
    // digits, so every version of the host counts.
    bool isRunning(const Workspace &workspace) const;

    struct MoveFailure {
        QString path;  // the item that stayed, or the backup folder that could not be made
        int error = 0; // errno
        friend bool operator==(const MoveFailure &, const MoveFailure &) = default;
    };
    struct BackupResult {
        QString folder;                    // the dated backup folder; empty when it could not be made
        std::optional<MoveFailure> error; // the first failure; items moved before it stay in the folder
    };
    // Moves every existing path into root/"<id> yyyy-MM-dd HH.mm.ss" (local time), which is made or, within the
    // same second, reused. Nothing there is ever replaced: two paths of one cache that share a name go into
    // sub-folders named after their parent folders, and a name already taken gets " 2", " 3", ... Across file
    // systems an item is copied whole before its source is removed.
    BackupResult moveToBackup(const QString &root, const Clock &clock, const FileOperations &files,
                              ItemMover &mover) const;
};
