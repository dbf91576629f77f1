#include "Model/Diagnostics/HostCache.h"
#include "Platform/FileOperations.h"
#include "Platform/ItemMover.h"
#include "Platform/ReferenceDate.h"
#include "Platform/Workspace.h"

#include "SampleLibrary.h"
#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/fsuid.h>
#endif

namespace {

QList<HostCache> cachesKnownTo(const PluginStore &store)
{
    return HostCache::known(store.paths(), *store.services().files, store.lang());
}

class RunningWorkspace final : public LocalWorkspace {
public:
    using LocalWorkspace::LocalWorkspace;
    QStringList running;
    QStringList runningBundleIdentifiers() const override { return running; }
};

struct CacheFixture : StoreFixture {
    std::unique_ptr<PluginStore> store = makeStore();
    FileOperations files;

    QString write(const QString &path, const QByteArray &content = "cache")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString cubase(const QString &version) const
    {
        return tree.inHome(QStringLiteral("/Library/Preferences/Cubase %1/VST3 Cache").arg(version));
    }
    QString proTools() const { return tree.sys("/Users/Shared/Pro Tools/AAXPlugInCache"); }
    QString engine() const { return tree.inHome("/Library/Application Support/Avid/Sibelius/PlogueEngine"); }
    QString backups() const { return HostCache::backupRoot(tree.paths); }

    HostCache cache(const QString &id) const
    {
        for (const HostCache &candidate : cachesKnownTo(*store)) {
            if (candidate.id == id)
                return candidate;
        }
        ADD_FAILURE() << "no cache " << id.toStdString();
        return {};
    }

    // 2025-03-04 09:15:02 on this machine's clock.
    void setClock() const
    {
        clock->set(ReferenceDate::fromDateTime(QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2), Qt::LocalTime)));
    }
};

TEST(HostCache, KnownFindsTheCachesOnThisComputer)
{
    CacheFixture f;
    EXPECT_TRUE(cachesKnownTo(*f.store).isEmpty());

    f.write(f.tree.inHome("/Library/Preferences/Cubase/VST3 Cache/x")); // no space: not a Cubase folder
    f.write(f.cubase("13") + "/x");
    f.write(f.tree.inHome("/Library/Preferences/Cubase 13/Other/x"));
    for (const char *name : {"a.plugincache", "b.plugincache", ".c.plugincache", "readme.txt"})
        f.write(f.proTools() + "/" + name);
    for (const char *name : {"vst_x64.cache", "au_x64.cache", "vst_filter_x64.cache", "au_filter_x64.cache", "x.txt"})
        f.write(f.engine() + "/" + name);

    const QList<HostCache> known = cachesKnownTo(*f.store);
    ASSERT_EQ(known.size(), 3);
    EXPECT_EQ(known[0].id, QStringLiteral("Cubase"));
    EXPECT_EQ(known[0].paths, QStringList{f.cubase("13")});
    EXPECT_EQ(known[0].detail, QStringLiteral("VST3 cache and blocklist"));
    EXPECT_EQ(known[1].id, QStringLiteral("Pro Tools"));
    EXPECT_EQ(known[1].paths, QStringList{f.proTools()});
    EXPECT_EQ(known[1].detail, QStringLiteral("AAX plugin cache: 3 entries")); // the hidden entry counts
    EXPECT_EQ(known[2].id, QStringLiteral("Sibelius"));
    QStringList sibelius = known[2].paths;
    sibelius.sort();
    EXPECT_EQ(sibelius, (QStringList{f.engine() + "/au_x64.cache", f.engine() + "/vst_x64.cache"}));
}

