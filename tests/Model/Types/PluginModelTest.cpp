/*
 * Tests the plug-in model's pure helpers on tables of inputs: classifying bundle names by
 * extension and ".disabled" suffix, spotting folder names that carry a bundle extension, and
 * deciding when an item's path text may reach the disk or be turned back into bytes. It also
 * covers grouping names case-insensitively while keeping bytes that are not UTF-8, reading format
 * raw values, and encoding, decoding and merging mode lists as JSON. No test touches the file
 * system.
 */
#include "Model/Types/PluginModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// underWaves tells whether the name lies in a folder where ".bundle" counts as a plug-in. An empty
// format means classifyBundleName must give nothing, and enabled is then ignored.
struct ClassifyCase {
    const char *name;
    bool underWaves;
    std::optional<PluginFormat> format; // none: not a bundle
    bool enabled;
};

TEST(Classify, TableOfNames)
{
    // Extensions and the ".disabled" suffix match in any letter case, but only one suffix is
    // taken. A name that is only an extension with its dot counts, while the same text without a
    // dot, or with extra letters after it, does not.
    const ClassifyCase cases[] = {
        {"Reverb.component", false, PluginFormat::au, true},
        {"Reverb.component.disabled", false, PluginFormat::au, false},
        {"Foo.vst3", false, PluginFormat::vst3, true},
        {"Foo.vst", false, PluginFormat::vst, true},
        {"Foo.VST3.Disabled", false, PluginFormat::vst3, false},
        {"Foo.clap", false, PluginFormat::clap, true},
        {"Foo.aaxplugin.disabled", false, PluginFormat::aax, false},
        {"Foo.bundle", true, PluginFormat::waves, true},
        {"Foo.bundle.disabled", true, PluginFormat::waves, false},
        // Outside a Waves plug-in folder ".bundle" is no plug-in.
        {"Foo.bundle", false, std::nullopt, false},
        {"Foo.bundle.disabled", false, std::nullopt, false},
        {"Foo.txt", false, std::nullopt, false},
        {"Foo.disabled", false, std::nullopt, false},
        {".disabled", false, std::nullopt, false},
        {"vst3", false, std::nullopt, false},
        {".vst3", false, PluginFormat::vst3, true},
        {"Foo.vst3.disabled.disabled", false, std::nullopt, false},
        {"Foo.vst3x", false, std::nullopt, false},
        {"", false, std::nullopt, false},
    };
    for (const ClassifyCase &c : cases) {
        // One assertion site serves every row, so the trace names the row and its folder kind in
        // each failure.
        SCOPED_TRACE(std::string(c.name) + (c.underWaves ? " under Waves" : ""));
        const std::optional<BundleName> result = classifyBundleName(c.name, c.underWaves);
        // ASSERT ends the test on a presence mismatch, so result-> is only read when a bundle was
        // found; continue skips the field checks for rows that expect none.
        ASSERT_EQ(result.has_value(), c.format.has_value());
        if (!c.format)
            continue;
        EXPECT_EQ(result->format, *c.format);
        EXPECT_EQ(result->enabled, c.enabled);
    }
}

// A folder name that carries a bundle extension after a dot is a bundle or made of one; a leading dot starts no
// extension (Linux keeps a user's plug-ins in "~/.vst3").
TEST(Classify, FolderNamesThatCarryABundleExtension)
{
    // True when an extension follows a dot that is not the name's first character, even with more
    // suffixes after it or a second dot just before. False for a leading dot alone, no dot, a
    // longer word, or a word after a space.
    for (const char *name : {"X.vst3", "X.VST3.bak", "X.vst3.disabled.disabled", "Y.component.old", "Z.clap.Disabled.1",
                             "A.b.aaxplugin.x", "Res.bundle", "G..vst.copy", ".x.vst3"})
        EXPECT_TRUE(carriesBundleExtension(name)) << name;
    for (const char *name : {"VST3", "vst3.disabled", ".vst3", ".clap", "Plug-Ins V14", "X.vst3x", "X.vst3 copy",
                             "first.last", "", "."})
        EXPECT_FALSE(carriesBundleExtension(name)) << name;
}

