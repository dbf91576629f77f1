/*
 * Checks how Luna plug-in cache files and Pro Tools logs are read into a scan result. The Luna
 * tests feed JSON texts to the per-file reader and then to the folder reader. The folder reader
 * should give a date, a count of checked modules and the ids of crashed items. The Pro Tools tests
 * check the progress-line parser and then which log and cache files the folder reader picks. Files
 * are written into a fixture home, and their modification times are set by hand so the choice of
 * the newest file is known.
 */
#include "Model/Diagnostics/LunaCache.h"
#include "Model/Diagnostics/ProToolsLog.h"
#include "Platform/PropertyList.h"

#include "ScanRecordSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using ScanRecord::setModified;
using ScanRecord::write;

TEST(LunaCache, FileForms)
{
    struct Case {
        const char *name;
        const char *json;
        bool counts;
    };
    // Only a top-level object whose "modules" is an array of objects counts; one non-object
    // element such as the trailing 1 rejects the whole file.
    const Case cases[] = {
        {"an object with modules", R"({"modules":[]})", true},
        {"not JSON", "{", false},
        {"an array at the top", R"([{"modules":[]}])", false},
        {"no modules", R"({"plugins":[]})", false},
        {"modules that is no array", R"({"modules":{}})", false},
        {"a module that is no object", R"({"modules":[{"scan_state":"scanned"},1]})", false},
    };
    for (const Case &c : cases) {
        ScanLog::LunaScan scan;
        EXPECT_EQ(ScanLog::addLunaFile(c.json, false, scan), c.counts) << c.name;
        // A rejected file and a file with an empty list both leave the checked count at zero.
        EXPECT_EQ(scan.checked, 0) << c.name;
    }
}

TEST(LunaCache, Modules)
{
    ScanLog::LunaScan scan;
    // Only "scanned" modules are counted as checked; "failed", an array-valued state and a missing
    // state add nothing to any field.
    const char *audioUnits = R"({"modules":[
        {"scan_state":"scanned","path":"/A.component"},
        {"scan_state":"crashed","plugin_id":"com.Acme.au.aufx_Dist","path":"/ById.component"},
        {"scan_state":"crashed","plugin_id":"com.Acme.au.aufx_Dist2","path":"/NoMatch.component"},
        {"scan_state":"crashed","plugin_id":"com.Acm\u00e9.au.aufx_Dist","path":"/WideCode.component"},
        {"scan_state":"crashed","plugin_id":7,"path":"/NumberId.component"},
        {"scan_state":"crashed"},
        {"scan_state":"failed","path":"/Other.component"},
        {"scan_state":["crashed"],"path":"/Array.component"},
        {"path":"/NoState.component"}
    ]})";
    const char *vst3 = R"({"modules":[
        {"scan_state":"crashed","plugin_id":"com.Acme.au.aufx_Verb","path":"/Crash.vst3"},
        {"scan_state":"scanned"},
        {"scan_state":"crashed","path":7}
    ]})";
    // The second argument marks the AU file: the VST3 crash with an AU-looking plugin_id is still
    // listed by its path, and a crash whose path is a number is dropped.
    ASSERT_TRUE(ScanLog::addLunaFile(vst3, false, scan));
    ASSERT_TRUE(ScanLog::addLunaFile(audioUnits, true, scan));
    EXPECT_EQ(scan.checked, 2) << "crashed modules are not counted";
    // Only the id whose parts are each four one-byte characters gives codes; "Dist2" and the
    // numeric id fall back to their paths, and the non-ASCII id gives neither.
    EXPECT_EQ(scan.au, (ScanLog::FailedCodes{{0x41636D65, 0x61756678, 0x44697374}}))
        << "a matching id gives codes and no path; four characters that are not four bytes give nothing";
    EXPECT_EQ(scan.paths, (ScanLog::FailedPaths{{"/Crash.vst3", std::nullopt},
                                                {"/NoMatch.component", std::nullopt},
                                                {"/NumberId.component", std::nullopt}}));
}

