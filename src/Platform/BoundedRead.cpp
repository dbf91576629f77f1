#include "Platform/BoundedRead.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedRead {

namespace {

// An open regular file, closed when it goes out of scope.
class RegularFile {
public:
    explicit RegularFile(const QString &path)
    {
        // Non-blocking, so that opening a FIFO returns at once; such a file is then refused below.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st;
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_size = m_fd >= 0 ? qint64(st.st_size) : 0;
    }
    ~RegularFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }

    // Up to `count` bytes from `offset`; fewer only at the end of the file.
    std::optional<QByteArray> read(qint64 offset, qsizetype count) const
    {
        QByteArray bytes(count, Qt::Uninitialized);
        qsizetype done = 0;
        while (done < count) {
            const ssize_t n = ::pread(m_fd, bytes.data() + done, size_t(count - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            done += n;
        }
        bytes.truncate(done);
        return bytes;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace

std::optional<QByteArray> whole(const QString &path, qsizetype limit)
{
    const RegularFile file(path);
    if (!file.isOpen() || file.size() > limit)
        return std::nullopt;
    // Sized by the file, not by the limit, so a small file never sets aside the limit's megabytes; one byte more
    // than the file tells a file that grew since it was opened.
    auto bytes = file.read(0, qsizetype(file.size()) + 1);
    if (!bytes || bytes->size() > limit)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> lines(const QString &path, qsizetype limit, Keep keep)
{
    const RegularFile file(path);
    if (!file.isOpen())
        return std::nullopt;
    if (keep == Keep::tail && file.size() > limit) {
        // The byte before the last `limit` ones tells whether they begin with a whole line.
        auto bytes = file.read(file.size() - limit - 1, limit + 1);
        if (bytes) {
            const qsizetype firstBreak = bytes->indexOf('\n');
            bytes->remove(0, firstBreak < 0 ? bytes->size() : firstBreak);
        }
        return bytes;
    }
    auto bytes = file.read(0, limit + 1);
    // Longer than allowed (or grown since it was measured): whole lines of the first `limit` bytes.
    if (bytes && bytes->size() > limit)
        bytes->truncate(limit > 0 ? bytes->lastIndexOf('\n', limit - 1) + 1 : 0);
    return bytes;
}

} // namespace BoundedRead
