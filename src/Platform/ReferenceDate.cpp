/*
 * Converts between a QDateTime and seconds since the reference date by shifting epoch milliseconds
 * by unixOffset.
 */
#include "Platform/ReferenceDate.h"

#include <cmath>

namespace ReferenceDate {

double fromDateTime(const QDateTime &dateTime)
{
    return double(dateTime.toMSecsSinceEpoch()) / 1000.0 - unixOffset;
}

QDateTime toDateTime(double secondsSinceReference)
{
    // Rounds to whole milliseconds, so anything finer is lost.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((secondsSinceReference + unixOffset) * 1000.0)),
                                          Qt::UTC);
}

} // namespace ReferenceDate
