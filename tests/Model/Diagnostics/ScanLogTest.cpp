/*
 * Checks the readers that report how far a plug-in scan got, as a ScanProgress or ScanLogResult
 * made of a checked count and an optional stuck plug-in name. parseAU reads "validator" arrays
 * from an Audio Unit scan dictionary, and parseCubase reads a Cubase scanner text log.
 * sortableTime, fourCC, modDate and BoundedRead are tested apart from them. audioUnits, cubase and
 * forApp then run against a FixtureTree whose files are written first and then given fixed
 * modification times. A fake RecordWorkspace supplies LUNA's path and the running bundle
 * identifiers.
 */
#include "Model/Diagnostics/HostRecordReader.h"
#include "Model/Diagnostics/ScanLog.h"
#include "Model/Types/HostApp.h"
#include "Platform/BoundedRead.h"
#include "Platform/PropertyList.h"
#include "Platform/Workspace.h"

#include "SampleLibrary.h"
#include "ScanRecordSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ScanLog::ScanProgress;
using ScanRecord::setModified;
using ScanRecord::write;

// Builds a QVariantList of QStrings from UTF-8 literals, the array shape parseAU reads from each
// dictionary key.
QVariantList lines(std::initializer_list<const char *> texts)
{
    QVariantList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

TEST(ScanLog, ParseAU)
{
    // name is streamed into the failure message, so a failing row can be told apart from the
    // others.
    struct Case {
        const char *name;
        QVariantMap log;
        ScanProgress expected;
    };
    // From these rows: a "took" line counts one check even without a start, and a "start" line
    // opens a check that a later start replaces. A Global array holding an "End scan" line clears
    // the stuck name. An array containing any non-string is dropped whole, and keys must begin
    // with lowercase "validator". When several arrays are open, the earliest stamp wins, ties go
    // to the smaller name, and an unstamped line sorts first.
    const Case cases[] = {
        {"a finished scan has no stuck plug-in even with an open start",
         {{"validator1", lines({"[1-1-2025_1-0-0] Alpha start", "[1-1-2025_1-0-1] Alpha took 1s",
                                "[1-1-2025_1-0-2] Beta start"})},
          {"Global", lines({"Begin scan", "[x] End scan"})}},
         {1, std::nullopt}},
        {"a took line without a start still counts",
         {{"validator", lines({"Gamma took 2s", "Delta took 1s"})}},
         {2, std::nullopt}},
        {"of two open arrays the earlier time is stuck",
         {{"validatorA", lines({"[15-12-2024_10-32-07] Late start"})},
          {"validatorB", lines({"[14-12-2024_23-59-59] Early start"})}},
         {0, "Early"}},
        {"equal times go to the smaller name",
         {{"validatorA", lines({"[1-1-2025_1-0-0] Zulu start"})},
          {"validatorB", lines({"[1-1-2025_1-0-0] Alpha start"})}},
         {0, "Alpha"}},
        {"a line without a stamp sorts before every stamp",
         {{"validatorA", lines({"[1-1-2025_1-0-0] Stamped start"})},
          {"validatorB", lines({"Unstamped start"})}},
         {0, "Unstamped"}},
        {"a later start replaces the open one",
         {{"validator", lines({"[1-1-2025_1-0-0] First start", "[1-1-2025_1-0-5] Second start"})}},
         {0, "Second"}},
        {"an array with one element that is not text is skipped whole",
         {{"validator", QVariantList{QStringLiteral("Broken start"), 7}}, {"validator2", lines({"X took 1s"})}},
         {1, std::nullopt}},
        {"keys that do not begin with validator are not read; a Global that is not all text is ignored",
         {{"Validator", lines({"Upper start"})},
          {"validatorX", lines({"Open start"})},
          {"Global", QVariantList{QStringLiteral("End scan"), 1}}},
         {0, "Open"}},
        {"the stamp is removed with its one space only",
         {{"validator", lines({"[a]  Spaced start"})}},
         {0, " Spaced"}},
        {"nothing at all", {}, {0, std::nullopt}},
    };
    // Each row's name rides on the failure output, so a mismatch shows which rule broke.
    for (const Case &c : cases)
        EXPECT_EQ(ScanLog::parseAU(c.log), c.expected) << c.name;
}

TEST(ScanLog, ParseCubase)
{
    struct Case {
        const char *name;
        const char *text;
        ScanProgress expected;
    };
    // Trace of the first row: A opens and A OK closes it (checked 1), B opens and B FAILED closes
    // it (checked 2), and C opens with nothing after it, so the result is {2, "C"}. An open needs
    // " (i/n)" at the very end of the line, so "X OK (3/20)" opens a plug-in named "X OK".
    const Case cases[] = {
        {"open and closed checks", "Scanning: A (1/3)\nScanning: A OK\nScanning: B (2/3)\nScanning: B FAILED\n"
                                   "Scanning: C (3/3)\n",
         {2, "C"}},
        {"a count suffix that ends the line decides over OK", "Scanning: X OK (3/20)\n", {0, "X OK"}},
        {"a count suffix before OK does not end the line", "Scanning: X (3/20) OK\n", {1, std::nullopt}},
        {"finished after a line feed", "Scanning: A (1/1)\nFinished in 3s\n", {0, std::nullopt}},
        {"a lone Finished on the first line is not finished", "Finished \nScanning: A (1/1)\n", {0, "A"}},
        {"a CRLF log opens and counts", "Scanning: A (1/2)\r\nScanning: A OK\r\nScanning: B (2/2)\r\n", {1, "B"}},
        {"other lines and empty ones are ignored", "\n\nscanning: A (1/1)\nScanning: \nHello OK\n", {0, std::nullopt}},
        {"Unicode digits count", "Scanning: A (\u0663/\u0664)\n", {0, "A"}},
        {"no space before the count", "Scanning: A(1/2)\n", {0, std::nullopt}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScanLog::parseCubase(QString::fromUtf8(c.text)), c.expected) << c.name;

    // The QByteArray overload decodes UTF-8 first, and any invalid byte anywhere yields nullopt
    // rather than a partial result.
    EXPECT_EQ(ScanLog::parseCubase(QByteArray("Scanning: A (1/1)\n")), (ScanProgress{0, "A"}));
    EXPECT_EQ(ScanLog::parseCubase(QByteArray("Scanning: A (1/1)\n\xff\n")), std::nullopt);
    // 0xC3 starts a two-byte sequence, but "(" follows it, so decoding fails.
    EXPECT_EQ(ScanLog::parseCubase(QByteArray("Scanning: \xc3(1/1)\n")), std::nullopt) << "cut sequence";
}

TEST(ScanLog, SortableTime)
{
    // A "[d-m-y_h-m-s]" stamp becomes "y-m-d h-m-s" so that string order follows time. Repeated
    // brackets and separators are tolerated, a wrong field count returns the input unchanged, and
    // no zero padding is added.
    const std::pair<const char *, const char *> cases[] = {
        {"[15-12-2024_10-32-07]", "2024-12-15 10-32-07"},
        {"[1-2-2025_3-4-5]", "2025-2-1 3-4-5"},
        {"[1-2-2025_3-4]", "[1-2-2025_3-4]"},
        {"1-2-2025_3-4-5-6", "1-2-2025_3-4-5-6"},
        {"[[1--2-2025__3-4-5]]", "2025-2-1 3-4-5"},
        {"", ""},
        {"[]", "[]"},
    };
    for (const auto &[stamp, expected] : cases)
        EXPECT_EQ(ScanLog::sortableTime(QString::fromUtf8(stamp)), QString::fromUtf8(expected)) << stamp;
}

TEST(ScanLog, FourCC)
{
    // The UTF-8 bytes are packed big-endian into a 32-bit value, and exactly four bytes are
    // required. "éab" passes because é takes two bytes, while "éabc" is five bytes and is refused.
    EXPECT_EQ(ScanLog::fourCC("abcd"), 0x61626364u);
    EXPECT_EQ(ScanLog::fourCC(QString::fromUtf8("\u00e9ab")), 0xC3A96162u);
    EXPECT_EQ(ScanLog::fourCC(QString::fromUtf8("\U0001F3B9")), 0xF09F8EB9u);
    EXPECT_EQ(ScanLog::fourCC("abc"), std::nullopt);
    EXPECT_EQ(ScanLog::fourCC("abcde"), std::nullopt);
    EXPECT_EQ(ScanLog::fourCC(QString::fromUtf8("\u00e9abc")), std::nullopt);
    EXPECT_EQ(ScanLog::fourCC(""), std::nullopt);
}

TEST(ScanLog, ModDateOfMissingFileIsDistantPast)
{
    FixtureTree tree;
    // A missing file maps to distantPast, midnight on 1 January of year 1 in UTC, so it sorts
    // older than any real log.
    EXPECT_EQ(ScanLog::modDate(tree.home + "/missing"), ScanLog::distantPast());
    EXPECT_EQ(ScanLog::distantPast(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
}

// Records of a known size, read with a small limit.
TEST(BoundedRead, CapsAtWholeLines)
{
    // The file is 19 bytes. A head read of 10 cuts "one\ntwo\nth" back to the last newline,
    // leaving 8 bytes. A tail read starts at a newline: with a limit of 11 the window starts at
    // "three", and the byte before it is a newline, so 12 bytes come back.
    FixtureTree tree;
    const QString file = tree.home + "/log";
    ASSERT_TRUE(write(file, "one\ntwo\nthree\nfour\n"));
    using BoundedRead::Keep;
    EXPECT_EQ(BoundedRead::lines(file, 100, Keep::head), QByteArray("one\ntwo\nthree\nfour\n"));
    EXPECT_EQ(BoundedRead::lines(file, 10, Keep::head), QByteArray("one\ntwo\n"));
    EXPECT_EQ(BoundedRead::lines(file, 2, Keep::head), QByteArray());
    EXPECT_EQ(BoundedRead::lines(file, 10, Keep::tail), QByteArray("\nfour\n"));
    EXPECT_EQ(BoundedRead::lines(file, 11, Keep::tail), QByteArray("\nthree\nfour\n")) << "begins with a whole line";
    EXPECT_EQ(BoundedRead::lines(file, 12, Keep::tail), QByteArray("\nthree\nfour\n"));
    EXPECT_EQ(BoundedRead::lines(file, 3, Keep::tail), QByteArray("\n"));
    // whole returns the file only if its full size fits the limit, so 19 passes and 18 fails.
    EXPECT_EQ(BoundedRead::whole(file, 19), QByteArray("one\ntwo\nthree\nfour\n"));
    EXPECT_EQ(BoundedRead::whole(file, 18), std::nullopt);
    EXPECT_EQ(BoundedRead::lines(tree.home + "/missing", 10, Keep::head), std::nullopt);
    EXPECT_EQ(BoundedRead::lines(tree.home, 10, Keep::head), std::nullopt) << "a folder";
    const QString fifo = tree.home + "/fifo";
    // mkfifo creates a named pipe. Opening it for reading would block until a writer appears,
    // which these checks rule out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(BoundedRead::whole(fifo, 10), std::nullopt) << "a FIFO is refused without waiting for a writer";
    EXPECT_EQ(PropertyList::readDictionary(fifo), std::nullopt);
}

TEST(ScanLog, AudioUnitsTakesNewestAUScanPlist)
{
    FixtureTree tree;
    // Rows show that only regular files named AUScan…plist are candidates. The ".plist.txt" file,
    // OtherScan.plist and the AUScan-folder.plist folder are all newer, but none of them is
    // picked.
    const QString folder = tree.inHome("/Library/Caches/AudioUnitCache/Logs");
    EXPECT_EQ(ScanLog::audioUnits(tree.paths), std::nullopt) << "no folder";
    const auto log = [](const char *name) {
        return QVariantMap{{"validator", lines({"[1-1-2025_1-0-0] A took 1s"})},
                           {"validator2", QVariantList{QString("[1-1-2025_1-0-1] %1 start").arg(name)}}};
    };
    ASSERT_TRUE(QDir().mkpath(folder));
    // The third argument writes Old as a binary property list, which is read once it becomes the
    // newest.
    ASSERT_TRUE(PropertyList::writeDictionary(folder + "/AUScan-old.plist", log("Old"), true));
    ASSERT_TRUE(PropertyList::writeDictionary(folder + "/AUScan-new.plist", log("New")));
    ASSERT_TRUE(PropertyList::writeDictionary(folder + "/AUScan-newest.plist.txt", log("Text")));
    ASSERT_TRUE(PropertyList::writeDictionary(folder + "/OtherScan.plist", log("Other")));
    ASSERT_TRUE(QDir().mkpath(folder + "/AUScan-folder.plist"));
    ASSERT_TRUE(setModified(folder + "/AUScan-old.plist", 1'000'000));
    ASSERT_TRUE(setModified(folder + "/AUScan-new.plist", 2'000'000));
    for (const char *later : {"/AUScan-newest.plist.txt", "/OtherScan.plist", "/AUScan-folder.plist"})
        ASSERT_TRUE(setModified(folder + later, 3'000'000));

    // The date is the chosen file's modification time. Checked is 1 from "A took 1s", and the
    // stuck name comes from validator2's open start.
    EXPECT_EQ(ScanLog::audioUnits(tree.paths),
              (ScanLogResult{QDateTime::fromSecsSinceEpoch(2'000'000, Qt::UTC), 1, "New", {}}));
    ASSERT_TRUE(setModified(folder + "/AUScan-old.plist", 2'500'000));
    EXPECT_EQ(ScanLog::audioUnits(tree.paths),
              (ScanLogResult{QDateTime::fromSecsSinceEpoch(2'500'000, Qt::UTC), 1, "Old", {}}))
        << "a binary property list";

    // Writing the file resets its modification time, so the time is set again to keep Old the
    // newest.
    ASSERT_TRUE(write(folder + "/AUScan-old.plist", "<plist><array/></plist>"));
    ASSERT_TRUE(setModified(folder + "/AUScan-old.plist", 2'500'000));
    EXPECT_EQ(ScanLog::audioUnits(tree.paths), std::nullopt) << "the newest is not a dictionary: no older fallback";
}

TEST(ScanLog, CubaseChoosesFolderByVersion)
{
    FixtureTree tree;
    const QString preferences = tree.inHome("/Library/Preferences");
    // Each log is written before its time is set, because writing would overwrite the modification
    // time.
    const auto log = [&](const QString &folder, const QByteArray &text, qint64 modified) {
        const QString path = preferences + "/" + folder + "/vstscannermaster.log";
        ASSERT_TRUE(write(path, text));
        ASSERT_TRUE(setModified(path, modified));
    };
    EXPECT_EQ(ScanLog::cubase(tree.paths, ""), std::nullopt);
    log("Cubase 13/VST3 Cache", "Scanning: Thirteen (1/1)\n", 1'000);
    log("Cubase 14/Cubase VST3 Cache x64", "Scanning: Fourteen (1/1)\n", 500);
    // Neither the "Other Cache" subfolder nor "Cubase14" without a space is read, although both
    // are the newest.
    log("Cubase 14/Other Cache", "Scanning: Ignored (1/1)\n", 9'000);
    log("Cubase14/VST3 Cache", "Scanning: NoSpace (1/1)\n", 9'000);

    const auto stuck = [&](const QString &version) {
        const auto result = ScanLog::cubase(tree.paths, version);
        // "-" marks a result with no stuck plug-in, and "none" marks no result at all.
        return result ? result->stuck.value_or("-") : QString("none");
    };
    EXPECT_EQ(stuck(""), "Thirteen") << "every Cubase folder, newest log";
    EXPECT_EQ(stuck("14"), "Fourteen") << "only the folders of version 14";
    // A version with no matching folder falls back to every Cubase folder, where 13's log is newer
    // at 1000 versus 500.
    EXPECT_EQ(stuck("15"), "Thirteen") << "no folder of 15: all of them";
    EXPECT_EQ(stuck("1"), "Thirteen") << "a prefix of both";
    EXPECT_EQ(ScanLog::cubase(tree.paths, "14")->date, QDateTime::fromSecsSinceEpoch(500, Qt::UTC));

    log("Cubase 13/VST3 Cache", "Scanning: Bad \xff (1/1)\n", 2'000);
    // A bad newest log yields no result instead of falling back to 14's older log.
    EXPECT_EQ(stuck(""), "none") << "invalid UTF-8 in the newest log";
}

// A workspace whose only application is LUNA, and whose running applications are given.
class RecordWorkspace final : public Workspace {
public:
    // runningBundleIdentifiers returns this list, and tests change it between reads.
    QStringList running;
    // Only LUNA's identifier resolves to an application path.
    std::optional<QString> applicationPath(const QString &bundleIdentifier) const override
    {
        if (bundleIdentifier == QLatin1String("com.uaudio.luna.next"))
            return QStringLiteral("/Applications/LUNA.app");
        return std::nullopt;
    }
    QStringList applicationFolders() const override { return {}; }
    std::optional<QString> bundleIdentifier(const QString &) const override { return std::nullopt; }
    QString displayName(const QString &path) const override { return path; }
    QStringList runningBundleIdentifiers() const override { return running; }
    bool openApplication(const QString &) override { return false; }
    bool openFolder(const QString &) override { return false; }
};

TEST(ScanLog, ForAppChoosesReaderByHost)
{
    FixtureTree tree;
    // One record per reader, each telling itself apart by its count.
    const QString preferences = tree.inHome("/Library/Preferences");
    ASSERT_TRUE(write(preferences + "/Cubase 13/VST3 Cache/vstscannermaster.log", "Scanning: Thirteen (1/1)\n"));
    ASSERT_TRUE(write(preferences + "/Cubase 14/VST3 Cache/vstscannermaster.log", "Scanning: Fourteen (1/1)\n"));
    // Cubase 13 is made newer so that the bare "cubase" identifier picks it while "cubase14" picks
    // 14.
    ASSERT_TRUE(setModified(preferences + "/Cubase 13/VST3 Cache/vstscannermaster.log", 2'000));
    ASSERT_TRUE(setModified(preferences + "/Cubase 14/VST3 Cache/vstscannermaster.log", 1'000));
    ASSERT_TRUE(QDir().mkpath(tree.inHome("/Library/Caches/AudioUnitCache/Logs")));
    ASSERT_TRUE(PropertyList::writeDictionary(tree.inHome("/Library/Caches/AudioUnitCache/Logs/AUScan.plist"),
                                              {{"validator", lines({"a took 1s", "b took 2s"})}}));
    ASSERT_TRUE(write(tree.inHome("/Library/Application Support/Avid/Sibelius/PlogueEngine/vst_x64.cache"),
                      "1\n2\n3\n"));
    ASSERT_TRUE(write(tree.inHome("/Library/Application Support/Universal Audio/workspace/plugin_cache/au.json"),
                      R"({"modules":[{"scan_state":"scanned"},{"scan_state":"scanned"},{"scan_state":"scanned"},
                         {"scan_state":"scanned"}]})"));
    ASSERT_TRUE(write(tree.inHome("/Library/Logs/Avid/Pro_Tools_1.txt"), "Progress: Loading Plugins: Foo (1 of 5)\n"));
    for (const char *name : {"A", "B", "C", "D", "E"})
        ASSERT_TRUE(write(tree.sys(QString("/Users/Shared/Pro Tools/AAXPlugInCache/%1.aaxplugin.plugincache").arg(name)),
                          "x"));

    RecordWorkspace workspace;
    const auto read = [&](const char *id) {
        const auto result = ScanLog::forApp(tree.paths, workspace, HostApp{id, "", {}, ""}, {});
        return result ? QString("%1 %2").arg(result->checked).arg(result->stuck.value_or("-")) : QString("none");
    };
    // The expected string is "checked stuck". The version digits at the end of a Cubase identifier
    // select the folder. Matching is case-sensitive, since "com.avid.protools" gets no reader, and
    // an unknown host such as Reaper gets none either.
    const std::pair<const char *, const char *> cases[] = {
        {"com.steinberg.cubase", "0 Thirteen"},
        {"com.steinberg.cubase14", "0 Fourteen"},
        {"com.steinberg.cubasesoft13", "0 Thirteen"},
        {"com.apple.logic10", "2 -"},
        {"com.apple.garageband10", "2 -"},
        {"com.apple.mainstage3", "2 -"},
        {"com.avid.sibelius", "3 -"},
        {"com.uaudio.luna.next", "4 -"},
        {"com.avid.ProTools", "5 Foo"},
        {"com.avid.protools", "none"},
        {"com.cockos.reaper", "none"},
        {"Logic Pro", "2 -"},
    };
    for (const auto &[id, expected] : cases)
        EXPECT_EQ(read(id), expected) << id;

    // A helper identifier that merely begins with the Pro Tools one does not count as running.
    workspace.running = {"com.avid.ProToolsHelper", "com.other"};
    EXPECT_EQ(read("com.avid.ProTools"), "5 Foo") << "only the exact identifier counts as running";
    workspace.running = {"com.other", "com.avid.ProTools"};
    // With Pro Tools itself running, the count stays 5 but no stuck plug-in is reported.
    EXPECT_EQ(read("com.avid.ProTools"), "5 -");
}

} // namespace
