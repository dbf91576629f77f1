/*
 * Tests the reader of the Sibelius engine's cache folder. The cases cover splitting cache bytes
 * into record lines, parsing VST filter lines into path/time entries and AU filter lines into code
 * lists, and reading Audio Unit codes from a bundle's Info.plist. They also cover matching those
 * failures against plug-in items and assembling a ScanLogResult from the engine folder.
 * EngineFixture makes bundles under a fixture home with chosen modification times, and component()
 * builds the AudioComponents entries that auCodes reads.
 */
#include "Model/Diagnostics/SibeliusEngineCache.h"
#include "Platform/PropertyList.h"

#include "ScanRecordSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using ScanLog::FailedCodes;
using ScanLog::FailedPaths;
using ScanRecord::setModified;
using ScanRecord::write;

TEST(SibeliusEngineCache, RecordLines)
{
    // Blank lines are dropped, a trailing CR stays in the line, and an invalid byte decodes to
    // U+FFFD rather than dropping the line.
    EXPECT_EQ(ScanLog::recordLines("a\n\nb\r\n\xff\n"), (QStringList{"a", "b\r", QString(QChar(0xFFFD))}));
    // countRecordLines must give the same count as recordLines for every input, including empty
    // bytes, bytes with only newlines and a last line with no newline.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\n\n"), QByteArray("x"), QByteArray("a\n\nb\r\n\xff\n")})
        EXPECT_EQ(ScanLog::countRecordLines(bytes), ScanLog::recordLines(bytes).size()) << bytes.constData();
}

TEST(SibeliusEngineCache, VstFilterLines)
{
    const FailedPaths failed = ScanLog::parseVstFilter({
        "/Library/Audio/Plug-Ins/VST/A.vst:x:1700000000",
        "/Volumes/Disk:2/B.vst:field:12",   // ":" inside the path
        "/C.vst::",                          // empty time
        "/D.vst:x:later",                    // not a number
        "/E.vst:x:12\r",                     // a CR makes it no number
        "/F.vst:x",                          // two fields: ignored
        "/G.vst:x:-5",
        "/H.vst:x:+7",
        "/I.vst:x:99999999999999999999",     // beyond 64 bits
        "/A.vst:y:5",                        // a later line replaces an earlier one
        "::",
    });
    // The path is all text before the last two colons, so B.vst keeps its inner colon. A third
    // field that is not a signed number fitting 64 bits gives no time, not a dropped entry. A line
    // with only two fields is left out.
    const FailedPaths expected{
        {"/Library/Audio/Plug-Ins/VST/A.vst", 1700000000},
        {"/Volumes/Disk:2/B.vst", 12},
        {"/C.vst", std::nullopt},
        {"/D.vst", std::nullopt},
        {"/E.vst", std::nullopt},
        {"/G.vst", -5},
        {"/H.vst", 7},
        {"/I.vst", std::nullopt},
        {"/A.vst", 5},
        {"", std::nullopt},
    };
    EXPECT_EQ(failed, expected);
}

TEST(SibeliusEngineCache, AuFilterLines)
{
    const FailedCodes failed = ScanLog::parseAuFilter({
        "1;2;3;4",
        "5;6;7;8;9",            // the first four
        "10;;11;12;;13",        // empty fields skipped
        "14;x;15;16;17",        // a non-number among the first four: ignored
        "18;19;20",             // three numbers
        "4294967295;0;+1;-0",   // the edges of 32 bits
        "4294967296;1;2;3",     // beyond 32 bits
        " 21;22;23;24",         // a space is no digit
    });
    // A line counts only if its first four non-empty fields are all unsigned 32-bit numbers. A
    // leading "+" or "-0" is accepted, so "-0" gives 0. A line with three numbers, a leading space
    // or a value of 2^32 is dropped.
    const FailedCodes expected{{1, 2, 3, 4}, {5, 6, 7, 8}, {10, 11, 12, 13}, {4294967295u, 0, 1, 0}};
    EXPECT_EQ(failed, expected);
}

// Bundles under a fixture home; times are set after the bundle is complete.
struct EngineFixture {
    FixtureTree tree;
    // The folder where sibelius() looks for the vst and au cache files.
    QString engine = tree.inHome("/Library/Application Support/Avid/Sibelius/PlogueEngine");

    // The item's id is the enabled path even when the bundle lies at its ".disabled" name. This
    // lets a failure listed under the enabled path still match a disabled bundle.
    PluginItem bundle(const QString &name, PluginFormat format, bool enabled, qint64 modified)
    {
        const QString enabledPath = tree.inHome("/Library/Audio/Plug-Ins/" + name);
        const QString path = enabled ? enabledPath : enabledPath + ".disabled";
        FixtureTree::bare(path);
        EXPECT_TRUE(setModified(path, modified));
        return PluginItem{enabledPath, name, format, path, enabled, "", ""};
    }

