/*
 * Tests the diagnostics that list content libraries, measure folder sizes with du, and find
 * plug-in copies no host needs. ContentLibrary::known is checked against folders made in a
 * FixtureTree. DiskUsage is tested three ways: parsing du's text, running the system du on real
 * files and links, and running FakeDu scripts that check the arguments, flood standard error,
 * fail, or hang until a MeasurementStop ends them. The Copies fixture installs plug-ins through
 * InstalledPlugins, scans them into its store, and compares store->copies for sets of hosts.
 */
#include "InstalledPlugins.h"
#include "Platform/WorkPool.h"
#include "Model/Diagnostics/ContentLibrary.h"
#include "Platform/DiskUsage.h"
#include "Platform/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <limits>

namespace {

using F = PluginFormat;
using Where = InstalledPlugins::Where;

TEST(ContentLibrary, KnownListsOnlyLibrariesWithAnExistingFolder)
{
    FixtureTree tree;
    const FileOperations files;
    // With no folder created nothing is listed, even though the table has eight entries.
    EXPECT_TRUE(ContentLibrary::known(tree.paths, files).isEmpty());

    QDir().mkpath(tree.sys("/Users/Shared/Waves"));
    QList<ContentLibrary> known = ContentLibrary::known(tree.paths, files);
    ASSERT_EQ(known.size(), 1);
    EXPECT_EQ(known[0].id, QStringLiteral("Waves"));
    EXPECT_EQ(known[0].existingPaths(files), QStringList{tree.sys("/Users/Shared/Waves")});

    // The home's folders count too, and the table's order holds.
    QDir().mkpath(tree.inHome("/Library/Application Support/Native Instruments"));
    QDir().mkpath(tree.sys("/Library/Application Support/Steinberg/Content"));
    known = ContentLibrary::known(tree.paths, files);
    QStringList ids;
    for (const ContentLibrary &library : known)
        ids.append(library.id);
    // Native Instruments was created before Steinberg yet comes last: the result follows the
    // table's order, not the order of creation.
    EXPECT_EQ(ids, (QStringList{"Steinberg", "Waves", "Native Instruments"}));
    EXPECT_EQ(known[2].existingPaths(files),
              QStringList{tree.inHome("/Library/Application Support/Native Instruments")});
    EXPECT_EQ(ContentLibrary::table(tree.paths).size(), 8);
}

TEST(DiskUsage, ParsesDuOutput)
{
    // The largest count of kibibytes whose byte value still fits in qint64; one more than this
    // must be refused rather than wrapped.
    constexpr qint64 maxKibibytes = std::numeric_limits<qint64>::max() / 1024;
    // Per these cases, the size is the leading decimal field (leading tabs skipped, an optional
    // plus sign allowed) ending exactly at a tab, times 1024: 2048 gives 2097152. A space before
    // the tab, a minus sign, a non-ASCII digit, output that is not UTF-8, or a count that would
    // overflow all give 0.
    const struct {
        QByteArray output;
        qint64 bytes;
    } cases[] = {
        {"2048\t/Library/Arturia\n", 2097152},
        {"\t\t12\t", 12288},
        {"+3\t/x", 3072},
        {"0\t/x", 0},
        {"", 0},
        {"\t\t", 0},
        {"abc\t/x", 0},
        {"12 \t/x", 0},
        {"2048\n", 0}, // no tab: the line's end is part of the piece
        {"-5\t/x", 0},
        {"+\t/x", 0},
        {"\xd9\xa3\t/x", 0}, // an Arabic-Indic digit is not a digit here
        {"4\t/caf\xff", 0},  // not UTF-8 at all
        {QByteArray::number(maxKibibytes) + "\t/x", maxKibibytes * 1024},
        {QByteArray::number(maxKibibytes + 1) + "\t/x", 0},
        {"99999999999999999999999999\t/x", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DiskUsage::parseOutput(c.output), c.bytes) << c.output.toStdString();
}

TEST(DiskUsage, MeasuresWithTheSystemDu)
{
    QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100 * 1024, 'x'));
    file.close();
    // du reports allocated blocks, so only a lower bound is checked.
    EXPECT_GE(diskUsageBytes(dir.path()), 100 * 1024);
    EXPECT_EQ(diskUsageBytes(dir.path() + QStringLiteral("/missing")), 0);
    // Relative paths give 0, including one that begins with a dash.
    EXPECT_EQ(diskUsageBytes(QStringLiteral("relative/folder")), 0);
    EXPECT_EQ(diskUsageBytes(QStringLiteral("-x")), 0);
}

