/*
 * Tests PluginStore's CSV export and support report. ReportFixture replaces the scan's walk with
 * the fixed disk list and can seed stored sizes. It also installs fake system facts, a clipboard
 * that records what it gets, the map from an earlier architecture check and a per-path disk reader
 * that counts its calls. The CSV tests check the header, row order, quoting and empty cells. The
 * support-report tests check the head lines, the per-plug-in blocks, which source the architecture
 * comes from and the limit on disk reads, then copying to the clipboard and reading Linux system
 * facts from files.
 */
#include "Platform/Clipboard.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemInfo.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

struct FakeSystemInfo final : SystemInfo {
    // These fields can be changed before makeStore to vary the report head.
    QString model = QStringLiteral("Mac14,2");
    bool arm = true;
    QString os = QStringLiteral("Version 14.4 (Build 23E214)");
    QString hardwareModel() const override { return model; }
    bool appleSilicon() const override { return arm; }
    QString operatingSystemVersion() const override { return os; }
};

struct FakeClipboard final : Clipboard {
    // Each text set, in order, so tests can count copies.
    QStringList texts;
    void setText(const QString &text) override { texts.append(text); }
};

// A store whose scan publishes `disk`, with fake system facts, clipboard and architecture sources.
struct ReportFixture : StoreFixture {
    QList<PluginItem> disk;
    std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    // What the earlier architecture check found, handed to the store through a lambda.
    ArchitectureMap checked;
    // Architectures the disk reader returns for each path; a missing path yields std::nullopt.
    QHash<QString, Architectures> onDisk; // by bundle path
    // Counts every disk read, found or not.
    int reads = 0;
    std::unique_ptr<PluginStore> store;

    // Sizes are written as a JSON object under sizesKey before the store is built, so the store
    // can find them; with no sizes nothing is written.
    void makeStore(const QHash<QString, qint64> &sizes = {})
    {
        QJsonObject object;
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            object.insert(it.key(), it.value());
        if (!sizes.isEmpty())
            defaults->setData(PluginStore::sizesKey, QJsonDocument(object).toJson());
        store = StoreFixture::makeStore();
        // The walk returns the disk list and an empty second part.
        store->setWalkFunction([this](const QStringList &, bool) { return PluginStore::WalkResult{disk, {}}; });
        // The lambdas capture this, so the fixture must outlive the store; store is declared last,
        // so it is destroyed first.
        store->setReportServices({system, clipboard, [this] { return checked; },
                                  [this](const QString &path) -> std::optional<Architectures> {
                                      ++reads;
                                      const auto found = onDisk.constFind(path);
                                      return found == onDisk.cend() ? std::nullopt : std::optional(*found);
                                  }});
        // The scan publishes disk as the store's items.
        scanAndWait(*store);
    }

    static PluginItem plugin(const QString &id, const QString &name, PluginFormat format, const QString &vendor,
                             const QString &version, bool enabled = true)
    {
        // A disabled plug-in's current path is its id plus ".disabled".
        return {id, name, format, enabled ? id : id + QStringLiteral(".disabled"), enabled, vendor, version};
    }
};

// In the expected output the vendor is shown in a display form that differs from the stored text.
const PluginItem reverbVst3 = ReportFixture::plugin("/p/reverb.vst3", "reverb", PluginFormat::vst3, "fabfilter", "1.0");
const PluginItem reverbAu =
    ReportFixture::plugin("/p/Reverb.component", "Reverb", PluginFormat::au, "", "", false);
// A comma in the name and path and double quotes in the vendor, all of which need CSV quoting.
const PluginItem comma =
    ReportFixture::plugin("/p/Comma, Inc.clap", "Comma, Inc", PluginFormat::clap, R"(acme "x" audio)", "2.0");
// A newline inside the path.
const PluginItem lineFeed = ReportFixture::plugin("/p/Arm\nLine.aaxplugin", "Arm", PluginFormat::aax, "", "3");
// A bare carriage return in the name and path.
const PluginItem carriageReturn = ReportFixture::plugin("/p/Cr\rName.vst", "Cr\rName", PluginFormat::vst, "", "1");
// Leading and trailing spaces in the name.
const PluginItem spaced = ReportFixture::plugin("/p/Spaced.bundle", " Spaced ", PluginFormat::waves, "", "");

} // namespace

TEST(Reports, CsvWithoutPluginsIsTheHeaderLine)
{
    ReportFixture f;
    f.makeStore();
    // With no rows the output is just the header, still ending in a newline.
    EXPECT_EQ(f.store->csv({}), "Name,Vendor,Format,Version,Enabled,Architecture,Size (bytes),Path\n");
}

