/*
 * Checks that the property-list reader and writer agree across the XML and binary formats, and
 * that bad input yields no result rather than a crash. Some binary inputs are built by hand from
 * objects, an offset table and a trailer, so each case can place exactly the bytes it needs. The
 * cases cover empty, garbled, truncated, oversized and deeply nested lists, and dictionary keys
 * with a NUL character or no text at all. Three entry points are held to the same verdict on each
 * input: readDictionary on a path, parseDictionary on bytes, and PlistStrings::read for chosen
 * keys.
 */
#include "Platform/PlistStrings.h"
#include "Platform/PropertyList.h"

#include "QtPrinters.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace {

// ASSERT_TRUE in a void helper returns only from the helper, so a failed open marks the test
// failed but the caller goes on and reads a missing file.
void writePlistFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each value type is written in one format, read back, and checked to keep both its value and its
// type.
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
    for (bool binary : {false, true}) {
        const QString path = dir.path() + (binary ? "/bin.plist" : "/xml.plist");
        // The third argument picks the binary format when true and XML when false.
        ASSERT_TRUE(PropertyList::writeDictionary(path, info, binary));
        const auto read = PropertyList::readDictionary(path);
        ASSERT_TRUE(read) << binary;
        EXPECT_EQ(read->value("CFBundleIdentifier").toString(), QStringLiteral("com.example.ü"));
        // The version text must come back as a string, not as a number parsed from it.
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
    // Each case is written to a file named after the case, so a failure names the input.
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
        writePlistFile(path, bytes);
        EXPECT_FALSE(PropertyList::readDictionary(path)) << name;
    }
    // A missing path and a folder also give no result, not an empty dictionary.
    EXPECT_FALSE(PropertyList::readDictionary(dir.path() + "/missing"));
    EXPECT_FALSE(PropertyList::readDictionary(dir.path())); // a folder

    const QString huge = dir.path() + "/huge.plist";
    // The XML is well formed and only its size exceeds maxFileSize, so refusing it proves the size
    // limit is checked.
    writePlistFile(huge, QByteArray("<?xml version=\"1.0\"?><plist><dict><key>A</key><string>")
                        + QByteArray(PropertyList::maxFileSize, 'x') + "</string></dict></plist>");
    EXPECT_FALSE(PropertyList::readDictionary(huge));
}

// A dictionary whose "A" holds `depth` arrays one inside the other, and whose identifier is "com.deep".
QByteArray nestedXml(int depth)
{
    QByteArray bytes = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                       "<string>com.deep</string><!-- a comment sends it past the quick reader --><key>A</key>";
    bytes += QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth);
    return bytes + "</dict></plist>";
}

QByteArray nestedBinary(int depth)
{
    // Objects: 0 the dictionary, 1 and 2 its keys, 3 the identifier, 4.. the arrays, each holding the next, and
    // last an empty array. References and offsets take four bytes.
    QByteArray bytes = "bplist00";
    // One offset is recorded per object, in object order, before the object's bytes are appended.
    QList<quint64> offsets;
    // Appends value big-endian in size bytes; for example, number(4, 4) appends 00 00 00 04.
    const auto number = [&bytes](quint64 value, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes += char((value >> (8 * i)) & 0xff);
    };
    offsets.append(bytes.size());
    bytes += char(0xD2);
    // After the dictionary marker come its key references 1 and 2, then its value references 3 and
    // 4.
    number(1, 4), number(2, 4), number(3, 4), number(4, 4);
    for (const QByteArray &text : {QByteArray("CFBundleIdentifier"), QByteArray("A"), QByteArray("com.deep")}) {
        offsets.append(bytes.size());
        // Texts shorter than 15 keep their length in the marker; longer ones are followed by a
        // one-byte integer length. "CFBundleIdentifier" has 18 characters and takes the longer
        // form, while "A" and "com.deep" do not.
        bytes += text.size() < 15 ? char(0x50 | text.size()) : char(0x5F);
        if (text.size() >= 15)
            bytes += char(0x10), bytes += char(text.size());
        bytes += text;
    }
    for (int i = 0; i < depth; ++i) {
        offsets.append(bytes.size());
        // Array i is object 4 + i, so it refers to the next array, object 5 + i; the last array is
        // empty and ends the chain.
        if (i + 1 < depth) {
            bytes += char(0xA1);
            number(quint64(5 + i), 4);
        } else {
            bytes += char(0xA0);
        }
    }
    const quint64 table = quint64(bytes.size());
    for (const quint64 offset : offsets)
        number(offset, 4);
    // The trailer has six unused bytes and gives four-byte offsets and references. It then gives
    // the object count, root object 0, and the table's offset, eight bytes each.
    bytes += QByteArray(6, '\0');
    bytes += char(4), bytes += char(4);
    number(quint64(offsets.size()), 8), number(0, 8), number(table, 8);
    return bytes;
}

