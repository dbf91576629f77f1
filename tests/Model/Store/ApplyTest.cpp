#include "ApplyFixture.h"
#include "Platform/WorkPool.h"

#include "Model/Diagnostics/BundleArchitectures.h"
#include "Model/Diagnostics/LibraryCheck.h"
#include "Model/Diagnostics/SibeliusEngineCache.h"
#include "Model/Types/PrivilegedScript.h"
#include "Platform/PropertyList.h"
#include "Platform/ItemMover.h"
#include "Model/Store/BundleSizes.h"
#include "Platform/MachOHeader.h"

#include "SampleLibrary.h"

#include <QMutex>
#include <QSignalSpy>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using RunnerAnswer = RecordingRunner::Answer;

const QString systemVst3 = QStringLiteral("/Library/Audio/Plug-Ins/VST3");

TEST(Apply, NothingToApplyReportsAndLeavesEverythingElse)
{
    ApplyFixture f;
    f.bundle(systemVst3 + "/A.vst3");
    const auto store = f.scannedStore();
    const PluginItem a = ApplyFixture::item(*store, "A");
    store->setStatus(StatusMessage::plain("earlier failure"), true);
    // Staged back to the disk state, and an entry of a plug-in no scan found: neither is a rename.
    store->setDesired(a, false);
    store->setDesired(a, true);
    store->setDesired({"/gone/B.vst3", "B", PluginFormat::vst3, "/gone/B.vst3", true}, false);
    f.bundle(systemVst3 + "/New.vst3");
    QSignalSpy working(store.get(), &PluginStore::workingChanged);

    store->applyPending();
    EXPECT_FALSE(store->working());
    drainEvents();
    EXPECT_EQ(store->lastMessage(), QStringLiteral("No changes."));
    EXPECT_TRUE(store->lastError());
    EXPECT_EQ(working.count(), 0);
    EXPECT_EQ(store->items().size(), 1); // no rescan
    EXPECT_EQ(store->pending().size(), 1);
    EXPECT_TRUE(f.runner->runs().isEmpty());
}

TEST(Apply, DisablesAndEnablesByRenamingInPlace)
{
    ApplyFixture f;
    const QString x = f.bundle(systemVst3 + "/X.vst3");
    const auto store = f.scannedStore();

    store->setDesired(ApplyFixture::item(*store, "X"), false);
    ASSERT_EQ(store->pendingMoves().size(), 1);
    EXPECT_EQ(store->pendingMoves().first().from, x);
    EXPECT_EQ(store->pendingMoves().first().to, x + ".disabled");
    ApplyFixture::applyAndWait(*store);
    EXPECT_TRUE(QFile::exists(x + ".disabled/Contents/marker"));
    EXPECT_FALSE(QFile::exists(x));
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Done: 1 applied, 0 failed."));
    EXPECT_FALSE(store->lastError());
    EXPECT_FALSE(ApplyFixture::item(*store, "X").enabled);
    EXPECT_TRUE(store->pending().isEmpty());

    store->setDesired(ApplyFixture::item(*store, "X"), true);
    ApplyFixture::applyAndWait(*store);
    EXPECT_TRUE(QFile::exists(x + "/Contents/marker"));
    EXPECT_FALSE(QFile::exists(x + ".disabled"));
    EXPECT_TRUE(ApplyFixture::item(*store, "X").enabled);
    EXPECT_TRUE(f.runner->runs().isEmpty());
}

// On a case-sensitive file system "Foo.VST3.DISABLED" is not found as "Foo.VST3.disabled".
TEST(Apply, EnablingStartsFromWhereTheBundleLies)
{
    ApplyFixture f;
    const QString upper = f.bundle(systemVst3 + "/Foo.VST3.DISABLED");
    const auto store = f.scannedStore();
    store->setDesired(ApplyFixture::item(*store, "Foo"), true);
    ApplyFixture::applyAndWait(*store);

    EXPECT_EQ(store->lastMessage(), QStringLiteral("Done: 1 applied, 0 failed."));
    EXPECT_TRUE(QFile::exists(f.tree.sys(systemVst3 + "/Foo.VST3/Contents/marker")));
    EXPECT_FALSE(QFile::exists(upper));
    EXPECT_TRUE(f.runner->runs().isEmpty());
}

