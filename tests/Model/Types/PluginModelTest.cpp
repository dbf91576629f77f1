#include "Model/Types/PluginModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct ClassifyCase {
    const char *path;
    bool isBundle;
    PluginFormat format;
    bool enabled;
    const char *enabledPath;
};

TEST(Classify, TableOfNames)
{
    const ClassifyCase cases[] = {
        {"/Library/Audio/Plug-Ins/Components/Reverb.component", true, PluginFormat::au, true,
         "/Library/Audio/Plug-Ins/Components/Reverb.component"},
        {"/Library/Audio/Plug-Ins/Components/Reverb.component.disabled", true, PluginFormat::au, false,
         "/Library/Audio/Plug-Ins/Components/Reverb.component"},
        {"/x/Foo.vst3", true, PluginFormat::vst3, true, "/x/Foo.vst3"},
        {"/x/Foo.vst", true, PluginFormat::vst, true, "/x/Foo.vst"},
        {"/x/Foo.VST3.Disabled", true, PluginFormat::vst3, false, "/x/Foo.VST3"},
        {"/x/Foo.clap", true, PluginFormat::clap, true, "/x/Foo.clap"},
        {"/x/Foo.aaxplugin.disabled", true, PluginFormat::aax, false, "/x/Foo.aaxplugin"},
        {"/Applications/Waves/Plug-Ins V14/Foo.bundle", true, PluginFormat::waves, true,
         "/Applications/Waves/Plug-Ins V14/Foo.bundle"},
        {"/Applications/Waves/Plug-Ins V14/Foo.bundle.disabled", true, PluginFormat::waves, false,
         "/Applications/Waves/Plug-Ins V14/Foo.bundle"},
        // The Waves test is on the path as written: another case is not a Waves folder.
        {"/Applications/waves/plug-ins v14/Foo.bundle", false, PluginFormat::au, false, ""},
        {"/Library/Audio/Plug-Ins/VST/Foo.bundle", false, PluginFormat::au, false, ""},
        {"/x/Foo.txt", false, PluginFormat::au, false, ""},
        {"/x/Foo.disabled", false, PluginFormat::au, false, ""},
        {"/x/vst3", false, PluginFormat::au, false, ""},
    };
    for (const ClassifyCase &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        const auto result = classifyBundle(path, path.section(QLatin1Char('/'), -1).toLower());
        ASSERT_EQ(result.has_value(), c.isBundle) << c.path;
        if (!c.isBundle)
            continue;
        EXPECT_EQ(result->format, c.format) << c.path;
        EXPECT_EQ(result->enabled, c.enabled) << c.path;
        EXPECT_EQ(result->enabledPath, QString::fromUtf8(c.enabledPath)) << c.path;
    }
}

TEST(Classify, BundleNameTestCountsEveryExtensionAnywhere)
{
    for (const char *name : {"foo.component", "foo.vst.disabled", "foo.bundle", "foo.bundle.disabled",
                             "foo.aaxplugin", "foo.clap.disabled"})
        EXPECT_TRUE(endsWithAnyBundle(QString::fromLatin1(name))) << name;
    for (const char *name : {"foo", "foo.app", "foo.disabled", "vst3", "foo.vst3x"})
        EXPECT_FALSE(endsWithAnyBundle(QString::fromLatin1(name))) << name;
}

// A folder name that carries a bundle extension after a dot is a bundle or made of one; a leading dot starts no
// extension (Linux keeps a user's plug-ins in "~/.vst3").
TEST(Classify, FolderNamesThatCarryABundleExtension)
{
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
    const auto modes = PluginModeJson::decodeList(R"([{"id":"A","name":"Live","colorIndex":2}])");
    ASSERT_TRUE(modes);
    ASSERT_EQ(modes->size(), 1);
    const PluginMode &mode = modes->first();
    EXPECT_FALSE(mode.ids || mode.formats || mode.appID || mode.appliedAt);

    const QJsonDocument encoded = QJsonDocument::fromJson(PluginModeJson::encodeList(*modes));
    const QJsonObject object = encoded.array().first().toObject();
    EXPECT_EQ(object.keys(), (QStringList{"colorIndex", "id", "name"}));
}

TEST(PluginModeJson, NullsAreAbsentAndEverythingElseRoundTripsExactly)
{
    const auto decoded =
        PluginModeJson::decodeList(R"([{"id":"A","name":"N","colorIndex":0,"ids":null,"formats":null,
                                        "appID":null,"appliedAt":null,"extra":[1,2]}])");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->first().ids || decoded->first().formats || decoded->first().appID
                 || decoded->first().appliedAt);

    PluginMode full{"7E2A", "Mix \"night\" %@", 3, QStringList{"/a b/c.vst3", "/é.component"},
                    QStringList{"AU", "VST3"}, QStringLiteral("com.cockos.reaper"), 787654321.123456789};
    const auto again = PluginModeJson::decodeList(PluginModeJson::encodeList({full}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first(), full);
    EXPECT_EQ(qHash(again->first()), qHash(full));
}

TEST(PluginModeJson, OneBadElementFailsTheWholeList)
{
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
    EXPECT_NE(a, b);
    b.ids.reset();
    EXPECT_EQ(a, b);
}

} // namespace
