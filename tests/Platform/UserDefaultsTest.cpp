#include "Platform/UserDefaults.h"
#include "Platform/DefaultsWriter.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "FileSizeLimit.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <QJsonArray>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

TEST(JsonFileUserDefaults, TypesSurviveAFreshInstance)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Velmor/defaults.json");
    {
        JsonFileUserDefaults defaults(path);
        defaults.setStringArray("one", {"/only folder"});
        defaults.setStringArray("empty", {});
        defaults.setBool("autoRefresh", false);
        defaults.setString("lang", "ja");
        defaults.setData("modes", QByteArray("[{\"id\":\"x\"}]\0\xff", 15));
        defaults.setNumber("when", 787654321.5);
        defaults.setString("looksLikeData", "{\"data\":\"AA==\"}");
        defaults.setStringMap("snapshot", {{"/Library/Audio/Plug-Ins/VST3/A.vst3", "1.2"}, {"b", ""}});
        defaults.setStringMap("noMap", {});
        // One entry keyed "data" must not come back as data.
        defaults.setStringMap("dataKeyed", {{"data", "AA=="}});
        defaults.setStringMap("dateKeyed", {{"date", "yesterday"}});
        defaults.setDate("snapshotDate", 787654321.25);
        defaults.setDate("longAgo", -63113904000.0);
    }
    JsonFileUserDefaults reread(path);
    EXPECT_EQ(reread.stringArray("one"), QStringList{"/only folder"});
    EXPECT_EQ(reread.stringArray("empty"), QStringList{});
    EXPECT_EQ(reread.boolean("autoRefresh"), false);
    EXPECT_EQ(reread.string("lang"), QStringLiteral("ja"));
    EXPECT_EQ(reread.data("modes"), QByteArray("[{\"id\":\"x\"}]\0\xff", 15));
    EXPECT_EQ(reread.number("when"), 787654321.5);
    EXPECT_EQ(reread.string("looksLikeData"), QStringLiteral("{\"data\":\"AA==\"}"));
    EXPECT_EQ(reread.stringMap("snapshot"), (StringMap{{"/Library/Audio/Plug-Ins/VST3/A.vst3", "1.2"}, {"b", ""}}));
    EXPECT_EQ(reread.stringMap("noMap"), StringMap{});
    EXPECT_EQ(reread.stringMap("dataKeyed"), (StringMap{{"data", "AA=="}}));
    EXPECT_FALSE(reread.data("dataKeyed"));
    EXPECT_EQ(reread.stringMap("dateKeyed"), (StringMap{{"date", "yesterday"}}));
    EXPECT_EQ(reread.date("snapshotDate"), 787654321.25);
    EXPECT_EQ(reread.date("longAgo"), -63113904000.0);
    // A date is not a number, nor a dictionary of texts a text.
    EXPECT_FALSE(reread.number("snapshotDate"));
    EXPECT_FALSE(reread.date("when"));
    EXPECT_FALSE(reread.string("snapshot"));
    // A value of another type is not handed out as this one.
    EXPECT_FALSE(reread.string("autoRefresh"));
    EXPECT_FALSE(reread.stringArray("lang"));
    EXPECT_FALSE(reread.contains("missing"));
}

// The copy is made at start, so the user can be told where it is before anything replaces the file.
TEST(JsonFileUserDefaults, DamagedFileIsIgnoredAndKeptAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    const QByteArray damaged = "{\"lang\": \"de\", \"modes\": {\"da";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    JsonFileUserDefaults defaults(path);
    EXPECT_TRUE(defaults.wasDamaged());
    EXPECT_FALSE(defaults.contains("lang"));
    EXPECT_EQ(defaults.damagedCopyPath(), path + ".damaged");
    EXPECT_EQ(readBytes(path + ".damaged"), damaged);
    // Told to whoever listens, also when the listener comes after the start.
    QList<DefaultsProblem> problems;
    defaults.setProblemHandler([&problems](const DefaultsProblem &problem) { problems.append(problem); });
    EXPECT_EQ(problems, (QList<DefaultsProblem>{{DefaultsProblem::Kind::damagedFileKept, path + ".damaged"}}));

    defaults.setString("lang", "fr");
    defaults.synchronize();
    drainEvents();
    EXPECT_EQ(JsonFileUserDefaults(path).string("lang"), QStringLiteral("fr"));
    EXPECT_EQ(readBytes(path + ".damaged"), damaged);
    EXPECT_EQ(problems.size(), 1) << "the same copy is not reported again";
}

