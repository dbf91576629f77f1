#pragma once

#include "TestSupport.h"

#include "Model/Store/BundleSizes.h"
#include "Model/Store/RenameExecutor.h"
#include "Platform/FileOperations.h"
#include "Platform/PrivilegedRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <sys/stat.h>

// The real file operations, except that chosen folders report themselves unwritable and moves out of chosen
// paths fail with a permission error (or the error chosen).
class ScriptedFileOperations final : public FileOperations {
public:
    QSet<QString> unwritableFolders;
    QSet<QString> failingSources;
    int failingError = EACCES;

    bool isWritableDirectory(const QString &path) const override
    {
        return !unwritableFolders.contains(path) && FileOperations::isWritableDirectory(path);
    }

    int renameNoReplace(const QString &from, const QString &to) override
    {
        directRenames.fetch_add(1);
        if (failingSources.contains(from))
            return failingError;
        return FileOperations::renameNoReplace(from, to);
    }

    std::atomic<int> directRenames{0};
};

// Stands in for the password dialog: records the script text of each run, then runs the real script with
// bash (the tests run as root, so it can do what the privileged run would) or answers as told.
class RecordingRunner final : public PrivilegedRunner {
public:
    enum class Answer {
        runScript,        // what the privileged run does
        cancel,           // the user dismisses the dialog: nothing runs
        runThenNoResult,  // the script runs, then the runner reports a failure (killed, crashed)
        runThenGarbage,   // the script runs, its output cannot be read
    };

    struct Run {
        QString scriptText;
    };

    Answer answer = Answer::runScript;
    // When set, each run waits for it once it is recorded.
    std::shared_future<void> gate;

    std::optional<QString> run(const QString &scriptText) override
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_runs.append({scriptText});
        }
        if (gate.valid())
            gate.wait();
        if (answer == Answer::cancel)
            return std::nullopt;
        const std::optional<QString> output = UnprivilegedScriptRunner().run(scriptText);
        if (answer == Answer::runThenNoResult)
            return std::nullopt;
        if (answer == Answer::runThenGarbage)
            return QStringLiteral("done");
        return output;
    }

    QList<Run> runs() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_runs;
    }

    // The renames a script carries out: one "mv" per rename.
    static int moveCount(const QString &scriptText) { return int(scriptText.count(QLatin1String(" && mv -n "))); }

private:
    mutable QMutex m_mutex;
    QList<Run> m_runs;
};

struct ApplyFixture : StoreFixture {
    std::shared_ptr<ScriptedFileOperations> files = std::make_shared<ScriptedFileOperations>();
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();

    std::unique_ptr<PluginStore> makeStore() const
    {
        StoreServices s = services();
        s.files = files;
        s.privileged = runner;
        return std::make_unique<PluginStore>(s);
    }

    std::unique_ptr<PluginStore> scannedStore() const
    {
        auto store = makeStore();
        scanAndWait(*store);
        return store;
    }

    // A bundle folder with a marker file, so a bundle moved into another one can be told apart.
    QString bundle(const QString &path) const
    {
        const QString full = path.startsWith(tree.root) || path.startsWith(tree.home) ? path : tree.sys(path);
        FixtureTree::bare(full);
        QFile marker(full + QStringLiteral("/Contents/marker"));
        (void)marker.open(QIODevice::WriteOnly);
        return full;
    }

    static const PluginItem &item(const PluginStore &store, const QString &name)
    {
        for (const PluginItem &item : store.items()) {
            if (item.name == name)
                return item;
        }
        static const PluginItem none;
        ADD_FAILURE() << "no item named " << name.toStdString();
        return none;
    }

    // "All off": every plug-in staged off.
    static void stageAllOff(PluginStore &store)
    {
        QSet<QString> all;
        for (const PluginItem &item : store.items())
            all.insert(item.id);
        store.stageDisableIDs(all);
    }

    // Applies and waits until the apply and its rescan are done.
    static void applyAndWait(PluginStore &store)
    {
        store.applyPending();
        waitFor([&store] { return !store.working(); });
        drainEvents();
    }
};
