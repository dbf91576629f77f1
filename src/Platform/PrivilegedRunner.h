#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Runs a generated shell script with administrator rights, after the system asks for the password. The runner is
// handed the script's text, never a file: a file of the user's could be swapped by another process of the same user
// between writing and running, and would then run as root. Returns what the script printed on standard output, or
// nothing when the user cancelled, was not authorised, or the script could not be started.
class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;
    virtual std::optional<QString> run(const QString &scriptText) = 0;
};

// The runner of this platform: osascript on macOS, pkexec elsewhere.
std::shared_ptr<PrivilegedRunner> systemPrivilegedRunner();

// Runs a program with an argument list (no shell in between) and waits for it however long the password dialog
// takes: its standard output when it exits normally with status 0, otherwise nothing. `standardInput`, when given,
// is what the program reads on its standard input: a copy made before the start that nothing can change any more,
// which a process cannot rewrite under it as it can a file. Without it the program reads nothing.
std::optional<QString> runToCompletion(const QString &program, const QStringList &arguments,
                                       const std::optional<QByteArray> &standardInput = std::nullopt);

// Runs the script with bash as the current user, without asking for anything: for tests and fixture trees.
class UnprivilegedScriptRunner final : public PrivilegedRunner {
public:
    std::optional<QString> run(const QString &scriptText) override;
};

#if defined(Q_OS_MACOS)
// do shell script … with administrator privileges, through osascript. AppleScript gives the command no standard
// input, so the script goes into a private file whose digest the privileged command checks on a copy of its own
// before it runs that copy.
class OsascriptRunner final : public PrivilegedRunner {
public:
    std::optional<QString> run(const QString &scriptText) override;
};
#else
// polkit's pkexec running "/bin/bash -s", which reads the script from its standard input. Status 126 (the dialog
// was dismissed) and 127 (not authorised, or no authentication agent) give nothing, as does any other failure.
class PkexecRunner final : public PrivilegedRunner {
public:
    explicit PkexecRunner(QString program = QStringLiteral("/usr/bin/pkexec")) : m_program(std::move(program)) {}
    std::optional<QString> run(const QString &scriptText) override;

private:
    QString m_program;
};
#endif
