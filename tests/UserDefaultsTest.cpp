/*
 * Checks the JSON-file defaults store. Each kind of value written by one instance must come back
 * from a fresh instance at the same path, and a value of one kind must not be handed out as
 * another. It also checks a file that fails to parse: its contents are ignored, and the first
 * write keeps a copy of the damaged bytes.
 */
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonFileUserDefaults, TypesSurviveAFreshInstance)
{
    QTemporaryDir dir;
    // The subfolder does not exist beforehand, so writing must create it.
    const QString path = dir.path() + QStringLiteral("/Velmor/defaults.json");
    {
        JsonFileUserDefaults defaults(path);
        defaults.setStringArray("one", {"/only folder"});
        defaults.setStringArray("empty", {});
        defaults.setBool("autoRefresh", false);
        defaults.setString("lang", "ja");
        // The explicit length keeps the embedded zero and high bytes, which a C string would stop
        // at.
        defaults.setData("modes", QByteArray("[{\"id\":\"x\"}]\0\xff", 15));
        defaults.setNumber("when", 787654321.5);
        // Text that resembles a stored data value must come back as the same string.
        defaults.setString("looksLikeData", "{\"data\":\"AA==\"}");
    }
    JsonFileUserDefaults reread(path);
    EXPECT_EQ(reread.stringArray("one"), QStringList{"/only folder"});
    EXPECT_EQ(reread.stringArray("empty"), QStringList{});
    EXPECT_EQ(reread.boolean("autoRefresh"), false);
    EXPECT_EQ(reread.string("lang"), QStringLiteral("ja"));
    EXPECT_EQ(reread.data("modes"), QByteArray("[{\"id\":\"x\"}]\0\xff", 15));
    EXPECT_EQ(reread.number("when"), 787654321.5);
    EXPECT_EQ(reread.string("looksLikeData"), QStringLiteral("{\"data\":\"AA==\"}"));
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

    // After this first write, the copy holds the damaged bytes and the fresh read sees only the
    // new value.
    defaults.setString("lang", "fr");
    QFile copy(defaults.damagedCopyPath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    EXPECT_EQ(JsonFileUserDefaults(path).string("lang"), QStringLiteral("fr"));
}

} // namespace