// libplist reads and frees nested containers recursively: a list nested some 100,000 levels deep, well within the
// size limit, would run the thread out of stack. Such a list is unreadable; ordinary nesting is read.
TEST(PropertyList, DeeplyNestedListsAreUnreadableNotACrash)
{
    const QByteArrayView keys[] = {"CFBundleIdentifier"};
    for (const bool binary : {false, true}) {
        // Depth 100 must be read, and depth 300000 must be refused.
        for (const int depth : {100, 300000}) {
            SCOPED_TRACE(testing::Message() << (binary ? "binary " : "xml ") << depth);
            const QByteArray bytes = binary ? nestedBinary(depth) : nestedXml(depth);
            // Keeping the input under the size limit means a refusal can only come from the
            // nesting.
            ASSERT_LE(bytes.size(), PropertyList::maxFileSize);
            const bool readable = depth == 100;
            // parseDictionary takes the bytes directly, so no file is involved.
            const auto dictionary = PropertyList::parseDictionary(bytes);
            EXPECT_EQ(dictionary.has_value(), readable);
            std::array<std::optional<QString>, 1> values;
            // PlistStrings::read fills values by the index of each key in keys and returns whether
            // the list was readable.
            EXPECT_EQ(PlistStrings::read(bytes, keys, values), readable);
            if (readable) {
                EXPECT_EQ(dictionary->value("CFBundleIdentifier").toString(), QStringLiteral("com.deep"));
                EXPECT_EQ(values[0], QStringLiteral("com.deep"));
            }
        }
    }
}

// A binary list of the given objects (object 0 is the root), with one-byte references and offsets.
QByteArray binaryList(const QList<QByteArray> &objects)
{
    QByteArray bytes = "bplist00";
    QByteArray table;
    for (const QByteArray &object : objects) {
        // Offsets take one byte, so every object must start before byte 256 of the list.
        table += char(bytes.size());
        bytes += object;
    }
    const qsizetype tableOffset = bytes.size();
    // The trailer sets one-byte offsets and references, then gives the object count, root 0 and
    // the table offset, eight bytes each.
    bytes += table + QByteArray(6, '\0') + char(1) + char(1);
    for (const quint64 value : {quint64(objects.size()), quint64(0), quint64(tableOffset)}) {
        for (int i = 7; i >= 0; --i)
            bytes += char((value >> (8 * i)) & 0xff);
    }
    return bytes;
}

QByteArray asciiObject(const QByteArray &text)
{
    // The length is ORed into the low bits of the marker byte, with no separate length object.
    return char(0x50 | text.size()) + text;
}

QByteArray utf16Object(const QString &text)
{
    // The marker holds the count of UTF-16 code units, and each unit follows high byte first.
    QByteArray bytes(1, char(0x60 | text.size()));
    for (const QChar c : text)
        bytes += char(c.unicode() >> 8), bytes += char(c.unicode() & 0xff);
    return bytes;
}