// Ten changes: one in the system folder, nine in the user's.
TEST(Apply, RoutingBetweenDirectMovesAndThePrivilegedRun)
{
    const struct {
        const char *name;
        bool systemUnwritable;
        int failingDirect; // how many of the user's moves fail when tried directly
        RunnerAnswer answer;
        int directTries;
        int scriptMoves; // -1: no privileged run
        QString message;
        bool error;
        int disabledAfter;
    } cases[] = {
        {"all writable: all direct", false, 0, RunnerAnswer::runScript, 10, -1, "Done: 10 applied, 0 failed.", false,
         10},
        {"one unwritable folder: the whole batch in one run", true, 0, RunnerAnswer::runScript, 0, 10,
         "Done: 10 applied, 0 failed.", false, 10},
        {"one unwritable folder, cancelled: nothing changed", true, 0, RunnerAnswer::cancel, 0, 10,
         "Cancelled or error, nothing changed.", true, 0},
        {"one direct failure: only it goes to the run", false, 1, RunnerAnswer::runScript, 10, 1,
         "Done: 10 applied, 0 failed.", false, 10},
        {"one direct failure, cancelled: successes and one failure", false, 1, RunnerAnswer::cancel, 10, 1,
         "Applied 9, FAILED 1 (likely no permission, run again and enter password).", true, 9},
        {"every direct move fails, cancelled: nothing changed", false, 10, RunnerAnswer::cancel, 10, 10,
         "Cancelled or error, nothing changed.", true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplyFixture f;
        const QString userVst3 = f.tree.inHome(systemVst3);
        QStringList sources{f.bundle(systemVst3 + "/S.vst3")};
        for (int i = 0; i < 9; ++i)
            sources.append(f.bundle(userVst3 + QStringLiteral("/U%1.vst3").arg(i)));
        if (c.systemUnwritable)
            f.files->unwritableFolders.insert(f.tree.sys(systemVst3));
        for (int i = 0; i < c.failingDirect; ++i)
            f.files->failingSources.insert(sources[sources.size() - 1 - i]);
        f.runner->answer = c.answer;
        const auto store = f.scannedStore();
        ApplyFixture::stageAllOff(*store);
        ApplyFixture::applyAndWait(*store);

        EXPECT_EQ(f.files->directRenames.load(), c.directTries);
        const auto runs = f.runner->runs();
        ASSERT_EQ(runs.size(), c.scriptMoves < 0 ? 0 : 1);
        if (!runs.isEmpty()) {
            EXPECT_EQ(RecordingRunner::moveCount(runs.first().scriptText), c.scriptMoves);
        }
        EXPECT_EQ(store->lastMessage(), c.message);
        EXPECT_EQ(store->lastError(), c.error);
        int disabled = 0;
        for (const QString &source : sources)
            disabled += QFile::exists(source + ".disabled/Contents/marker") && !QFile::exists(source);
        EXPECT_EQ(disabled, c.disabledAfter);
    }
}

// Takes a fixture away by its bytes at the end of a scope: QTemporaryDir cannot remove a name that is not UTF-8.
struct RemovedAtEnd {
    QByteArray path;
    ~RemovedAtEnd() { removeTree(path); }
};

// A bundle folder named by its bytes, which need not be UTF-8, with a marker file.
void rawBundle(const QByteArray &path)
{
    ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.toStdString();
    ASSERT_EQ(::mkdir(path + "/Contents", 0755), 0);
    const int fd = ::open(path + "/Contents/marker", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

bool rawBundleAt(const QByteArray &path)
{
    struct stat st;
    return ::stat(path + "/Contents/marker", &st) == 0;
}

// Names are bytes. A bundle whose name is not UTF-8 has a text of its own, apart from the bundle whose name is its
// lossy decoding (the decoy), and is listed but never renamed, in a direct or a privileged apply; the outcome says
// so. A name that is UTF-8 is renamed exactly, a leading byte-order mark and all.
TEST(Apply, ARenameTouchesOnlyTheBundleThatWasListed)
{
    const QString notUtf8 = "Bad" + QString(QChar(0xDCFF)) + "Name.vst3";
    const QString shown = "Bad" + QString(QChar::ReplacementCharacter) + "Name.vst3";
    const struct {
        const char *what;
        QByteArray staged; // below the VST3 folder; staged to the other state
        QString stagedText;
        QByteArray decoy;
        bool exact;
        QByteArray renamedTo; // empty: stays
    } cases[] = {
        {"name not UTF-8", "Bad\xff" "Name.vst3", notUtf8, "Bad\xef\xbf\xbd" "Name.vst3", false, {}},
        {"disabled name not UTF-8", "Bad\xff" "Name.vst3.disabled", notUtf8 + ".disabled",
         "Bad\xef\xbf\xbd" "Name.vst3", false, {}},
        {"folder name not UTF-8", "Dir\xff/In.vst3", "Dir" + QString(QChar(0xDCFF)) + "/In.vst3",
         "Dir\xef\xbf\xbd/In.vst3", false, {}},
        {"byte-order mark first", "\xef\xbb\xbf" "Bom.vst3", QString(QChar(0xFEFF)) + "Bom.vst3", "Bom.vst3", true,
         "\xef\xbb\xbf" "Bom.vst3.disabled"},
    };
    for (const auto &c : cases) {
        for (const bool privileged : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (privileged ? ", privileged" : ", direct"));
            ApplyFixture f;
            const RemovedAtEnd cleanup{QFile::encodeName(f.tree.dir.path())};
            const QString folder = f.tree.sys(systemVst3);
            const QByteArray folderBytes = QFile::encodeName(folder);
            const QString other = f.bundle(systemVst3 + "/Other.vst3");
            for (const QByteArray &bundle : {c.staged, c.decoy}) {
                if (bundle.contains('/'))
                    ::mkdir(folderBytes + '/' + bundle.left(bundle.indexOf('/')), 0755);
                rawBundle(folderBytes + '/' + bundle);
            }
            if (privileged)
                f.files->unwritableFolders.insert(folder);
            const auto store = f.scannedStore();

            // Both listed, each under its own id.
            ASSERT_EQ(store->items().size(), 3);
            const QStringList ids = idsOf(store->items());
            EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 3);
            const auto staged = std::find_if(store->items().cbegin(), store->items().cend(),
                                             [&](const PluginItem &item) { return item.currentPath == folder + '/' + c.stagedText; });
            ASSERT_NE(staged, store->items().cend());
            EXPECT_EQ(staged->exactPath, c.exact);

            store->setDesired(*staged, !staged->enabled);
            store->setDesired(ApplyFixture::item(*store, "Other"), false);
            ApplyFixture::applyAndWait(*store);

            EXPECT_TRUE(rawBundleAt(folderBytes + '/' + c.decoy));
            EXPECT_TRUE(rawBundleAt(folderBytes + '/' + (c.renamedTo.isEmpty() ? c.staged : c.renamedTo)));
            EXPECT_TRUE(QFile::exists(other + ".disabled/Contents/marker"));
            EXPECT_EQ(store->lastMessage(),
                      c.exact ? QStringLiteral("Done: 2 applied, 0 failed.")
                              : "Done: 1 applied, 0 failed. Not switched (name not valid UTF-8 text): " + folder
                                    + '/' + QString(c.stagedText).replace(QChar(0xDCFF), QChar::ReplacementCharacter)
                                    + ". Rename in the file manager, then scan again.");
            EXPECT_EQ(store->lastError(), !c.exact);
            EXPECT_EQ(f.runner->runs().size(), privileged ? 1 : 0);
        }
    }

    // Staged alone, it makes no batch at all.
    ApplyFixture f;
    const RemovedAtEnd cleanup{QFile::encodeName(f.tree.dir.path())};
    const QByteArray folderBytes = QFile::encodeName(f.tree.sys(systemVst3));
    QDir().mkpath(f.tree.sys(systemVst3));
    rawBundle(folderBytes + "/Bad\xff" "Name.vst3");
    const auto store = f.scannedStore();
    ASSERT_EQ(store->items().size(), 1);
    store->setDesired(store->items().first(), false);
    EXPECT_TRUE(store->pendingMoves().isEmpty());
    store->applyPending();
    EXPECT_FALSE(store->working());
    EXPECT_EQ(store->lastMessage(), "Not switched (name not valid UTF-8 text): " + f.tree.sys(systemVst3) + '/'
                                        + shown + ". Rename in the file manager, then scan again.");
    EXPECT_TRUE(store->lastError());
    EXPECT_TRUE(rawBundleAt(folderBytes + "/Bad\xff" "Name.vst3"));
}

// The outcome and its part about the bundles left as they were are kept as keys and values: after a change of
// language the whole line reads in the new one, and observers hear that it changed.
TEST(Apply, TheOutcomeReadsInTheLanguageOfTheMomentItIsShown)
{
    ApplyFixture f;
    const RemovedAtEnd cleanup{QFile::encodeName(f.tree.dir.path())};
    const QString folder = f.tree.sys(systemVst3);
    f.bundle(systemVst3 + "/Other.vst3");
    rawBundle(QFile::encodeName(folder) + "/Bad\xff" "Name.vst3");
    const auto store = f.scannedStore();
    ASSERT_EQ(store->items().size(), 2);
    for (const PluginItem &item : store->items())
        store->setDesired(item, false);
    ApplyFixture::applyAndWait(*store);
    const QString left = folder + "/Bad" + QString(QChar::ReplacementCharacter) + "Name.vst3";
    const auto outcome = [&left](Lang lang) {
        // Japanese sets no space after "。".
        const QString joint = lang == Lang::ja ? QString() : QStringLiteral(" ");
        return locf(LKey::msgDoneOk, lang, {qint64(1)}) + joint + locf(LKey::msgNotSwitched, lang, {left});
    };
    ASSERT_EQ(store->lastMessage(), outcome(Lang::en));

    QSignalSpy changed(store.get(), &PluginStore::lastMessageChanged);
    for (const Lang lang : {Lang::de, Lang::ja, Lang::en}) {
        store->setLang(lang);
        drainEvents();
        EXPECT_EQ(store->lastMessage(), outcome(lang)) << Langs::code(lang).toStdString();
    }
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(store->lastError());
}

// Sizes and architectures of a bundle whose name is not UTF-8 are not read through its text, which encodes as the
// decoy's name: the decoy's contents never stand for it.
TEST(Apply, ANameThatIsNotUtf8NeverReadsTheDecoy)
{
    ApplyFixture f;
    const RemovedAtEnd cleanup{QFile::encodeName(f.tree.dir.path())};
    const QString folder = f.tree.sys(systemVst3);
    const QString decoy = f.bundle(systemVst3 + "/Bad" + QString(QChar::ReplacementCharacter) + "Name.vst3");
    QFile executable(decoy + "/Contents/MacOS/Bad" + QString(QChar::ReplacementCharacter) + "Name");
    ASSERT_TRUE(executable.open(QIODevice::WriteOnly));
    executable.write(SampleLibrary::machOExecutable({MachOHeader::cpuTypeArm64}, 4096));
    executable.close();
    rawBundle(QFile::encodeName(folder) + "/Bad\xff" "Name.vst3");
    const auto store = f.scannedStore();
    ASSERT_EQ(store->items().size(), 2);
    for (const PluginItem &item : store->items()) {
        SCOPED_TRACE(item.currentPath.toStdString());
        EXPECT_EQ(bundleSize(item.currentPath) > 0, item.exactPath);
        EXPECT_EQ(bundleArchitectures(item.currentPath).has_value(), item.exactPath);
    }
}

// Every reader of a bundle goes through diskPath(): a bundle whose name, or whose folder's name, is not UTF-8 is never
// read through its text, which encodes as the name of the decoy beside it, while the decoy is read as itself. The
// decoy declares an Audio Unit the Sibelius engine marked as failed and was modified when the engine's record says
// the other bundle failed; the architecture check and a support report read the decoy alone; folder watching never
// takes the decoy's folder for the other.
TEST(Apply, EveryReaderLeavesANameThatIsNotUtf8AloneAndReadsTheDecoyAsItself)
{
    const struct {
        const char *what;
        QByteArray bad;
        QByteArray decoy;
    } cases[] = {
        {"name not UTF-8", "Bad\xff" "Name.component", "Bad\xef\xbf\xbd" "Name.component"},
        {"folder name not UTF-8", "Dir\xff/In.component", "Dir\xef\xbf\xbd/In.component"},
    };
    constexpr qint64 failedAt = 1700000000;
    const quint32 acme = 0x41636D65, aufx = 0x61756678, dist = 0x44697374;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ApplyFixture f;
        const RemovedAtEnd cleanup{QFile::encodeName(f.tree.dir.path())};
        const QString components = f.tree.sys("/Library/Audio/Plug-Ins/Components");
        QDir().mkpath(components);
        const QByteArray folder = QFile::encodeName(components);
        for (const QByteArray &bundle : {c.bad, c.decoy}) {
            if (bundle.contains('/'))
                ::mkdir(folder + '/' + bundle.left(bundle.indexOf('/')), 0755);
            rawBundle(folder + '/' + bundle);
        }
        ASSERT_TRUE(PropertyList::writeDictionary(
            QFile::decodeName(folder + '/' + c.decoy) + "/Contents/Info.plist",
            {{"AudioComponents", QVariantList{QVariantMap{{"manufacturer", "Acme"}, {"type", "aufx"},
                                                          {"subtype", "Dist"}}}}}));
        for (const auto &[bundle, seconds] : {std::pair(c.bad, failedAt + 100), std::pair(c.decoy, failedAt)}) {
            const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, folder + '/' + bundle, times, AT_SYMLINK_NOFOLLOW), 0);
        }
        const auto store = f.scannedStore();
        ASSERT_EQ(store->items().size(), 2);
        const PluginItem &bad = store->items()[store->items()[0].exactPath ? 1 : 0];
        const PluginItem &decoy = store->items()[store->items()[0].exactPath ? 0 : 1];
        ASSERT_FALSE(bad.exactPath);
        EXPECT_EQ(diskPath(bad), std::nullopt);
        EXPECT_EQ(diskPath(decoy), decoy.currentPath);

        EXPECT_EQ(ScanLog::matching({{bad.id, failedAt}}, {}, store->items()), QStringList());
        EXPECT_EQ(ScanLog::matching({}, {{acme, aufx, dist}}, store->items()), QStringList{decoy.id});

        const QHash<QString, qint64> sizes = measureSizes(store->items());
        // Sizes are measured at each bundle's own bytes.
        EXPECT_EQ(diskBytes(bad), folder + '/' + c.bad);
        EXPECT_EQ(sizes.value(bad.id, -1), bundleSizeAt(folder + '/' + c.bad));
        EXPECT_GT(sizes.value(bad.id, -1), 0);
        EXPECT_GT(sizes.value(decoy.id), sizes.value(bad.id, -1));

        QMutex mutex;
        QStringList read;
        const auto recordingReader = [&](const QString &path) {
            const QMutexLocker lock(&mutex);
            read.append(path);
            return std::optional<Architectures>(Architectures{true, false});
        };
        LibraryCheck check(f.defaults, f.clock, recordingReader);
        check.checkArchitectures(store->items());
        ASSERT_TRUE(waitFor([&check] { return !check.checking(); }));
        store->setReportServices({nullptr, nullptr, [] { return ArchitectureMap(); }, recordingReader});
        (void)store->supportReport(store->items(), std::nullopt, std::nullopt);
        EXPECT_EQ(read, (QStringList{decoy.currentPath, decoy.currentPath}));

        for (const QString &watched : store->watchedPaths())
            EXPECT_TRUE(encodesExactly(watched)) << watched.toStdString();
    }
}