// A kept copy is never overwritten: each damage is kept under a name of its own, and the same damage once.
TEST(JsonFileUserDefaults, EveryDamageIsKeptUnderANameOfItsOwn)
{
    const QByteArray damaged = "{\"lang\": ";
    struct Case {
        const char *name;
        QList<std::pair<QString, QByteArray>> earlierCopies; // suffix and bytes; no bytes: a folder
        QString expectedSuffix;
        qsizetype copiesAfter;
    };
    const Case cases[] = {
        {"first damage", {}, ".damaged", 1},
        {"a copy of another damage is kept", {{".damaged", "{\"older"}}, ".damaged-2", 2},
        {"two earlier copies", {{".damaged", "{\"older"}, {".damaged-2", "{\"old"}}, ".damaged-3", 3},
        {"a folder in the first copy's place", {{".damaged", {}}}, ".damaged-2", 2},
        {"the same damage found again", {{".damaged", "{\"older"}, {".damaged-2", damaged}}, ".damaged-2", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/defaults.json");
        ASSERT_TRUE(writeBytes(path, damaged));
        for (const auto &[suffix, bytes] : c.earlierCopies) {
            if (bytes.isNull())
                ASSERT_TRUE(QDir().mkpath(path + suffix + "/inside"));
            else
                ASSERT_TRUE(writeBytes(path + suffix, bytes));
        }

        JsonFileUserDefaults defaults(path);
        defaults.setString("lang", "fr");
        defaults.synchronize();

        EXPECT_EQ(defaults.damagedCopyPath(), path + c.expectedSuffix);
        EXPECT_EQ(readBytes(path + c.expectedSuffix), damaged);
        for (const auto &[suffix, bytes] : c.earlierCopies) {
            if (bytes.isNull())
                EXPECT_TRUE(QFileInfo::exists(path + suffix + "/inside"));
            else
                EXPECT_EQ(readBytes(path + suffix), bytes) << suffix.toStdString();
        }
        const QStringList copies = QDir(dir.path()).entryList({"defaults.json.damaged*"}, QDir::AllEntries);
        EXPECT_EQ(copies.size(), c.copiesAfter) << copies.join(' ').toStdString();
        EXPECT_EQ(JsonFileUserDefaults(path).string("lang"), QStringLiteral("fr"));
    }
}

// Values written by hand, by a newer version or by an older one keep their meaning when another key is written.
TEST(JsonFileUserDefaults, ValuesOfEveryFormSurviveWritingAnotherKey)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    const QByteArray stored = R"({
        "dictionary": {"b": "2", "a": "1"},
        "emptyDictionary": {},
        "snapshotDate": {"date": 787654321.25},
        "numberList": [1, 2.5, -3],
        "mixedList": ["a", 1, null],
        "dictionaryOfNumbers": {"a": 1},
        "nested": {"a": {"b": [1, {"c": false}]}},
        "unknownTag": {"uuid": {"hi": 1, "lo": 2}},
        "dateAsText": {"date": "yesterday"},
        "mapTagNotTexts": {"stringMap": {"data": 1}},
        "nothing": null,
        "beyondDouble": 9007199254740993,
        "writtenBackOtherwise": -2293372036854775808,
        "bigButExact": 3000000000000000000,
        "data": {"data": "AAE="},
        "flag": false,
        "folders": ["/one"]
    })";
    ASSERT_TRUE(writeBytes(path, stored));
    const QJsonObject before = QJsonDocument::fromJson(stored).object();
    ASSERT_EQ(before.size(), 17);

    {
        JsonFileUserDefaults defaults(path);
        EXPECT_FALSE(defaults.wasDamaged());
        EXPECT_EQ(defaults.stringMap("dictionary"), (StringMap{{"a", "1"}, {"b", "2"}}));
        EXPECT_EQ(defaults.stringMap("emptyDictionary"), StringMap{});
        EXPECT_EQ(defaults.date("snapshotDate"), 787654321.25);
        EXPECT_EQ(defaults.stringMap("dateAsText"), (StringMap{{"date", "yesterday"}}));
        EXPECT_EQ(defaults.number("bigButExact"), 3e18);
        for (const char *unmodelled : {"numberList", "mixedList", "dictionaryOfNumbers", "nested", "unknownTag",
                                       "mapTagNotTexts", "nothing", "beyondDouble", "writtenBackOtherwise"}) {
            SCOPED_TRACE(unmodelled);
            EXPECT_TRUE(defaults.contains(unmodelled));
            EXPECT_FALSE(defaults.stringArray(unmodelled));
            EXPECT_FALSE(defaults.stringMap(unmodelled));
            EXPECT_FALSE(defaults.number(unmodelled));
        }
        defaults.setString("lang", "fr");
    }

    const QJsonObject after = readObject(path);
    EXPECT_EQ(after.value("lang"), QJsonValue("fr"));
    for (auto it = before.begin(); it != before.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(after.value(it.key()), it.value())
            << QJsonDocument(QJsonObject{{it.key(), after.value(it.key())}}).toJson().toStdString();
    }
    EXPECT_EQ(after.size(), before.size() + 1);

    // Removing one of them leaves the others.
    JsonFileUserDefaults(path).remove("numberList");
    EXPECT_EQ(readObject(path).value("nested"), before.value("nested"));
    EXPECT_FALSE(readObject(path).contains("numberList"));
}

