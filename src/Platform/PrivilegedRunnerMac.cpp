#include "Platform/PrivilegedRunner.h"

#if defined(Q_OS_MACOS)

#include "Model/Types/PrivilegedScript.h"

std::optional<QString> OsascriptRunner::run(const QString &scriptPath)
{
    // A cancelled password dialog is AppleScript error -128, which makes osascript exit with status 1.
    return runToCompletion(QStringLiteral("/usr/bin/osascript"),
                           {QStringLiteral("-e"), PrivilegedScript::appleScriptSource(scriptPath)});
}

std::shared_ptr<PrivilegedRunner> systemPrivilegedRunner()
{
    return std::make_shared<OsascriptRunner>();
}

#endif