// A folder named like a bundle followed by more ("X.vst3.bak", "X.vst3.disabled.disabled") holds a bundle's contents
// or a copy of them, never plug-ins of its own: nothing inside is listed, watched, measured or renamed, not even below
// a root inside one, and "all off" leaves it alone. Items from elsewhere that lie inside one are left alone too.
TEST(Apply, NothingInsideAFolderNamedLikeABundleCopyIsTouched)
{
    ApplyFixture f;
    const QString vst3 = f.tree.sys(systemVst3);
    const QStringList copies{"X.vst3.bak", "X.vst3.disabled.disabled", "Y.component.old", "Z.CLAP.Disabled.1"};
    QStringList inside;
    for (const QString &copy : copies)
        inside.append(f.bundle(vst3 + '/' + copy + "/Contents/Resources/Inner.vst3"));
    const QString fine = f.bundle(vst3 + "/Vendor/Fine.vst3");
    f.defaults->setStringArray(PluginStore::customKey, {vst3 + "/X.vst3.bak/Contents/Resources"});
    const auto store = f.scannedStore();
    EXPECT_EQ(idsOf(store->items()), QStringList{fine});
    for (const QString &copy : copies)
        EXPECT_FALSE(store->watchedPaths().contains(vst3 + '/' + copy)) << copy.toStdString();
    ApplyFixture::stageAllOff(*store);
    ApplyFixture::applyAndWait(*store);
    EXPECT_TRUE(QFile::exists(fine + ".disabled/Contents/marker"));

    QList<PluginItem> stale;
    for (const QString &path : std::as_const(inside))
        stale.append({path, "Inner", PluginFormat::vst3, path, true, {}, {}});
    store->setWalkFunction([stale](const QStringList &, bool) { return PluginStore::WalkResult{stale, {}, {}}; });
    StoreFixture::scanAndWait(*store);
    ASSERT_EQ(store->items().size(), stale.size());
    const QHash<QString, qint64> sizes = measureSizes(store->items());
    EXPECT_EQ(sizes.size(), stale.size());
    for (const qint64 size : sizes)
        EXPECT_EQ(size, 0);
    ApplyFixture::stageAllOff(*store);
    EXPECT_TRUE(store->pendingMoves().isEmpty());
    ApplyFixture::applyAndWait(*store);
    for (const QString &path : std::as_const(inside))
        EXPECT_TRUE(QFile::exists(path + "/Contents/marker")) << path.toStdString();
}

