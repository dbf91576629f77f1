/*
 * Checks how a plug-in list exported from another computer is loaded and compared with this one.
 * Loading takes the computer's name from the file name. It accepts only a JSON array of objects
 * under a size limit and maps each bundle file name, with ".disabled" removed, to its merged
 * version text. The diff then lists bundles found only on one side and version mismatches, in a
 * fixed order. The last test exports this computer's own state and expects an empty diff against
 * itself.
 */
#include "Model/Diagnostics/MacCompare.h"

#include "InstalledPlugins.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Writes content to a file in the temporary folder and returns its path; a failed open is reported
// as a test failure, but the path is still returned.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// Only the id, the current path and the version are set; the id doubles as the path, so its last
// part is the bundle name the diff compares.
PluginItem comparedItem(const QString &id, const QString &version = {})
{
    PluginItem plugin;
    plugin.id = id;
    plugin.currentPath = id;
    plugin.version = version;
    return plugin;
}

TEST(MacCompare, OtherComputersNameFromTheFileName)
{
    const struct {
        const char *file;
        const char *name;
    } cases[] = {
        {"Velmor - Studio Mac.json", "Studio Mac"},
        {"Velmor - Anna's Mac v2.1.json", "Anna's Mac v2.1"},
        {"list.json", "list"},
        {"Velmor - Velmor - A.json", "A"},
        {"plain", "plain"},
    };
    // The leading "Velmor - " prefix is stripped repeatedly, as in the doubled case, and so is
    // ".json"; a name without either stays as it is.
    for (const auto &c : cases)
        EXPECT_EQ(MacCompare::nameFromFileName(QString::fromUtf8(c.file)), QString::fromUtf8(c.name)) << c.file;
}

TEST(MacCompare, LoadsOnlyAnArrayOfObjects)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray content;
        bool loads;
    } cases[] = {
        {"an empty list", "[]", true},
        {"objects without a usable path are skipped", R"([{"path": 1}, {"name": "x"}, {}])", true},
        {"a single object", R"({"path": "/a.vst3"})", false},
        {"an element that is not an object", R"([{"path": "/a.vst3"}, "b"])", false},
        {"not JSON", "path,version\n/a.vst3,1\n", false},
        {"a scalar", "42", false},
        {"empty", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MacCompare::load(writeFile(dir, "list.json", c.content)).has_value(), c.loads) << c.name;
    // A missing file and a folder both give no value rather than an empty list.
    EXPECT_FALSE(MacCompare::load(dir.path() + "/missing.json"));
    EXPECT_FALSE(MacCompare::load(dir.path())); // a folder

    // Larger than any plug-in list: refused without being parsed.
    QFile big(dir.path() + "/big.json");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("[");
    // The file is grown past the limit after a lone "[", so it would not parse anyway; the test
    // checks that the size check alone refuses it.
    ASSERT_TRUE(big.resize(MacCompare::maxFileSize + 1));
    big.close();
    EXPECT_FALSE(MacCompare::load(big.fileName()));
}

