#include "Platform/DefaultsFile.h"
#include "Platform/Paths.h"

#include "Platform/AtomicFile.h"
#include "Platform/DefaultsJson.h"
#include "Platform/DefaultsMerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace DefaultsFile {

std::optional<QString> keepDamagedCopy(const QString &path, const QByteArray &bytes)
{
    for (int number = 1; number <= 1000; ++number) {
        const QString candidate = path + QStringLiteral(".damaged")
                                  + (number == 1 ? QString() : QStringLiteral("-%1").arg(number));
        const QFileInfo earlier(candidate);
        if (earlier.exists() || earlier.isSymLink()) {
            QFile copy(candidate);
            if (earlier.isFile() && earlier.size() == bytes.size() && copy.open(QIODevice::ReadOnly)
                && copy.readAll() == bytes)
                return candidate;
            continue;
        }
        const std::optional<AtomicFile::Failure> failure
            = AtomicFile::write(candidate, bytes, AtomicFile::Existing::keep);
        if (!failure)
            return candidate;
        if (failure->error != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

DefaultsFileLock::DefaultsFileLock(const QString &path, const LockWait &wait)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666))
{
    if (m_fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait.wait;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline || (wait.giveUp && wait.giveUp()))
            return;
        if (wait.pause)
            wait.pause();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DefaultsFileLock::~DefaultsFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString lockPathOf(const QString &resolvedPath)
{
    return resolvedPath + QStringLiteral(".lock");
}

namespace {

// The file as it is now; nothing when it cannot be read. A file that does not exist reads as empty.
std::optional<QByteArray> currentBytes(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Notes, for changes that could not be written, what the file holds for their keys now, when it can be read.
void noteFailure(const QString &path, DefaultsMerge::Changes &changes)
{
    const std::optional<QByteArray> bytes = currentBytes(path);
    if (!bytes)
        return;
    const std::optional<DefaultsJson::DefaultsFileContent> content
        = bytes->isEmpty() && !QFileInfo::exists(path) ? DefaultsJson::DefaultsFileContent{}
                                                       : DefaultsJson::readDefaultsText(*bytes);
    if (content)
        DefaultsMerge::noteFailure(changes, *content);
}

} // namespace

JsonFileUserDefaults::WriteOutcome writeDefaultsChanges(const WriteRequest &request,
                                                        QMap<QString, JsonFileUserDefaults::Change> &changes)
{
    JsonFileUserDefaults::WriteOutcome outcome;
    const QString path = Paths::resolvedFile(request.path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return outcome;
    const DefaultsFileLock lock(lockPathOf(path), request.lockWait);
    if (!lock.held()) {
        // Read without the lock: the file is only ever replaced whole. Whoever holds the lock writes after this.
        noteFailure(path, changes);
        return outcome;
    }

    const std::optional<QByteArray> current = currentBytes(path);
    if (!current)
        return outcome;
    std::optional<DefaultsJson::DefaultsFileContent> content;
    if (QFileInfo::exists(path)) {
        content = DefaultsJson::readDefaultsText(*current);
        if (!content) {
            // Nothing the user had is lost: the damaged file is replaced only once its copy exists.
            const std::optional<QString> copy = keepDamagedCopy(request.path, *current);
            if (!copy)
                return outcome;
            outcome.damagedCopy = *copy;
        }
    } else {
        content.emplace();
    }
    const DefaultsMerge::Merged merged
        = DefaultsMerge::merge(content ? &*content : nullptr, changes, request.held, request.rules);
    outcome.written = !merged.changed || !AtomicFile::write(path, DefaultsMerge::document(merged.members));
    if (!outcome.written && content)
        DefaultsMerge::noteFailure(changes, *content);
    return outcome;
}

void removeStaleTemporaries(const QString &resolvedPath)
{
    // The names AtomicFile gives the files it writes beside this one.
    const QFileInfo file(resolvedPath);
    const QRegularExpression temporary(QStringLiteral("^\\.%1\\.[0-9a-z]+\\.tmp$")
                                           .arg(QRegularExpression::escape(file.fileName())));
    QDir folder = file.absoluteDir();
    QStringList stale;
    const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
    for (const QString &name : folder.entryList({QStringLiteral(".*.tmp")}, filters)) {
        if (temporary.match(name).hasMatch())
            stale.append(name);
    }
    if (stale.isEmpty())
        return;
    // Only while no one writes: a process holding the lock may be writing one of them right now.
    const DefaultsFileLock lock(lockPathOf(resolvedPath), LockWait{});
    if (!lock.held())
        return;
    for (const QString &name : stale)
        folder.remove(name);
}

} // namespace DefaultsFile