// The same holds for the folder a link leads to, whatever the link's own name: a link beside a backup
// ("Backups -> Old.vst3.bak"), one into such a folder, and a custom folder that is such a link. Sibelius mode, which
// switches off every plug-in it does not keep, renames only the bundle outside; items given with paths through the
// link (found before the link was made) are neither measured nor renamed.
TEST(Apply, NothingInsideAFolderNamedLikeABundleCopyIsTouchedThroughALink)
{
    const struct {
        const char *name;
        const char *copy;       // the folder named like a bundle copy, below the fixture's folder
        const char *linkTarget; // what the link holds (relative to the link's folder, or below the fixture's folder)
        bool relative;
        bool customFolder; // the link is a custom folder of its own, not an entry of the VST3 folder
    } cases[] = {
        {"a link beside the backup", "root/Library/Audio/Plug-Ins/VST3/Old.vst3.bak", "Old.vst3.bak", true, false},
        {"a link into a backup elsewhere", "elsewhere/Old.vst3.bak", "elsewhere/Old.vst3.bak/Contents", false, false},
        {"a custom folder that is a link", "elsewhere/Copy.component.old", "elsewhere/Copy.component.old", false,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplyFixture f;
        const QString vst3 = f.tree.sys(systemVst3);
        const QString base = f.tree.dir.path() + '/';
        const QString fine = f.bundle(vst3 + "/Fine.vst3");
        const QString linkPath = c.customFolder ? base + "Custom" : vst3 + "/Backups";
        const QString target = c.relative ? QString::fromLatin1(c.linkTarget) : base + c.linkTarget;
        // Made where the link leads, outside the plug-in folders when the target is.
        const QString inner = (target.startsWith('/') ? target : vst3 + '/' + target) + "/Inner.vst3";
        FixtureTree::bare(inner);
        QFile marker(inner + "/Contents/marker");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir(base + c.copy).exists());
        ASSERT_TRUE(QFile::link(target, linkPath));
        if (c.customFolder)
            f.defaults->setStringArray(PluginStore::customKey, {linkPath});
        const QString throughLink = linkPath + "/Inner.vst3";
        ASSERT_TRUE(QFile::exists(throughLink + "/Contents/marker"));

        const auto store = f.scannedStore();
        EXPECT_EQ(idsOf(store->items()), QStringList{fine});
        // A custom folder is watched as a root whatever it holds; nothing is watched below it.
        for (const QString &watched : store->watchedPaths())
            EXPECT_FALSE(watched.startsWith(linkPath + '/') || (watched == linkPath && !c.customFolder))
                << watched.toStdString();
        EXPECT_EQ(measureSizes(store->items()).keys(), QStringList{fine});
        store->stageSibeliusMode();
        ApplyFixture::applyAndWait(*store);
        EXPECT_TRUE(QFile::exists(fine + ".disabled/Contents/marker"));
        EXPECT_TRUE(QFile::exists(inner + "/Contents/marker"));

        const PluginItem stale{throughLink, "Inner", PluginFormat::vst3, throughLink, true, {}, {}};
        store->setWalkFunction([stale](const QStringList &, bool) { return PluginStore::WalkResult{{stale}, {}, {}}; });
        StoreFixture::scanAndWait(*store);
        ASSERT_EQ(idsOf(store->items()), QStringList{throughLink});
        EXPECT_FALSE(diskPath(stale));
        EXPECT_EQ(measureSizes(store->items()).value(throughLink, -1), 0);
        store->stageSibeliusMode();
        EXPECT_TRUE(store->pendingMoves().isEmpty());
        ApplyFixture::applyAndWait(*store);
        EXPECT_TRUE(QFile::exists(inner + "/Contents/marker"));
    }
}