// JSON numbers are wider than a double and texts have more than one spelling: a value this version does not use,
// or has not written since reading it, goes back as the very text another version wrote.
TEST(JsonFileUserDefaults, ValuesNotWrittenKeepTheirTextExactly)
{
    const QList<QByteArray> texts{
        "9223372036854775807",
        "18446744073709551615",
        "123456789012345678901",
        "-9223372036854775809",
        "-0.0",
        "-0",
        "1E2",
        "0.10000000000000000555",
        "2.50",
        "[9223372036854775807, -0.0]",
        "{\"inner\": 18446744073709551615}",
        "{\"date\": 787654321.123456789012}",
        "\"caf\\u00e9 \\/ tab\\t\"",
        "[\"one\", \"t\\u0077o\"]",
    };
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    // A file may begin with a UTF-8 byte-order mark, which the JSON reader passes over.
    for (const QByteArray &mark : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        for (const QByteArray &text : texts) {
            SCOPED_TRACE(text.toStdString() + (mark.isEmpty() ? "" : " after a byte-order mark"));
            ASSERT_TRUE(writeBytes(path, mark + "{\"lang\": \"de\",\n\"other\" :\t" + text + "\n}"));
            JsonFileUserDefaults(path).setString("lang", "fr");
            const QByteArray written = readBytes(path);
            EXPECT_TRUE(written.contains("\"other\": " + text)) << written.toStdString();
            EXPECT_EQ(readObject(path).value("lang"), QJsonValue("fr"));

            // Removing another key keeps it as well; setting it writes the new value.
            JsonFileUserDefaults(path).remove("lang");
            EXPECT_TRUE(readBytes(path).contains("\"other\": " + text));
            JsonFileUserDefaults(path).setNumber("other", 1);
            EXPECT_EQ(readObject(path), (QJsonObject{{"other", 1}}));
        }
    }
}

// While the damaged file cannot be copied aside it is not replaced: changes stay in memory, the failure is told,
// and the next write once the copy can be made keeps both, which one message tells: the copy's place and the
// settings saved again.
TEST(JsonFileUserDefaults, DamagedFileIsNotReplacedWhileItsCopyFails)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    // Larger than the new file, so a full disk stops the copy but not the rewrite.
    const QByteArray damaged = "{\"lang\": \"de\", \"notes\": \"" + QByteArray(4000, 'x') + "\", \"modes\": {\"da";
    ASSERT_TRUE(writeBytes(path, damaged));
    QList<DefaultsProblem> problems;
    std::optional<JsonFileUserDefaults> defaults;
    {
        const FileSizeLimit diskFull(1024);
        defaults.emplace(path);
        defaults->setProblemHandler([&problems](const DefaultsProblem &problem) { problems.append(problem); });
        defaults->setString("lang", "fr");
        defaults->synchronize();
        drainEvents();
    }
    ASSERT_TRUE(defaults->wasDamaged());
    EXPECT_EQ(readBytes(path), damaged);
    EXPECT_FALSE(defaults->damagedCopyKept());
    EXPECT_EQ(defaults->string("lang"), QStringLiteral("fr"));
    EXPECT_EQ(problems, (QList<DefaultsProblem>{{DefaultsProblem::Kind::notSaved, path}}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"defaults.json", "defaults.json.lock"}))
        << "a copy cut short is not left behind";

    defaults->setBool("autoRefresh", false);
    defaults->synchronize();
    drainEvents();
    EXPECT_EQ(defaults->damagedCopyPath(), path + ".damaged");
    EXPECT_EQ(readBytes(path + ".damaged"), damaged);
    EXPECT_EQ(problems, (QList<DefaultsProblem>{{DefaultsProblem::Kind::notSaved, path},
                                                {DefaultsProblem::Kind::damagedFileReplaced, path + ".damaged"}}));
    const JsonFileUserDefaults reread(path);
    EXPECT_FALSE(reread.wasDamaged());
    EXPECT_EQ(reread.string("lang"), QStringLiteral("fr")) << "the failed change goes with the next write";
    EXPECT_EQ(reread.boolean("autoRefresh"), false);
}