TEST(LunaCache, ReadsTheCacheFolder)
{
    FixtureTree tree;
    const QString folder = tree.inHome("/Library/Application Support/Universal Audio/workspace/plugin_cache");
    // With no cache folder there is no result at all, not an empty one.
    EXPECT_EQ(ScanLog::luna(tree.paths, {}), std::nullopt);

    ASSERT_TRUE(write(folder + "/au.json", R"({"modules":[]})"));
    ASSERT_TRUE(setModified(folder + "/au.json", 1'000));
    // An empty module list still gives a result, dated by the file's modification time, with zero
    // checked and no stuck name.
    EXPECT_EQ(ScanLog::luna(tree.paths, {}),
              (ScanLogResult{QDateTime::fromSecsSinceEpoch(1'000, Qt::UTC), 0, std::nullopt, {}}));

    // A crashed path blocks the item whatever its bundle's time, also while it is disabled.
    const QString enabledPath = tree.inHome("/Library/Audio/Plug-Ins/VST3/Crash.vst3");
    FixtureTree::bare(enabledPath + ".disabled");
    // The item's current path carries ".disabled", yet the crash recorded under its enabled path
    // still matches it.
    const PluginItem crashed{enabledPath, "Crash", PluginFormat::vst3, enabledPath + ".disabled", false, "", ""};
    const PluginItem other{"/Fine.vst3", "Fine", PluginFormat::vst3, "/Fine.vst3", true, "", ""};
    const QString modules = QString(R"({"modules":[{"scan_state":"crashed","path":"%1"},{"scan_state":"scanned"}]})")
                                .arg(enabledPath);
    ASSERT_TRUE(write(folder + "/vst3.json", modules.toUtf8()));
    // Not JSON, so this file is skipped, and its later time must not become the result's date.
    ASSERT_TRUE(write(folder + "/vst2.json", "not json"));
    ASSERT_TRUE(setModified(folder + "/vst3.json", 500));
    ASSERT_TRUE(setModified(folder + "/vst2.json", 9'000));
    // The date stays 1000: the newest of the files that were read, not the later unreadable one;
    // the count of 1 comes from the single scanned module.
    EXPECT_EQ(ScanLog::luna(tree.paths, {other, crashed}),
              (ScanLogResult{QDateTime::fromSecsSinceEpoch(1'000, Qt::UTC), 1, std::nullopt, {crashed.id}}))
        << "the date of the files read only";
}

TEST(ProToolsLog, ParseProTools)
{
    struct Case {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    };
    // Each case gives a log text and the subject expected from its last progress line of a known
    // phase, or none.
    const Case cases[] = {
        {"the last progress line", "Progress: Scanning Plugins: Bar.aaxplugin (1 of 140)\n"
                                   "x\nProgress: Scanning Plugins: Foo.aaxplugin (12 of 140)\nother\n\n",
         "Foo"},
        {"cleaning up anywhere", "Progress: Loading Plugins: Cleaning up\nProgress: Loading Plugins: Foo (1 of 2)\n",
         std::nullopt},
        {"text before Progress", "12:00:01 [main] Progress: Loading Plugins: Foo.aaxplugin (2 of 3)\n", "Foo"},
        {"a CRLF log", "Progress: Scanning Plugins: Foo.aaxplugin (12 of 140)\r\n", "Foo"},
        {"an unknown phase is no progress line", "Progress: Loading Plugins: A\nProgress: Other: B\n", "A"},
        {"no count", "Progress: Checking Plugin Auths: Some Name\n", "Some Name"},
        {"every .aaxplugin goes", "Progress: Preparing Plugin Cache: A.aaxplugin.aaxplugin (1 of 1)\n", "A"},
        {"an empty subject", "Progress: Loading System Plugins: .aaxplugin (1 of 1)\n", std::nullopt},
        {"a colon in the subject stays", "Progress: Loading Plugins: A: B (1 of 2)\n", "A: B"},
        {"no progress at all", "hello\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScanLog::parseProTools(QString::fromUtf8(c.text)), c.expected) << c.name;
}

TEST(ProToolsLog, ReadsNewestNonEmptyLog)
{
    FixtureTree tree;
    const QString logs = tree.inHome("/Library/Logs/Avid");
    const QString cache = tree.sys("/Users/Shared/Pro Tools/AAXPlugInCache");
    // No log folder and no cache folder: no result.
    EXPECT_EQ(ScanLog::proTools(tree.paths, false), std::nullopt);

    // The invalid byte on the second line must not stop the earlier progress line from being
    // found.
    ASSERT_TRUE(write(logs + "/Pro_Tools_old.txt", "Progress: Loading Plugins: Old.aaxplugin (1 of 2)\n\xff\n"));
    ASSERT_TRUE(write(logs + "/Pro_Tools_empty.txt", ""));
    ASSERT_TRUE(write(logs + "/Pro_Tools_other.log", "Progress: Loading Plugins: Log (1 of 2)\n"));
    ASSERT_TRUE(write(logs + "/Pro Tools x.txt", "Progress: Loading Plugins: Spaced (1 of 2)\n"));
    ASSERT_TRUE(setModified(logs + "/Pro_Tools_old.txt", 1'000));
    // These three are newer than the old log, but one is empty, one has the wrong extension and
    // one has spaces for underscores, so none is chosen.
    for (const char *later : {"/Pro_Tools_empty.txt", "/Pro_Tools_other.log", "/Pro Tools x.txt"})
        ASSERT_TRUE(setModified(logs + later, 2'000));
    // Only the two files ending in ".aaxplugin.plugincache" are counted, which gives the 2 below.
    for (const char *name : {"A.aaxplugin.plugincache", "B.aaxplugin.plugincache", "C.plugincache"})
        ASSERT_TRUE(write(cache + "/" + name, "x"));

    EXPECT_EQ(ScanLog::proTools(tree.paths, false),
              (ScanLogResult{QDateTime::fromSecsSinceEpoch(1'000, Qt::UTC), 2, "Old", {}}))
        << "the newest empty log is passed over";
    // With the second argument true, the same log gives no stuck name, while the date and count
    // stay the same.
    EXPECT_EQ(ScanLog::proTools(tree.paths, true),
              (ScanLogResult{QDateTime::fromSecsSinceEpoch(1'000, Qt::UTC), 2, std::nullopt, {}}))
        << "while running nothing is stuck";

    // Without cache files and with every log empty, nothing is left to report.
    ASSERT_TRUE(QDir(cache).removeRecursively());
    ASSERT_TRUE(write(logs + "/Pro_Tools_old.txt", ""));
    EXPECT_EQ(ScanLog::proTools(tree.paths, false), std::nullopt) << "every log empty";
}

} // namespace
