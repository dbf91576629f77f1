// The program itself, started, stopped and signalled as a user's desktop and terminal do it.
#include "RealProgram.h"

#include "SampleLibrary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace RealProgramTesting {

constexpr int generous = 120000;
const QByteArray notAnsweringLine = "Velmor is already running with these settings, but it does not answer.";

// Settings whose list of plug-ins kept on in Sibelius mode holds a name twice: the program writes the list back
// without the repeat as it starts, a change of its own to find on disk after it ended.
void writeSettingsWithARepeat(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"sibeliusKeep": ["Alpha", "Alpha"]})");
}

QJsonValue keptInSibeliusMode(const QString &settings)
{
    QFile file(settings);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("sibeliusKeep"));
}

const QJsonValue keptOnce = QJsonArray{QStringLiteral("Alpha")};

// Another process's hold on the settings lock, as while it writes the file: the program's own writes wait for it.
// The descriptor to close to let it go; -1 when there is none.
int holdSettingsLock(const QString &settings)
{
    const int lock = ::open(QFile::encodeName(settings + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0 && ::flock(lock, LOCK_EX) != 0) {
        ::close(lock);
        return -1;
    }
    return lock;
}

// Signals the program once it runs as the running copy; true once its quit has begun (later starts are no longer
// taken), false when it ended without it.
bool signalUntilQuitting(const RealProgram &program, QProcess *velmor, const QString &settings, int number)
{
    if (!waitFor([&] { return program.listening(settings); }, generous))
        return false;
    RealProgram::signal(velmor, number);
    return waitFor([&] { return !program.listening(settings) || velmor->state() == QProcess::NotRunning; },
                   generous)
           && velmor->state() == QProcess::Running;
}

// A running copy that is stopped (SIGSTOP; or hung) takes the request of a later start in the kernel but never
// answers it: the later start says so, on screen and on standard error, instead of ending as if it had been
// handed over; the user closes the alert (here: a logout's SIGTERM) and the start ends unsuccessfully. Once the
// copy goes on, later starts reach it again.
TEST(LaterStart, MeetingAStoppedCopySaysItDoesNotAnswer)
{
    RealProgram program;
    const QString settings = program.settings();
    QProcess *first = program.start(settings);
    ASSERT_TRUE(waitFor([&] { return program.listening(settings); }, generous));
    RealProgram::signal(first, SIGSTOP);

    QProcess *second = program.start(settings);
    QByteArray said;
    ASSERT_TRUE(waitFor(
        [&] {
            said += second->readAllStandardError();
            return said.contains(notAnsweringLine) || second->state() == QProcess::NotRunning;
        },
        generous))
        << said.toStdString();
    ASSERT_TRUE(said.contains(notAnsweringLine)) << said.toStdString();
    // The alert is open: the start waits for the user.
    EXPECT_EQ(second->state(), QProcess::Running);
    RealProgram::signal(second, SIGTERM);
    ASSERT_TRUE(second->waitForFinished(generous));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);

    RealProgram::signal(first, SIGCONT);
    QProcess *third = program.start(settings);
    ASSERT_TRUE(third->waitForFinished(generous));
    EXPECT_EQ(third->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third->exitCode(), 0) << third->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

// A start that meets a copy on its way out (here held up writing its settings while another process holds their
// lock, until its writer gives up) waits for its end and then runs as the running copy, instead of giving up.
TEST(LaterStart, MeetingAnEndingCopyWaitsForItsEndAndThenRuns)
{
    RealProgram program;
    const QString settings = program.settings();
    writeSettingsWithARepeat(settings);
    const int lock = holdSettingsLock(settings);
    ASSERT_GE(lock, 0);

    QProcess *ending = program.start(settings);
    ASSERT_TRUE(signalUntilQuitting(program, ending, settings, SIGTERM)) << "ended by the signal itself";
    QProcess *later = program.start(settings);
    ASSERT_TRUE(ending->waitForFinished(generous));
    ::close(lock);

    QByteArray said;
    EXPECT_TRUE(waitFor(
        [&] {
            said += later->readAllStandardError();
            return program.listening(settings) || later->state() == QProcess::NotRunning
                   || said.contains(notAnsweringLine);
        },
        generous));
    EXPECT_EQ(later->state(), QProcess::Running);
    EXPECT_TRUE(program.listening(settings)) << said.toStdString();
}

// A logout (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) while the first scan of a library runs ends the
// program through its Quit command: the scan is stopped, the settings written, and the process exits with success.
TEST(QuitBySignal, DuringAScanEndsThroughTheQuit)
{
    SampleLibrary::TemporaryLibrary library(1000);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        RealProgram program(library.root, library.home);
        const QString settings = program.settings();
        writeSettingsWithARepeat(settings);
        QProcess *velmor = program.start(settings);
        // Listening comes right before the first scan starts, which the signal then meets.
        ASSERT_TRUE(waitFor([&] { return program.listening(settings); }, generous));
        RealProgram::signal(velmor, number);
        ASSERT_TRUE(velmor->waitForFinished(generous));
        EXPECT_EQ(velmor->exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(velmor->exitCode(), 0);
        EXPECT_EQ(keptInSibeliusMode(settings), keptOnce);
        EXPECT_FALSE(program.listening(settings));
    }
}

// While another process holds the settings lock, the program's change waits; a SIGTERM then still ends the program
// through its quit, which writes the change once the lock is free, before the process ends.
TEST(QuitBySignal, WhileAnotherProcessHoldsTheSettingsLockWritesTheChangeBeforeItEnds)
{
    RealProgram program;
    const QString settings = program.settings();
    writeSettingsWithARepeat(settings);
    const int lock = holdSettingsLock(settings);
    ASSERT_GE(lock, 0);

    QProcess *velmor = program.start(settings);
    ASSERT_TRUE(signalUntilQuitting(program, velmor, settings, SIGTERM)) << "ended by the signal itself";
    // The change is still waiting for the lock.
    EXPECT_NE(keptInSibeliusMode(settings), keptOnce);
    ::close(lock);

    ASSERT_TRUE(velmor->waitForFinished(generous));
    EXPECT_EQ(velmor->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmor->exitCode(), 0);
    EXPECT_EQ(keptInSibeliusMode(settings), keptOnce);
}

} // namespace RealProgramTesting