// Setting what is stored already is no change: the file keeps its form, down to its texts.
TEST(JsonFileUserDefaults, NothingIsWrittenWithoutARealChange)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    const QByteArray stored
        = R"({"lang":"de","folders":["/a"],"flag":false,"data":{"data":"AAE="},"number":1.50,"keep":["b","a"]})";
    ASSERT_TRUE(writeBytes(path, stored));
    {
        JsonFileUserDefaults defaults(path);
        defaults.setString("lang", "de");
        defaults.setStringArray("folders", {"/a"});
        defaults.setBool("flag", false);
        defaults.setData("data", QByteArray("\0\1", 2));
        defaults.setNumber("number", 1.5);
        defaults.setStringArray("keep", {"b", "a"});
        defaults.remove("absent");
    }
    EXPECT_EQ(readBytes(path), stored);
}

// The platform's preference store writes per key: two processes, each holding the file as it was when it started,
// write their own changes and keep the other's, removals included.
TEST(JsonFileUserDefaults, TwoWritersOfOneFileKeepEachOthersChanges)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    ASSERT_TRUE(writeBytes(path, R"({"lang": "de", "gone": 1, "kept": 2})"));
    std::optional<JsonFileUserDefaults> first(path);
    std::optional<JsonFileUserDefaults> second(path);

    second->setString("lang", "fr");
    second->setStringArray("customLocations", {"/x"});
    second.reset();
    first->remove("gone");
    first->setData("modes", "[]");
    first.reset();

    EXPECT_EQ(readObject(path), (QJsonObject{{"lang", "fr"},
                                             {"kept", 2},
                                             {"customLocations", QJsonArray{"/x"}},
                                             {"modes", QJsonObject{{"data", "W10="}}}}));
}

// Writes of two processes at the same moment: each takes the lock beside the file, so none writes over a key the
// other wrote between its read and its write.
TEST(JsonFileUserDefaults, WritersAtTheSameTimeLoseNoKey)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    constexpr int perWriter = 40;
    const auto write = [&path](const QString &prefix) {
        JsonFileUserDefaults defaults(path);
        for (int i = 0; i < perWriter; ++i) {
            defaults.setNumber(prefix + QString::number(i), i);
            defaults.synchronize();
        }
    };
    std::thread a(write, QStringLiteral("a"));
    std::thread b(write, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(readObject(path).size(), 2 * perWriter);
}