TEST(Reports, CsvRowsSortedAndQuoted)
{
    ReportFixture f;
    // The VST3 comes first in the store; equal lower-cased names fall back to the format label. Every plug-in has
    // a size, or the scan would start measuring the missing ones.
    f.disk = {reverbVst3, reverbAu, comma, lineFeed, carriageReturn, spaced};
    // 8589934592 does not fit in 32 bits and must be written in full; a size of 0 is written as 0,
    // not left empty.
    f.makeStore({{reverbVst3.id, 1234}, {reverbAu.id, 5}, {comma.id, 0}, {lineFeed.id, 99},
                 {carriageReturn.id, 8589934592}, {spaced.id, 7}});
    // Reading the expected cells, {true, true} gives Universal, {false, true} Intel, {true, false}
    // Apple silicon, and {false, false} or no entry an empty cell.
    const ArchitectureMap archs{{reverbVst3.id, {true, true}},
                                {reverbAu.id, {false, false}},
                                {comma.id, {false, true}},
                                {lineFeed.id, {true, false}}};
    // A bare carriage return is quoted too, so it cannot split a row in a spreadsheet program; leading and
    // trailing spaces are kept unquoted.
    EXPECT_EQ(f.store->csv(archs), "Name,Vendor,Format,Version,Enabled,Architecture,Size (bytes),Path\n"
                                   " Spaced ,,Waves,,Yes,,7,/p/Spaced.bundle\n"
                                   "Arm,,AAX,3,Yes,Apple silicon,99,\"/p/Arm\nLine.aaxplugin\"\n"
                                   "\"Comma, Inc\",\"Acme \"\"x\"\" audio\",CLAP,2.0,Yes,Intel,0,"
                                   "\"/p/Comma, Inc.clap\"\n"
                                   "\"Cr\rName\",,VST,1,Yes,,8589934592,\"/p/Cr\rName.vst\"\n"
                                   "Reverb,,AU,,No,,5,/p/Reverb.component.disabled\n"
                                   "reverb,FabFilter,VST3,1.0,Yes,Universal,1234,/p/reverb.vst3\n");
    // The CSV never calls the disk reader.
    EXPECT_EQ(f.reads, 0);
}

TEST(Reports, CsvCellsWithoutSizeOrArchitecture)
{
    ReportFixture f;
    f.disk = {reverbAu};
    f.makeStore(); // sizes never measured
    // Without a measured size the size cell is empty; a disabled plug-in shows No and its disabled
    // path.
    EXPECT_EQ(f.store->csv({}), "Name,Vendor,Format,Version,Enabled,Architecture,Size (bytes),Path\n"
                                "Reverb,,AU,,No,,,/p/Reverb.component.disabled\n");
}

TEST(Reports, SupportReportHead)
{
    FixtureTree apps;
    const QString withVersion = apps.sys(QStringLiteral("/Applications/Cubase 13.app"));
    const QString numberVersion = apps.sys(QStringLiteral("/Applications/Odd.app"));
    QDir().mkpath(withVersion + QStringLiteral("/Contents"));
    QDir().mkpath(numberVersion + QStringLiteral("/Contents"));
    // One host has a text version and the other a number, which the report must ignore.
    ASSERT_TRUE(PropertyList::writeDictionary(
        withVersion + QStringLiteral("/Contents/Info.plist"),
        {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("13.0.20")}}));
    ASSERT_TRUE(PropertyList::writeDictionary(numberVersion + QStringLiteral("/Contents/Info.plist"),
                                              {{QStringLiteral("CFBundleShortVersionString"), 13}}));
    const HostApp cubase{QStringLiteral("com.steinberg.cubase13"), QStringLiteral("Cubase 13"), {}, withVersion};
    const HostApp missing{QStringLiteral("com.example.gone"), QStringLiteral("Gone"), {},
                          apps.sys("/Applications/Gone.app")};
    const HostApp odd{QStringLiteral("com.example.odd"), QStringLiteral("Odd"), {}, numberVersion};

    // The title line, a blank line and the system version line shared by every expected head.
    const QString head = QStringLiteral("Plugin report (made with Velmor)\n\nmacOS: Version 14.4 (Build 23E214)\n");
    struct Case {
        const char *name;
        std::optional<HostApp> host;
        std::optional<QString> note;
        bool arm;
        QString expected;
    };
    // A host adds "App: name version", or just the name when no text version can be read; a note
    // adds a blank line and then the note, even when the note is empty.
    const Case cases[] = {
        {"neither host nor note: four lines", std::nullopt, std::nullopt, true, head + "Mac: Mac14,2 (Apple silicon)"},
        {"Intel", std::nullopt, std::nullopt, false, head + "Mac: Mac14,2 (Intel)"},
        {"host with its version", cubase, std::nullopt, true,
         head + "Mac: Mac14,2 (Apple silicon)\nApp: Cubase 13 13.0.20"},
        {"host whose bundle is gone: no trailing space", missing, std::nullopt, true,
         head + "Mac: Mac14,2 (Apple silicon)\nApp: Gone"},
        {"a version that is not text counts as none", odd, std::nullopt, true,
         head + "Mac: Mac14,2 (Apple silicon)\nApp: Odd"},
        {"a note", std::nullopt, QStringLiteral("Hangs at start.\nSee below."), true,
         head + "Mac: Mac14,2 (Apple silicon)\n\nHangs at start.\nSee below."},
        {"an empty note still adds its lines", cubase, QString(), true,
         head + "Mac: Mac14,2 (Apple silicon)\nApp: Cubase 13 13.0.20\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        // Set before makeStore so that the report reads the chosen value.
        f.system->arm = c.arm;
        f.makeStore();
        EXPECT_EQ(f.store->supportReport({}, c.host, c.note), c.expected);
    }
}

