#include "Platform/PropertyList.h"
#include "Platform/RawFileSystem.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scan reads each Info.plist with one read where it fits; files of every size around the buffer's come back
// whole, and nothing that is not a readable file blocks or counts as one.
TEST(ScanRawFiles, ReadsWholeFilesUpToTheLimit)
{
    QTemporaryDir dir;
    constexpr qsizetype limit = 200 * 1024;
    QByteArray buffer; // shared from call to call, as the scan does
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(64 * 1024 - 1), qsizetype(64 * 1024),
                                 qsizetype(64 * 1024 + 1), qsizetype(130 * 1024), limit, limit + 1}) {
        const QString path = dir.path() + QStringLiteral("/file%1").arg(size);
        QByteArray content(size, 'a');
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char('a' + i % 26);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const bool read = RawFileSystem::readFile(QFile::encodeName(path).constData(), buffer, limit);
        EXPECT_EQ(read, size <= limit) << size;
        if (read) {
            EXPECT_EQ(buffer, content) << size;
        }
    }

    const QByteArray fifo = QFile::encodeName(dir.path() + QStringLiteral("/fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Returns at once: no writer, nothing read.
    RawFileSystem::readFile(fifo.constData(), buffer, limit);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_FALSE(RawFileSystem::readFile(QFile::encodeName(dir.path()).constData(), buffer, limit));
    EXPECT_FALSE(RawFileSystem::readFile(QFile::encodeName(dir.path() + "/missing").constData(), buffer, limit));
}

// An Info.plist may be anything a bundle's maker put there. Whatever is not a regular file is refused on opening,
// before a byte is read: a device is never read up to the limit, and a FIFO with something in it is no file.
TEST(ScanRawFiles, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Held open for reading and writing, so the FIFO has a writer and the text waits in it.
    const int fifoWriter = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifoWriter, 0);
    const QByteArray plist = "<plist><dict/></plist>";
    ASSERT_EQ(::write(fifoWriter, plist.constData(), size_t(plist.size())), plist.size());
    ASSERT_EQ(::symlink("/dev/zero", folder + "/zero"), 0);
    ASSERT_EQ(::symlink("/dev/null", folder + "/null"), 0);
    ASSERT_EQ(::mkdir(folder + "/folder", 0700), 0);
    QFile regular(dir.path() + "/regular");
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write(plist);
    regular.close();
    ASSERT_EQ(::symlink("regular", folder + "/link"), 0);

    const struct {
        const char *name;
        bool read;
    } cases[] = {{"fifo", false}, {"zero", false}, {"null", false}, {"folder", false}, {"regular", true},
                 {"link", true}};
    RawFileSystem::Directory directory(folder.constData());
    ASSERT_TRUE(directory.isOpen());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer;
        EXPECT_EQ(RawFileSystem::readFileAt(directory.descriptor(), c.name, buffer, PropertyList::maxFileSize), c.read);
        EXPECT_EQ(buffer, c.read ? plist : QByteArray());
        // Nothing was read up to the limit.
        EXPECT_LT(buffer.capacity(), 1024 * 1024);
    }
    ::close(fifoWriter);
}

} // namespace