// A write that cannot be made (another process holds the file's lock, the folder cannot be made) is told once until
// a write succeeds again, which is told as well, and its changes go into the next write.
TEST(JsonFileUserDefaults, AWriteThatCannotBeMadeIsToldOnceAndMadeWithTheNext)
{
    enum class Obstacle { lockHeldElsewhere, fileInTheFoldersPlace };
    for (const Obstacle obstacle : {Obstacle::lockHeldElsewhere, Obstacle::fileInTheFoldersPlace}) {
        SCOPED_TRACE(obstacle == Obstacle::lockHeldElsewhere ? "lock held elsewhere" : "file in the folder's place");
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Velmor");
        const QString path = folder + QStringLiteral("/defaults.json");
        int lockHolder = -1;
        const auto block = [&] {
            if (obstacle == Obstacle::lockHeldElsewhere) {
                ASSERT_TRUE(QDir().mkpath(folder));
                lockHolder = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
            } else {
                ASSERT_TRUE(QDir(folder).removeRecursively());
                ASSERT_TRUE(writeBytes(folder, "not a folder"));
            }
        };
        const auto unblock = [&] {
            if (obstacle == Obstacle::lockHeldElsewhere)
                ::close(lockHolder);
            else
                ASSERT_TRUE(QFile::remove(folder));
        };
        const auto change = [](JsonFileUserDefaults &defaults, const QString &key) {
            defaults.setBool(key, true);
            defaults.synchronize();
            drainEvents();
        };

        JsonFileUserDefaults defaults(path, std::chrono::milliseconds(0));
        QList<DefaultsProblem> problems;
        defaults.setProblemHandler([&problems](const DefaultsProblem &problem) { problems.append(problem); });
        const QList<DefaultsProblem> toldOnce{{DefaultsProblem::Kind::notSaved, path}};
        block();
        change(defaults, "one");
        change(defaults, "two");
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(problems, toldOnce);

        unblock();
        change(defaults, "three");
        EXPECT_EQ(readObject(path), (QJsonObject{{"one", true}, {"two", true}, {"three", true}}));
        const QList<DefaultsProblem> toldSaved{{DefaultsProblem::Kind::notSaved, path},
                                               {DefaultsProblem::Kind::savedAtLast, path}};
        EXPECT_EQ(problems, toldSaved) << "the failure told, and once the change is written, that it is";

        // Failing again after a success is told again.
        block();
        change(defaults, "four");
        EXPECT_EQ(problems, toldSaved + toldOnce);
        unblock();
    }
}

// Setting a value costs the main thread no write: the changes of one pass are written together after it, the last
// value of a key winning.
TEST(JsonFileUserDefaults, ChangesOfOnePassAreWrittenTogetherAfterIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    const QByteArray stored = R"({"lang": "de", "gone": true})";
    ASSERT_TRUE(writeBytes(path, stored));
    JsonFileUserDefaults defaults(path);

    defaults.setString("lang", "fr");
    defaults.setString("lang", "it");
    defaults.remove("gone");
    defaults.setBool("autoRefresh", false);
    EXPECT_EQ(readBytes(path), stored);
    EXPECT_EQ(defaults.string("lang"), QStringLiteral("it"));

    const QJsonObject expected{{"lang", "it"}, {"autoRefresh", false}};
    EXPECT_TRUE(waitFor([&] { return readObject(path) == expected; }));
}