TEST(Reports, SupportReportPluginBlocks)
{
    ReportFixture f;
    // The check covers only the VST3 reverb, so its disk entry must be ignored.
    f.checked = {{reverbVst3.id, {true, true}}};
    f.onDisk = {{reverbAu.currentPath, {false, false}}, {comma.currentPath, {false, true}},
                {reverbVst3.currentPath, {false, false}}};
    f.makeStore();
    // In the order given; the check's results first, the disk only for what it has not covered.
    EXPECT_EQ(f.store->supportReport({comma, reverbVst3, reverbAu, lineFeed}, std::nullopt, std::nullopt),
              "Plugin report (made with Velmor)\n\nmacOS: Version 14.4 (Build 23E214)\nMac: Mac14,2 (Apple silicon)\n"
              "\nPlugin: Comma, Inc\nVendor: Acme \"x\" audio\nFormat: CLAP\nVersion: 2.0\nArchitecture: Intel only\n"
              "Enabled: yes\nPath: /p/Comma, Inc.clap\n"
              "\nPlugin: reverb\nVendor: FabFilter\nFormat: VST3\nVersion: 1.0\nArchitecture: Universal\n"
              "Enabled: yes\nPath: /p/reverb.vst3\n"
              "\nPlugin: Reverb\nVendor: \nFormat: AU\nVersion: ?\nArchitecture: ?\nEnabled: no\n"
              "Path: /p/Reverb.component.disabled\n"
              "\nPlugin: Arm\nVendor: \nFormat: AAX\nVersion: 3\nArchitecture: ?\nEnabled: yes\n"
              "Path: /p/Arm\nLine.aaxplugin");
    // Comma, the AU reverb and the AAX item each read once; for the AU, {false, false} gives "?",
    // and the AAX has no disk entry. The checked VST3 is not read.
    EXPECT_EQ(f.reads, 3);
}

TEST(Reports, SupportReportReadsTheDiskOnlyForTwentyPluginsOrFewer)
{
    struct Case {
        int count;
        int covered; // by the architecture check
        int reads;
    };
    // With 20 plug-ins every uncovered one is read; with 21, none are read at all, even with 5
    // covered and 16 uncovered, so the limit counts every plug-in in the report.
    const Case cases[] = {{20, 0, 20}, {21, 0, 0}, {20, 5, 15}, {21, 5, 0}, {1, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " plug-ins, " << c.covered << " covered");
        ReportFixture f;
        QList<PluginItem> items;
        for (int i = 0; i < c.count; ++i) {
            const QString id = QStringLiteral("/p/P%1.vst3").arg(i);
            items.append(ReportFixture::plugin(id, QStringLiteral("P%1").arg(i), PluginFormat::vst3, {}, "1"));
            // Every plug-in reads as Apple silicon from disk, and checked ones report Intel only,
            // so each source can be counted in the text.
            f.onDisk.insert(id, {true, false});
            if (i < c.covered)
                f.checked.insert(id, {false, true});
        }
        f.makeStore();
        const QString report = f.store->supportReport(items, std::nullopt, std::nullopt);
        EXPECT_EQ(f.reads, c.reads);
        EXPECT_EQ(report.count(QStringLiteral("Architecture: Intel only")), c.covered);
        EXPECT_EQ(report.count(QStringLiteral("Architecture: Apple silicon")), c.reads);
        // The rest are neither checked nor read.
        EXPECT_EQ(report.count(QStringLiteral("Architecture: ?")), c.count - c.covered - c.reads);
    }
}