// The one way from an item to the disk gives its path only where the text names the bytes on disk and no folder on
// the way carries a bundle extension.
TEST(Classify, DiskPathOfAnItem)
{
    // A path is given only when exactPath is set and the text holds no unpaired surrogate or NUL.
    // No folder on the way may carry a bundle extension either, whether it is a renamed copy or a
    // real bundle. A replacement character counts as not exact only through exactPath.
    const struct {
        QString path;
        bool exact;
        bool given;
    } cases[] = {
        {"/Library/Audio/Plug-Ins/VST3/X.vst3", true, true},
        {"/Library/Audio/Plug-Ins/VST3/X.vst3.disabled", true, true},
        {"/home/u/.vst3/Vendor/X.vst3", true, true},
        {"/Library/Audio/Plug-Ins/VST3/Bad" + QString(QChar(0xDCFF)) + ".vst3", false, false},
        {"/Library/Audio/Plug-Ins/VST3/Bad" + QString(QChar(0xDCFF)) + ".vst3", true, false},
        {"/Library/Audio/Plug-Ins/VST3/Bad\uFFFD.vst3", false, false},
        {"/Library/Audio/Plug-Ins/VST3/Cut" + QString(QChar(0)) + ".vst3", true, false},
        {"/Library/Audio/Plug-Ins/VST3/X.vst3.bak/Contents/Y.vst3", true, false},
        {"/Library/Audio/Plug-Ins/VST3/X.vst3.disabled.disabled/Y.vst3", true, false},
        {"/Library/Audio/Plug-Ins/VST3/Outer.vst3/Contents/Y.vst3", true, false},
    };
    for (const auto &c : cases) {
        PluginItem item;
        item.currentPath = c.path;
        item.exactPath = c.exact;
        EXPECT_EQ(diskPath(item), c.given ? std::optional<QString>(c.path) : std::nullopt) << c.path.toStdString();
    }
}

// The bytes of a bundle's path: for a name that is not UTF-8 each character standing for a byte is that byte again,
// so the bundle, not its decoy, is measured and shown; a bundle inside a bundle copy is refused as by diskPath().
TEST(DiskBytes, GivesEachBundlesOwnBytes)
{
    // Characters standing for a byte turn back into that single byte, even in a folder name, while
    // all other characters in the same path stay UTF-8. The replacement character gives its own
    // UTF-8 bytes, so it never equals the raw byte. A surrogate that stands for no byte, a lone
    // high surrogate, or a path inside a bundle copy gives nothing.
    const QString raw = QString(QChar(0xDCE9)); // the byte 0xE9 alone
    const struct {
        const char *what;
        QString path;
        bool exact;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"a UTF-8 name", QStringLiteral("/p/\u00C9cho.vst3"), true, QByteArray("/p/\xc3\x89" "cho.vst3")},
        {"a byte that is not UTF-8", QStringLiteral("/p/Plug") + raw + QStringLiteral(".vst3"), false,
         QByteArray("/p/Plug\xe9.vst3")},
        {"in a folder name", QStringLiteral("/p/D") + raw + QStringLiteral("/\U0001F3B9.clap"), false,
         QByteArray("/p/D\xe9/\xf0\x9f\x8e\xb9.clap")},
        {"the decoy is itself", QStringLiteral("/p/Plug\uFFFD.vst3"), true, QByteArray("/p/Plug\xef\xbf\xbd.vst3")},
        {"inside a bundle copy", QStringLiteral("/p/Old.vst3.bak/Plug") + raw + QStringLiteral(".vst3"), false,
         std::nullopt},
        {"a character that stands for no byte", QStringLiteral("/p/X") + QChar(0xDC10) + QStringLiteral(".vst3"),
         false, std::nullopt},
        {"a lone high surrogate", QStringLiteral("/p/X") + QChar(0xD83C) + QStringLiteral(".vst3"), false,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PluginItem item;
        item.currentPath = c.path;
        item.exactPath = c.exact;
        item.linkOnPath = false;
        EXPECT_EQ(diskBytes(item), c.bytes);
        // Renames stay with the text, which such a bundle has none of.
        EXPECT_EQ(diskPath(item).has_value(), c.exact && c.bytes.has_value());
    }
}