// The end of the process: what is unwritten is written within the bound, also when another process holds the lock
// for a while; when it holds the lock longer, the loss is said on standard error with the file's path, and nothing
// is written after, not even by the destructor (after main, the one-copy guard is gone). Once the end has begun, no
// write waits past its deadline, however long the writer's own wait.
TEST(JsonFileUserDefaults, FinishingWritesWithinItsBoundAndNothingAfter)
{
    enum class Lock { releasedWhileWaiting, heldLonger, heldPastTheEndsDeadline };
    struct Case {
        const char *name;
        Lock lock;
        std::chrono::milliseconds lockWait;
        std::chrono::milliseconds bound;
    };
    const Case cases[] = {
        {"the lock is released during the wait", Lock::releasedWhileWaiting, std::chrono::milliseconds(0),
         std::chrono::milliseconds(60000)},
        {"the lock stays held", Lock::heldLonger, std::chrono::milliseconds(0), std::chrono::milliseconds(0)},
        {"a synchronize after the end's deadline", Lock::heldPastTheEndsDeadline, std::chrono::milliseconds(3600000),
         std::chrono::milliseconds(60000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/defaults.json");
        ASSERT_TRUE(writeBytes(path, R"({"lang": "de"})"));
        int lockHolder = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
        const auto release = [&lockHolder] {
            if (lockHolder >= 0)
                ::close(std::exchange(lockHolder, -1));
        };
        JsonFileUserDefaults::Options options;
        options.lockWait = c.lockWait;
        int pauses = 0;
        options.pauseBetweenLockTries = [&] {
            ++pauses;
            if (c.lock == Lock::releasedWhileWaiting)
                release();
        };
        std::optional<JsonFileUserDefaults> defaults(std::in_place, path, options);
        defaults->setString("lang", "fr");
        if (c.lock == Lock::heldPastTheEndsDeadline) {
            defaults->limitWaits(std::chrono::steady_clock::now());
            defaults->synchronize();
        }

        testing::internal::CaptureStderr();
        const bool finished = defaults->finishWriting(c.bound);
        const std::string said = testing::internal::GetCapturedStderr();
        release();
        defaults->setBool("later", true);
        defaults.reset();

        if (c.lock == Lock::releasedWhileWaiting) {
            EXPECT_TRUE(finished);
            EXPECT_GT(pauses, 0) << "the bound, not the writer's own wait, is what it waits";
            EXPECT_EQ(said, "");
            EXPECT_EQ(readObject(path), (QJsonObject{{"lang", "fr"}}));
        } else {
            EXPECT_FALSE(finished);
            EXPECT_NE(said.find("could not be written to " + path.toStdString()), std::string::npos) << said;
            EXPECT_EQ(readObject(path), (QJsonObject{{"lang", "de"}}));
        }
    }
}

// The receiver of a failed write may try it again the moment it hears of it (the retry timer fires, the user
// changes another setting): the failed changes are kept before the outcome goes out, so that retry writes them.
TEST(JsonFileUserDefaultsWriter, ARetryStartedOnHearingOfAFailureFindsTheFailedChanges)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    ASSERT_TRUE(writeBytes(path, R"({"lang": "de"})"));
    int lockHolder = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);

    std::mutex mutex;
    std::condition_variable told;
    QList<bool> outcomes;
    JsonFileUserDefaults::Writer *writerSeen = nullptr;
    JsonFileUserDefaults::Writer writer(
        path, DefaultsFile::LockWait{std::chrono::milliseconds(0), {}, {}},
        [&](const JsonFileUserDefaults::WriteOutcome &outcome) {
            bool first = false;
            {
                const std::lock_guard lock(mutex);
                outcomes.append(outcome.written);
                first = outcomes.size() == 1;
            }
            // Told on the writer's own thread, the retry starts before the telling returns.
            if (first && !outcome.written) {
                ::close(std::exchange(lockHolder, -1));
                writerSeen->retry();
            }
            told.notify_all();
        });
    writerSeen = &writer;
    JsonFileUserDefaults::Writer::Changes changes;
    changes.insert(QStringLiteral("lang"), JsonFileUserDefaults::Change{DefaultsValue(QStringLiteral("fr")), {}, {}, false, {}});
    writer.submit(changes, {});

    std::unique_lock lock(mutex);
    // The bound is only how long a failing run waits: a passing one is told at once.
    told.wait_for(lock, std::chrono::seconds(20), [&] { return outcomes.size() >= 2; });
    EXPECT_EQ(outcomes, (QList<bool>{false, true}));
    lock.unlock();
    EXPECT_EQ(readObject(path), (QJsonObject{{"lang", "fr"}}));
    if (lockHolder >= 0)
        ::close(lockHolder);
}

// Another spelling of the file (a link to it, a linked folder) is the same file: its lock sits beside the file the
// links lead to, where the writes go.
TEST(JsonFileUserDefaults, TheLockSitsBesideTheFileTheLinksLeadTo)
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/elsewhere/defaults.json");
    const QString link = dir.path() + QStringLiteral("/config/defaults.json");
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/elsewhere") && QDir().mkpath(dir.path() + "/config"));
    ASSERT_TRUE(writeBytes(target, R"({"lang": "de"})"));
    ASSERT_TRUE(QFile::link(target, link));

    JsonFileUserDefaults defaults(link, std::chrono::milliseconds(0));
    const int lockHolder
        = ::open(QFile::encodeName(target + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
    defaults.setString("lang", "fr");
    defaults.synchronize();
    EXPECT_EQ(readObject(target), (QJsonObject{{"lang", "de"}})) << "written while another process held the lock";
    ::close(lockHolder);

    defaults.synchronize();
    EXPECT_EQ(readObject(target), (QJsonObject{{"lang", "fr"}}));
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    EXPECT_FALSE(QFileInfo::exists(link + ".lock"));
}

TEST(JsonFileUserDefaults, ResolvedFilePathFollowsEveryLink)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + "/real/Velmor"));
    ASSERT_TRUE(writeBytes(root + "/real/Velmor/defaults.json", "{}"));
    ASSERT_TRUE(QFile::link(root + "/real", root + "/config"));
    ASSERT_TRUE(QFile::link(root + "/real/Velmor/defaults.json", root + "/fileLink.json"));
    ASSERT_TRUE(QFile::link(root + "/real/Velmor/notYet.json", root + "/dangling.json"));
    ASSERT_TRUE(QFile::link("dangling.json", root + "/chain.json"));
    struct Case {
        QString given;
        QString resolved;
    };
    const Case cases[] = {
        {root + "/real/Velmor/defaults.json", root + "/real/Velmor/defaults.json"},
        {root + "/config/Velmor/defaults.json", root + "/real/Velmor/defaults.json"},
        {root + "/config/Velmor/../Velmor/./defaults.json", root + "/real/Velmor/defaults.json"},
        {root + "/fileLink.json", root + "/real/Velmor/defaults.json"},
        {root + "/config/Velmor/missing.json", root + "/real/Velmor/missing.json"},
        {root + "/config/New/Deeper/defaults.json", root + "/real/New/Deeper/defaults.json"},
        {root + "/dangling.json", root + "/real/Velmor/notYet.json"},
        {root + "/chain.json", root + "/real/Velmor/notYet.json"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Paths::resolvedFile(c.given), c.resolved) << c.given.toStdString();
}