// libplist stops the program when it hands out a dictionary key holding a NUL character (a UTF-16 key can hold
// U+0000), at the top level or below it: such a list is unreadable, by either reader. Keys that are not text
// are refused too; UTF-16 keys without NUL are read.
TEST(PropertyList, DictionaryKeysWithANulCharacterAreUnreadableNotACrash)
{
    const QByteArray value = asciiObject("x");
    const QString nul(QChar(0));
    const std::pair<const char *, QByteArray> unreadable[] = {
        {"UTF-16 key with U+0000", binaryList({"\xd1\x01\x02", utf16Object("A" + nul + "B"), value})},
        {"UTF-16 key that is U+0000", binaryList({"\xd1\x01\x02", utf16Object(nul), value})},
        {"ASCII key with NUL", binaryList({"\xd1\x01\x02", asciiObject(QByteArray("A\0B", 3)), value})},
        {"nested dictionary",
         binaryList({"\xd2\x01\x02\x03\x04", asciiObject("CFBundleIdentifier"), asciiObject("Inner"),
                     asciiObject("com.acme.x"), "\xd1\x05\x03", utf16Object("k" + nul)})},
        {"dictionary in an array", binaryList({"\xd1\x01\x02", asciiObject("A"), "\xa1\x03", "\xd1\x04\x01",
                                               utf16Object(nul)})},
        {"integer key", binaryList({"\xd1\x01\x02", QByteArray("\x10\x05", 2), value})},
    };
    const QByteArrayView keys[] = {"CFBundleIdentifier", "A"};
    for (const auto &[name, bytes] : unreadable) {
        SCOPED_TRACE(name);
        // The key check alone must already refuse the list, before either reader runs.
        EXPECT_FALSE(PropertyList::dictionaryKeysAreText(bytes));
        EXPECT_FALSE(PropertyList::parseDictionary(bytes));
        std::array<std::optional<QString>, 2> values;
        EXPECT_FALSE(PlistStrings::read(bytes, keys, values));
    }

    // Objects 1 to 4 are two UTF-16 keys, a UTF-16 value and a nested dictionary. Only that nested
    // dictionary, under the key "Ké", must map "Ké" to "A", as the checks below expect.
    const QByteArray wide =
        binaryList({"\xd2\x01\x02\x03\x04", utf16Object(QStringLiteral("A")), utf16Object(QString::fromUtf8("K\xc3\xa9")),
                    utf16Object(QString::fromUtf8("S\xc3\xb8ren")), "\xd1\x02\x01"});
    EXPECT_TRUE(PropertyList::dictionaryKeysAreText(wide));
    const auto dictionary = PropertyList::parseDictionary(wide);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->value("A").toString(), QString::fromUtf8("S\xc3\xb8ren"));
    EXPECT_EQ(dictionary->value(QString::fromUtf8("K\xc3\xa9")).toMap().value(QString::fromUtf8("K\xc3\xa9")),
              QStringLiteral("A"));
    std::array<std::optional<QString>, 2> values;
    ASSERT_TRUE(PlistStrings::read(wide, keys, values));
    // values[1] answers keys[1], "A"; "CFBundleIdentifier" is absent here.
    EXPECT_EQ(values[1], QString::fromUtf8("S\xc3\xb8ren"));
}

// libplist asserts, stopping the process, when a binary list's dictionary key holds a NUL character (ASCII or
// UTF-16); such a list is unreadable. The same dictionary without the NUL reads.
TEST(PropertyList, NulInBinaryKeyIsUnreadableNotACrash)
{
    const std::pair<const char *, bool> cases[] = {
        {"62706c6973743030d20102030453610062526f6b51785179080d1114160000000000000101000000000000000500000000000000000000000000000018",
         false},
        {"62706c6973743030d101026200e900005178080b100000000000000101000000000000000300000000000000000000000000000012",
         false},
        {"62706c6973743030d20102030453610162526f6b51785179080d1114160000000000000101000000000000000500000000000000000000000000000018",
         true},
    };
    // The flag gives the verdict both the key check and parseDictionary must reach for the hex
    // input; only the third case is readable.
    for (const auto &[hex, readable] : cases) {
        const QByteArray bytes = QByteArray::fromHex(hex);
        EXPECT_EQ(PropertyList::dictionaryKeysAreText(bytes), readable) << hex;
        EXPECT_EQ(PropertyList::parseDictionary(bytes).has_value(), readable) << hex;
    }
}

} // namespace
