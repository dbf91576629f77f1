#include "Platform/PrivilegedRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

bool fillDescriptor(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

// A descriptor of a read-only copy of `bytes`, at its start, that no process can change any more: on Linux a
// memory file sealed against every write, elsewhere a temporary file whose name is gone before anything runs.
// -1 when the copy cannot be made whole (a full disk, a size limit).
int unchangeableCopy(const QByteArray &bytes)
{
#if defined(__linux__)
    const int fd = ::memfd_create("velmor-script", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    const bool made = fillDescriptor(fd, bytes)
                      && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
#else
    QByteArray name = QFile::encodeName(QDir::tempPath()) + "/velmor-script-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return -1;
    const bool made = ::unlink(name.constData()) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0
                      && fillDescriptor(fd, bytes);
#endif
    if (!made || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::optional<QString> runToCompletion(const QString &program, const QStringList &arguments,
                                       const std::optional<QByteArray> &standardInput)
{
    int input = -1;
    if (standardInput) {
        input = unchangeableCopy(*standardInput);
        if (input < 0)
            return std::nullopt; // a script cut short must never run
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (input >= 0) {
        // In the child, after QProcess has set up its channels and before the program starts.
        process.setChildProcessModifier([input] { ::dup2(input, STDIN_FILENO); });
    }
    process.start();
    const bool finished = process.waitForStarted(-1) && process.waitForFinished(-1);
    if (input >= 0)
        ::close(input);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QString> UnprivilegedScriptRunner::run(const QString &scriptText)
{
    return runToCompletion(QStringLiteral("/bin/bash"), {QStringLiteral("-s")}, scriptText.toUtf8());
}