TEST(Reports, CopyPutsTheReportOnTheClipboardAndSaysSo)
{
    ReportFixture f;
    f.makeStore();
    // A copy that succeeds must clear this error.
    f.store->setStatus(StatusMessage::plain(QStringLiteral("earlier failure")), true);
    f.store->copySupportReport({comma}, std::nullopt, QStringLiteral("note"));
    // The clipboard gets exactly the text that supportReport returns for the same arguments.
    EXPECT_EQ(f.clipboard->texts, QStringList{f.store->supportReport({comma}, std::nullopt, QStringLiteral("note"))});
    EXPECT_FALSE(f.store->lastError());
    EXPECT_EQ(f.store->lastMessage(), "Report copied. Paste it into your message to the vendor.");

    f.store->setLang(Lang::de);
    f.store->copySupportReport({}, std::nullopt, std::nullopt);
    EXPECT_EQ(f.store->lastMessage(), loc(LKey::reportCopied, Lang::de));

    // Without the application's clipboard nothing is copied, and the status line does not claim otherwise.
    f.store->setReportServices({f.system, nullptr, {}, {}});
    f.store->setStatus(StatusMessage::plain(QStringLiteral("before")), false);
    f.store->copySupportReport({comma}, std::nullopt, std::nullopt);
    // With no clipboard the status line is left unchanged.
    EXPECT_EQ(f.store->lastMessage(), "before");
    EXPECT_EQ(f.clipboard->texts.size(), 2);
}

TEST(Reports, LinuxSystemFacts)
{
#ifdef __APPLE__
    // On macOS the facts come from system control values rather than files below a root.
    GTEST_SKIP() << "macOS asks the system control values";
#endif
    struct Case {
        const char *name;
        // Paths below the fixture root, so the reader sees them as if they were at the system
        // paths.
        QHash<QString, QByteArray> files; // below the root
        QString machine;
        QString model;
        bool arm;
        QString os;
    };
    // The model comes from the firmware product name, or else the device-tree model cut at its
    // zero byte; PRETTY_NAME is unquoted and unescaped, with /usr/lib used when /etc has no
    // os-release. Cases expect aarch64 and arm64 to count as ARM, invalid UTF-8 to become U+FFFD,
    // and "Linux" when nothing can be read.
    const Case cases[] = {
        {"firmware product name and a quoted pretty name",
         {{"/sys/class/dmi/id/product_name", "MacBookPro18,3\n"},
          {"/etc/os-release",
           "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"}},
         "x86_64", "MacBookPro18,3", false, "Debian GNU/Linux 12 (bookworm)"},
        {"device-tree model ending in a zero byte; escapes and the fallback os-release",
         {{"/proc/device-tree/model", QByteArray("Raspberry Pi 4 Model B\0junk", 27)},
          {"/usr/lib/os-release", "PRETTY_NAME=\"Say \\\"hi\\\" OS\"\n"}},
         "aarch64", "Raspberry Pi 4 Model B", true, "Say \"hi\" OS"},
        {"single quotes, bare values, invalid UTF-8 replaced",
         {{"/sys/class/dmi/id/product_name", "Box\xff\n"}, {"/etc/os-release", "PRETTY_NAME='Arch Linux'\n"}},
         "arm64", "Box\uFFFD", true, "Arch Linux"},
        {"nothing to read", {}, "x86_64", "", false, "Linux"},
        {"an empty product name falls back to the device tree",
         {{"/sys/class/dmi/id/product_name", "\n"}, {"/proc/device-tree/model", "Board"},
          {"/etc/os-release", "PRETTY_NAME=Plain\n"}},
         "riscv64", "Board", false, "Plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        for (auto it = c.files.cbegin(); it != c.files.cend(); ++it) {
            // The key is appended to the temporary root, with missing folders made first.
            const QString path = tree.root + it.key();
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        // The machine string is passed in, so each case can pick the architecture.
        const LocalSystemInfo info(tree.root, c.machine);
        EXPECT_EQ(info.hardwareModel(), c.model);
        EXPECT_EQ(info.appleSilicon(), c.arm);
        EXPECT_EQ(info.operatingSystemVersion(), c.os);
    }
}
