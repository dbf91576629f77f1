#pragma once

#include "Localization.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// Figures as the file manager and the calendar show them: byte counts in the words and the decimal sign of the
// interface language, dates in the system's locale.
namespace Formatting {

// Decimal units as the Finder counts them: "Zero KB", "1 byte", "999 bytes", "12 KB" (no decimals), "1.5 MB" (one),
// "2.25 GB" (two, as for TB and PB); trailing zeros are dropped. Other languages write their own units and word for
// bytes in its plural forms ("0 kB", "5 bajtów", "1,5 Mo").
QString bytes(qint64 count, Lang lang);

// Items of a list in a sentence or a line, with the language's own separator between them: "AU, VST, VST3",
// in Japanese "AU、VST、VST3".
QString list(const QStringList &items, Lang lang);

// How long ago or ahead `then` lies from `now`, with named days, weeks, months and years where the language has
// them ("yesterday", "last week") and full unit names otherwise ("3 hours ago", "in 2 days"). Languages without a
// table here read English.
QString relativeDate(const QDateTime &then, const QDateTime &now, const QLocale &locale = QLocale::system());

// The locale that words dates in the interface language: the system's own when it speaks that language (its region's
// order and clock kept), else the language's default locale, so a Polish window never shows "17 Dec 2026".
QLocale localeFor(Lang lang, const QLocale &system = QLocale::system());

// A moment as an abbreviated date and a short time: "Mar 4, 2025, 9:15 AM" in English, the month's short name and
// the order of the locale's long date without the weekday.
QString dateTime(const QDateTime &moment, const QLocale &locale = QLocale::system());
// The same in the interface language (see localeFor).
QString dateTime(const QDateTime &moment, Lang lang, const QLocale &system = QLocale::system());

} // namespace Formatting
