// Two JsonFileUserDefaults on one file stand for two running processes; a lock taken here with flock stands for
// another process writing the file.
#include "Platform/Clock.h"
#include "Platform/DefaultsMerge.h"
#include "Platform/Scheduler.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "QtPrinters.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace DefaultsMergeTest {

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QJsonObject stored(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The lock of the defaults file, held as another process holds it while it writes.
class HeldLock {
public:
    explicit HeldLock(const QString &defaultsPath)
        : m_fd(::open(QFile::encodeName(defaultsPath + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_EQ(::flock(m_fd, LOCK_EX), 0);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    void release()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};

void settle(JsonFileUserDefaults &defaults)
{
    defaults.synchronize();
    drainEvents();
}

// A setting is compared with the file, not with what this process read: another process may have written the key
// since. A change whose write failed, tried again later, does not overwrite what another process wrote meanwhile.
TEST(DefaultsMerge, AChoiceMadeHereWinsOverOlderValuesOnlyAndNotOverNewerOnes)
{
    struct Case {
        const char *name;
        bool failFirst;          // this process's write fails once, as when another process holds the lock
        const char *expectedLang; // what the file holds in the end
    };
    const Case cases[] = {
        // The other process wrote "fr" before the user chose "de" here, though "de" is what this process read.
        {"the same value as read, chosen after another process wrote another", false, "de"},
        // The user chose "de" here first; the write failed; the other process wrote "fr" after it.
        {"a change tried again after another process wrote the key", true, "fr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/defaults.json");
        ASSERT_TRUE(write(path, R"({"lang": "de", "zoom": 1})"));
        JsonFileUserDefaults here(path, std::chrono::milliseconds(0));
        JsonFileUserDefaults other(path, std::chrono::milliseconds(0));

        if (c.failFirst) {
            HeldLock lock(path);
            here.setString("lang", "it");
            here.setString("lang", "de");
            here.setNumber("zoom", 2);
            settle(here);
            ASSERT_EQ(stored(path).value("zoom"), 1) << "the write fails while the lock is held";
        }
        other.setString("lang", "fr");
        settle(other);
        if (!c.failFirst)
            here.setString("lang", "de");
        settle(here);

        EXPECT_EQ(stored(path).value("lang"), QJsonValue(c.expectedLang));
        if (c.failFirst)
            EXPECT_EQ(stored(path).value("zoom"), 2) << "the keys no one else wrote go with the retry";
    }
}

// A file damaged while the program runs stands for no values: the write that replaces it holds every key this
// process holds, not only the changed ones, and the damaged text is kept aside.
// Two copies (two sessions of the user's) each change a setting that holds a set: what each added or removed goes
// into what the other wrote meanwhile, whichever writes last. A member held twice goes once.
TEST(DefaultsMerge, ASetKeepsTheMembersEachCopyAddedOrRemoved)
{
    const QStringList none;
    struct Case {
        const char *name;
        QStringList before, ours, file, merged;
    };
    const Case cases[] = {
        {"each added one", {"a"}, {"a", "mine"}, {"a", "theirs"}, {"a", "theirs", "mine"}},
        {"removed here, added there", {"a", "b"}, {"b"}, {"a", "b", "theirs"}, {"b", "theirs"}},
        {"removed there, kept here", {"a", "b"}, {"a", "b", "mine"}, {"b"}, {"b", "mine"}},
        {"removed on both", {"a", "b"}, {"b"}, {"b"}, {"b"}},
        {"added on both", {}, {"x"}, {"x"}, {"x"}},
        {"held twice before", {"a", "a"}, {"a"}, {"a", "a"}, {"a"}},
        {"the other's order stays", {"c", "b", "a"}, {"c", "b", "a", "d"}, {"a", "c", "b"}, {"a", "c", "b", "d"}},
    };
    const DefaultsMergeRule list = DefaultsMerge::textSetRule();
    const DefaultsMergeRule joined = DefaultsMerge::textSetRule(QLatin1Char(','));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list(DefaultsValue(c.before), DefaultsValue(c.ours), DefaultsValue(c.file)),
                  DefaultsValue(c.merged));
        const auto text = [](const QStringList &members) { return DefaultsValue(members.join(QLatin1Char(','))); };
        EXPECT_EQ(joined(text(c.before), text(c.ours), text(c.file)), text(c.merged));
    }
    // None held before: every member held now is this copy's own.
    EXPECT_EQ(list(std::nullopt, DefaultsValue(QStringList{"mine"}), DefaultsValue(QStringList{"theirs"})),
              DefaultsValue(QStringList({"theirs", "mine"})));
    // A value of another form in the file is replaced as it would be without the rule.
    EXPECT_EQ(list(DefaultsValue(none), DefaultsValue(QStringList{"mine"}), DefaultsValue(QStringLiteral("x"))),
              DefaultsValue(QStringList{"mine"}));
    EXPECT_EQ(joined(std::nullopt, DefaultsValue(QStringLiteral("mine")), DefaultsValue(true)),
              DefaultsValue(QStringLiteral("mine")));
}

TEST(DefaultsMerge, AFileDamagedWhileRunningIsReplacedByEveryValueHeld)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    ASSERT_TRUE(write(path, R"({"lang": "de", "folders": ["/a"], "precise": 1.50, "wide": 18446744073709551615})"));
    JsonFileUserDefaults defaults(path);
    defaults.setBool("autoRefresh", false);
    defaults.remove("folders");
    settle(defaults);

    const QByteArray damaged = "{\"lang\": \"de\", \"fold";
    ASSERT_TRUE(write(path, damaged));
    defaults.setBool("showMenuBar", true);
    settle(defaults);

    EXPECT_EQ(stored(path), QJsonDocument::fromJson(R"({"lang": "de", "precise": 1.5, "wide": 18446744073709551615,
                                                        "autoRefresh": false, "showMenuBar": true})")
                                .object());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"precise\": 1.50") && text.contains("\"wide\": 18446744073709551615"))
        << "values read and not set since keep their text: " << text.toStdString();
    EXPECT_EQ(defaults.damagedCopyPath(), path + ".damaged");
    QFile copy(path + ".damaged");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
}

