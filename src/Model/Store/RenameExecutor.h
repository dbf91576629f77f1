#pragma once

#include "Model/Types/Renames.h"

#include <optional>

class FileOperations;
class PrivilegedRunner;

// Carries out an apply's renames, on a worker thread; touches no store state.
namespace RenameExecutor {

// Renames directly when every source folder is writable and hands what failed for want of permission (EACCES,
// EPERM, EROFS) to one privileged run; one unwritable folder sends the whole batch there, but for the renames whose
// source is gone or whose target is taken. Other failures are unmendable and never cost a password.
std::optional<ApplyResult> execute(const QList<RenameMove> &moves, FileOperations &files, PrivilegedRunner &runner);
std::optional<ApplyResult> executePrivileged(const QList<RenameMove> &moves, FileOperations &files,
                                             PrivilegedRunner &runner);

} // namespace RenameExecutor