// Below the store, a rename given a text that does not encode to its path's bytes (a lone surrogate encodes as
// U+FFFD, a NUL cuts the path) refuses it, directly and in the privileged script, rather than moving another entry.
TEST(Apply, RenamesRefuseTextsThatNameOtherBytes)
{
    ApplyFixture f;
    const QString folder = f.bundle(systemVst3 + "/Keep.vst3").section('/', 0, -2);
    const QString decoy = f.bundle(systemVst3 + "/Bad" + QString(QChar::ReplacementCharacter) + "Name.vst3");
    const QString lossy = folder + "/Bad" + QString(QChar(0xDCFF)) + "Name.vst3";
    const QString cut = folder + "/Keep.vst3" + QString(QChar(0)) + "x";
    const QList<RenameMove> moves{{lossy, lossy + ".disabled"}, {cut, folder + "/Moved.vst3"},
                                  {folder + "/Keep.vst3", cut}};
    for (const bool privileged : {false, true}) {
        SCOPED_TRACE(privileged ? "privileged" : "direct");
        f.files->unwritableFolders.clear();
        if (privileged)
            f.files->unwritableFolders.insert(folder);
        const std::optional<ApplyResult> result = RenameExecutor::execute(moves, *f.files, *f.runner);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->ok, 0);
        EXPECT_EQ(result->fail, 3);
        EXPECT_TRUE(QFile::exists(decoy + "/Contents/marker"));
        EXPECT_TRUE(QFile::exists(folder + "/Keep.vst3/Contents/marker"));
        // No password could make such a rename right.
        EXPECT_TRUE(f.runner->runs().isEmpty());
    }
}

