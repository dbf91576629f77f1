/*
 * Tests for PrivilegedScript, which turns a list of renames into a bash script to run as root. It
 * also quotes paths for the shell, wraps the script in an AppleScript command that checks a
 * SHA-256 digest before running it, and reads back the "ok fail" counts the script prints. Pure
 * text checks on scriptText, shellQuoted, appleScriptSource and parseOutput come first. Then the
 * real script runs through RenameExecutor::executePrivileged, with an unprivileged or recording
 * runner, over a fixture tree. Outside macOS, PkexecRunner is driven by a fake pkexec that records
 * or tampers with what it is handed.
 */
#include "ApplyFixture.h"
#include "FileSizeLimit.h"

#include "Model/Types/PrivilegedScript.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using PrivilegedScript::parseOutput;
using PrivilegedScript::shellQuoted;

// Each rename becomes one line: the target must be absent, then `mv -n` runs, then the source must
// be gone, and only then is ok incremented, otherwise fail. The header sets both counters to zero
// and the footer prints them and exits 0.
TEST(PrivilegedScript, OneRenameGivesTheGuardedLineBetweenHeaderAndFooter)
{
    const QString from = QStringLiteral("/Library/Audio/Plug-Ins/Components/A.component");
    const QString to = from + QStringLiteral(".disabled");
    // Both -e and -L are tested on each path because -e follows a symlink, so a dangling link
    // passes `! -e` but fails `! -L`.
    EXPECT_EQ(PrivilegedScript::scriptText({{from, to}}),
              QStringLiteral("#!/bin/bash\n"
                             "ok=0; fail=0\n"
                             "[ ! -e '/Library/Audio/Plug-Ins/Components/A.component.disabled' ] && "
                             "[ ! -L '/Library/Audio/Plug-Ins/Components/A.component.disabled' ] && "
                             "mv -n '/Library/Audio/Plug-Ins/Components/A.component' "
                             "'/Library/Audio/Plug-Ins/Components/A.component.disabled' 2>/dev/null && "
                             "[ ! -e '/Library/Audio/Plug-Ins/Components/A.component' ] && "
                             "[ ! -L '/Library/Audio/Plug-Ins/Components/A.component' ] && "
                             "ok=$((ok+1)) || fail=$((fail+1))\n"
                             "echo \"$ok $fail\"\n"
                             "exit 0\n"));
    // With no renames only the header and footer remain, so the script prints "0 0".
    EXPECT_EQ(PrivilegedScript::scriptText({}), QStringLiteral("#!/bin/bash\nok=0; fail=0\necho \"$ok $fail\"\nexit 0\n"));
}

