#include "Platform/RawFileSystem.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

} // namespace