// Names group by their lower-cased text, except that a character standing for a byte of a name that is not UTF-8
// keeps standing for that byte: such a name never shares its key with its decoy, the name of its lossy decoding.
TEST(NameGroupKey, LowerCasesAndKeepsBytesThatAreNotUtf8)
{
    const QString raw = QString(QChar(0xDCE9)); // the byte 0xE9 alone
    const QString highAlone = QString(QChar(0xD83C));
    const struct {
        const char *what;
        QString name;
        QString key;
        QByteArray bytes;
    } cases[] = {
        {"plain text lower-cased", QStringLiteral("Pro EQ"), QStringLiteral("pro eq"), "pro eq"},
        {"beyond ASCII", QStringLiteral("\u00C9CHO \U0001F3B9"), QStringLiteral("\u00E9cho \U0001F3B9"),
         "\xc3\xa9" "cho \xf0\x9f\x8e\xb9"},
        {"the decoy's own replacement character", QStringLiteral("Plug\uFFFD"), QStringLiteral("plug\uFFFD"),
         "plug\xef\xbf\xbd"},
        {"a byte that is not UTF-8 stays that byte", QStringLiteral("Plug") + raw, QStringLiteral("plug") + raw,
         "plug\xe9"},
        {"and the text around it is lower-cased", QStringLiteral("A") + raw + QStringLiteral("B\u00C9") + raw,
         QStringLiteral("a") + raw + QStringLiteral("b\u00E9") + raw, "a\xe9" "b\xc3\xa9\xe9"},
        {"a lone high surrogate is kept too", QStringLiteral("X") + highAlone, QStringLiteral("x") + highAlone,
         "x\xed\xa0\xbc"},
    };
    // nameGroupKeyBytes turns the key back into bytes: a raw-byte character becomes its one byte,
    // and other text becomes UTF-8. That includes the lone high surrogate, which becomes three
    // bytes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nameGroupKey(c.name), c.key);
        EXPECT_EQ(nameGroupKeyBytes(nameGroupKey(c.name)), c.bytes);
    }
    // The raw byte and the replacement character must give different keys, while case still folds
    // around the raw byte.
    EXPECT_NE(nameGroupKey(QStringLiteral("Plug") + raw), nameGroupKey(QStringLiteral("Plug\uFFFD")));
    EXPECT_EQ(nameGroupKey(QStringLiteral("PLUG") + raw), nameGroupKey(QStringLiteral("plug") + raw));
}

// Raw values must match exactly, letter case included; the empty string is no format.
TEST(PluginFormats, RawValuesAreExactAndCaseSensitive)
{
    EXPECT_EQ(PluginFormats::fromRawValue(QStringLiteral("VST3")), PluginFormat::vst3);
    EXPECT_EQ(PluginFormats::fromRawValue(QStringLiteral("Waves")), PluginFormat::waves);
    EXPECT_FALSE(PluginFormats::fromRawValue(QStringLiteral("vst3")));
    EXPECT_FALSE(PluginFormats::fromRawValue(QStringLiteral("WAVES")));
    EXPECT_FALSE(PluginFormats::fromRawValue(QString()));
}

TEST(PluginModeJson, MinimalModeRoundTripsToTheSameThreeKeys)
{
    // A mode with only the three required keys has all of its optional fields absent.
    const auto modes = PluginModeJson::decodeList(R"([{"id":"A","name":"Live","colorIndex":2}])");
    ASSERT_TRUE(modes);
    ASSERT_EQ(modes->size(), 1);
    const PluginMode &mode = modes->first();
    EXPECT_FALSE(mode.ids || mode.formats || mode.appID || mode.appliedAt);

    const QJsonDocument encoded = QJsonDocument::fromJson(PluginModeJson::encodeList(*modes));
    const QJsonObject object = encoded.array().first().toObject();
    // An absent optional field is written as no key at all rather than null, so exactly three keys
    // come back; keys() lists them sorted.
    EXPECT_EQ(object.keys(), (QStringList{"colorIndex", "id", "name"}));
}

TEST(PluginModeJson, NullsAreAbsentAndEverythingElseRoundTripsExactly)
{
    // An explicit null reads as absent, and the unknown "extra" key is ignored rather than failing
    // the decode.
    const auto decoded =
        PluginModeJson::decodeList(R"([{"id":"A","name":"N","colorIndex":0,"ids":null,"formats":null,
                                        "appID":null,"appliedAt":null,"extra":[1,2]}])");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->first().ids || decoded->first().formats || decoded->first().appID
                 || decoded->first().appliedAt);

    // Quotes, a percent sign, non-ASCII paths and a timestamp with more digits than a double keeps
    // must all come back equal. The hash must match too, so the encoding keeps enough digits to
    // give the same double back.
    PluginMode full{"7E2A", "Mix \"night\" %@", 3, QStringList{"/a b/c.vst3", "/é.component"},
                    QStringList{"AU", "VST3"}, QStringLiteral("com.cockos.reaper"), 787654321.123456789};
    const auto again = PluginModeJson::decodeList(PluginModeJson::encodeList({full}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first(), full);
    EXPECT_EQ(qHash(again->first()), qHash(full));
}