// Each single quote becomes '\'' (close, escaped quote, reopen), and the whole text is wrapped in
// single quotes. Two quotes in "It''s" give two such groups, and an empty text gives ''. Dollar
// signs, backticks, backslashes and newlines stay literal inside the quotes.
TEST(PrivilegedScript, ShellQuotingEscapesOnlySingleQuotes)
{
    const struct {
        QString text;
        QString quoted;
    } cases[] = {
        {"/Library/Audio/Plug-Ins/VST/Tape's Echo.vst", R"('/Library/Audio/Plug-Ins/VST/Tape'\''s Echo.vst')"},
        {"It''s", R"('It'\'''\''s')"},
        {"'", R"(''\''')"},
        {"", "''"},
        {"$(rm -rf ~) `id` \"x\" \\ \n é", "'$(rm -rf ~) `id` \"x\" \\ \n é'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(shellQuoted(c.text), c.quoted);
    }
}

// The shell command copies the file to a fresh mktemp path and compares shasum's stdin output
// (hex, two spaces, "-") with the given digest. It runs the copy only on a match, then deletes the
// copy and exits with the saved status. Its double quotes are escaped for the AppleScript string
// literal.
TEST(PrivilegedScript, AppleScriptEscapesBackslashesBeforeQuotes)
{
    const QString digest = QStringLiteral("ab12");
    EXPECT_EQ(PrivilegedScript::appleScriptSource(QStringLiteral("/tmp/velmor-x/velmor_apply.sh"), digest),
              QStringLiteral(R"(do shell script "copy=$(/usr/bin/mktemp /tmp/velmor-apply.XXXXXXXX) && )"
                             R"(/bin/cat '/tmp/velmor-x/velmor_apply.sh' > \"$copy\" && )"
                             R"([ \"$(/usr/bin/shasum -a 256 < \"$copy\")\" = 'ab12  -' ] && /bin/bash \"$copy\"; )"
                             R"(status=$?; /bin/rm -f \"$copy\"; exit $status" with administrator privileges)"));
    // A backslash doubled first, then the quote escaped: \" stays two escapes, not three.
    EXPECT_TRUE(PrivilegedScript::appleScriptSource(QStringLiteral(R"(/T\"m'p/velmor_apply.sh)"), digest)
                    .contains(QStringLiteral(R"(/bin/cat '/T\\\"m'\\''p/velmor_apply.sh' > \"$copy\")")));
}

// The command AppleScript runs as root, run here by the system's sh: it runs the file only while it still holds
// the text whose digest it was given, and leaves no copy of its own behind.
TEST(PrivilegedScript, TheMacCommandRunsOnlyTheScriptAsItWasWritten)
{
    // The command calls /usr/bin/shasum by absolute path, so the test cannot run without it.
    if (!QFileInfo(QStringLiteral("/usr/bin/shasum")).isExecutable())
        GTEST_SKIP() << "no /usr/bin/shasum here";
    const QByteArray script = "#!/bin/bash\necho ran\n";
    // The digest covers the exact bytes first written, so any later change to the file must make
    // the comparison fail.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex());
    const auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // Each case tampers with the file after the digest is taken and before the command runs. Only
    // the untouched file may produce output.
    const struct {
        const char *what;
        std::function<void(const QString &)> meanwhile;
        std::optional<QString> output;
    } cases[] = {
        {"left alone", [](const QString &) {}, QStringLiteral("ran\n")},
        {"rewritten", [&](const QString &path) { write(path, "#!/bin/bash\necho swapped\n"); }, std::nullopt},
        {"cut short", [&](const QString &path) { write(path, script.left(12)); }, std::nullopt},
        {"swapped for another file",
         [&](const QString &path) {
             // Here the directory entry is replaced by rename rather than the file being rewritten
             // in place, so a check tied to the open file would not catch it.
             write(path + ".other", "#!/bin/bash\necho swapped\n");
             const QByteArray other = QFile::encodeName(path + ".other");
             ASSERT_EQ(std::rename(other.constData(), QFile::encodeName(path).constData()), 0);
         },
         std::nullopt},
        {"removed", [](const QString &path) { QFile::remove(path); }, std::nullopt},
    };
    // Snapshot of the mktemp copies already in /tmp. Comparing it again at the end shows that
    // every case, matching or not, removed its own copy.
    const QStringList before = QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("velmor-apply.*")}, QDir::Files);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(PrivilegedScript::fileName);
        write(path, script);
        c.meanwhile(path);
        EXPECT_EQ(runToCompletion(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), PrivilegedScript::verifiedRunCommand(path, digest)}),
                  c.output);
    }
    EXPECT_EQ(QDir(QStringLiteral("/tmp")).entryList({QStringLiteral("velmor-apply.*")}, QDir::Files), before);
}

// parseOutput accepts exactly two non-negative decimal counts separated by spaces, after trimming
// surrounding spaces, CR and LF. A tab separator, a sign, a third field, letters, or 99999999999
// (above the largest int, 2147483647) give nullopt.
TEST(PrivilegedScript, OutputIsTwoCountsOrNothing)
{
    const struct {
        const char *output;
        std::optional<std::pair<int, int>> result;
    } cases[] = {
        {"3 0", std::pair{3, 0}},
        {"2 1\n", std::pair{2, 1}},
        {"\r\n  4   0 \r", std::pair{4, 0}},
        {"", std::nullopt},
        {"1", std::nullopt},
        {"1 2 3", std::nullopt},
        {"a b", std::nullopt},
        {"-1 2", std::nullopt},
        {"1\t2", std::nullopt},
        {"99999999999 0", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const auto parsed = parseOutput(QString::fromUtf8(c.output));
        // ASSERT stops the case before the optional is dereferenced when the two disagree.
        ASSERT_EQ(parsed.has_value(), c.result.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->ok, c.result->first);
            EXPECT_EQ(parsed->fail, c.result->second);
        }
    }
}