// The path the kernel opens, however it is spelled: a link is followed before the ".." after it, a relative target
// is read from the link's own folder, and links go 40 deep at most, as the kernel follows them.
TEST(JsonFileUserDefaults, ResolvedFilePathIsTheFileTheKernelOpens)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + "/real/sub") && QDir().mkpath(root + "/real/Velmor"));
    ASSERT_TRUE(writeBytes(root + "/real/defaults.json", "{}"));
    ASSERT_TRUE(writeBytes(root + "/real/Velmor/defaults.json", "{}"));
    ASSERT_TRUE(writeBytes(root + "/defaults.json", "{}")); // beside the link: not the file meant
    ASSERT_TRUE(QFile::link("real/sub", root + "/sublink"));
    ASSERT_TRUE(QFile::link("../Velmor/defaults.json", root + "/real/sub/up.json"));
    ASSERT_TRUE(QFile::link("sublink/../Velmor", root + "/throughLink"));
    ASSERT_TRUE(QFile::link("loopB", root + "/loopA"));
    ASSERT_TRUE(QFile::link("loopA", root + "/loopB"));
    // Chains of 40 and 41 links to the file: the kernel opens the first and refuses the second.
    for (int i = 1; i <= 41; ++i) {
        ASSERT_TRUE(QFile::link(i == 1 ? QStringLiteral("real/defaults.json") : QStringLiteral("chain%1").arg(i - 1),
                                root + QStringLiteral("/chain%1").arg(i)));
    }
    struct Case {
        QString given;
        QString resolved;
    };
    const Case cases[] = {
        {root + "/sublink/../defaults.json", root + "/real/defaults.json"},
        {root + "/sublink/./../sub/../defaults.json", root + "/real/defaults.json"},
        {root + "/sublink/../../defaults.json", root + "/defaults.json"},
        {root + "/sublink/up.json", root + "/real/Velmor/defaults.json"},
        {root + "/throughLink/defaults.json", root + "/real/Velmor/defaults.json"},
        {root + "/throughLink/../defaults.json", root + "/real/defaults.json"},
        {"/../.." + root + "/sublink/../defaults.json", root + "/real/defaults.json"},
        {root + "/chain40", root + "/real/defaults.json"},
        // First start: the file, and folders below a linked one, do not exist yet.
        {root + "/sublink/../New/defaults.json", root + "/real/New/defaults.json"},
        {root + "/sublink/New/../defaults.json", root + "/real/sub/defaults.json"},
        // Past the kernel's bound the path stays as given; nothing opens there.
        {root + "/chain41", root + "/chain41"},
        {root + "/loopA/defaults.json", root + "/loopA/defaults.json"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        const QString resolved = Paths::resolvedFile(c.given);
        EXPECT_EQ(resolved, c.resolved);
        struct stat given;
        struct stat found;
        if (::stat(QFile::encodeName(c.given).constData(), &given) == 0) {
            ASSERT_EQ(::stat(QFile::encodeName(resolved).constData(), &found), 0);
            EXPECT_TRUE(given.st_dev == found.st_dev && given.st_ino == found.st_ino) << "another file";
        }
    }
}

