/*
 * Checks the plist string reader against libplist as the reference. Each test builds Info.plist
 * bytes, either written by PropertyList::writeDictionary as XML or binary or made by hand as XML,
 * then compares what PlistStrings::read finds for four keys with what libplistStrings finds. Both
 * answers go through describe, so they are compared as text that tells an unreadable file, a
 * missing value and an empty string apart. readDirectly reports whether PlistStrings answered from
 * the bytes alone, and the tests require that common forms and enough random ones take that path.
 * All random texts and damage come from fixed seeds, so each run sees the same bytes.
 */
#include "Platform/PlistStrings.h"
#include "Platform/PropertyList.h"

#include "LibplistStrings.h"
#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

// Slots in Values follow this array: index 0 is the short version string, 2 the identifier and 3
// the key "A", which stands for any wanted key.
const QByteArrayView keys[] = {"CFBundleShortVersionString", "CFBundleVersion", "CFBundleIdentifier", "A"};
using Values = std::array<std::optional<QString>, std::size(keys)>;

// What libplist makes of the bytes it may be given: the answer the direct readers must always give.
std::optional<Values> fullReader(const QByteArray &bytes)
{
    // Bytes not fit for the full reader count as unreadable, so the reference is nullopt for them,
    // and strings must then also give nullopt.
    if (!PropertyList::fitForFullReader(bytes))
        return std::nullopt;
    return libplistStrings(bytes, keys);
}

std::optional<Values> strings(const QByteArray &bytes)
{
    Values values;
    // On a false return the partly filled array is dropped and the whole file counts as
    // unreadable.
    if (!PlistStrings::read(bytes, keys, values))
        return std::nullopt;
    return values;
}

bool readDirectly(const QByteArray &bytes)
{
    // The views point into bytes and are never used here; only whether the direct path succeeded
    // matters.
    std::array<std::optional<PlistStrings::TextView>, std::size(keys)> views;
    return PlistStrings::readDirectly(bytes, keys, views);
}

std::string describe(const std::optional<Values> &values)
{
    if (!values)
        return "unreadable";
    std::string text;
    // For example, {"3.21", nullopt, "", …} gives "\"3.21\" - \"\" ", so a missing value and an
    // empty text stay distinct.
    for (const auto &value : *values)
        text += value ? '"' + value->toStdString() + "\" " : std::string("- ");
    return text;
}

QByteArray xml(const QByteArray &body)
{
    // Wraps body in the declaration, DOCTYPE, plist and dict lines that a written XML plist has,
    // so hand-made entries look like real files.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
           + body + "</dict>\n</plist>\n";
}

