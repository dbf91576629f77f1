#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <limits>
#include <utility>

// Sizes add up without wrapping round: a sum beyond the largest 64-bit count stays at that count (a few huge
// sparse files or libraries would otherwise show as a negative size).
constexpr qint64 addBytes(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// Lets the owner of a background measurement stop it (when the application quits, for instance): a running du is
// killed and the measuring thread returns at once. Shared between the owner and the worker; thread-safe.
class MeasurementStop {
public:
    void stop() { m_stopped.store(true, std::memory_order_relaxed); }
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_stopped{false};
};

// The space a folder takes on disk, as the system's du tool counts it (allocated blocks, not file sizes).
class DiskUsage {
public:
    static inline const QString systemProgram = QStringLiteral("/usr/bin/du");

    // Tests put a stand-in for du here (one that sleeps, or prints what a case needs).
    explicit DiskUsage(QString program = systemProgram) : m_program(std::move(program)) {}

    // Runs `du -Hsk path` (an argument list, never a shell) and waits for it without a time limit: a large library
    // takes as long as it takes. A path that is a symbolic link is measured where it leads; links below it are not
    // followed. 0 when the path is not absolute (so it can never be read as an option), when du cannot start,
    // prints no number (a link that leads nowhere), or when `stop` is set before it finishes. Blocks: never on the
    // main thread.
    qint64 bytes(const QString &path, const MeasurementStop *stop = nullptr) const;

    // du's output to bytes: the first tab-separated piece as a whole decimal number of kibibytes, times 1024.
    // Output that is not UTF-8, a piece that is not a number, a negative count or one whose byte count would not
    // fit in 64 bits all give 0.
    static qint64 parseOutput(const QByteArray &output);

private:
    QString m_program;
};

// The size on disk of a folder in bytes, measured by the system's du; 0 on any failure.
inline qint64 diskUsageBytes(const QString &path, const MeasurementStop *stop = nullptr)
{
    return DiskUsage().bytes(path, stop);
}