// The real script run by bash: every hostile name reaches mv as it stands and nothing in it is executed.
TEST(PrivilegedScript, HostileNamesReachMvUnchanged)
{
    FixtureTree tree;
    const QString folder = tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3"));
    // The names hold quotes, command substitutions, variables, backslashes, a newline, non-ASCII
    // text and shell operators. Every path is built as folder + '/' + name, so "-n dash" never
    // starts an argument and cannot be read as an option.
    const QStringList names{
        "Tape's Echo.vst3",     "It''s.vst3",        "Say \"Hi\".vst3",         "Two  spaces .vst3",
        "$(touch pwned).vst3",  "`touch pwned`.vst3", "$HOME ${PATH}.vst3",      "Back\\slash\\.vst3",
        "New\nLine.vst3",       "Ünïcödé 日本語 🎹.vst3", "-n dash.vst3",         "a;b|c&d>e.vst3",
    };
    QList<RenameMove> moves;
    for (const QString &name : names) {
        FixtureTree::bare(folder + QLatin1Char('/') + name);
        moves.append({folder + QLatin1Char('/') + name, folder + QLatin1Char('/') + name + QStringLiteral(".disabled")});
    }
    FileOperations files;
    UnprivilegedScriptRunner runner;
    // The script produced for these moves is actually run, so a quoting fault would show up as a
    // miscount or a stray file.
    const auto result = RenameExecutor::executePrivileged(moves, files, runner);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ok, names.size());
    EXPECT_EQ(result->fail, 0);
    QStringList expected;
    for (const QString &name : names)
        expected.append(name + QStringLiteral(".disabled"));
    // Hidden is included so no renamed entry escapes the listing. Both lists are sorted because
    // directory order is not fixed.
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // A substitution that ran would have created "pwned" in the working folder or at the root.
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/pwned")));
}

