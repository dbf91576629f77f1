#include "ApplyFixture.h"
#include "FileSizeLimit.h"

#include "Model/Types/PrivilegedScript.h"

#include <gtest/gtest.h>

namespace {

using PrivilegedScript::parseOutput;
using PrivilegedScript::shellQuoted;

TEST(PrivilegedScript, OneRenameGivesTheGuardedLineBetweenHeaderAndFooter)
{
    const QString from = QStringLiteral("/Library/Audio/Plug-Ins/Components/A.component");
    const QString to = from + QStringLiteral(".disabled");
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
    EXPECT_EQ(PrivilegedScript::scriptText({}), QStringLiteral("#!/bin/bash\nok=0; fail=0\necho \"$ok $fail\"\nexit 0\n"));
}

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

TEST(PrivilegedScript, AppleScriptEscapesBackslashesBeforeQuotes)
{
    EXPECT_EQ(PrivilegedScript::appleScriptSource(QStringLiteral("/tmp/velmor-x/velmor_apply.sh")),
              QStringLiteral("do shell script \"/bin/bash '/tmp/velmor-x/velmor_apply.sh'\" with administrator privileges"));
    // A backslash doubled first, then the quote escaped: \" stays two escapes, not three.
    EXPECT_EQ(PrivilegedScript::appleScriptSource(QStringLiteral(R"(/T\"m'p/velmor_apply.sh)")),
              QStringLiteral(R"(do shell script "/bin/bash '/T\\\"m'\\''p/velmor_apply.sh'" with administrator privileges)"));
}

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
    const auto result = PluginStore::executePrivileged(moves, files, runner);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ok, names.size());
    EXPECT_EQ(result->fail, 0);
    QStringList expected;
    for (const QString &name : names)
        expected.append(name + QStringLiteral(".disabled"));
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/pwned")));
}

// A taken target in any form is never replaced or entered; the rename counts as failed and both paths stay.
TEST(PrivilegedScript, TakenTargetsAndMissingSourcesCountAsFailed)
{
    FixtureTree tree;
    const QString folder = tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3"));
    const auto path = [&](const QString &name) { return folder + QLatin1Char('/') + name; };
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
    const auto result = PluginStore::executePrivileged(moves, files, runner);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ok, 1);
    EXPECT_EQ(result->fail, 5);
    for (const char *name : {"Empty.vst3", "Full.vst3", "File.vst3", "Link.vst3"})
        EXPECT_TRUE(QFile::exists(path(name) + QStringLiteral("/Contents/marker"))) << name;
    EXPECT_TRUE(QDir(path("Empty.vst3.disabled")).isEmpty());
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
    const QString script = PrivilegedScript::scriptText({{"Plug-Ins/A.vst3", "Plug-Ins/A.vst3.disabled"},
                                                         {"/abs/B.vst3", "B.vst3.disabled"}});
    EXPECT_FALSE(script.contains(QLatin1String("mv")));
    EXPECT_EQ(script.count(QLatin1String("fail=$((fail+1))\n")), 2);
}

TEST(PrivilegedScript, TheScriptFolderIsPrivateAndGoneAfterEveryRun)
{
    for (const auto answer : {RecordingRunner::Answer::cancel, RecordingRunner::Answer::runScript}) {
        SCOPED_TRACE(int(answer));
        FixtureTree tree;
        const QString from = FixtureTree::bare(tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/A.vst3")));
        FileOperations files;
        RecordingRunner runner;
        runner.answer = answer;
        (void)PluginStore::executePrivileged({{from, from + QStringLiteral(".disabled")}}, files, runner);

        ASSERT_EQ(runner.runs().size(), 1);
        const RecordingRunner::Run run = runner.runs().first();
        EXPECT_TRUE(run.privateFolder);
        EXPECT_EQ(QFileInfo(run.scriptPath).fileName(), QStringLiteral("velmor_apply.sh"));
        EXPECT_EQ(RecordingRunner::moveCount(run.scriptText), 1);
        EXPECT_FALSE(QFileInfo::exists(run.scriptPath));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(run.scriptPath).absolutePath()));
        EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/velmor_apply.sh")));
    }
}

// A script cut short by a full disk would still run as root and could carry out half a line; nothing may run.
TEST(PrivilegedScript, AScriptThatCannotBeWrittenWholeNeverRuns)
{
    FixtureTree tree;
    const QString from = FixtureTree::bare(tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/Tape's Echo.vst3")));
    FileOperations files;
    RecordingRunner runner;
    std::optional<ApplyResult> result;
    {
        const FileSizeLimit diskFull(64);
        result = PluginStore::executePrivileged({{from, from + QStringLiteral(".disabled")}}, files, runner);
    }
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(runner.runs().isEmpty());
    EXPECT_TRUE(QFileInfo(from).isDir());
}

#if !defined(Q_OS_MACOS)
// pkexec stands in as a small script: the argument list reaches it as it stands, and its refusals give nothing.
TEST(PrivilegedScript, PkexecRunnerPassesArgumentsAndMapsRefusals)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("it's \"$x\".sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("echo \"$0|$#\"\n");
    }
    const auto fakePkexec = [&](const char *body) {
        const QString path = dir.filePath(QStringLiteral("pkexec"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("#!/bin/bash\n") + body + '\n');
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    EXPECT_EQ(PkexecRunner(fakePkexec("exec \"$@\"")).run(script), script + QStringLiteral("|0\n"));
    EXPECT_EQ(PkexecRunner(fakePkexec("exit 126")).run(script), std::nullopt);
    EXPECT_EQ(PkexecRunner(fakePkexec("exit 127")).run(script), std::nullopt);
    EXPECT_EQ(PkexecRunner(dir.filePath(QStringLiteral("missing"))).run(script), std::nullopt);
}
#endif

} // namespace