TEST(MacCompare, KeysAreBundleFileNamesWithoutDisabled)
{
    QTemporaryDir dir;
    const std::optional<MacCompare> other = MacCompare::load(writeFile(dir, "Velmor - Studio.json", R"([
        {"path": "/Library/Audio/Plug-Ins/VST3/Synth.vst3.disabled", "enabled": false, "version": "2.0"},
        {"path": "/Library/Audio/Plug-Ins/Components/Comp.component", "version": "1.2"},
        {"path": "/Users/me/Library/Audio/Plug-Ins/Components/Comp.component", "version": "1.10"},
        {"path": "/Library/Audio/Plug-Ins/VST/Same.vst", "version": "3"},
        {"path": "/Other/Same.vst", "version": "3"},
        {"path": "/Library/Audio/Plug-Ins/VST/NoVersion.vst", "version": 3},
        {"path": "/Library/Audio/Plug-Ins/CLAP/Echo.clap", "version": "1.0"},
        {"path": "/Library/Application Support/Avid/Audio/Plug-Ins/Only There.AAXPlugin"},
        {"path": "/Library/Audio/Plug-Ins/VST3/alpha.vst3"}
    ])"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->otherName, QStringLiteral("Studio"));
    EXPECT_EQ(other->there.value("Synth.vst3"), QStringLiteral("2.0"));
    // Two bundles with the same file name in different folders merge into one key, and their
    // versions are joined in ascending text order, so "1.10" comes before "1.2".
    EXPECT_EQ(other->there.value("Comp.component"), QStringLiteral("1.10 / 1.2")); // plain text order
    EXPECT_EQ(other->there.value("Same.vst"), QStringLiteral("3"));
    EXPECT_TRUE(other->there.contains("NoVersion.vst"));
    // A non-string version still records the bundle, with an empty version.
    EXPECT_EQ(other->there.value("NoVersion.vst"), QString());

    const QList<PluginItem> here{
        comparedItem("/Library/Audio/Plug-Ins/VST3/Synth.vst3", "2.0"),       // disabled there: on both sides
        comparedItem("/Library/Audio/Plug-Ins/VST3/Comp.vst3", "1.2"),        // the AU there is another bundle
        comparedItem("/Library/Audio/Plug-Ins/Components/Comp.component", "1.3"),
        comparedItem("/Library/Audio/Plug-Ins/VST/Same.vst", "3"),
        comparedItem("/Library/Audio/Plug-Ins/VST/NoVersion.vst", "9"),       // no version there: no line
        comparedItem("/Library/Audio/Plug-Ins/VST3/Beta.vst3.disabled"),
        comparedItem("/Library/Audio/Plug-Ins/VST3/ZETA.vst3"),
    };
    MacCompare::Diff expected;
    expected.onlyHere = QStringList{"Beta.vst3", "Comp.vst3", "ZETA.vst3"};
    // onlyHere is sorted in plain order, while onlyThere is sorted by lower-cased text, so "alpha"
    // comes before "Echo".
    expected.onlyThere = QStringList{"alpha.vst3", "Echo.clap"}; // by lower-cased text
    // A version line is made only when both sides have a version and they differ; it reads here,
    // then "|", then the other side's merged text.
    expected.versionDiff = QStringList{"Comp.component: 1.3 | 1.10 / 1.2"};
    EXPECT_EQ(other->diff(here, false), expected);

    // With AAX shown, the other computer's AAX bundle (in any letter case) is listed.
    expected.onlyThere = QStringList{"alpha.vst3", "Echo.clap", "Only There.AAXPlugin"};
    EXPECT_EQ(other->diff(here, true), expected);

    // An empty list: everything is only here.
    const std::optional<MacCompare> empty = MacCompare::load(writeFile(dir, "empty.json", "[]"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->diff(here, true).onlyHere.size(), here.size());
}

TEST(MacCompare, VersionsAndOrderOfEqualTexts)
{
    const QString composed = QString::fromUtf8("Caf\u00e9.vst3");
    const QString decomposed = QString::fromUtf8("Cafe\u0301.vst3");
    const QHash<QString, QString> versions = MacCompare::versions({
        {"A.vst3", "2"}, {"A.vst3", ""}, {"A.vst3", "10"}, {"A.vst3", "2"}, {"B.vst3", ""},
        {composed, "1"}, {decomposed, "1"},
    });
    // Empty versions and repeats are dropped, and what is left is joined in text order: "10" sorts
    // before "2".
    EXPECT_EQ(versions.value("A.vst3"), QStringLiteral("10 / 2"));
    EXPECT_EQ(versions.value("B.vst3"), QString());
    // A decomposed name from one computer and a composed one from another are the same bundle.
    EXPECT_EQ(versions.size(), 3);
    EXPECT_EQ(versions.value(composed), QStringLiteral("1"));

    // Names equal after lower-casing come out the same on every run.
    MacCompare other;
    for (const char *name : {"b.vst3", "B.vst3", "a.vst3", "A.vst3"})
        other.there.insert(QString::fromLatin1(name), {});
    // Ties after lower-casing are broken by plain text, so an upper-case name comes before its
    // lower-case twin.
    EXPECT_EQ(other.diff({}, true).onlyThere, (QStringList{"A.vst3", "a.vst3", "B.vst3", "b.vst3"}));
}

TEST(MacCompare, ThisComputersOwnExportMatchesItself)
{
    InstalledPlugins m;
    m.install(PluginFormat::vst3, "Synth", true, InstalledPlugins::Where::system, "2.1");
    m.install(PluginFormat::au, "Synth", false, InstalledPlugins::Where::home, "2.0");
    m.install(PluginFormat::clap, "Echo");
    m.scan();
    const QString file = m.tree.dir.path() + "/Velmor - Studio.json";
    // The export of a scan with three plug-ins in three formats, one of them off in the home
    // folder, must load back as three entries that match this computer exactly.
    m.store->exportState(file);
    const std::optional<MacCompare> other = MacCompare::load(file);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->there.size(), 3);
    EXPECT_EQ(other->diff(m.store->items(), true), MacCompare::Diff());
}

} // namespace
