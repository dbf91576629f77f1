#pragma once

#include <QString>

#include <optional>

// Runs a generated shell script with administrator rights, after the system asks for the password. Returns what
// the script printed on standard output, or nothing when the user cancelled, was not authorised, or the script
// could not be started.
class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;
    virtual std::optional<QString> run(const QString &scriptPath) = 0;
};
