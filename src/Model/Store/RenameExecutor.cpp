#include "Model/Store/RenameExecutor.h"

#include "Model/Types/PrivilegedScript.h"
#include "Platform/FileOperations.h"
#include "Platform/PrivilegedRunner.h"

#include <QHash>

#include <cerrno>

namespace {

QString parentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

std::optional<ApplyResult> RenameExecutor::execute(const QList<RenameMove> &moves, FileOperations &files,
                                                   PrivilegedRunner &runner)
{
    QHash<QString, bool> writable; // most renames share a handful of folders
    bool allWritable = true;
    for (const RenameMove &move : moves) {
        const QString folder = parentFolder(move.from);
        auto known = writable.constFind(folder);
        if (known == writable.cend())
            known = writable.insert(folder, files.isWritableDirectory(folder));
        if (!*known) {
            allWritable = false;
            break;
        }
    }

    int ok = 0;
    QList<RenameMove> privileged;
    QList<RenameFailure> unmendable;
    for (const RenameMove &move : moves) {
        if (allWritable) {
            const int error = files.renameNoReplace(move.from, move.to);
            if (error == 0)
                ++ok;
            else if (error == EACCES || error == EPERM || error == EROFS)
                privileged.append(move);
            else
                unmendable.append({move, error});
            continue;
        }
        // Not tried directly: what the disk already shows, administrator's rights would not change either. A text
        // that does not encode to its path's bytes would name another entry.
        if (!encodesExactly(move.from) || !encodesExactly(move.to))
            unmendable.append({move, EILSEQ});
        else if (files.entryError(move.from) == ENOENT)
            unmendable.append({move, ENOENT});
        else if (files.entryExists(move.to))
            unmendable.append({move, EEXIST});
        else
            privileged.append(move);
    }
    const int refused = int(unmendable.size());
    if (privileged.isEmpty())
        return ApplyResult{ok, refused, unmendable};

    const std::optional<ApplyResult> run = executePrivileged(privileged, files, runner);
    if (!run) {
        if (ok == 0 && refused == 0)
            return std::nullopt;
        return ApplyResult{ok, int(privileged.size()) + refused, unmendable};
    }
    return ApplyResult{ok + run->ok, run->fail + refused, unmendable};
}

std::optional<ApplyResult> RenameExecutor::executePrivileged(const QList<RenameMove> &moves,
                                                             FileOperations &files, PrivilegedRunner &runner)
{
    QList<bool> presentBefore;
    presentBefore.reserve(moves.size());
    for (const RenameMove &move : moves)
        presentBefore.append(files.entryExists(move.from));

    // The runner gets the text itself: a file of ours could be swapped by another process before root runs it.
    const std::optional<QString> output = runner.run(PrivilegedScript::scriptText(moves));

    if (output) {
        if (const auto counted = PrivilegedScript::parseOutput(*output))
            return counted;
    }
    // The counts are unknown: the disk tells which renames happened. A rename is done when its source, there
    // before the run, is gone and its target is there.
    int done = 0;
    for (qsizetype i = 0; i < moves.size(); ++i) {
        if (presentBefore[i] && !files.entryExists(moves[i].from) && files.entryExists(moves[i].to))
            ++done;
    }
    // A run that was cancelled or never started changed nothing.
    if (!output && done == 0)
        return std::nullopt;
    return ApplyResult{done, int(moves.size()) - done};
}