TEST(PluginModeJson, OneBadElementFailsTheWholeList)
{
    // Each list fails on one flaw: a missing colorIndex in the second element, a wrong type in
    // name, colorIndex, ids or appliedAt, an object instead of an array, truncated JSON, or empty
    // input.
    const char *bad[] = {
        R"([{"id":"A","name":"N","colorIndex":0},{"id":"B","name":"M"}])",
        R"([{"id":"A","name":5,"colorIndex":0}])",
        R"([{"id":"A","name":"N","colorIndex":1.5}])",
        R"([{"id":"A","name":"N","colorIndex":"1"}])",
        R"([{"id":"A","name":"N","colorIndex":0,"ids":["x",3]}])",
        R"([{"id":"A","name":"N","colorIndex":0,"appliedAt":"yesterday"}])",
        R"({"id":"A","name":"N","colorIndex":0})",
        R"([{"id":"A","name":"N","colorIndex":0})",
        "",
    };
    for (const char *json : bad)
        EXPECT_FALSE(PluginModeJson::decodeList(json)) << json;
}

TEST(PluginMode, AbsentAndEmptyListsDiffer)
{
    PluginMode a{"A", "N", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    PluginMode b = a;
    b.ids = QStringList{};
    // An empty list and an absent list differ in equality; resetting the optional makes the modes
    // equal again.
    EXPECT_NE(a, b);
    b.ids.reset();
    EXPECT_EQ(a, b);
}

// Two processes each change their own modes: the list in the file keeps every mode the other one made, edited or
// removed, and takes only the modes this one changed since it read them.
TEST(PluginModeJson, MergeTakesOnlyTheModesChangedHere)
{
    // Builds encoded mode lists from id and name pairs, with colorIndex 0 and every optional field
    // empty.
    const auto list = [](std::initializer_list<std::pair<const char *, const char *>> modes) {
        QList<PluginMode> result;
        for (const auto &[id, name] : modes)
            result.append(PluginMode{id, name, 0, {}, {}, {}, {}});
        return PluginModeJson::encodeList(result);
    };
    struct Case {
        const char *name;
        QByteArray before, ours, file, expected;
    };
    // ours is compared with before to find the changes made here, and only those are applied to
    // file; their additions keep the file's order, and ours follow. An empty before means nothing
    // was read yet, so every mode in ours counts as new.
    const Case cases[] = {
        {"each adds one", list({{"A", "a"}}), list({{"A", "a"}, {"M", "mine"}}), list({{"A", "a"}, {"T", "theirs"}}),
         list({{"A", "a"}, {"T", "theirs"}, {"M", "mine"}})},
        {"an edit here, another there", list({{"A", "a"}, {"B", "b"}}), list({{"A", "a2"}, {"B", "b"}}),
         list({{"A", "a"}, {"B", "b3"}}), list({{"A", "a2"}, {"B", "b3"}})},
        {"a removal here keeps their new one", list({{"A", "a"}, {"B", "b"}}), list({{"B", "b"}}),
         list({{"A", "a"}, {"B", "b"}, {"T", "t"}}), list({{"B", "b"}, {"T", "t"}})},
        {"their removal stays removed", list({{"A", "a"}, {"B", "b"}}), list({{"A", "a"}, {"B", "b"}, {"M", "m"}}),
         list({{"B", "b"}}), list({{"B", "b"}, {"M", "m"}})},
        {"the first mode made", {}, list({{"M", "m"}}), list({{"T", "t"}}), list({{"T", "t"}, {"M", "m"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PluginModeJson::mergeLists(c.before, c.ours, c.file), c.expected);
    }
    // Input that fails to decode, whether it is file or ours, yields no merged list instead of a
    // partial one.
    EXPECT_FALSE(PluginModeJson::mergeLists({}, list({{"M", "m"}}), "[{\"id\": 1}]"));
    EXPECT_FALSE(PluginModeJson::mergeLists({}, "not json", list({{"M", "m"}})));
}

} // namespace