    PluginItem audioUnit(const QString &name, const QVariantList &components, bool enabled = true)
    {
        PluginItem item = bundle(name, PluginFormat::au, enabled, 1000);
        EXPECT_TRUE(PropertyList::writeDictionary(item.currentPath + "/Contents/Info.plist",
                                                  {{"AudioComponents", components}}));
        return item;
    }
};

// Without a version, the entry has no "version" key, and auCodes then gives only the three-number
// form.
QVariantMap component(const char *manufacturer, const char *type, const char *subtype,
                      std::optional<QVariant> version = std::nullopt)
{
    QVariantMap map{{"manufacturer", manufacturer}, {"type", type}, {"subtype", subtype}};
    if (version)
        map.insert("version", *version);
    return map;
}

TEST(SibeliusEngineCache, AuCodes)
{
    EngineFixture f;
    const quint32 acme = 0x41636D65, aufx = 0x61756678, dist = 0x44697374, verb = 0x56657262;
    const auto codes = [&](const char *name, const QVariantList &components) {
        return ScanLog::auCodes(f.audioUnit(name, components).currentPath);
    };
    // Each dictionary gives its three-number code. A numeric version adds a four-number form after
    // it. Verb has no version, so it gives one entry.
    EXPECT_EQ(codes("Two.component", {component("Acme", "aufx", "Dist", 65536), component("Acme", "aufx", "Verb")}),
              (QList<QList<quint32>>{{acme, aufx, dist}, {acme, aufx, dist, 65536}, {acme, aufx, verb}}));
    EXPECT_EQ(codes("Wide.component", {component("Acme", "aufx", "Dist", Q_INT64_C(0x100000002))}),
              (QList<QList<quint32>>{{acme, aufx, dist}, {acme, aufx, dist, 2}}))
        << "the low 32 bits of the version";
    // A negative version wraps to 32 bits: -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(codes("Negative.component", {component("Acme", "aufx", "Dist", -1)}),
              (QList<QList<quint32>>{{acme, aufx, dist}, {acme, aufx, dist, 0xFFFFFFFFu}}));
    // A real version is truncated toward zero: 3.9 gives 3.
    EXPECT_EQ(codes("Real.component", {component("Acme", "aufx", "Dist", 3.9)}),
              (QList<QList<quint32>>{{acme, aufx, dist}, {acme, aufx, dist, 3}}));
    EXPECT_EQ(codes("Textual.component", {component("Acme", "aufx", "Dist", "3"), component("Acm", "aufx", "Dist", 1),
                                          component("Acme", "aufx", "Dist", true)}),
              (QList<QList<quint32>>{{acme, aufx, dist}, {acme, aufx, dist}}))
        << "a text or boolean version gives the three-number form only; a short code gives nothing";
    EXPECT_EQ(codes("Mixed.component", {component("Acme", "aufx", "Dist", 1), QStringLiteral("junk")}),
              QList<QList<quint32>>{})
        << "components must all be dictionaries";
    // A bundle that does not exist yields an empty list.
    EXPECT_EQ(ScanLog::auCodes(f.tree.home + "/Nowhere.component"), QList<QList<quint32>>{});
}

