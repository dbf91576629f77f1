#pragma once

#include "Platform/SingleInstance.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <vector>

// The program itself, started as a user starts it: offscreen, on fixture folders for the plug-ins, the settings and
// the running copy's socket, never this machine's own.
class RealProgram {
public:
    // `root` and `home` are the plug-in folders' (a generated library's); empty: fresh, empty ones.
    explicit RealProgram(QString root = {}, QString home = {})
    {
        m_runtime = m_dir.filePath(QStringLiteral("run"));
        QDir().mkdir(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (root.isEmpty()) {
            root = m_dir.filePath(QStringLiteral("root"));
            home = m_dir.filePath(QStringLiteral("home"));
            QDir().mkpath(root);
            QDir().mkpath(home);
        }
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        m_environment.insert(QStringLiteral("VELMOR_ROOT"), root);
        m_environment.insert(QStringLiteral("VELMOR_HOME"), home);
    }
    ~RealProgram()
    {
        // Whatever a failed test left running (stopped or not) goes with it.
        for (const auto &process : m_started) {
            if (process->state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(process->processId()), SIGCONT);
            process->kill();
            process->waitForFinished();
        }
    }
    RealProgram(const RealProgram &) = delete;
    RealProgram &operator=(const RealProgram &) = delete;

    QString settings(const char *name = "defaults.json") const { return m_dir.filePath(QLatin1String(name)); }
    QString runtime() const { return m_runtime; }

    // A start on the settings file; the process stays with this object, which ends it if the test does not.
    QProcess *start(const QString &settings)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment own = m_environment;
        own.insert(QStringLiteral("VELMOR_DEFAULTS"), settings);
        process->setProcessEnvironment(own);
        process->setProgram(QStringLiteral(VELMOR_APP_PATH));
        // Started from a desktop, the program's signals have the system's handling: a test run from `nohup` or as a
        // background job must not hand on its ignored SIGHUP or SIGINT, which the program would rightly keep.
        process->setChildProcessModifier([] {
            for (const int number : {SIGTERM, SIGINT, SIGHUP})
                ::signal(number, SIG_DFL);
        });
        process->start();
        EXPECT_TRUE(process->waitForStarted());
        m_started.push_back(std::move(process));
        return m_started.back().get();
    }

    // True once a copy on the settings file listens for later starts: it has claimed the file and not yet begun
    // to quit.
    bool listening(const QString &settings) const
    {
        return QFileInfo::exists(SingleInstance(settings, m_runtime).socketPath());
    }

    static void signal(QProcess *process, int number) { ::kill(pid_t(process->processId()), number); }

private:
    QTemporaryDir m_dir;
    QString m_runtime;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_started;
};
