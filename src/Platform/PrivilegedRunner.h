#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Runs a generated shell script with administrator rights, after the system asks for the password. Returns what
// the script printed on standard output, or nothing when the user cancelled, was not authorised, or the script
// could not be started.
class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;
    virtual std::optional<QString> run(const QString &scriptPath) = 0;
};

// The runner of this platform: osascript on macOS, pkexec elsewhere.
std::shared_ptr<PrivilegedRunner> systemPrivilegedRunner();

// Runs a program with an argument list (no shell in between) and waits for it however long the password dialog
// takes: its standard output when it exits normally with status 0, otherwise nothing.
std::optional<QString> runToCompletion(const QString &program, const QStringList &arguments);

// Runs the script with bash as the current user, without asking for anything: for tests and fixture trees.
class UnprivilegedScriptRunner final : public PrivilegedRunner {
public:
    std::optional<QString> run(const QString &scriptPath) override;
};

#if defined(Q_OS_MACOS)
// do shell script … with administrator privileges, through osascript.
class OsascriptRunner final : public PrivilegedRunner {
public:
    std::optional<QString> run(const QString &scriptPath) override;
};
#else
// polkit's pkexec running /bin/bash on the script. Status 126 (the dialog was dismissed) and 127 (not authorised,
// or no authentication agent) give nothing, as does any other failure.
class PkexecRunner final : public PrivilegedRunner {
public:
    explicit PkexecRunner(QString program = QStringLiteral("/usr/bin/pkexec")) : m_program(std::move(program)) {}
    std::optional<QString> run(const QString &scriptPath) override;

private:
    QString m_program;
};
#endif
