#include "Platform/AtomicFile.h"
#include "Platform/LoginItem.h"
#include "Platform/PropertyList.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// On a full disk a writer of a whole file reports the failure, the earlier file stays whole and no part of the new
// one is left behind (a file cut short used to be reported written).
TEST(AtomicFile, EveryWriterOfAWholeFileTellsAFullDiskAndKeepsTheEarlierFile)
{
    struct Case {
        const char *name;
        QString fileName;
        // Writes the file in the folder; true when it reports the file written.
        std::function<bool(const QString &folder)> write;
    };
    const Case cases[] = {
        {"the helper", "file", [](const QString &folder) {
             return !AtomicFile::write(folder + "/file", QByteArray(100, 'x'));
         }},
        {"the login item", "velmor.desktop", [](const QString &folder) {
             return !XdgAutostartLoginItem(folder, "/opt/velmor/velmor").setEnabled(true);
         }},
        {"the plug-in list export", "list.json", [](const QString &folder) {
             StoreFixture fixture;
             const auto store = fixture.makeStore();
             store->exportState(folder + "/list.json");
             return !store->lastError();
         }},
        {"a property list", "Info.plist", [](const QString &folder) {
             return PropertyList::writeDictionary(folder + "/Info.plist", {{"CFBundleName", "Velmor"}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + '/' + c.fileName;
        ASSERT_TRUE(putBytes(path, "earlier"));
        {
            const FileSizeLimit diskFull(1);
            EXPECT_FALSE(c.write(dir.path()));
        }
        EXPECT_EQ(bytesOf(path), QByteArray("earlier"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.fileName});

        EXPECT_TRUE(c.write(dir.path())) << "written once the disk has room";
        EXPECT_NE(bytesOf(path), QByteArray("earlier"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.fileName});
    }
}

TEST(AtomicFile, AReplacedFileKeepsItsPermissionsAndLinksAndAKeptOneIsNotTouched)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/defaults.json";
    ASSERT_TRUE(putBytes(file, "earlier"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const QString link = dir.path() + "/link.json";
    ASSERT_TRUE(QFile::link(file, link));

    EXPECT_FALSE(AtomicFile::write(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(bytesOf(file), QByteArray("new"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::optional<AtomicFile::Failure> refused = AtomicFile::write(file, "newer", AtomicFile::Existing::keep);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, EEXIST);
    EXPECT_TRUE(refused->message.contains(file)) << refused->message.toStdString();
    EXPECT_EQ(bytesOf(file), QByteArray("new"));
    EXPECT_FALSE(AtomicFile::write(dir.path() + "/fresh", "fresh", AtomicFile::Existing::keep));
    EXPECT_EQ(bytesOf(dir.path() + "/fresh"), QByteArray("fresh"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
}

// A link the user made stays a link: one that leads to a file not made yet is written through, and one whose links
// go round in a loop is not replaced by a file of its own, the write fails.
TEST(AtomicFile, AWriteThroughALinkKeepsTheLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/elsewhere"));
    const QString dangling = dir.path() + "/dangling.json";
    ASSERT_TRUE(QFile::link("elsewhere/notYet.json", dangling));
    EXPECT_FALSE(AtomicFile::write(dangling, "first"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(bytesOf(dir.path() + "/elsewhere/notYet.json"), QByteArray("first"));

    const QString loop = dir.path() + "/loop.json";
    ASSERT_TRUE(QFile::link("loop.json", loop));
    const std::optional<AtomicFile::Failure> failure = AtomicFile::write(loop, "lost");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, ELOOP);
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2) << "nothing left over";
}

} // namespace
