#pragma once

#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

// The defaults file on the disk: its lock, the copies of a damaged file and one write of changes into it.
namespace DefaultsFile {

// Keeps a damaged file's bytes beside it, under a name no earlier copy has: "<file>.damaged", then
// "<file>.damaged-2" and on. A copy holding the same bytes already is the copy. Nothing when no copy could be made.
std::optional<QString> keepDamagedCopy(const QString &path, const QByteArray &bytes);

// Held while one process rewrites the defaults file: an exclusive lock on a file beside it, shared by every process
// and every defaults object of the file. Closing the descriptor releases it.
class DefaultsFileLock {
public:
    DefaultsFileLock(const QString &path, std::chrono::milliseconds wait);
    ~DefaultsFileLock();
    DefaultsFileLock(const DefaultsFileLock &) = delete;
    DefaultsFileLock &operator=(const DefaultsFileLock &) = delete;

    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

// One write of the file under its lock: the file as it is now, with these changes put in.
JsonFileUserDefaults::WriteOutcome writeDefaultsChanges(const QString &path,
                                                        const QMap<QString, JsonFileUserDefaults::Change> &changes,
                                                        std::chrono::milliseconds lockWait);

} // namespace DefaultsFile