TEST(HostCache, RunningAndInstalledHost)
{
    CacheFixture f;
    RunningWorkspace workspace(f.tree.paths);
    const HostCache cubase{QStringLiteral("Cubase"), {QStringLiteral("com.steinberg.cubase14")}, {}, {}};
    const HostCache proTools{QStringLiteral("Pro Tools"), {QStringLiteral("com.avid.ProTools")}, {}, {}};
    const struct {
        QStringList running;
        bool cubase;
        bool proTools;
    } cases[] = {
        {{}, false, false},
        {{"", "com.apple.finder"}, false, false},
        {{"com.steinberg.cubase13"}, true, false},    // another version counts
        {{"com.steinberg.cubasesoft"}, true, false},  // so does anything the prefix begins
        {{"com.Steinberg.cubase14"}, false, false},   // case matters
        {{"com.apple.finder", "com.avid.ProTools"}, false, true},
    };
    for (const auto &c : cases) {
        workspace.running = c.running;
        EXPECT_EQ(cubase.isRunning(workspace), c.cubase) << c.running.join(',').toStdString();
        EXPECT_EQ(proTools.isRunning(workspace), c.proTools) << c.running.join(',').toStdString();
    }

    EXPECT_FALSE(cubase.appURL(workspace));
    SampleLibrary::writeApplication(f.tree.sys("/Applications/Cubase 13.app"), "com.steinberg.cubase13");
    const QString newest = f.tree.sys("/Applications/Cubase 15.app");
    SampleLibrary::writeApplication(newest, "com.steinberg.cubase15");
    EXPECT_EQ(cubase.appURL(workspace), newest);
}

TEST(HostCache, ResetMovesEveryItemIntoOneDatedFolderAndNeverReplaces)
{
    CacheFixture f;
    f.setClock();
    f.write(f.cubase("13") + "/list", "13");
    f.write(f.cubase("14") + "/list", "14");
    ItemMover mover(std::make_shared<FileOperations>());

    // Two versions' caches share the name "VST3 Cache": each keeps its version's folder name.
    const HostCache cubase = f.cache("Cubase");
    HostCache::BackupResult result = cubase.moveToBackup(f.backups(), *f.clock, f.files, mover);
    const QString folder = f.backups() + "/Cubase 2025-03-04 09.15.02";
    EXPECT_EQ(result.folder, folder);
    EXPECT_FALSE(result.error) << result.error->path.toStdString();
    EXPECT_EQ(f.read(folder + "/Cubase 13/VST3 Cache/list"), "13");
    EXPECT_EQ(f.read(folder + "/Cubase 14/VST3 Cache/list"), "14");
    EXPECT_FALSE(QFileInfo::exists(f.cubase("13")));
    EXPECT_FALSE(QFileInfo::exists(f.cubase("14")));

    // The host rebuilt its cache and the user resets again within the same second (or in an hour the clock
    // repeats): the same folder, and the earlier backup stays whole.
    f.write(f.cubase("13") + "/list", "13 again");
    f.write(f.cubase("14") + "/list", "14 again");
    result = f.cache("Cubase").moveToBackup(f.backups(), *f.clock, f.files, mover);
    EXPECT_EQ(result.folder, folder);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(f.read(folder + "/Cubase 13/VST3 Cache/list"), "13");
    EXPECT_EQ(f.read(folder + "/Cubase 13/VST3 Cache 2/list"), "13 again");
    EXPECT_EQ(f.read(folder + "/Cubase 14/VST3 Cache 2/list"), "14 again");

    // Single items keep their own name; a file's number goes before its extension.
    for (const char *content : {"first", "second", "third"}) {
        f.write(f.engine() + "/vst_x64.cache", content);
        f.write(f.engine() + "/vst_filter_x64.cache", "filter");
        EXPECT_FALSE(f.cache("Sibelius").moveToBackup(f.backups(), *f.clock, f.files, mover).error);
    }
    const QString sibelius = f.backups() + "/Sibelius 2025-03-04 09.15.02";
    EXPECT_EQ(f.read(sibelius + "/vst_x64.cache"), "first");
    EXPECT_EQ(f.read(sibelius + "/vst_x64 2.cache"), "second");
    EXPECT_EQ(f.read(sibelius + "/vst_x64 3.cache"), "third");
    EXPECT_EQ(f.read(f.engine() + "/vst_filter_x64.cache"), "filter"); // the user's filter list never moves
    EXPECT_TRUE(cachesKnownTo(*f.store).isEmpty()); // everything moved: no cache left to offer
}

TEST(HostCache, ResetThatCannotMakeItsFolderMovesNothing)
{
    CacheFixture f;
    f.setClock();
    f.write(f.proTools() + "/a.plugincache");
    f.write(f.backups(), "a file where the backup root should be");
    ItemMover mover(std::make_shared<FileOperations>());
    const HostCache::BackupResult result = f.cache("Pro Tools").moveToBackup(f.backups(), *f.clock, f.files, mover);
    EXPECT_TRUE(result.error);
    EXPECT_TRUE(result.folder.isEmpty());
    EXPECT_EQ(f.read(f.proTools() + "/a.plugincache"), "cache");
}

