#pragma once

#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The defaults file on the disk: its lock, the copies of a damaged file and one write of changes into it.
namespace DefaultsFile {

// Keeps a damaged file's bytes beside it, under a name no earlier copy has: "<file>.damaged", then
// "<file>.damaged-2" and on. A copy holding the same bytes already is the copy. Nothing when no copy could be made.
std::optional<QString> keepDamagedCopy(const QString &path, const QByteArray &bytes);

// How long to wait for another process to release the lock.
struct LockWait {
    std::chrono::milliseconds wait{0};
    std::function<bool()> giveUp; // asked between tries: true ends the wait at once
    std::function<void()> pause;  // between tries; none: a short sleep
};

// The lock of the file a resolved path names, beside it.
QString lockPathOf(const QString &resolvedPath);

// Held while one process rewrites the defaults file: an exclusive lock on a file beside it, shared by every process
// and every defaults object of the file. Closing the descriptor releases it.
class DefaultsFileLock {
public:
    DefaultsFileLock(const QString &path, const LockWait &wait);
    ~DefaultsFileLock();
    DefaultsFileLock(const DefaultsFileLock &) = delete;
    DefaultsFileLock &operator=(const DefaultsFileLock &) = delete;

    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

struct WriteRequest {
    QString path; // as the user gave it; the write goes to the file it leads to
    LockWait lockWait;
    JsonFileUserDefaults::Held held;
    QHash<QString, DefaultsMergeRule> rules;
};

// One write of the file under its lock: the file as it is now, with these changes merged in (DefaultsMerge). When
// the write fails, the changes note what the file held for their keys.
JsonFileUserDefaults::WriteOutcome writeDefaultsChanges(const WriteRequest &request,
                                                        QMap<QString, JsonFileUserDefaults::Change> &changes);

// Removes the temporary files a write of this file left behind when its process was killed.
void removeStaleTemporaries(const QString &resolvedPath);

} // namespace DefaultsFile