QByteArray written(const QVariantMap &dictionary, bool binary)
{
    // The file is read before dir goes out of scope and removes itself. EXPECT is used because
    // ASSERT cannot return from a function with a value, so a failed write still yields bytes to
    // compare.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Info.plist");
    EXPECT_TRUE(PropertyList::writeDictionary(path, dictionary, binary));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

const QVariantMap typicalInfo{{"CFBundleIdentifier", "com.fabfilter.Pro-Q.3"},
                              {"CFBundleShortVersionString", "3.21"},
                              {"CFBundleVersion", "3.21.0"},
                              {"CFBundleExecutable", "Pro-Q 3"},
                              {"CFBundlePackageType", "BNDL"},
                              {"NSHumanReadableCopyright", "© 2023 FabFilter"}};

// Each case: the bytes, and whether the direct reader answers by itself (the common forms must not all go the
// slow way).
TEST(ScanInfoPlist, AgreesWithTheFullReader)
{
    QVariantMap nested = typicalInfo;
    nested.insert("AudioComponents", QVariantList{QVariantMap{{"name", "FabFilter: Pro-Q 3"}, {"version", qint64(3)}}});
    // Quotes, an ampersand, non-ASCII text and a character beyond U+FFFF make the written XML hold
    // entities in a wanted value.
    nested.insert("A", QString::fromUtf8("Søren & \"Tom\" 日本 \xf0\x9f\x8e\xb9"));
    const QString mark(QChar(0xFEFF));
    // Wanted keys holding a bool, an integer and a real: each must come back missing, not as text.
    QVariantMap typesInBinary{{"A", true}, {"CFBundleVersion", qint64(12)}, {"CFBundleIdentifier", 1.5}};

    // The bool in each pair is whether readDirectly must succeed; cases marked false must still
    // agree with the full reader through the slower path.
    const std::pair<QByteArray, bool> cases[] = {
        {written(typicalInfo, false), true},
        {written(typicalInfo, true), true},
        {written(nested, false), false}, // entities in a wanted text
        {written(nested, true), false},  // nested containers in a binary list
        {written(typesInBinary, true), true},
        {xml("<key>A</key><string>x</string>"), true},
        {xml("<key>A</key><string/><key>CFBundleVersion</key><string></string>"), true},
        {xml("<key>A</key><string>1</string><key>A</key><string>2</string>"), false},
        {xml("<key>A</key><string>1</string><key>A</key><integer>2</integer>"), false},
        {xml("<key>B</key><dict><key>A</key><string>inner</string></dict>"), true},
        {xml("<key>B</key><array><string>x</string><dict/><array/><true/></array><key>A</key><false/>"), true},
        {xml("<key>A</key><string>a\r\nb  </string><key>B</key><integer>-12</integer>"), true},
        {xml("<key>A&amp;B</key><string>&lt;&gt;&amp;&quot;&apos;</string>"), true},
        {xml("<key>A</key><string>&#169;</string>"), false},
        {xml("<key>A</key><string>a & b</string>"), false},
        {xml("<key>A</key><string>&foo;</string>"), false},
        {xml("<key>A</key><!-- note --><string>a</string>"), false},
        {xml("<key>A</key><string><![CDATA[a<b]]></string>"), false},
        {xml("<key>A</key><string foo=\"1\">a</string>"), false},
        {xml("<key>A</key><date>2020-01-01T00:00:00Z</date>"), false},
        {xml("<key>A</key><integer> 5 </integer>"), false},
        {xml("<key>A</key>"), false},
        {xml("<key>A</key><key>B</key><string>b</string>"), false},
        {xml("<string>b</string>"), false},
        {xml("junk<key>A</key><string>a</string>"), false},
        {xml("<key>A</key><string>a</key>"), false},
        {xml("<key>A</key><STRING>a</STRING>"), false},
        {xml("<key>A</key><string>a\xff</string>"), true},
        // A leading byte-order mark is not part of a text, in UTF-16 or UTF-8; a second one, or one further on, is.
        {written({{"A", mark + "1.0"}, {"CFBundleVersion", mark}}, true), true},
        {written({{"A", mark + mark + "1"}, {"CFBundleVersion", "1" + mark + ".0"}}, true), true},
        {xml("<key>A</key><string>\xef\xbb\xbf" "1.0</string>"), true},
        {xml("<key>A</key><string>a") + QByteArray(1, '\0') + "b</string>", false},
        {"\xef\xbb\xbf" + xml("<key>A</key><string>a</string>"), false},
        {"<plist><dict><key>A</key><string>a</string></dict></plist>", true},
        {"<plist><dict/></plist>", true},
        {"<plist><array><string>a</string></array></plist>", false},
        {"<dict><key>A</key><string>a</string></dict>", false},
        {xml("<key>A</key><string>a</string>") + "junk", false},
        {"<plist><dict><key>A</key><string>a</string>", false},
        {"<?xml version=\"1.0\"<plist><dict><key>A</key><string>a</string></dict></plist>", false},
        {"", false},
        {"bplist00", false},
        {"not a property list", false},
    };
    // Agreement and the direct flag are checked separately: a case may agree yet take the wrong
    // path.
    for (const auto &[bytes, direct] : cases) {
        SCOPED_TRACE(bytes.left(300).toStdString());
        EXPECT_EQ(describe(strings(bytes)), describe(fullReader(bytes)));
        EXPECT_EQ(readDirectly(bytes), direct);
    }
}

// Texts of each length around the direct readers' limits (eight bytes scanned at a time, the binary length
// nibble, the stack and cache sizes elsewhere in the scan), ASCII with the characters XML escapes and not, as
// wanted values, as an unwanted key and value between them, written as XML and binary: both readers agree.
TEST(ScanInfoPlist, TextsOfEveryLengthAgreeWithTheFullReader)
{
    const qsizetype lengths[] = {0, 1, 7, 8, 9, 14, 15, 16, 17, 63, 64, 65, 1000, 100000};
    const QString others = QString::fromUtf8("\xc3\xa9\xc3\x9f\xc4\xb0\xcc\x81\xe2\x93\x90\xe6\x97\xa5");
    const QString astral = QString::fromUtf8("\xf0\x9d\x94\xb8");
    std::mt19937 random(3);
    const auto text = [&](qsizetype length, bool ascii) {
        QString result;
        while (result.size() < length) {
            // Pick 0 adds a surrogate pair only when two units fit, so each text ends at exactly
            // length units. Pick 1 adds one unit from others, and any other pick adds printable
            // ASCII 0x20 to 0x7E, which includes the characters XML escapes.
            const quint32 pick = random() % 6;
            if (!ascii && pick == 0 && length - result.size() >= 2) {
                result.append(astral);
            } else if (!ascii && pick == 1) {
                result.append(others[qsizetype(random() % quint32(others.size()))]);
            } else {
                result.append(QChar(char16_t(0x20 + random() % 0x5F)));
            }
        }
        return result;
    };
    int directlyRead = 0;
    for (const qsizetype length : lengths) {
        for (const bool ascii : {true, false}) {
            for (const bool binary : {false, true}) {
                // Each text() call draws a new text, so the four values differ. QVariantMap keeps
                // keys in order, so the "B" entry always lies between "A" and the CFBundle keys:
                // an unwanted key and value between wanted ones.
                const QVariantMap info{{"A", text(length, ascii)},
                                       {"CFBundleIdentifier", "com." + text(length, ascii) + ".x"},
                                       {"B" + text(length, ascii), text(length, ascii)},
                                       {"CFBundleVersion", text(length, ascii)}};
                const QByteArray bytes = written(info, binary);
                SCOPED_TRACE(testing::Message() << length << (ascii ? " ascii" : " not ascii")
                                                << (binary ? " binary" : " xml"));
                const auto expected = fullReader(bytes);
                // Every written file must be readable by the full reader, or the comparison would
                // only agree on nullopt.
                ASSERT_TRUE(expected);
                EXPECT_EQ(describe(strings(bytes)), describe(expected));
                // No CFBundleShortVersionString is written, so slot 0 must be missing, and slot 3
                // must hold "A" exactly as written.
                EXPECT_EQ((*expected)[0], std::nullopt);
                EXPECT_EQ((*expected)[3], info.value("A").toString());
                directlyRead += readDirectly(bytes) ? 1 : 0;
            }
        }
    }
    // Of the 56 combinations (14 lengths, ASCII or not, XML or binary), more than 20 must be read
    // directly.
    EXPECT_GT(directlyRead, 20);
}

// Damaged files: whatever the direct readers accept, the full reader reads the same way.
TEST(ScanInfoPlist, DamagedFilesAgreeWithTheFullReader)
{
    QVariantMap info = typicalInfo;
    // An ampersand in a wanted value puts an entity into the XML seed.
    info.insert("A", "x & y");
    const QVariantMap flat{{"A", QString::fromUtf8("S\xc3\xb8ren")}, {"CFBundleVersion", qint64(5)}, {"B", true},
                           {"CFBundleIdentifier", "com.x.y"}, {"C", 2.5}};
    const QByteArray seeds[] = {written(typicalInfo, false), written(typicalInfo, true), written(info, false),
                                written(flat, true),
                                xml("<key>A</key><array><dict><key>B</key><integer>1</integer></dict></array>")};
    // Bytes that matter to XML syntax, a NUL and a byte that cannot begin UTF-8 are inserted where
    // damage is most likely to confuse a scanner.
    const char inserts[] = {'<', '>', '&', '/', '\0', ';', ' ', 'x', '\x80'};
    std::mt19937 random(7);
    int directlyRead = 0;
    for (const QByteArray &seed : seeds) {
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = seed;
            // One to three edits per round; the loop stops once truncation or removal empties the
            // bytes, since the position is taken modulo the size.
            const int edits = 1 + int(random() % 3);
            for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
                const qsizetype at = qsizetype(random() % quint32(bytes.size()));
                // Overwrite one byte with a random value, remove one to four bytes, insert one
                // chosen byte, or cut the rest off.
                switch (random() % 4) {
                case 0: bytes[at] = char(random()); break;
                case 1: bytes.remove(at, 1 + qsizetype(random() % 4)); break;
                case 2: bytes.insert(at, inserts[random() % sizeof(inserts)]); break;
                default: bytes.truncate(at); break;
                }
            }
            // ASSERT stops at the first disagreement and prints the damaged bytes as hex so the
            // case can be rebuilt.
            ASSERT_EQ(describe(strings(bytes)), describe(fullReader(bytes))) << bytes.toHex().toStdString();
            directlyRead += readDirectly(bytes) ? 1 : 0;
        }
    }
    // Enough damaged files stay readable for the comparison to mean something.
    EXPECT_GT(directlyRead, 400);
}

// libplist stops the program when a text holding a NUL byte is taken as a C string; the reader takes what libplist
// holds.
TEST(ScanInfoPlist, TextWithANulByteIsReadWhole)
{
    // Built through libplist itself, so the binary form is exactly what libplist writes.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("com.acme.x"));
    char *binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &binary, &length);
    plist_free(dict);
    QByteArray bytes(binary, qsizetype(length));
    std::free(binary);
    // An ASCII text is stored as its raw bytes in the binary form, so its letters can be found and
    // changed in place; ASSERT_GT also rules out the -1 of not found.
    const qsizetype at = bytes.indexOf("acme");
    ASSERT_GT(at, 0);
    // Replaces the 'c' with NUL, giving "com.a", NUL, "me.x" inside a string whose stored length
    // is unchanged.
    bytes[at + 1] = '\0';
    const auto values = strings(bytes);
    ASSERT_TRUE(values);
    // The identifier is expected to end at the NUL, as libplist holds it, rather than the file
    // being refused.
    EXPECT_EQ((*values)[2], QStringLiteral("com.a"));
}

} // namespace
