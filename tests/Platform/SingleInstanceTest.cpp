#include "Platform/SingleInstance.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Claim = SingleInstance::Claim;
constexpr std::chrono::milliseconds noPause{0};

QString settingsFile(const QTemporaryDir &dir, const char *name = "defaults.json")
{
    return dir.filePath(QStringLiteral("config/") + QLatin1String(name));
}

// A socket bound at `path` whose owner is gone: what a copy that crashed leaves behind.
void leaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray raw = QFile::encodeName(path);
    ASSERT_LT(raw.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(SingleInstance, ALaterStartHandsOverToTheRunningCopyOfTheSameSettings)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("run"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);

    auto running = std::make_unique<SingleInstance>(settingsFile(dir), folder);
    ASSERT_EQ(running->claim(), Claim::first);
    QSignalSpy asked(running.get(), &SingleInstance::activationRequested);
    for (int start = 1; start <= 3; ++start) {
        SingleInstance later(settingsFile(dir), folder);
        EXPECT_EQ(later.claim(1, noPause), Claim::handedOver);
        EXPECT_TRUE(waitFor([&] { return asked.count() >= start; }));
        EXPECT_EQ(asked.count(), start);
    }

    // Another settings file (the sample library's, a test's) has a running copy of its own.
    SingleInstance sample(settingsFile(dir, "sample.json"), folder);
    EXPECT_EQ(sample.claim(1, noPause), Claim::first);

    // The running copy ends: the next start is the running copy, and later ones reach it.
    running.reset();
    EXPECT_FALSE(QFileInfo::exists(SingleInstance(settingsFile(dir), folder).socketPath()));
    SingleInstance next(settingsFile(dir), folder);
    EXPECT_EQ(next.claim(1, noPause), Claim::first);
    QSignalSpy nextAsked(&next, &SingleInstance::activationRequested);
    EXPECT_EQ(SingleInstance(settingsFile(dir), folder).claim(1, noPause), Claim::handedOver);
    EXPECT_TRUE(waitFor([&] { return nextAsked.count() == 1; }));
}

// A copy that crashed leaves its lock file and socket behind; the system has dropped its lock. Neither may stop the
// next start, which then answers later starts itself.
TEST(SingleInstance, WhatACrashedCopyLeftBehindNeverStopsTheNextStart)
{
    const struct {
        const char *left;
        std::function<void(const QString &)> leave;
    } cases[] = {
        {"a socket nobody listens on", leaveDeadSocket},
        {"a plain file", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"nothing", [](const QString &) {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        QTemporaryDir dir;
        const QString key = settingsFile(dir);
        const SingleInstance names(key, dir.path());
        {
            QFile lock(names.lockPath());
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        }
        c.leave(names.socketPath());

        SingleInstance start(key, dir.path());
        ASSERT_EQ(start.claim(1, noPause), Claim::first);
        QSignalSpy asked(&start, &SingleInstance::activationRequested);
        EXPECT_EQ(SingleInstance(key, dir.path()).claim(1, noPause), Claim::handedOver);
        EXPECT_TRUE(waitFor([&] { return asked.count() == 1; }));
    }
}

// A copy that is ending takes no more requests (its window would not come) but keeps the lock until it is gone:
// later starts wait for it, then go ahead.
TEST(SingleInstance, AnEndingCopyTakesNoRequestsButKeepsTheLockToItsEnd)
{
    QTemporaryDir dir;
    auto ending = std::make_unique<SingleInstance>(settingsFile(dir), dir.path());
    ASSERT_EQ(ending->claim(1, noPause), Claim::first);
    QSignalSpy asked(ending.get(), &SingleInstance::activationRequested);
    ending->stopAnswering();
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path()).claim(3, noPause), Claim::noAnswer);
    drainEvents();
    EXPECT_EQ(asked.count(), 0);
    ending.reset();
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path()).claim(1, noPause), Claim::first);
}

TEST(SingleInstance, ACopyThatHoldsTheLockButNeverAnswersIsNoHandOver)
{
    QTemporaryDir dir;
    const SingleInstance names(settingsFile(dir), dir.path());
    const int held = ::open(QFile::encodeName(names.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path()).claim(3, noPause), Claim::noAnswer);
    ::close(held);
    // Once it is gone, the start goes ahead.
    EXPECT_EQ(SingleInstance(settingsFile(dir), dir.path()).claim(1, noPause), Claim::first);
}

TEST(SingleInstance, WithoutAPrivateFolderTheStartRunsUnguarded)
{
    EXPECT_EQ(SingleInstance(QStringLiteral("/x/defaults.json"), QString()).claim(1, noPause), Claim::unguarded);
    // A folder too deep for a socket's address.
    QTemporaryDir dir;
    const QString deep = dir.path() + QLatin1Char('/') + QString(120, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_EQ(SingleInstance(QStringLiteral("/x/defaults.json"), deep).claim(1, noPause), Claim::unguarded);
}

// The socket and the lock lie where no one else can reach them: the runtime folder when it is the user's alone,
// otherwise a folder of the user's in the temporary folder.
TEST(SingleInstance, ThePrivateFolderIsTheUsersAlone)
{
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    struct Case {
        const char *what;
        std::function<void(const QString &runtime, const QString &own)> prepare;
        enum { runtime, own, none } expected;
        bool needsRoot = false;
    };
    const auto mode = [](const QString &path, mode_t bits) { ::chmod(QFile::encodeName(path).constData(), bits); };
    const QList<Case> cases{
        {"a runtime folder of the user's, closed to others", [](const QString &, const QString &) {}, Case::runtime},
        {"a runtime folder others may enter: the temporary folder's own, made",
         [&](const QString &runtime, const QString &) { mode(runtime, 0755); }, Case::own},
        {"a runtime folder of another owner's",
         [](const QString &runtime, const QString &) {
             ::chown(QFile::encodeName(runtime).constData(), nobody, nobody);
         },
         Case::own, true},
        {"a runtime folder that is a link to a private one",
         [](const QString &runtime, const QString &) {
             QDir().rename(runtime, runtime + QStringLiteral(".real"));
             QFile::link(runtime + QStringLiteral(".real"), runtime);
         },
         Case::own},
        {"no runtime folder, the own one already there and private",
         [](const QString &runtime, const QString &own) {
             QDir().rmdir(runtime);
             QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         Case::own},
        {"no runtime folder, the own one open to others",
         [&](const QString &runtime, const QString &own) {
             QDir().rmdir(runtime);
             QDir().mkdir(own);
             mode(own, 0777);
         },
         Case::none},
        {"no runtime folder, the own one made by someone else",
         [](const QString &runtime, const QString &own) {
             QDir().rmdir(runtime);
             QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             ::chown(QFile::encodeName(own).constData(), nobody, nobody);
         },
         Case::none, true},
        {"no runtime folder, a link in the own one's place",
         [](const QString &runtime, const QString &own) {
             QDir().mkdir(runtime + QStringLiteral(".elsewhere"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile::link(runtime + QStringLiteral(".elsewhere"), own);
             QDir().rmdir(runtime);
         },
         Case::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        const QString temporary = dir.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QDir().mkdir(temporary));
        const QString own = temporary + QStringLiteral("/velmor-") + QString::number(::geteuid());
        c.prepare(runtime, own);

        const QString found = SingleInstance::privateFolder(runtime, temporary);
        switch (c.expected) {
        case Case::runtime: EXPECT_EQ(found, runtime); break;
        case Case::own: {
            EXPECT_EQ(found, own);
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, mode_t(0700));
            break;
        }
        case Case::none: EXPECT_EQ(found, QString()); break;
        }
    }
}

} // namespace