TEST(SibeliusEngineCache, Matching)
{
    EngineFixture f;
    const qint64 failedAt = 1'700'000'000;
    const PluginItem timed = f.bundle("Timed.vst3", PluginFormat::vst3, true, failedAt);
    const PluginItem updated = f.bundle("Updated.vst3", PluginFormat::vst3, true, failedAt + 1);
    const PluginItem untimed = f.bundle("Untimed.vst", PluginFormat::vst, true, 5);
    const PluginItem disabled = f.bundle("Disabled.vst3", PluginFormat::vst3, false, failedAt);
    const PluginItem beforeEpoch = f.bundle("Old.vst3", PluginFormat::vst3, true, -2);
    // -2 s plus 0.5 s is -1.5 s, and truncating toward zero gives -1. That equals the time listed
    // for this bundle, so it matches.
    ASSERT_TRUE(setModified(beforeEpoch.currentPath, -2, 500'000'000));   // -1.5 s: truncated to -1
    const PluginItem versioned = f.audioUnit("Versioned.component", {component("Acme", "aufx", "Dist", 7)});
    const PluginItem unversioned = f.audioUnit("Plain.component", {component("Acme", "aufx", "Verb")});
    const PluginItem disabledAu = f.audioUnit("Off.component", {component("Acme", "aufx", "Off!", 1)}, false);
    const PluginItem byPathFirst = f.audioUnit("Listed.component", {component("Acme", "aufx", "List", 1)});
    // This is an Audio Unit bundle relabelled as VST3. Its codes match the filter, but only AU
    // items are tested by code, so it stays out.
    PluginItem vst3WithCodes = f.audioUnit("Codes.vst3", {component("Acme", "aufx", "Dist", 7)});
    vst3WithCodes.format = PluginFormat::vst3;
    const PluginItem missing{"/gone/Missing.vst3", "Missing", PluginFormat::vst3, "/gone/Missing.vst3", true, "", ""};

    // Updated is 1 s newer than its listed time, so it does not match. Listed has time 1000, not
    // failedAt, and its matching code is ignored because its path is listed. Missing has no bundle
    // on disk.
    const FailedPaths paths{
        {timed.id, failedAt},      {updated.id, failedAt},   {untimed.id, std::nullopt},
        {disabled.id, failedAt},   {beforeEpoch.id, -1},     {byPathFirst.id, failedAt},
        {missing.id, failedAt},
    };
    const quint32 acme = 0x41636D65, aufx = 0x61756678;
    const FailedCodes au{{acme, aufx, 0x44697374, 7}, {acme, aufx, 0x56657262}, {acme, aufx, 0x4F666621, 1},
                         {acme, aufx, 0x4C697374, 1}};
    const QList<PluginItem> items{timed,      updated,     untimed,     disabled,      beforeEpoch, versioned,
                                  unversioned, disabledAu, byPathFirst, vst3WithCodes, missing};
    EXPECT_EQ(ScanLog::matching(paths, au, items),
              (QStringList{timed.id, untimed.id, disabled.id, beforeEpoch.id, versioned.id, unversioned.id,
                           disabledAu.id}))
        << "a timed path needs the bundle's own time; a listed path skips the code test; codes only for AU";

    // Timed is now 60 s past its failure time, so only the untimed entry still matches.
    ASSERT_TRUE(setModified(timed.currentPath, failedAt + 60));
    EXPECT_EQ(ScanLog::matching(paths, {}, {timed, untimed}), QStringList{untimed.id}) << "updated since it failed";
    EXPECT_EQ(ScanLog::matching({}, {}, items), QStringList{});
    // A MeasurementStop already stopped before the call makes matching return nothing.
    MeasurementStop quitting;
    quitting.stop();
    EXPECT_EQ(ScanLog::matching(paths, au, items, &quitting), QStringList{}) << "stopped at quit: nothing read";
}

TEST(SibeliusEngineCache, ReadsTheEngineFolder)
{
    EngineFixture f;
    const PluginItem failed = f.bundle("Failed.vst3", PluginFormat::vst3, true, 100);
    const PluginItem fine = f.bundle("Fine.vst3", PluginFormat::vst3, true, 100);
    const PluginItem codes = f.audioUnit("Codes.component", {component("Acme", "aufx", "Dist", 7),
                                                             component("Acme", "aufx", "Verb")});
    // Failed.vst3 is listed at time 100, which equals its bundle time. The second AU line lists
    // Codes.component's Dist code with version 7, followed by a fifth field.
    ASSERT_TRUE(write(f.engine + "/vst_filter_x64.cache", (failed.id + ":x:100\n").toUtf8()));
    ASSERT_TRUE(write(f.engine + "/au_filter_x64.cache", "1097035109;1635083896;1450599010\n"   // three numbers
                                                         "1097035109;1635083896;1147761524;7;0\n"));
    // With only the filter caches present, there is no result at all.
    EXPECT_EQ(ScanLog::sibelius(f.tree.paths, {failed}), std::nullopt) << "filter lists without scan lists";

    // The blank line is skipped and the last line counts without a trailing newline, so three
    // lines are checked.
    ASSERT_TRUE(write(f.engine + "/vst_x64.cache", "a\n\nb\nc"));
    // The date comes from the only scan cache. Fine.vst3 is listed nowhere, so only Failed and
    // Codes are reported.
    EXPECT_EQ(ScanLog::sibelius(f.tree.paths, {failed, fine, codes}),
              (ScanLogResult{ScanLog::modDate(f.engine + "/vst_x64.cache"), 3, std::nullopt, {failed.id, codes.id}}));

    // Two more lines, one of them undecodable bytes, bring the count to 3 + 2 = 5.
    ASSERT_TRUE(write(f.engine + "/au_x64.cache", "\xff\xfe\nz\n"));
    // The two caches get different times, so the result's date must pick the later one,
    // 2'000'000'000.
    ASSERT_TRUE(setModified(f.engine + "/vst_x64.cache", 2'000'000'000));
    ASSERT_TRUE(setModified(f.engine + "/au_x64.cache", 1'000'000'000));
    const auto result = ScanLog::sibelius(f.tree.paths, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->checked, 5) << "bad bytes still make a line";
    EXPECT_EQ(result->date, QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC)) << "the later cache";
}

} // namespace