// Only a failure for want of permission goes to the privileged run. A rename whose target is taken (X.vst3 beside
// its X.vst3.disabled twin) or whose source is gone fails at once, naming the cause and the path, without asking for
// a password, whether it was tried directly or found so in a folder that is not writable; nothing is nested.
TEST(Apply, OnlyPermissionFailuresAskForThePassword)
{
    enum class Setup { twin, sourceGone, directError };
    const struct {
        const char *name;
        Setup setup;
        bool writable;
        int error; // what the direct rename answers, for directError
        int runs;
        const char *message; // %1: X.vst3's path
        bool moved;
    } cases[] = {
        {"target taken, tried directly", Setup::twin, true, 0, 0,
         "Applied 0, FAILED 1. Not switched (the new name is already taken): %1. Remove one of the two copies, then "
         "scan again.",
         false},
        {"target taken, folder not writable", Setup::twin, false, 0, 0,
         "Applied 0, FAILED 1. Not switched (the new name is already taken): %1. Remove one of the two copies, then "
         "scan again.",
         false},
        {"source gone, tried directly", Setup::sourceGone, true, 0, 0,
         "Applied 0, FAILED 1. Not switched (gone since the last scan): %1.", false},
        {"source gone, folder not writable", Setup::sourceGone, false, 0, 0,
         "Applied 0, FAILED 1. Not switched (gone since the last scan): %1.", false},
        {"EACCES", Setup::directError, true, EACCES, 1, "Done: 1 applied, 0 failed.", true},
        {"EPERM", Setup::directError, true, EPERM, 1, "Done: 1 applied, 0 failed.", true},
        {"EROFS", Setup::directError, true, EROFS, 1, "Done: 1 applied, 0 failed.", true},
        {"another failure", Setup::directError, true, EXDEV, 0, "Applied 0, FAILED 1. Not switched (renaming failed): %1.",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplyFixture f;
        const QString on = f.bundle(systemVst3 + "/X.vst3");
        const QString off = on + ".disabled";
        if (c.setup == Setup::twin)
            QDir().mkpath(off); // empty: a plain rename(2) would replace it
        const auto store = f.scannedStore();
        ASSERT_TRUE(ApplyFixture::item(*store, "X").enabled);
        store->setDesired(ApplyFixture::item(*store, "X"), false);
        if (c.setup == Setup::sourceGone) {
            ASSERT_TRUE(QDir(on).removeRecursively());
        }
        if (c.setup == Setup::directError) {
            f.files->failingSources.insert(on);
            f.files->failingError = c.error;
        }
        if (!c.writable)
            f.files->unwritableFolders.insert(f.tree.sys(systemVst3));
        ApplyFixture::applyAndWait(*store);

        EXPECT_EQ(f.runner->runs().size(), c.runs);
        EXPECT_EQ(store->lastMessage(), QString::fromUtf8(c.message).arg(on));
        EXPECT_EQ(store->lastError(), !c.moved);
        EXPECT_EQ(QFile::exists(off + "/Contents/marker"), c.moved);
        if (c.setup == Setup::twin) {
            EXPECT_TRUE(QFile::exists(on + "/Contents/marker"));
            EXPECT_TRUE(QDir(off).isEmpty());
        }
    }
}

// In one batch, the renames no password mends are left out of the privileged run and named after its outcome: the
// password is asked for the others alone.
TEST(Apply, UnmendableRenamesStayOutOfThePrivilegedRun)
{
    const struct {
        const char *name;
        RunnerAnswer answer;
        const char *message; // %1, %2, %3: bundles whose new names are taken; %4: the one gone
    } cases[] = {
        {"run", RunnerAnswer::runScript,
         "Applied 1, FAILED 5. Not switched (the new name is already taken): %1, %2, %3, …. Remove one of the two "
         "copies, then scan again. Not switched (gone since the last scan): %4."},
        {"cancelled", RunnerAnswer::cancel,
         "Applied 0, FAILED 6 (likely no permission, run again and enter password). Not switched (the new name is "
         "already taken): %1, %2, %3, …. Remove one of the two copies, then scan again. Not switched (gone since the "
         "last scan): %4."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplyFixture f;
        const QString fine = f.bundle(systemVst3 + "/A.vst3");
        QStringList taken;
        for (const char *name : {"T1", "T2", "T3", "T4"}) {
            taken.append(f.bundle(systemVst3 + '/' + name + ".vst3"));
            QDir().mkpath(taken.last() + ".disabled");
        }
        const QString gone = f.bundle(systemVst3 + "/Z.vst3");
        f.files->unwritableFolders.insert(f.tree.sys(systemVst3));
        f.runner->answer = c.answer;
        const auto store = f.scannedStore();
        ApplyFixture::stageAllOff(*store);
        ASSERT_TRUE(QDir(gone).removeRecursively());
        ApplyFixture::applyAndWait(*store);

        ASSERT_EQ(f.runner->runs().size(), 1);
        EXPECT_EQ(RecordingRunner::moveCount(f.runner->runs().first().scriptText), 1);
        EXPECT_EQ(store->lastMessage(), QString::fromUtf8(c.message).arg(taken[0], taken[1], taken[2], gone));
        EXPECT_EQ(QFile::exists(fine + ".disabled"), c.answer == RunnerAnswer::runScript);
    }
}

// When the run's counts cannot be read, the disk decides each rename instead of the batch counting as done.
TEST(Apply, UnreadableCountsAreDecidedOnDisk)
{
    const struct {
        const char *name;
        RunnerAnswer answer;
        QString message;
        bool error;
    } cases[] = {
        {"output that is not two counts", RunnerAnswer::runThenGarbage,
         "Applied 2, FAILED 1 (likely no permission, run again and enter password).", true},
        {"a run that reports failure after renaming", RunnerAnswer::runThenNoResult,
         "Applied 2, FAILED 1 (likely no permission, run again and enter password).", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplyFixture f;
        // B's name with ".disabled" is longer than a file name may be: its rename fails inside the run.
        const QString b(246, QLatin1Char('B'));
        f.bundle(systemVst3 + "/A.vst3");
        f.bundle(systemVst3 + '/' + b + ".vst3");
        f.bundle(systemVst3 + "/C.vst3");
        const auto store = f.scannedStore();
        f.files->unwritableFolders.insert(f.tree.sys(systemVst3));
        f.runner->answer = c.answer;
        // A staged mode that acts on nothing: a batch wrongly counted as done would stamp it.
        const auto mode = store->createMode("M", {"/elsewhere"}, QList<PluginFormat>{}, std::nullopt);
        store->stageMode(*mode);
        store->stageDisableIDs({ApplyFixture::item(*store, "A").id, ApplyFixture::item(*store, b).id,
                                ApplyFixture::item(*store, "C").id});
        ASSERT_EQ(store->stagedModeID(), mode->id);
        ApplyFixture::applyAndWait(*store);

        EXPECT_EQ(store->lastMessage(), c.message);
        EXPECT_EQ(store->lastError(), c.error);
        EXPECT_EQ(store->modes().first().appliedAt, std::nullopt);
    }
}

TEST(Apply, TheStagedModeIsStampedOnlyByACleanApply)
{
    const struct {
        const char *name;
        std::function<void(ApplyFixture &, PluginStore &, const PluginMode &)> stage;
        bool failDirect;
        bool stamped;
        QString message;
    } cases[] = {
        {"clean apply of the mode", [](ApplyFixture &, PluginStore &s, const PluginMode &m) { s.stageMode(m); },
         false, true, "Done: 2 applied, 0 failed."},
        {"apply with a failure",
         [](ApplyFixture &f, PluginStore &s, const PluginMode &m) {
             s.stageMode(m);
             f.runner->answer = RunnerAnswer::cancel;
         },
         true, false, "Cancelled or error, nothing changed."},
        {"discarded, then single changes",
         [](ApplyFixture &, PluginStore &s, const PluginMode &m) {
             s.stageMode(m);
             s.discardPending();
             s.setDesired(ApplyFixture::item(s, "B"), false);
         },
         false, false, "Done: 1 applied, 0 failed."},
        {"the mode was deleted after staging",
         [](ApplyFixture &, PluginStore &s, const PluginMode &m) {
             s.stageMode(m);
             s.deleteMode(m);
         },
         false, false, "Done: 2 applied, 0 failed."},
        // A problem search stages its round over what the mode left staged; the disk ends as the mode would
        // have it, but the mode was not what was applied.
        {"a problem-search round after the mode",
         [](ApplyFixture &, PluginStore &s, const PluginMode &m) {
             s.stageMode(m);
             s.stageSearchRound({{ApplyFixture::item(s, "B"), false}});
         },
         false, false, "Done: 2 applied, 0 failed."},
        {"an empty mode reported its error, then other changes",
         [](ApplyFixture &, PluginStore &s, const PluginMode &m) {
             s.removeFromMode(m, {ApplyFixture::item(s, "A").id});
             s.stageMode(s.modes().first());
             s.setDesired(ApplyFixture::item(s, "B"), false);
         },
         false, false, "Done: 1 applied, 0 failed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplyFixture f;
        f.bundle("/Library/Audio/Plug-Ins/VST/A.vst.disabled");
        const QString b = f.bundle("/Library/Audio/Plug-Ins/VST/B.vst");
        f.clock->set(700000000.5);
        const auto store = f.scannedStore();
        const auto mode = store->createMode("Score", {ApplyFixture::item(*store, "A").id},
                                            QList<PluginFormat>{PluginFormat::vst}, std::nullopt);
        ASSERT_TRUE(mode);
        c.stage(f, *store, *mode);
        if (c.failDirect) {
            f.files->failingSources.insert(ApplyFixture::item(*store, "A").currentPath);
            f.files->failingSources.insert(b);
        }
        f.clock->set(700000123.25);
        ApplyFixture::applyAndWait(*store);

        EXPECT_EQ(store->lastMessage(), c.message);
        const auto stored = PluginModeJson::decodeList(f.defaults->data("modes").value_or(QByteArray()));
        ASSERT_TRUE(stored);
        if (c.stamped) {
            EXPECT_EQ(store->modes().first().appliedAt, 700000123.25);
            EXPECT_EQ(*stored, store->modes());
            EXPECT_TRUE(store->isActive(store->modes().first()));
        } else {
            for (const PluginMode &m : store->modes())
                EXPECT_EQ(m.appliedAt, std::nullopt);
        }
    }
}

// Applying leaves the staged mode in place, so a later clean apply stamps it again.
TEST(Apply, ALaterCleanApplyStampsTheSameModeAgain)
{
    ApplyFixture f;
    f.bundle("/Library/Audio/Plug-Ins/VST/A.vst");
    f.bundle("/Library/Audio/Plug-Ins/CLAP/C.clap");
    const auto store = f.scannedStore();
    const auto mode = store->createMode("Score", {ApplyFixture::item(*store, "C").id},
                                        QList<PluginFormat>{PluginFormat::vst}, std::nullopt);
    store->stageMode(*mode);
    f.clock->set(1000);
    ApplyFixture::applyAndWait(*store);
    EXPECT_EQ(store->modes().first().appliedAt, 1000.0);

    store->setDesired(ApplyFixture::item(*store, "C"), false);
    f.clock->set(2000);
    ApplyFixture::applyAndWait(*store);
    EXPECT_EQ(store->stagedModeID(), mode->id);
    EXPECT_EQ(store->modes().first().appliedAt, 2000.0);
}

// `working` rises once and falls once: the outcome hands over to the rescan without a gap, and a second apply
// while the first one waits for the password is refused.
TEST(Apply, OneApplyAtATimeAndWorkingUntilTheRescanIsDone)
{
    ApplyFixture f;
    const QString a = f.bundle(systemVst3 + "/A.vst3");
    f.files->unwritableFolders.insert(f.tree.sys(systemVst3));
    std::promise<void> release;
    f.runner->gate = release.get_future().share();
    const auto store = f.scannedStore();
    store->setDesired(ApplyFixture::item(*store, "A"), false);

    QSignalSpy working(store.get(), &PluginStore::workingChanged);
    QList<bool> enabledWhenWorkingFell;
    QObject::connect(store.get(), &PluginStore::workingChanged, [&] {
        if (!store->working())
            enabledWhenWorkingFell.append(store->items().first().enabled);
    });
    f.clock->set(5000);
    store->applyPending();
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Applying 1 changes…"));
    EXPECT_FALSE(store->lastError());
    ASSERT_TRUE(waitFor([&] { return f.runner->runs().size() == 1; }));
    store->applyPending();
    store->setDesired(ApplyFixture::item(*store, "A"), false);
    store->applyPending();
    drainEvents();
    EXPECT_TRUE(store->working());

    release.set_value();
    ASSERT_TRUE(waitFor([&] { return !store->working(); }));
    drainEvents();
    EXPECT_EQ(f.runner->runs().size(), 1);
    EXPECT_EQ(working.count(), 2);
    EXPECT_EQ(enabledWhenWorkingFell, QList<bool>{false});
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Done: 1 applied, 0 failed."));
    EXPECT_TRUE(QFile::exists(a + ".disabled"));

    // Once it is over, the next apply runs.
    store->setDesired(ApplyFixture::item(*store, "A"), true);
    ApplyFixture::applyAndWait(*store);
    EXPECT_EQ(f.runner->runs().size(), 2);
    EXPECT_TRUE(QFile::exists(a));
}

// A direct rename never replaces what lies at the target, whatever it is.
// `applying` covers the renames up to the outcome; the outcome starts the rescan in the same pass, so observers never
// see `applying || working` fall before the list shows what the renames did.
TEST(Apply, ApplyingRunsFromTheRenamesToTheOutcome)
{
    ApplyFixture f;
    f.bundle(systemVst3 + "/A.vst3");
    f.files->unwritableFolders.insert(f.tree.sys(systemVst3));
    std::promise<void> release;
    f.runner->gate = release.get_future().share();
    const auto store = f.scannedStore();
    store->setDesired(ApplyFixture::item(*store, "A"), false);

    struct Seen {
        bool applying, working, listShowsRename;
        QString message;
    };
    QList<Seen> seen;
    QObject::connect(store.get(), &PluginStore::changed, [&] {
        seen.append({store->applying(), store->working(), !store->items().first().enabled, store->lastMessage()});
    });
    QSignalSpy applying(store.get(), &PluginStore::applyingChanged);

    store->applyPending();
    EXPECT_TRUE(store->applying());
    ASSERT_TRUE(waitFor([&] { return f.runner->runs().size() == 1; }));
    drainEvents();
    EXPECT_TRUE(store->applying()); // while the renames run
    EXPECT_TRUE(store->working());
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return !store->working(); }));
    drainEvents();

    EXPECT_EQ(applying.count(), 2);
    ASSERT_GE(seen.size(), 3);
    EXPECT_TRUE(seen.first().applying);
    EXPECT_EQ(seen.first().message, QStringLiteral("Applying 1 changes…"));
    // The pass of the outcome: the apply is over and its rescan runs.
    const auto outcome = std::find_if(seen.cbegin(), seen.cend(), [](const Seen &s) { return !s.applying; });
    ASSERT_NE(outcome, seen.cend());
    EXPECT_EQ(outcome->message, QStringLiteral("Done: 1 applied, 0 failed."));
    EXPECT_TRUE(outcome->working);
    EXPECT_FALSE(outcome->listShowsRename);
    for (const Seen &s : seen) {
        if (!s.applying && !s.working) {
            EXPECT_TRUE(s.listShowsRename) << "idle before the rescan published";
        }
    }
    EXPECT_FALSE(seen.last().applying || seen.last().working);
    EXPECT_TRUE(seen.last().listShowsRename);
}

// Walks stuck in a dead folder, more than the shared pool has threads, that newer scans superseded: they hold
// neither `working` nor a thread, so the apply and its rescan run.
TEST(Apply, RunsWhileSupersededWalksAreStuck)
{
    ApplyFixture f;
    const QString a = f.bundle(systemVst3 + "/A.vst3");
    const auto store = f.scannedStore();
    HungWalks stuck;
    const int count = workPool().maxThreadCount() + 1;
    store->setWalkFunction(stuck.walk());
    for (int i = 0; i < count; ++i)
        store->scan(false);
    store->setWalkFunction(realWalk);
    StoreFixture::scanAndWait(*store);
    ASSERT_FALSE(store->working());

    store->setDesired(ApplyFixture::item(*store, "A"), false);
    ApplyFixture::applyAndWait(*store);
    EXPECT_FALSE(store->working());
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Done: 1 applied, 0 failed."));
    EXPECT_TRUE(QFile::exists(a + ".disabled"));
    EXPECT_FALSE(ApplyFixture::item(*store, "A").enabled);
}

TEST(Apply, DirectRenamesNeverReplace)
{
    FixtureTree tree;
    const QString dir = tree.sys("/d");
    QDir().mkpath(dir + "/Src.vst3");
    QDir().mkpath(dir + "/EmptyDir");
    FixtureTree::bare(dir + "/FullDir");
    QFile file(dir + "/File");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/Dangling"));
    FileOperations files;
    for (const char *target : {"EmptyDir", "FullDir", "File", "Dangling"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(files.renameNoReplace(dir + "/Src.vst3", dir + "/" + target), EEXIST);
        EXPECT_TRUE(QFileInfo(dir + "/Src.vst3").isDir());
    }
    EXPECT_TRUE(QDir(dir + "/EmptyDir").isEmpty());
    EXPECT_EQ(files.renameNoReplace(dir + "/Src.vst3", dir + "/Free.vst3"), 0);
    EXPECT_EQ(files.renameNoReplace(dir + "/Src.vst3", dir + "/Other.vst3"), ENOENT);
}

// A custom folder that is a link to a plug-in folder reaches every bundle twice: each is one item, staged once and
// switched once, and the apply tells the switch as done, not as a failure of the second path.
TEST(Apply, ABundleReachedThroughTwoFoldersIsSwitchedOnceAndToldAsDone)
{
    ApplyFixture f;
    QStringList bundles;
    for (const char *name : {"A", "B", "C"})
        bundles.append(f.bundle(systemVst3 + "/" + name + ".vst3"));
    const QString custom = f.tree.dir.path() + "/Custom";
    ASSERT_TRUE(QFile::link(f.tree.sys(systemVst3), custom));
    f.defaults->setStringArray(PluginStore::customKey, {custom});
    const auto store = f.scannedStore();
    EXPECT_EQ(store->items().size(), 3);
    EXPECT_TRUE(store->allOn());

    ApplyFixture::stageAllOff(*store);
    EXPECT_EQ(store->pending().size(), 3);
    EXPECT_EQ(store->pendingMoves().size(), 3);
    ApplyFixture::applyAndWait(*store);
    EXPECT_EQ(store->lastMessage(), QStringLiteral("Done: 3 applied, 0 failed."));
    EXPECT_FALSE(store->lastError());
    for (const QString &bundle : bundles)
        EXPECT_TRUE(QFile::exists(bundle + ".disabled/Contents/marker")) << bundle.toStdString();
    ASSERT_EQ(store->items().size(), 3);
    for (const PluginItem &item : store->items()) {
        EXPECT_FALSE(item.enabled) << item.id.toStdString();
        EXPECT_TRUE(item.id.startsWith(f.tree.sys(systemVst3))) << item.id.toStdString();
    }
}

} // namespace
