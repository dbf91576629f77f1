/*
 * Reads the trimmed host name, and strips "/" and ":" from a name for file use, falling back to
 * "Mac" when nothing remains.
 */
#include "Platform/HostName.h"

#include <QSysInfo>

namespace HostName {

QString localized() { return QSysInfo::machineHostName().trimmed(); }

QString forFileName(const QString &name)
{
    QString cleaned = name;
    cleaned.remove(QLatin1Char('/'));
    cleaned.remove(QLatin1Char(':'));
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("Mac") : cleaned;
}

} // namespace HostName