// VELMOR_DEFAULTS may step back out of a linked folder. The settings read at start, the changes written, their
// lock and the next start's reading are all the one file the kernel opens; nothing lands beside the link.
TEST(JsonFileUserDefaults, ChangesGoToTheFileThatWasReadThroughALinkAndAStepBack)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir().mkpath(root + "/real/sub"));
    ASSERT_TRUE(QFile::link("real/sub", root + "/sublink"));
    const QString file = root + "/real/defaults.json";
    ASSERT_TRUE(writeBytes(file, R"({"lang": "de", "appearance": "dark"})"));
    const QString spelled = root + "/sublink/../defaults.json";

    JsonFileUserDefaults defaults(spelled, std::chrono::milliseconds(0));
    EXPECT_EQ(defaults.string("lang"), QStringLiteral("de"));
    EXPECT_EQ(defaults.string("appearance"), QStringLiteral("dark"));

    // Another process writing the file holds its lock: this write waits for it.
    const int lockHolder = ::open(QFile::encodeName(file + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
    defaults.setString("lang", "fr");
    defaults.synchronize();
    EXPECT_EQ(readObject(file), (QJsonObject{{"lang", "de"}, {"appearance", "dark"}}));
    ::close(lockHolder);

    defaults.synchronize();
    EXPECT_EQ(readObject(file), (QJsonObject{{"lang", "fr"}, {"appearance", "dark"}}));
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{})
        << "nothing written beside the link";
    EXPECT_EQ(JsonFileUserDefaults(spelled).string("lang"), QStringLiteral("fr"));
    EXPECT_EQ(JsonFileUserDefaults(file).string("lang"), QStringLiteral("fr"));
}

// A write killed halfway leaves its temporary file, as large as the settings, hidden beside the file; the next start
// removes it, unless another process holds the lock and may be writing it right now. Other files stay.
TEST(JsonFileUserDefaults, AStartRemovesTheTemporariesOfKilledWrites)
{
    const QStringList stale{".defaults.json.1x2y3z.tmp", ".defaults.json.0.tmp"};
    const QStringList others{".defaults.json.damaged.abc.tmp", ".other.json.abc.tmp", "defaults.json.abc.tmp",
                             ".defaults.json.abc.tmp.keep", ".defaults.json.ABC.tmp"};
    for (const bool lockHeld : {false, true}) {
        SCOPED_TRACE(lockHeld ? "lock held elsewhere" : "no one writing");
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/defaults.json");
        ASSERT_TRUE(writeBytes(path, R"({"lang": "de"})"));
        for (const QString &name : stale + others)
            ASSERT_TRUE(writeBytes(dir.path() + '/' + name, QByteArray(1000, 'x')));
        int lockHolder = -1;
        if (lockHeld) {
            lockHolder = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
        }
        const JsonFileUserDefaults defaults(path);
        if (lockHolder >= 0)
            ::close(lockHolder);
        EXPECT_EQ(defaults.string("lang"), QStringLiteral("de"));
        for (const QString &name : stale)
            EXPECT_EQ(QFileInfo::exists(dir.path() + '/' + name), lockHeld) << name.toStdString();
        for (const QString &name : others)
            EXPECT_TRUE(QFileInfo::exists(dir.path() + '/' + name)) << name.toStdString();
    }
}

// Qt's reader hands a key that begins with a byte-order mark out without the mark, though the object keeps it:
// such a key keeps its name and its value's text when another key is written.
TEST(JsonFileUserDefaults, AKeyBeginningWithAByteOrderMarkKeepsItsNameAndText)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    const QString marked = QChar(0xFEFF) + QStringLiteral("zoom");
    ASSERT_TRUE(writeBytes(path, "{\"\xEF\xBB\xBFzoom\":1.50,\"zoom\":2,\"a\":0}"));
    {
        JsonFileUserDefaults defaults(path);
        EXPECT_EQ(defaults.keys(), (QStringList{"a", "zoom", marked}));
        EXPECT_EQ(defaults.number(marked), 1.5);
        EXPECT_EQ(defaults.number("zoom"), 2);
        defaults.setString("lang", "fr");
    }
    const QByteArray written = readBytes(path);
    EXPECT_TRUE(written.contains("\n    \"\xEF\xBB\xBFzoom\": 1.50\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\n    \"zoom\": 2,\n")) << written.toStdString();
    const JsonFileUserDefaults reread(path);
    EXPECT_EQ(reread.keys(), (QStringList{"a", "lang", "zoom", marked}));
    EXPECT_EQ(reread.jsonText(marked), QByteArray("1.50"));
}

} // namespace
