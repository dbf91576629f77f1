#pragma once

#include "Model/Types/Renames.h"

#include <QList>
#include <QString>

#include <optional>

// The bash script that carries out a batch of renames with administrator rights, the command that runs it, and
// the reading of what it prints. The script and the AppleScript command are read by other programs, so their text
// is fixed to the character.
namespace PrivilegedScript {

// The script's file name inside the private folder each run on macOS gets.
inline const QString fileName = QStringLiteral("velmor_apply.sh");

// The text in single quotes, every single quote inside written as '\'' (close, escaped quote, reopen). Inside
// single quotes the shell takes every other character literally, newlines included.
QString shellQuoted(const QString &text);

// One line per rename that counts itself into ok or fail, then "echo "$ok $fail"" and "exit 0". A rename whose
// target is taken counts as failed and leaves both paths as they were: a bare mv would move the bundle into an
// existing folder of that name and call it a success. A path that is not absolute counts as failed without
// running anything, because its meaning would depend on the working folder of the privileged shell.
QString scriptText(const QList<RenameMove> &moves);

// The privileged shell command that runs the script file only as it was written: it copies the file into a new
// file of its own (made by root, so no user can change it), checks the copy's SHA-256 digest against `digest`
// (lower-case hex) and runs that copy with bash. A file swapped or changed after it was written runs nothing and the
// command fails. The copy is removed afterwards, and the command ends with the script's status.
QString verifiedRunCommand(const QString &scriptPath, const QString &digest);

// do shell script "<verifiedRunCommand>" with administrator privileges, the shell command escaped as an
// AppleScript string literal (backslashes doubled, then double quotes escaped).
QString appleScriptSource(const QString &scriptPath, const QString &digest);

// The script's output: two decimal counts separated by spaces, with whitespace at both ends ignored. Anything
// else gives nothing: the caller then has to find out what happened another way.
std::optional<ApplyResult> parseOutput(const QString &output);

} // namespace PrivilegedScript