// Every rename crosses a file system, as when the backup folder lies on another volume.
class CrossDeviceFiles final : public FileOperations {
public:
    int renameNoReplace(const QString &, const QString &) override { return EXDEV; }
};

// Runs out of space at the given file of the copy.
class FillingMover final : public ItemMover {
public:
    FillingMover(std::shared_ptr<FileOperations> files, int failAt) : ItemMover(std::move(files)), m_failAt(failAt) {}

protected:
    int copyFile(const QByteArray &from, const QByteArray &to) override
    {
        if (++m_copied == m_failAt) {
            QFile partial(QFile::decodeName(to));
            if (partial.open(QIODevice::WriteOnly))
                partial.write("half");
            return ENOSPC;
        }
        return ItemMover::copyFile(from, to);
    }

private:
    int m_failAt;
    int m_copied = 0;
};

TEST(ItemMover, AcrossFileSystemsCopiesWholeBeforeRemovingTheSource)
{
    CacheFixture f;
    const QString source = f.proTools();
    f.write(source + "/a.plugincache", "a");
    f.write(source + "/nested/b.plugincache", "b");
    const QString outside = f.write(f.tree.dir.path() + "/outside", "not ours");
    ASSERT_TRUE(QFile::link(outside, source + "/link"));
    const QString target = f.tree.dir.path() + "/moved";

    // A failure part-way: the source is whole and no half copy is left behind.
    FillingMover failing(std::make_shared<CrossDeviceFiles>(), 2);
    EXPECT_EQ(failing.moveNoReplace(source, target).error, ENOSPC);
    EXPECT_EQ(f.read(source + "/a.plugincache"), "a");
    EXPECT_EQ(f.read(source + "/nested/b.plugincache"), "b");
    EXPECT_EQ(QFileInfo(source + "/link").symLinkTarget(), outside);
    EXPECT_FALSE(QFileInfo::exists(target));

    // A taken target is never replaced, nor removed.
    f.write(target, "someone else's");
    FillingMover mover(std::make_shared<CrossDeviceFiles>(), 0);
    const ItemMover::Result taken = mover.moveNoReplace(source, target);
    EXPECT_EQ(taken.error, EEXIST);
    EXPECT_TRUE(taken.targetTaken);
    EXPECT_EQ(f.read(target), "someone else's");
    QFile::remove(target);

    EXPECT_EQ(mover.moveNoReplace(source, target).error, 0);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(f.read(target + "/a.plugincache"), "a");
    EXPECT_EQ(f.read(target + "/nested/b.plugincache"), "b");
    EXPECT_TRUE(QFileInfo(target + "/link").isSymLink()); // copied as the link, not as what it points to
    EXPECT_EQ(QFileInfo(target + "/link").symLinkTarget(), outside);
    EXPECT_EQ(f.read(outside), "not ours");
}

// Folder modes bind only a user without root's rights over files. Run as root, this thread's file-system identity
// becomes an unprivileged user's for the scope (root's power to override modes goes with it), and the tree is
// handed to that user first.
class UnprivilegedFiles {
public:
    static constexpr unsigned nobody = 65534;

