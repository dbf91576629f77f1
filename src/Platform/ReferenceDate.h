#pragma once

#include <QDateTime>

// Dates are kept as seconds since 2001-01-01 00:00:00 UTC, the form the stored JSON uses. Keeping the double
// itself (rather than a QDateTime with millisecond precision) makes decoded modes compare equal to the ones written.
namespace ReferenceDate {

constexpr double unixOffset = 978307200.0;
// Far enough back to be before anything that ever happened on this machine.
constexpr double distantPast = -63113904000.0;

double fromDateTime(const QDateTime &dateTime);
QDateTime toDateTime(double secondsSinceReference);

} // namespace ReferenceDate
