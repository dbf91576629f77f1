/*
 * The system clock gives the current UTC time as seconds since the reference date.
 */
#include "Platform/Clock.h"

#include "Platform/ReferenceDate.h"

#include <QDateTime>

double SystemClock::now() const
{
    return ReferenceDate::fromDateTime(QDateTime::currentDateTimeUtc());
}
