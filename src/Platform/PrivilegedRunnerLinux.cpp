#include "Platform/PrivilegedRunner.h"

#if !defined(Q_OS_MACOS)

std::optional<QString> PkexecRunner::run(const QString &scriptText)
{
    // The exit status of the script itself is always 0, so any other status is pkexec's own refusal. pkexec hands
    // its standard input on to the program it runs.
    return runToCompletion(m_program, {QStringLiteral("/bin/bash"), QStringLiteral("-s")}, scriptText.toUtf8());
}

std::shared_ptr<PrivilegedRunner> systemPrivilegedRunner()
{
    return std::make_shared<PkexecRunner>();
}

#endif
