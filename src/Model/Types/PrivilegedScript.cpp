/*
 * Turns a batch of renames into a bash script, wraps the written script file in a shell command
 * that verifies it and runs it with administrator rights, and reads back the counts the script
 * prints. Every path and the digest reach the shell through shellQuoted. The digest passed in must
 * be the SHA-256 of the exact bytes written, or nothing runs.
 */
#include "Model/Types/PrivilegedScript.h"

#include "Platform/FileOperations.h"

#include <limits>

namespace PrivilegedScript {

// The result is a single shell word. For example, it's becomes 'it'\''s'.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString scriptText(const QList<RenameMove> &moves)
{
    QString script = QStringLiteral("#!/bin/bash\nok=0; fail=0\n");
    for (const RenameMove &move : moves) {
        // A text that does not encode to its path's bytes would move whatever the other bytes name.
        if (!move.from.startsWith(QLatin1Char('/')) || !move.to.startsWith(QLatin1Char('/'))
            || !encodesExactly(move.from) || !encodesExactly(move.to)) {
            // A refused move still counts, so ok plus fail equals the number of moves.
            script += QLatin1String("fail=$((fail+1))\n");
            continue;
        }
        const QString from = shellQuoted(move.from);
        const QString to = shellQuoted(move.to);
        // mv -n alone is not enough: it skips a taken target and still exits 0, so the target is tested before
        // and the source after.
        script += QLatin1String("[ ! -e ") + to + QLatin1String(" ] && [ ! -L ") + to + QLatin1String(" ] && mv -n ")
                  + from + QLatin1Char(' ') + to + QLatin1String(" 2>/dev/null && [ ! -e ") + from
                  + QLatin1String(" ] && [ ! -L ") + from
                  + QLatin1String(" ] && ok=$((ok+1)) || fail=$((fail+1))\n");
    }
    // Because the script exits 0, a nonzero status from the command reports a failed copy, check
    // or run rather than a failed rename.
    script += QLatin1String("echo \"$ok $fail\"\nexit 0\n");
    return script;
}

QString verifiedRunCommand(const QString &scriptPath, const QString &digest)
{
    // shasum prints the digest of its standard input followed by two spaces and "-".
    return QLatin1String("copy=$(/usr/bin/mktemp /tmp/velmor-apply.XXXXXXXX) && /bin/cat ") + shellQuoted(scriptPath)
           + QLatin1String(" > \"$copy\" && [ \"$(/usr/bin/shasum -a 256 < \"$copy\")\" = ")
           + shellQuoted(digest + QLatin1String("  -"))
           + QLatin1String(" ] && /bin/bash \"$copy\"; status=$?; /bin/rm -f \"$copy\"; exit $status");
}

QString appleScriptSource(const QString &scriptPath, const QString &digest)
{
    QString command = verifiedRunCommand(scriptPath, digest);
    // Backslashes are doubled first. Escaping quotes first would turn each " into \\", and that
    // quote would then end the AppleScript string.
    command.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    command.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1String("do shell script \"") + command + QLatin1String("\" with administrator privileges");
}

namespace {

std::optional<int> count(const QString &piece)
{
    qint64 value = 0;
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // value is at most the int maximum before each step, so the qint64 cannot overflow;
        // "2147483648" gives nothing.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return int(value);
}

} // namespace

std::optional<ApplyResult> parseOutput(const QString &output)
{
    // Splitting is on spaces only: "3  1\n" gives 3 and 1, while "3\t1" stays one piece and fails.
    const QStringList pieces = output.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto ok = count(pieces[0]);
    const auto fail = count(pieces[1]);
    if (!ok || !fail)
        return std::nullopt;
    return ApplyResult{*ok, *fail};
}

} // namespace PrivilegedScript
