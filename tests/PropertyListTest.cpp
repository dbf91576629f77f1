/*
 * Checks two things about dictionaries. First, one written as XML or as binary reads back with the
 * same values and kinds. Second, reading gives no result for any input that is not a whole
 * dictionary file: empty, malformed, truncated, an array at the top, missing, a folder, or larger
 * than the size limit.
 */
#include "Platform/PropertyList.h"

#include "QtPrinters.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE needs a void function, and on failure it returns from this helper only, so the
// caller's check then runs on whatever is at the path.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PropertyList, XmlAndBinaryReadAlike)
{
    QTemporaryDir dir;
    const QVariantMap info{{"CFBundleIdentifier", "com.example.ü"},
                           {"CFBundleShortVersionString", "1.2.3"},
                           {"Count", qint64(42)},
                           {"Ratio", 0.5},
                           {"Flag", true},
                           {"Blob", QByteArray("\x00\x01", 2)},
                           {"List", QVariantList{"a", qint64(1)}},
                           {"Nested", QVariantMap{{"k", "v"}}}};
    // Each format gets its own file in the same folder, so one pass cannot read the other's
    // output.
    for (bool binary : {false, true}) {
        const QString path = dir.path() + (binary ? "/bin.plist" : "/xml.plist");
        ASSERT_TRUE(PropertyList::writeDictionary(path, info, binary));
        const auto read = PropertyList::readDictionary(path);
        ASSERT_TRUE(read) << binary;
        EXPECT_EQ(read->value("CFBundleIdentifier").toString(), QStringLiteral("com.example.ü"));
        // Kinds are checked as well as text: a version string that looks numeric must stay a
        // string, and the flag must stay a boolean.
        EXPECT_EQ(read->value("CFBundleShortVersionString").typeId(), QMetaType::QString);
        EXPECT_EQ(read->value("Count").toLongLong(), 42);
        EXPECT_EQ(read->value("Flag").typeId(), QMetaType::Bool);
        EXPECT_EQ(read->value("Blob").toByteArray(), QByteArray("\x00\x01", 2));
        EXPECT_EQ(read->value("List").toList().size(), 2);
        EXPECT_EQ(read->value("Nested").toMap().value("k").toString(), QStringLiteral("v"));
    }
}

TEST(PropertyList, UnreadableInputGivesNoResult)
{
    QTemporaryDir dir;
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("not a plist at all \xff\xfe")},
        {"truncated xml", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><string>b")},
        {"top-level array", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string>"
                                       "</array></plist>")},
        {"truncated binary", QByteArray("bplist00\xd1\x01\x02", 11)},
    };
    for (const auto &[name, bytes] : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
        writeFile(path, bytes);
        EXPECT_FALSE(PropertyList::readDictionary(path)) << name;
    }
    EXPECT_FALSE(PropertyList::readDictionary(dir.path() + "/missing"));
    // Passing a folder checks that a path which exists but is not a file reads as nothing.
    EXPECT_FALSE(PropertyList::readDictionary(dir.path())); // a folder

    // The string alone is maxFileSize bytes, so the well-formed file exceeds the limit by its
    // surrounding markup and must be refused.
    const QString huge = dir.path() + "/huge.plist";
    writeFile(huge, QByteArray("<?xml version=\"1.0\"?><plist><dict><key>A</key><string>")
                        + QByteArray(PropertyList::maxFileSize, 'x') + "</string></dict></plist>");
    EXPECT_FALSE(PropertyList::readDictionary(huge));
}

} // namespace