// Sample libraries are often moved to another disk and linked back: a library folder that is a link is measured
// where it leads, while links inside a library still count as themselves, and a link that leads nowhere is nothing.
TEST(DiskUsage, ALibraryFolderThatIsALinkIsMeasuredWhereItLeads)
{
    QTemporaryDir dir;
    const QString moved = dir.path() + QStringLiteral("/OtherDisk/Samples");
    const QString outside = dir.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(moved) && QDir().mkpath(outside));
    const auto writeData = [](const QString &path, qsizetype bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
    };
    ASSERT_TRUE(writeData(moved + QStringLiteral("/piano.wav"), 200 * 1024));
    ASSERT_TRUE(writeData(outside + QStringLiteral("/strings.wav"), 2 * 1024 * 1024));
    ASSERT_TRUE(QFile::link(outside, moved + QStringLiteral("/Strings")));
    // Measured before the library links exist. The result is at least the 200 KiB piano file but
    // under the 2 MiB behind the inner link, showing that link counted only as itself.
    const qint64 movedSize = diskUsageBytes(moved);
    ASSERT_GE(movedSize, 200 * 1024);
    ASSERT_LT(movedSize, 2 * 1024 * 1024) << "a link inside the library was followed";

    const QString library = dir.path() + QStringLiteral("/Library");
    ASSERT_TRUE(QDir().mkpath(library));
    ASSERT_TRUE(QFile::link(moved, library + QStringLiteral("/Samples")));
    // A relative link resolves from Library, so ../OtherDisk/Samples reaches the same folder as
    // the absolute link and must give the same size.
    ASSERT_TRUE(QFile::link(QStringLiteral("../OtherDisk/Samples"), library + QStringLiteral("/Relative")));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/OtherDisk/Gone"), library + QStringLiteral("/Dangling")));
    const struct {
        const char *name;
        qint64 bytes;
    } cases[] = {{"Samples", movedSize}, {"Relative", movedSize}, {"Dangling", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(diskUsageBytes(library + '/' + QLatin1String(c.name)), c.bytes) << c.name;
}

// A stand-in for du, written as a shell script.
struct FakeDu {
    QTemporaryDir dir;
    // dir is declared first, so it is constructed before program is built from its path; member
    // order fixes the order of initialization.
    QString program = dir.path() + QStringLiteral("/du");

    explicit FakeDu(const QByteArray &body)
    {
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // The owner execute bit is what lets the measurement start the script.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST(DiskUsage, RunsDuWithAnArgumentListAndIgnoresItsErrors)
{
    // Every script receives the same path full of shell syntax. The first case prints only if du
    // got exactly -Hsk and that path as one argument, so a shell in between would fail it. Printed
    // kibibytes come back times 1024, even after exit 1, and two million bytes on standard error
    // must not stall the run.
    const struct {
        const char *name;
        QByteArray script;
        qint64 bytes;
    } cases[] = {
        {"exactly -Hsk and the path as one argument",
         R"([ "$#" = 2 ] && [ "$1" = -Hsk ] && [ "$2" = '/tmp/a b;$(touch x)`y`' ] && printf '7\t%s\n' "$2")", 7 * 1024},
        {"megabytes on standard error cannot stall it",
         R"(head -c 2000000 /dev/zero | tr '\0' x >&2; printf '4\t%s\n' "$2")", 4 * 1024},
        {"a failing exit still gives the printed total", R"(printf '9\t%s\n' "$2"; exit 1)", 9 * 1024},
        {"no output", "exit 0", 0},
    };
    for (const auto &c : cases) {
        const FakeDu du(c.script);
        EXPECT_EQ(DiskUsage(du.program).bytes(QStringLiteral("/tmp/a b;$(touch x)`y`")), c.bytes) << c.name;
    }
    // A program that cannot be started gives 0.
    EXPECT_EQ(DiskUsage(QStringLiteral("/nonexistent/du")).bytes(QStringLiteral("/tmp")), 0);
}

TEST(DiskUsage, StopEndsARunningMeasurement)
{
    const FakeDu du(R"(exec sleep 600)");
    MeasurementStop stop;
    // The measurement runs on the work pool so that this thread can stop it. The script execs
    // sleep, so the started process itself waits 600 s.
    QFuture<qint64> measuring =
        QtConcurrent::run(&workPool(), [&] { return DiskUsage(du.program).bytes(QStringLiteral("/Library/Arturia"), &stop); });
    // Let it start; then the owner stops it, as when the application quits.
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(measuring.isFinished());
    stop.stop();
    // The stopped run gets up to 20 s to finish, far less than the 600 s sleep, and a stopped
    // measurement reports 0.
    EXPECT_TRUE(waitFor([&] { return measuring.isFinished(); }, 20000));
    EXPECT_EQ(measuring.result(), 0);

    // A stop set before the start runs nothing.
    EXPECT_EQ(DiskUsage(du.program).bytes(QStringLiteral("/x"), &stop), 0);
}

// Combines gtest's Test with the InstalledPlugins helpers, which supply install, scan, store and
// idsOf used below.
struct Copies : testing::Test, InstalledPlugins {
    // A host with a fixed identifier, name and path that loads only the given formats.
    static HostApp host(QList<F> formats) { return {QStringLiteral("com.example.host"), "Host", formats, "/H.app"}; }

    QStringList copiesFor(const QList<HostApp> &hosts) const { return idsOf(store->copies(hosts)); }
};

TEST_F(Copies, CopiesTheHostsDoNotNeed)
{
    const QString synthAU = install(F::au, "Synth");
    const QString synthVST3 = install(F::vst3, "Synth");
    install(F::vst, "Reverb");
    const QString reverbCLAP = install(F::clap, "reverb", false, Where::home);
    install(F::vst, "Lonely");
    const QString onlyCLAP = install(F::clap, "Lonely");
    install(F::waves, "Synth"); // a shell is never a copy, nor the copy a host needs
    scan();
    // Seven installs give seven items: the Waves shell is stored too, and Synth's AU and VST3 are
    // separate items.
    ASSERT_EQ(store->items().size(), 7);

    // Per these cases, a copy is an item in a format no host loads, belonging to a plug-in that
    // some host loads in another format. "reverb" in CLAP and "Reverb" in VST count as one
    // plug-in. With only VST3 loaded, Synth keeps its VST3 and its AU is a copy, while Reverb and
    // Lonely, loaded in no format, give nothing.
    const struct {
        const char *name;
        QList<HostApp> hosts;
        QStringList copies;
    } cases[] = {
        {"the AU is a copy when only VST3 is loaded", {host({F::vst3})}, {synthAU}},
        {"with AU, VST and VST3 loaded only the CLAP copies remain", {host({F::au, F::vst, F::vst3})},
         {onlyCLAP, reverbCLAP}},
        {"a plug-in no host loads in any format has no copies", {host({F::au})}, {synthVST3}},
        {"names that differ in case are one plug-in; formats of all hosts count",
         {host({F::vst}), host({F::au})},
         {onlyCLAP, reverbCLAP, synthVST3}},
        {"no host, no copies", {}, {}},
        {"hosts that load nothing, no copies", {host({})}, {}},
    };
    // Groups come in the order of their first item in the store.
    for (const auto &c : cases)
        EXPECT_EQ(copiesFor(c.hosts), c.copies) << c.name;
    // neededFormats is the union of every host's formats: hosts loading AU, and AU plus CLAP, give
    // {AU, CLAP}.
    EXPECT_EQ(PluginStore::neededFormats({host({F::au}), host({F::au, F::clap})}), (QSet<F>{F::au, F::clap}));
}

} // namespace