// A write that failed is tried again on its own, a few times a minute, until it is made, and once it is, that is
// said: a later kill or logout loses nothing, though the user changed nothing since.
TEST(DefaultsMerge, AFailedWriteIsTriedAgainUntilItIsMadeAndThenSaid)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    const auto clock = std::make_shared<ManualClock>();
    const auto scheduler = std::make_shared<ManualScheduler>(clock);
    JsonFileUserDefaults::Options options;
    options.lockWait = std::chrono::milliseconds(0);
    options.retrySeconds = 20;
    options.scheduler = scheduler;
    JsonFileUserDefaults defaults(path, options);
    QList<DefaultsProblem> problems;
    defaults.setProblemHandler([&problems](const DefaultsProblem &problem) { problems.append(problem); });

    HeldLock lock(path);
    defaults.setString("lang", "fr");
    drainEvents();
    ASSERT_TRUE(waitFor([&] {
        drainEvents();
        return !problems.isEmpty();
    }));
    EXPECT_EQ(problems, (QList<DefaultsProblem>{{DefaultsProblem::Kind::notSaved, path}}));

    // Still held at the next try: tried again later, not said again.
    scheduler->advance(20);
    ASSERT_TRUE(waitFor([&] {
        drainEvents();
        return scheduler->activeTimers() == 1;
    }));
    EXPECT_FALSE(stored(path).contains("lang"));
    EXPECT_EQ(problems.size(), 1);

    lock.release();
    scheduler->advance(19);
    drainEvents();
    EXPECT_FALSE(stored(path).contains("lang")) << "not before its time";
    scheduler->advance(1);
    EXPECT_TRUE(waitFor([&] { return stored(path).value("lang") == QJsonValue("fr"); }));
    EXPECT_TRUE(waitFor([&] {
        drainEvents();
        return problems.size() == 2;
    }));
    EXPECT_EQ(problems.last(), (DefaultsProblem{DefaultsProblem::Kind::savedAtLast, path}));
    EXPECT_EQ(scheduler->activeTimers(), 0) << "nothing left to try";
}

// A list of folders is written whole by each process, but merged folder by folder: two processes on one file (two
// machines sharing a home, two sessions) that each add or remove a folder keep what both did, whichever writes
// last.
TEST(DefaultsMerge, AListOfEntriesKeepsWhatEachProcessAddedAndRemoved)
{
    struct Case {
        const char *name;
        const char *file;        // the file both processes read
        QStringList here, other; // each one's whole list after its change; here writes first
        QStringList expected;
    };
    const Case cases[] = {
        {"each adds the first folder", "{}", {"/h"}, {"/o"}, QStringList{"/h", "/o"}},
        {"each adds one to a list", R"({"folders": ["/a"]})", {"/a", "/h"}, {"/a", "/o"},
         QStringList{"/a", "/h", "/o"}},
        {"both add the same folder", R"({"folders": ["/a"]})", {"/a", "/n"}, {"/n", "/a"}, QStringList{"/a", "/n"}},
        {"a removal here, an addition there", R"({"folders": ["/a", "/b"]})", {"/b"}, {"/a", "/b", "/o"},
         QStringList{"/b", "/o"}},
        {"an addition here, a removal there", R"({"folders": ["/a", "/b"]})", {"/a", "/b", "/h"}, {"/a"},
         QStringList{"/a", "/h"}},
        {"each removes another", R"({"folders": ["/a", "/b", "/c"]})", {"/b", "/c"}, {"/a", "/c"},
         QStringList{"/c"}},
        {"the last folder removed here, one added there", R"({"folders": ["/a"]})", {}, {"/a", "/o"},
         QStringList{"/o"}},
        // Not a list: nothing in it to keep.
        {"a text where the list belongs", R"({"folders": "/a"})", {"/h"}, {"/o"}, QStringList{"/h", "/o"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/defaults.json");
        ASSERT_TRUE(write(path, c.file));
        JsonFileUserDefaults here(path, std::chrono::milliseconds(0));
        JsonFileUserDefaults other(path, std::chrono::milliseconds(0));
        for (JsonFileUserDefaults *defaults : {&here, &other})
            defaults->setMergeRule("folders", DefaultsMerge::textSetRule());

        here.setStringArray("folders", c.here);
        settle(here);
        other.setStringArray("folders", c.other);
        settle(other);

        const QJsonValue folders = stored(path).value("folders");
        EXPECT_TRUE(folders.isArray());
        EXPECT_EQ(folders.toVariant().toStringList(), c.expected);
    }
}

} // namespace DefaultsMergeTest
