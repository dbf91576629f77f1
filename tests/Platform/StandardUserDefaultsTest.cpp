#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace StandardUserDefaultsTesting {

QJsonObject fileObject(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Qt ends the program by itself when its display goes away (exit(1) from inside its event loop), with a change of
// that very pass not yet handed to the writer, perhaps while another process holds the settings' lock. That end
// writes the change as the quit does, waiting for the lock no longer than it is given, and says on standard error
// what it could not write.
TEST(StandardUserDefaults, AnExitQtMakesByItselfWritesTheSettingsOrSaysWhatIsLost)
{
    enum class Lock { free, releasedWhileEnding, heldThroughout };
    const struct {
        const char *name;
        Lock lock;
        int boundMs;
    } cases[] = {
        {"no other process holds the lock", Lock::free, 60000},
        {"the lock is let go while the process ends", Lock::releasedWhileEnding, 60000},
        {"the lock is held past the wait", Lock::heldThroughout, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("defaults.json"));
        {
            QFile file(settings);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"lang": "de", "appearance": "dark"})");
        }
        int lock = -1;
        if (c.lock != Lock::free) {
            lock = ::open(QFile::encodeName(settings + QStringLiteral(".lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMOR_DEFAULTS"), settings);
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(VELMOR_TOOLKIT_EXIT_PATH), {QString::number(c.boundMs)});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray said;
        ASSERT_TRUE(waitFor([&] {
            said += child.readAllStandardOutput();
            return said.contains("ending") || child.state() == QProcess::NotRunning;
        }, 60000));
        if (c.lock == Lock::releasedWhileEnding)
            ::close(std::exchange(lock, -1));
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(60000))
            << "the end waits for the lock without a bound";
        if (lock >= 0)
            ::close(lock);
        const QByteArray errors = child.readAllStandardError();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 1);

        if (c.lock == Lock::heldThroughout) {
            EXPECT_EQ(fileObject(settings), (QJsonObject{{"lang", "de"}, {"appearance", "dark"}}));
            EXPECT_TRUE(errors.contains("could not be written to " + QFile::encodeName(settings)))
                << errors.toStdString();
            EXPECT_TRUE(errors.contains("(lang)")) << errors.toStdString();
        } else {
            EXPECT_EQ(fileObject(settings), (QJsonObject{{"lang", "fr"}, {"appearance", "dark"}}));
            EXPECT_FALSE(errors.contains("Velmor:")) << errors.toStdString();
        }
    }
}

} // namespace StandardUserDefaultsTesting
