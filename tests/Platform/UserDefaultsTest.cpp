#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "FileSizeLimit.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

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

TEST(JsonFileUserDefaults, DamagedFileIsIgnoredAndKeptBeforeTheFirstWrite)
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

    defaults.setString("lang", "fr");
    QFile copy(defaults.damagedCopyPath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    EXPECT_EQ(JsonFileUserDefaults(path).string("lang"), QStringLiteral("fr"));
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
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(writeBytes(path, "{\"lang\": \"de\",\n\"other\" :\t" + text + "\n}"));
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

// While the damaged file cannot be copied aside it is not replaced: changes stay in memory, and the next write
// once the copy can be made keeps both.
TEST(JsonFileUserDefaults, DamagedFileIsNotReplacedWhileItsCopyFails)
{
    enum class Obstacle { FolderInTheCopysPlace, DiskFull };
    for (const Obstacle obstacle : {Obstacle::FolderInTheCopysPlace, Obstacle::DiskFull}) {
        SCOPED_TRACE(obstacle == Obstacle::DiskFull ? "disk full" : "folder in the copy's place");
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/defaults.json");
        // Larger than the new file, so a full disk stops the copy but not the rewrite.
        const QByteArray damaged = "{\"lang\": \"de\", \"notes\": \"" + QByteArray(4000, 'x') + "\", \"modes\": {\"da";
        ASSERT_TRUE(writeBytes(path, damaged));

        JsonFileUserDefaults defaults(path);
        ASSERT_TRUE(defaults.wasDamaged());
        {
            std::optional<FileSizeLimit> diskFull;
            if (obstacle == Obstacle::DiskFull) {
                diskFull.emplace(1024);
            } else {
                ASSERT_TRUE(QDir().mkpath(defaults.damagedCopyPath() + "/inside"));
            }
            defaults.setString("lang", "fr");
        }
        EXPECT_EQ(readBytes(path), damaged);
        EXPECT_FALSE(defaults.damagedCopyKept());
        EXPECT_EQ(defaults.string("lang"), QStringLiteral("fr"));

        if (obstacle == Obstacle::FolderInTheCopysPlace) {
            ASSERT_TRUE(QDir(defaults.damagedCopyPath()).removeRecursively());
        }
        defaults.setBool("autoRefresh", false);
        EXPECT_TRUE(defaults.damagedCopyKept());
        EXPECT_EQ(readBytes(defaults.damagedCopyPath()), damaged);
        const JsonFileUserDefaults reread(path);
        EXPECT_FALSE(reread.wasDamaged());
        EXPECT_EQ(reread.string("lang"), QStringLiteral("fr"));
        EXPECT_EQ(reread.boolean("autoRefresh"), false);
    }
}

} // namespace
