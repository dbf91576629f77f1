#include "Platform/DefaultsFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/DefaultsJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace DefaultsFile {

using namespace DefaultsJson;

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

DefaultsFileLock::DefaultsFileLock(const QString &path, std::chrono::milliseconds wait)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666))
{
    if (m_fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

DefaultsFileLock::~DefaultsFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

JsonFileUserDefaults::WriteOutcome writeDefaultsChanges(const QString &path,
                                                        const QMap<QString, JsonFileUserDefaults::Change> &changes,
                                                        std::chrono::milliseconds lockWait)
{
    JsonFileUserDefaults::WriteOutcome outcome;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return outcome;
    const DefaultsFileLock lock(path + QStringLiteral(".lock"), lockWait);
    if (!lock.held())
        return outcome;

    // Whole member texts by key, in the order of the keys.
    QMap<QString, QByteArray> members;
    QByteArray current;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return outcome;
        current = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return outcome;
        if (const std::optional<DefaultsFileContent> content = readDefaultsText(current)) {
            for (auto it = content->object.begin(); it != content->object.end(); ++it) {
                const auto text = content->texts.constFind(it.key());
                members.insert(it.key(), text != content->texts.cend() ? memberTextOf(it.key(), *text)
                                                                       : memberText(it.key(), it.value()));
            }
        } else {
            // Nothing the user had is lost: the damaged file is replaced only once its copy exists.
            const std::optional<QString> copy = keepDamagedCopy(path, current);
            if (!copy)
                return outcome;
            outcome.damagedCopy = *copy;
        }
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!it->value)
            members.remove(it.key());
        else if (!it->text.isEmpty())
            members.insert(it.key(), memberTextOf(it.key(), it->text));
        else
            members.insert(it.key(), memberText(it.key(), toJson(*it->value)));
    }
    // Written member by member in the indented document's form, so a value read from the file can go back as its
    // own text.
    QByteArray bytes = "{\n";
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        bytes += *it;
        bytes += std::next(it) != members.cend() ? ",\n" : "\n";
    }
    bytes += "}\n";
    outcome.written = bytes == current || !AtomicFile::write(path, bytes);
    return outcome;
}
} // namespace DefaultsFile
