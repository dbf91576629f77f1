#include "Platform/PropertyList.h"
#include "Platform/RawFileSystem.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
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

// What this thread has read through read calls so far, as the kernel counts it; none where it does not say.
std::optional<qint64> bytesReadByThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return std::nullopt;
}

// The scan keeps one buffer per thread, and a large Info.plist leaves it large. A device read after that is still
// refused after one small read, not after filling the whole buffer; files of any size still come back whole.
TEST(ScanRawFiles, ADeviceIsReadNoFurtherAfterALargeFileGrewTheBuffer)
{
    if (!bytesReadByThisThread())
        GTEST_SKIP() << "the kernel does not count this thread's reads";
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const auto writeFile = [&dir](const char *name, const QByteArray &content) {
        QFile file(dir.path() + '/' + QLatin1String(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    ASSERT_TRUE(writeFile("huge", QByteArray(12 * 1024 * 1024, 'h')));
    constexpr int links = 30;
    for (int i = 0; i < links; ++i)
        ASSERT_EQ(::symlink("/dev/zero", folder + "/zero" + QByteArray::number(i)), 0);

    QByteArray buffer;
    EXPECT_FALSE(RawFileSystem::readFile(folder + "/huge", buffer, PropertyList::maxFileSize));
    ASSERT_GT(buffer.capacity(), 1024 * 1024) << "the fixture no longer grows the buffer";

    const qint64 before = *bytesReadByThisThread();
    for (int i = 0; i < links; ++i)
        EXPECT_FALSE(RawFileSystem::readFile(folder + "/zero" + QByteArray::number(i), buffer,
                                             PropertyList::maxFileSize));
    const qint64 read = *bytesReadByThisThread() - before;
    // One first read of 64 KiB per device, and the little the counter's own file takes.
    EXPECT_LE(read, links * 64 * 1024 + 4096);

    // The large buffer still holds whole files of every size, each read as far as it goes.
    for (const qsizetype size : {qsizetype(10), qsizetype(64 * 1024), qsizetype(64 * 1024 + 1),
                                 qsizetype(3 * 1024 * 1024), qsizetype(PropertyList::maxFileSize),
                                 qsizetype(PropertyList::maxFileSize + 1)}) {
        SCOPED_TRACE(size);
        QByteArray content(size, 'a');
        for (qsizetype i = 0; i < size; i += 4093)
            content[i] = char('a' + i % 26);
        ASSERT_TRUE(writeFile("file", content));
        const bool fits = size <= PropertyList::maxFileSize;
        EXPECT_EQ(RawFileSystem::readFile(folder + "/file", buffer, PropertyList::maxFileSize), fits);
        if (fits) {
            EXPECT_EQ(buffer, content);
        }
    }
}

} // namespace
