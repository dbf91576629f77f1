#include "Platform/PrivilegedRunner.h"

#if !defined(Q_OS_MACOS)

std::optional<QString> PkexecRunner::run(const QString &scriptPath)
{
    // The exit status of the script itself is always 0, so any other status is pkexec's own refusal.
    return runToCompletion(m_program, {QStringLiteral("/bin/bash"), scriptPath});
}

std::shared_ptr<PrivilegedRunner> systemPrivilegedRunner()
{
    return std::make_shared<PkexecRunner>();
}

#endif
