#include "Platform/DiskUsage.h"

#include <QProcess>
#include <QStringDecoder>

#include <limits>

namespace {

// How often a waiting measurement looks at its stop flag.
constexpr int stopPollMs = 50;

} // namespace

qint64 DiskUsage::bytes(const QString &path, const MeasurementStop *stop) const
{
    if (!path.startsWith(QLatin1Char('/')))
        return 0;
    if (stop && stop->stopped())
        return 0;

    QProcess du;
    // du reports every unreadable sub-folder on standard error; nobody reads it, so it must not fill a pipe.
    du.setStandardErrorFile(QProcess::nullDevice());
    du.setStandardInputFile(QProcess::nullDevice());
    // -H: a folder that is itself a link (a library moved to another disk and linked back) is measured where it
    // leads; links inside it still count as themselves.
    du.start(m_program, {QStringLiteral("-Hsk"), path}, QIODevice::ReadOnly);
    if (!du.waitForStarted(-1))
        return 0;

    // No overall time limit (QProcess's default 30 s would cut a large library short), but a stop is heard
    // within one poll.
    while (!du.waitForFinished(stopPollMs)) {
        if (du.state() == QProcess::NotRunning)
            break;
        if (stop && stop->stopped()) {
            du.kill();
            du.waitForFinished(-1);
            return 0;
        }
    }
    if (stop && stop->stopped())
        return 0;
    // The exit status is not looked at: du prints its total even when some sub-folders were unreadable.
    return parseOutput(du.readAllStandardOutput());
}

qint64 DiskUsage::parseOutput(const QByteArray &output)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return 0;

    QStringView piece;
    for (const QStringView part : QStringView(text).tokenize(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
        piece = part;
        break;
    }
    if (piece.isEmpty())
        return 0;

    // An optional sign, then ASCII digits only: anything else is not du's count.
    qsizetype at = 0;
    bool negative = false;
    if (piece[0] == QLatin1Char('+') || piece[0] == QLatin1Char('-')) {
        negative = piece[0] == QLatin1Char('-');
        ++at;
    }
    if (at == piece.size())
        return 0;
    constexpr qint64 maxKibibytes = std::numeric_limits<qint64>::max() / 1024;
    qint64 kibibytes = 0;
    for (; at < piece.size(); ++at) {
        const char16_t c = piece[at].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c - u'0';
        if (kibibytes > (maxKibibytes - digit) / 10)
            return 0; // a count no disk holds: not a measurement
        kibibytes = kibibytes * 10 + digit;
    }
    // du never prints a negative count; "-0" is still nothing.
    if (negative)
        return 0;
    return kibibytes * 1024;
}