// A taken target in any form is never replaced or entered; the rename counts as failed and both paths stay.
TEST(PrivilegedScript, TakenTargetsAndMissingSourcesCountAsFailed)
{
    FixtureTree tree;
    const QString folder = tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3"));
    const auto path = [&](const QString &name) { return folder + QLatin1Char('/') + name; };
    // A marker inside each source bundle shows afterwards whether that source stayed in place.
    for (const char *name : {"Empty.vst3", "Full.vst3", "File.vst3", "Link.vst3", "Free.vst3"}) {
        FixtureTree::bare(path(name));
        QFile marker(path(name) + QStringLiteral("/Contents/marker"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(path("Empty.vst3.disabled"));           // rename(2) would replace it
    FixtureTree::bare(path("Full.vst3.disabled"));         // mv would move the bundle into it
    {
        QFile file(path("File.vst3.disabled"));            // mv would overwrite it
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ASSERT_TRUE(QFile::link(path("nowhere"), path("Link.vst3.disabled"))); // a dangling link is taken too

    const QList<RenameMove> moves{
        {path("Empty.vst3"), path("Empty.vst3.disabled")}, {path("Full.vst3"), path("Full.vst3.disabled")},
        {path("File.vst3"), path("File.vst3.disabled")},   {path("Link.vst3"), path("Link.vst3.disabled")},
        {path("Gone.vst3"), path("Gone.vst3.disabled")},   {path("Free.vst3"), path("Free.vst3.disabled")},
    };
    FileOperations files;
    UnprivilegedScriptRunner runner;
    const auto result = RenameExecutor::executePrivileged(moves, files, runner);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ok, 1);
    // The four taken targets and the missing "Gone.vst3" make five failures. Only "Free.vst3" is
    // renamed.
    EXPECT_EQ(result->fail, 5);
    for (const char *name : {"Empty.vst3", "Full.vst3", "File.vst3", "Link.vst3"})
        EXPECT_TRUE(QFile::exists(path(name) + QStringLiteral("/Contents/marker"))) << name;
    EXPECT_TRUE(QDir(path("Empty.vst3.disabled")).isEmpty());
    // Had mv moved the bundle into the existing folder, it would appear here.
    EXPECT_FALSE(QFile::exists(path("Full.vst3.disabled/Full.vst3")));
    QFile file(path("File.vst3.disabled"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(path("Link.vst3.disabled")).isSymLink());
    EXPECT_TRUE(QFile::exists(path("Free.vst3.disabled/Contents/marker")));
}

// The privileged shell does not run in our working folder, so a relative path would name another file.
TEST(PrivilegedScript, RelativePathsCountAsFailedWithoutRunningMv)
{
    // The first move has a relative source and the second a relative target. Neither gets an mv,
    // and each still gets one fail increment, hence the count of 2.
    const QString script = PrivilegedScript::scriptText({{"Plug-Ins/A.vst3", "Plug-Ins/A.vst3.disabled"},
                                                         {"/abs/B.vst3", "B.vst3.disabled"}});
    EXPECT_FALSE(script.contains(QLatin1String("mv")));
    EXPECT_EQ(script.count(QLatin1String("fail=$((fail+1))\n")), 2);
}

// The runner is handed the script's text, whatever it answers: no file of it is left for another process to swap.
TEST(PrivilegedScript, TheRunnerIsHandedTheScriptsText)
{
    // Whether the runner cancels or runs, it must record exactly one run, carrying the exact
    // script text, and no script file may remain in the temp folder.
    for (const auto answer : {RecordingRunner::Answer::cancel, RecordingRunner::Answer::runScript}) {
        SCOPED_TRACE(int(answer));
        FixtureTree tree;
        const QString from = FixtureTree::bare(tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/A.vst3")));
        const QList<RenameMove> moves{{from, from + QStringLiteral(".disabled")}};
        FileOperations files;
        RecordingRunner runner;
        runner.answer = answer;
        (void)RenameExecutor::executePrivileged(moves, files, runner);

        ASSERT_EQ(runner.runs().size(), 1);
        EXPECT_EQ(runner.runs().first().scriptText, PrivilegedScript::scriptText(moves));
        EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/velmor_apply.sh")));
    }
}

#if !defined(Q_OS_MACOS)
// pkexec stands in as a small script that records what it was given, then does what pkexec does.
struct FakePkexec {
    // The members are initialized in declaration order, so dir must be declared before the two
    // paths built from it.
    QTemporaryDir dir;
    QString arguments = dir.filePath(QStringLiteral("arguments"));
    QString input = dir.filePath(QStringLiteral("input"));

    // Writes a bash program that only the owner may read, write and run. EXPECT is used rather
    // than ASSERT because gtest's ASSERT macros need a void function.
    QString program(const QByteArray &body)
    {
        const QString path = dir.filePath(QStringLiteral("pkexec"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/bash\n" + body + '\n');
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
};

// The script reaches bash on its standard input: the argument list names no file, and pkexec's refusals give nothing.
TEST(PrivilegedScript, PkexecRunnerHandsTheScriptOverOnStandardInput)
{
    // The fake writes its arguments one per line, saves its standard input to a file, then execs
    // the arguments with that file as input.
    FakePkexec pkexec;
    // Under `bash -s` the script sees $0 as /bin/bash and $# as 0, showing no file was named. The
    // quotes and Ü check the text arrives byte for byte as UTF-8.
    const QString script = QStringLiteral("#!/bin/bash\necho \"$0|$#\"\necho 'quotes \"$x\" and \u00dc'\nexit 0\n");
    const QByteArray input = QFile::encodeName(pkexec.input);
    const QByteArray records = "printf '%s\\n' \"$@\" > '" + QFile::encodeName(pkexec.arguments) + "'\ncat > '" + input
                               + "'\nexec \"$@\" < '" + input + "'";
    EXPECT_EQ(PkexecRunner(pkexec.program(records)).run(script),
              QStringLiteral("/bin/bash|0\nquotes \"$x\" and \u00dc\n"));
    EXPECT_EQ(FakePkexec::read(pkexec.arguments), QByteArray("/bin/bash\n-s\n"));
    EXPECT_EQ(FakePkexec::read(pkexec.input), script.toUtf8());

    // Exit codes 126 and 127 from the fake, and a program that does not exist, all give nullopt.
    EXPECT_EQ(PkexecRunner(pkexec.program("exit 126")).run(script), std::nullopt);
    EXPECT_EQ(PkexecRunner(pkexec.program("exit 127")).run(script), std::nullopt);
    EXPECT_EQ(PkexecRunner(pkexec.dir.filePath(QStringLiteral("missing"))).run(script), std::nullopt);
}

// Another process of the user tries to rewrite the script between the hand-over and the run, through every name
// it could reach (a file named in the arguments, the standard input's own entry in /proc): what runs as root is
// the renames that were handed over, nothing else.
TEST(PrivilegedScript, WhatRunsIsWhatWasHandedOver)
{
    FixtureTree tree;
    const QString from = FixtureTree::bare(tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/A.vst3")));
    const QString swapped = tree.dir.filePath(QStringLiteral("swapped"));
    const QByteArray other = "touch '" + QFile::encodeName(swapped) + "'; echo '1 0'";
    FakePkexec pkexec;
    // Before exec, the fake tries to overwrite any argument that is a file, then rewrites its
    // standard input through /proc both in place (1<>, no truncation) and truncated (>). The
    // replacement would create "swapped" and report "1 0".
    PkexecRunner runner(pkexec.program("for a in \"$@\"; do [ -f \"$a\" ] && echo \"" + other + "\" > \"$a\"; done\n"
                                       "echo \"" + other + "\" 1<> /proc/self/fd/0\n"
                                       "echo \"" + other + "\" > /proc/self/fd/0\n"
                                       "exec \"$@\""));
    FileOperations files;
    const auto result = RenameExecutor::executePrivileged({{from, from + QStringLiteral(".disabled")}}, files, runner);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ok, 1);
    EXPECT_EQ(result->fail, 0);
    // The real rename happened, so the text that ran was the one handed over.
    EXPECT_TRUE(QFileInfo(from + QStringLiteral(".disabled")).isDir());
    EXPECT_FALSE(QFileInfo::exists(swapped));
}

// A script that cannot be handed over whole (a full disk, a size limit) would still run as root and could carry out
// half a line: nothing may start.
TEST(PrivilegedScript, AScriptThatCannotBeHandedOverWholeNeverRuns)
{
    // The fake marks that it started before running anything, so the test can tell whether the
    // runner launched it at all.
    FakePkexec pkexec;
    const QString started = pkexec.dir.filePath(QStringLiteral("started"));
    PkexecRunner runner(pkexec.program("touch '" + QFile::encodeName(started) + "'\nexec \"$@\""));
    // Even the header and one guarded line are far longer than the 64-byte limit below, so the
    // script cannot be written whole.
    const QString script = PrivilegedScript::scriptText(
        {{QStringLiteral("/Library/Audio/Plug-Ins/VST3/Tape's Echo.vst3"),
          QStringLiteral("/Library/Audio/Plug-Ins/VST3/Tape's Echo.vst3.disabled")}});
    std::optional<QString> output;
    {
        // The block scope ends the limit before the checks that follow.
        const FileSizeLimit diskFull(64);
        output = runner.run(script);
    }
    EXPECT_EQ(output, std::nullopt);
    // No marker means pkexec was never launched, not merely that it failed.
    EXPECT_FALSE(QFileInfo::exists(started));
}
#endif

} // namespace