    explicit UnprivilegedFiles(const QString &tree)
    {
        if (::geteuid() != 0) {
            m_bound = true;
            return;
        }
#if defined(__linux__)
        const std::filesystem::path top(QFile::encodeName(tree).toStdString());
        ::lchown(top.c_str(), nobody, nobody);
        for (const auto &entry : std::filesystem::recursive_directory_iterator(top))
            ::lchown(entry.path().c_str(), nobody, nobody);
        ::setfsgid(nobody);
        ::setfsuid(nobody);
        m_switched = ::setfsuid(nobody) == int(nobody);
        m_bound = m_switched;
#endif
    }
    ~UnprivilegedFiles()
    {
#if defined(__linux__)
        if (m_switched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
#endif
    }
    // Whether modes bind this thread now.
    bool bound() const { return m_bound; }

private:
    bool m_switched = false;
    bool m_bound = false;
};

// A cache folder at `source` with `files` (each holding its own name) in `folders`, which take their modes once all
// is in, innermost first: a read-only folder is not closed before what lies inside it is made.
void makeCacheTree(const QString &source, const QList<std::pair<const char *, int>> &folders, const QStringList &files)
{
    QDir().mkpath(source);
    for (const auto &[folder, mode] : folders)
        QDir().mkpath(source + '/' + folder);
    for (const QString &file : files) {
        QFile out(source + '/' + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.toUtf8());
    }
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        ASSERT_EQ(::chmod(QFile::encodeName(source + '/' + it->first).constData(), mode_t(it->second)), 0);
}

// A copy across file systems that fails part-way is taken away whole, also when the source has read-only folders
// (a user's cache often has): the copy's folders take their modes only once everything is in.
TEST(ItemMover, FailedCopyOfReadOnlyFoldersLeavesNothingBehind)
{
    struct Case {
        const char *name;
        QList<std::pair<const char *, int>> folders; // made in this order, then given the mode
        QStringList files;
        int failAt;
    };
    const QList<Case> cases{
        {"read-only folders side by side", {{"one", 0555}, {"two", 0555}}, {"one/a", "two/b"}, 2},
        {"a read-only folder inside another", {{"x", 0555}, {"x/y", 0500}, {"z", 0555}}, {"x/y/a", "z/b"}, 2},
        {"a read-only top folder", {{"", 0555}, {"one", 0555}, {"two", 0700}}, {"one/a", "two/b", "c"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString source = dir.path() + "/VST3 Cache";
        const QString target = dir.path() + "/backup/VST3 Cache";
        QDir().mkpath(dir.path() + "/backup");
        ASSERT_NO_FATAL_FAILURE(makeCacheTree(source, c.folders, c.files));

        {
            const UnprivilegedFiles unprivileged(dir.path());
            if (!unprivileged.bound())
                GTEST_SKIP() << "folder modes cannot bind here";
            FillingMover failing(std::make_shared<CrossDeviceFiles>(), c.failAt);
            EXPECT_EQ(failing.moveNoReplace(source, target).error, ENOSPC);
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        EXPECT_FALSE(QFileInfo::exists(target));
        for (const QString &file : c.files)
            EXPECT_EQ(CacheFixture::read(source + '/' + file), file.toUtf8());

        // The whole copy keeps every folder's mode.
        FillingMover whole(std::make_shared<CrossDeviceFiles>(), 0);
        ASSERT_EQ(whole.moveNoReplace(source, target).error, 0);
        for (const auto &[folder, mode] : c.folders) {
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(target + '/' + folder).constData(), &st), 0);
            EXPECT_EQ(int(st.st_mode & 07777), mode) << folder;
        }
        for (const QString &file : c.files)
            EXPECT_EQ(CacheFixture::read(target + '/' + file), file.toUtf8());
        EXPECT_FALSE(QFileInfo::exists(source));
        // QTemporaryDir cannot empty read-only folders as another user.
        for (const auto &[folder, mode] : c.folders)
            ::chmod(QFile::encodeName(target + '/' + folder).constData(), 0700);
    }
}

// Stands for a target file system that ignores letter case: a file whose name differs only in case from an entry
// already in its folder is taken, as "A" meets "a".
class CaseBlindMover final : public ItemMover {
public:
    using ItemMover::ItemMover;

protected:
    int copyFile(const QByteArray &from, const QByteArray &to) override
    {
        const QFileInfo target(QFile::decodeName(to));
        const QStringList there = target.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : there) {
            if (name.compare(target.fileName(), Qt::CaseInsensitive) == 0)
                return EEXIST;
        }
        return ItemMover::copyFile(from, to);
    }
};

// "a" and "A" meet part-way through a copy to such a file system: the copy is taken away whole, read-only folders
// and all, and the failure is the copy's own, not a taken target (any other name would meet it again).
TEST(ItemMover, AClashInsideACopyLeavesNothingBehindAndIsNoTakenTarget)
{
    struct Case {
        const char *name;
        QList<std::pair<const char *, int>> folders; // made in this order, then given the mode
        QStringList files;
    };
    const QList<Case> cases{
        {"two files in the top folder", {}, {"a", "A"}},
        {"deeper down, beside other files", {{"x", 0755}, {"x/y", 0755}}, {"b", "x/c", "x/y/a", "x/y/A"}},
        {"inside read-only folders", {{"x", 0555}, {"x/y", 0500}}, {"x/y/a", "x/y/A", "x/z"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString source = dir.path() + "/VST3 Cache";
        const QString target = dir.path() + "/backup/VST3 Cache";
        QDir().mkpath(dir.path() + "/backup");
        ASSERT_NO_FATAL_FAILURE(makeCacheTree(source, c.folders, c.files));

        const UnprivilegedFiles unprivileged(dir.path());
        if (!unprivileged.bound())
            GTEST_SKIP() << "folder modes cannot bind here";
        CaseBlindMover mover(std::make_shared<CrossDeviceFiles>());
        const ItemMover::Result result = mover.moveNoReplace(source, target);
        EXPECT_EQ(result.error, EEXIST);
        EXPECT_FALSE(result.targetTaken);
        EXPECT_FALSE(QFileInfo::exists(target));
        for (const QString &file : c.files)
            EXPECT_EQ(CacheFixture::read(source + '/' + file), file.toUtf8());
        // QTemporaryDir cannot empty read-only folders as another user.
        for (const auto &[folder, mode] : c.folders)
            ::chmod(QFile::encodeName(source + '/' + folder).constData(), 0700);
    }

    // A file that someone else makes at the target just before ours is theirs: left alone, and the name is taken.
    class BeatenMover final : public ItemMover {
    public:
        using ItemMover::ItemMover;

    protected:
        int copyFile(const QByteArray &, const QByteArray &to) override
        {
            QFile theirs(QFile::decodeName(to));
            if (theirs.open(QIODevice::WriteOnly))
                theirs.write("theirs");
            return EEXIST; // what the exclusive create then meets
        }
    };
    QTemporaryDir dir;
    const QString source = dir.path() + "/vst_x64.cache";
    {
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("ours");
    }
    BeatenMover beaten(std::make_shared<CrossDeviceFiles>());
    const ItemMover::Result result = beaten.moveNoReplace(source, dir.path() + "/moved.cache");
    EXPECT_EQ(result.error, EEXIST);
    EXPECT_TRUE(result.targetTaken);
    EXPECT_EQ(CacheFixture::read(dir.path() + "/moved.cache"), "theirs");
    EXPECT_EQ(CacheFixture::read(source), "ours");
}

// Only a taken name is tried again under the next number: a copy that fails inside, on whatever error, fails the
// reset once, and leaves no numbered half copies behind.
TEST(HostCache, AClashInsideACopyFailsTheResetOnceAndLeavesNoHalfCopies)
{
    CacheFixture f;
    f.setClock();
    f.write(f.cubase("13") + "/a", "a");
    f.write(f.cubase("13") + "/A", "A");
    CaseBlindMover mover(std::make_shared<CrossDeviceFiles>());
    const HostCache::BackupResult result = f.cache("Cubase").moveToBackup(f.backups(), *f.clock, f.files, mover);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->error, EEXIST) << result.error->path.toStdString();
    EXPECT_EQ(QDir(result.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(f.read(f.cubase("13") + "/a"), "a");
    EXPECT_EQ(f.read(f.cubase("13") + "/A"), "A");
}

TEST(HostCache, FailedCrossDeviceResetReportsTheErrorAndKeepsTheCache)
{
    CacheFixture f;
    f.setClock();
    f.write(f.proTools() + "/a.plugincache", "a");
    f.write(f.proTools() + "/b.plugincache", "b");
    FillingMover mover(std::make_shared<CrossDeviceFiles>(), 2);
    const HostCache::BackupResult result = f.cache("Pro Tools").moveToBackup(f.backups(), *f.clock, f.files, mover);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->error, ENOSPC);
    EXPECT_TRUE(result.error->path.contains(QStringLiteral("AAXPlugInCache"))) << result.error->path.toStdString();
    EXPECT_EQ(f.read(f.proTools() + "/a.plugincache"), "a");
    EXPECT_EQ(f.read(f.proTools() + "/b.plugincache"), "b");
    EXPECT_EQ(QDir(result.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
