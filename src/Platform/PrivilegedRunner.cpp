#include "Platform/PrivilegedRunner.h"

#include <QProcess>

std::optional<QString> runToCompletion(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1))
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QString> UnprivilegedScriptRunner::run(const QString &scriptPath)
{
    return runToCompletion(QStringLiteral("/bin/bash"), {scriptPath});
}
