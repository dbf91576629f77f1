/*
 * Turns byte counts, moments in time and lists into display text for the interface languages. Byte
 * counts take per-language words from a table indexed by the language and scale by powers of 1000.
 * Relative dates pick a phrase table from the locale's language and a unit from thresholds in
 * seconds. Both choose the one, few or many form through the shared plural-rule function. Absolute
 * dates build their pattern from the locale's long date and short time formats.
 */
#include "Views/Kit/Formatting.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace Formatting {

namespace {

// How a language chooses among the forms for one, few and many of a counted word.
enum class PluralRule { english, french, slavicCroatian, slavicPolish, none };

// Returns an index into a three-form array: 0 for one, 1 for few (or plural), 2 for many. Callers
// pass only n ≥ 1.
int formIndex(PluralRule rule, qint64 n)
{
    switch (rule) {
    case PluralRule::english: return n == 1 ? 0 : 1;
    case PluralRule::french: return n <= 1 ? 0 : 1;
    case PluralRule::none: return 0;
    case PluralRule::slavicCroatian:
        // Croatian: 21 gives 0, 22 gives 1, 12 gives 2, 25 gives 2.
        if (n % 10 == 1 && n % 100 != 11)
            return 0;
        return (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14)) ? 1 : 2;
    case PluralRule::slavicPolish:
        // Polish treats only exactly 1 as singular, so 21 gives 2 where Croatian gives 0.
        if (n == 1)
            return 0;
        return (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14)) ? 1 : 2;
    }
    // Returned only for a value outside the enumerators.
    return 1;
}

// The words of byte counts in one language: the Finder's in English, elsewhere the units of the language's locale
// data as Qt has them (French counts in octets) and the word for bytes in its plural forms.
struct ByteWords {
    // Whole text shown for a count of zero, unit included.
    const char *zero;
    // Indexed by formIndex, so languages without a few form repeat the plural.
    const char *bytes[3]; // one, few, many
    // Parallel to the units table in bytes(): index 0 is 10^3 through index 5 at 10^18.
    const char *units[6]; // kilo to exa
    PluralRule plural;
};

const ByteWords &byteWords(Lang lang)
{
    // Indexed by int(lang), so the entries must follow the order of Lang's enumerators.
    static const ByteWords words[] = {
        {"Zero\u00a0KB", {"byte", "bytes", "bytes"}, {"KB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::english},
        {"0\u00a0kB", {"bajt", "bajta", "bajtova"}, {"kB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::slavicCroatian},
        {"0\u00a0kB", {"Byte", "Byte", "Byte"}, {"kB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::english},
        {"0\u00a0kB", {"byte", "bytes", "bytes"}, {"kB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::english},
        {"0\u00a0ko", {"octet", "octets", "octets"}, {"ko", "Mo", "Go", "To", "Po", "Eo"}, PluralRule::french},
        {"0\u00a0kB", {"byte", "byte", "byte"}, {"kB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::english},
        {"0\u00a0kB", {"byte", "bytes", "bytes"}, {"kB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::english},
        {"0\u00a0kB", {"byte", "bytes", "bytes"}, {"kB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::english},
        {"0\u00a0kB", {"bajt", "bajty", "bajtów"}, {"kB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::slavicPolish},
        {"0\u00a0KB", {"バイト", "バイト", "バイト"}, {"KB", "MB", "GB", "TB", "PB", "EB"}, PluralRule::none},
    };
    static_assert(std::size(words) == 10, "one entry per interface language");
    return words[int(lang)];
}

} // namespace

QString bytes(qint64 count, Lang lang)
{
    const ByteWords &words = byteWords(lang);
    // Zero has its own wording and never reaches the plural rule.
    if (count == 0)
        return QString::fromUtf8(words.zero);
    const QString sign = count < 0 ? QStringLiteral("-") : QString();
    // A no-break space: a wrapped or elided line never parts the figure from its unit.
    const QChar unitSpace(0x00A0);
    // The magnitude as a double: exact below 2^53 and a close figure above, which is all a display needs.
    const double magnitude = count < 0 ? -double(count) : double(count);
    if (magnitude < 1000) {
        const qint64 n = qint64(magnitude);
        // Below 1000 the exact count is shown with its plural word; 2 gives the "few" form in
        // Croatian.
        return sign + QString::number(n) + unitSpace + QString::fromUtf8(words.bytes[formIndex(words.plural, n)]);
    }
    struct Unit {
        double size;
        int decimals;
    };
    // Decimal (1000-based) units, each with the number of decimals shown.
    static const Unit units[] = {{1e3, 0}, {1e6, 1}, {1e9, 2}, {1e12, 2}, {1e15, 2}, {1e18, 2}};
    constexpr int unitCount = int(sizeof(units) / sizeof(units[0]));
    int u = 0;
    // Picks the largest unit not above the magnitude, e.g. 1,500,000 gives u = 1 (MB).
    while (u + 1 < unitCount && magnitude >= units[u + 1].size)
        ++u;
    double value = 0;
    for (;; ++u) {
        const double scale = std::pow(10.0, units[u].decimals);
        // Rounds to the unit's decimals: 1,234,567 at 1 decimal gives 1.2.
        value = std::round(magnitude / units[u].size * scale) / scale;
        // 999,999 bytes rounds to 1,000 KB: that is shown as 1 MB.
        if (value < 1000 || u + 1 == unitCount)
            break;
    }
    // The language's decimal sign: "1.5 MB" in English, "1,5 MB" in German.
    QLocale plain(Langs::code(lang));
    // No group separator, so values up to 999 never show one.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = plain.toString(value, 'f', units[u].decimals);
    // Trailing zeros and then a bare decimal sign are dropped: "1.0" becomes "1" and "2.50"
    // becomes "2.5".
    if (units[u].decimals > 0) {
        const QString point = plain.decimalPoint();
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return sign + number + unitSpace + QString::fromUtf8(words.units[u]);
}

namespace {

// Order matters: relativeDate compares units with >= day and steps through them in sequence.
enum Unit { second, minute, hour, day, week, month, year, unitCount };

struct Language {
    const char *now;
    const char *past;   // "%1" is the amount with its unit
    const char *future;
    // yesterday, tomorrow, last week, next week, last month, next month, last year, next year
    const char *named[8];
    // Per unit: the forms for one, few and many (languages without a "few" form repeat the plural).
    const char *forms[unitCount][3];
    // Selects which of the three forms formIndex returns for an amount.
    PluralRule plural;
};

const Language english{
    "now", "%1 ago", "in %1",
    {"yesterday", "tomorrow", "last week", "next week", "last month", "next month", "last year", "next year"},
    {{"second", "seconds", "seconds"}, {"minute", "minutes", "minutes"}, {"hour", "hours", "hours"},
     {"day", "days", "days"}, {"week", "weeks", "weeks"}, {"month", "months", "months"},
     {"year", "years", "years"}},
    PluralRule::english};

const Language german{
    "jetzt", "vor %1", "in %1",
    {"gestern", "morgen", "letzte Woche", "nächste Woche", "letzten Monat", "nächsten Monat", "letztes Jahr",
     "nächstes Jahr"},
    {{"Sekunde", "Sekunden", "Sekunden"}, {"Minute", "Minuten", "Minuten"}, {"Stunde", "Stunden", "Stunden"},
     {"Tag", "Tagen", "Tagen"}, {"Woche", "Wochen", "Wochen"}, {"Monat", "Monaten", "Monaten"},
     {"Jahr", "Jahren", "Jahren"}},
    PluralRule::english};

const Language french{
    "maintenant", "il y a %1", "dans %1",
    {"hier", "demain", "la semaine dernière", "la semaine prochaine", "le mois dernier", "le mois prochain",
     "l’année dernière", "l’année prochaine"},
    {{"seconde", "secondes", "secondes"}, {"minute", "minutes", "minutes"}, {"heure", "heures", "heures"},
     {"jour", "jours", "jours"}, {"semaine", "semaines", "semaines"}, {"mois", "mois", "mois"},
     {"an", "ans", "ans"}},
    PluralRule::french};

const Language spanish{
    "ahora", "hace %1", "dentro de %1",
    {"ayer", "mañana", "la semana pasada", "la próxima semana", "el mes pasado", "el próximo mes", "el año pasado",
     "el próximo año"},
    {{"segundo", "segundos", "segundos"}, {"minuto", "minutos", "minutos"}, {"hora", "horas", "horas"},
     {"día", "días", "días"}, {"semana", "semanas", "semanas"}, {"mes", "meses", "meses"},
     {"año", "años", "años"}},
    PluralRule::english};

const Language italian{
    "ora", "%1 fa", "tra %1",
    {"ieri", "domani", "settimana scorsa", "settimana prossima", "mese scorso", "mese prossimo", "anno scorso",
     "anno prossimo"},
    {{"secondo", "secondi", "secondi"}, {"minuto", "minuti", "minuti"}, {"ora", "ore", "ore"},
     {"giorno", "giorni", "giorni"}, {"settimana", "settimane", "settimane"}, {"mese", "mesi", "mesi"},
     {"anno", "anni", "anni"}},
    PluralRule::english};

const Language portuguese{
    "agora", "há %1", "em %1",
    {"ontem", "amanhã", "semana passada", "próxima semana", "mês passado", "próximo mês", "ano passado",
     "próximo ano"},
    {{"segundo", "segundos", "segundos"}, {"minuto", "minutos", "minutos"}, {"hora", "horas", "horas"},
     {"dia", "dias", "dias"}, {"semana", "semanas", "semanas"}, {"mês", "meses", "meses"},
     {"ano", "anos", "anos"}},
    PluralRule::english};

const Language dutch{
    "nu", "%1 geleden", "over %1",
    {"gisteren", "morgen", "vorige week", "volgende week", "vorige maand", "volgende maand", "vorig jaar",
     "volgend jaar"},
    {{"seconde", "seconden", "seconden"}, {"minuut", "minuten", "minuten"}, {"uur", "uur", "uur"},
     {"dag", "dagen", "dagen"}, {"week", "weken", "weken"}, {"maand", "maanden", "maanden"},
     {"jaar", "jaar", "jaar"}},
    PluralRule::english};

const Language croatian{
    "sada", "prije %1", "za %1",
    {"jučer", "sutra", "prošli tjedan", "sljedeći tjedan", "prošli mjesec", "sljedeći mjesec", "prošle godine",
     "sljedeće godine"},
    {{"sekundu", "sekunde", "sekundi"}, {"minutu", "minute", "minuta"}, {"sat", "sata", "sati"},
     {"dan", "dana", "dana"}, {"tjedan", "tjedna", "tjedana"}, {"mjesec", "mjeseca", "mjeseci"},
     {"godinu", "godine", "godina"}},
    PluralRule::slavicCroatian};

const Language polish{
    "teraz", "%1 temu", "za %1",
    {"wczoraj", "jutro", "w zeszłym tygodniu", "w przyszłym tygodniu", "w zeszłym miesiącu", "w przyszłym miesiącu",
     "w zeszłym roku", "w przyszłym roku"},
    {{"sekundę", "sekundy", "sekund"}, {"minutę", "minuty", "minut"}, {"godzinę", "godziny", "godzin"},
     {"dzień", "dni", "dni"}, {"tydzień", "tygodnie", "tygodni"}, {"miesiąc", "miesiące", "miesięcy"},
     {"rok", "lata", "lat"}},
    PluralRule::slavicPolish};

const Language japanese{
    "今", "%1前", "%1後",
    {"昨日", "明日", "先週", "来週", "先月", "来月", "昨年", "来年"},
    {{"秒", "秒", "秒"}, {"分", "分", "分"}, {"時間", "時間", "時間"}, {"日", "日", "日"},
     {"週間", "週間", "週間"}, {"か月", "か月", "か月"}, {"年", "年", "年"}},
    PluralRule::none};

// Any language not listed, including an unspecified one, falls back to English.
const Language &languageFor(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::German: return german;
    case QLocale::French: return french;
    case QLocale::Spanish: return spanish;
    case QLocale::Italian: return italian;
    case QLocale::Portuguese: return portuguese;
    case QLocale::Dutch: return dutch;
    case QLocale::Croatian: return croatian;
    case QLocale::Polish: return polish;
    case QLocale::Japanese: return japanese;
    default: return english;
    }
}

} // namespace

QString relativeDate(const QDateTime &then, const QDateTime &now, const QLocale &locale)
{
    const Language &lang = languageFor(locale);
    // Equal moments and a moment earlier than now both count as past.
    const qint64 difference = then.secsTo(now); // positive: in the past
    const bool past = difference >= 0;
    const qint64 seconds = std::llabs(difference);
    // Only a zero-second difference reaches this.
    if (seconds < 1)
        return QString::fromUtf8(lang.now);

    // The unit climbs while seconds reach its limit; month and year are counted as 30 and 365
    // days. The year entry is never read, because the loop stops at year.
    static constexpr qint64 limits[unitCount] = {60, 3600, 86400, 7 * 86400, 30 * 86400, 365 * 86400, 0};
    static constexpr qint64 sizes[unitCount] = {1, 60, 3600, 86400, 7 * 86400, 30 * 86400, 365 * 86400};
    int unit = second;
    while (unit < year && seconds >= limits[unit])
        ++unit;
    // Whole units, rounded down: 40 days is month, 40 / 30 = 1.
    const qint64 amount = qMax<qint64>(1, seconds / sizes[unit]);

    // An amount of 1 from day upward takes the named phrase: pairs at (unit - day) * 2, past
    // first. Example: 100,000 s is one day in the past, so "yesterday".
    if (amount == 1 && unit >= day)
        return QString::fromUtf8(lang.named[(unit - day) * 2 + (past ? 0 : 1)]);

    // Digits follow the locale, separate from the Language table chosen above.
    const QString number = locale.toString(amount);
    const QString word = QString::fromUtf8(lang.forms[unit][formIndex(lang.plural, amount)]);
    const QString quantity = number + QLatin1Char(' ') + word;
    // The amount and its word fill the single %1 of the past or future pattern: 90 s in English
    // gives "1 minute ago".
    return QString::fromUtf8(past ? lang.past : lang.future).replace(QLatin1String("%1"), quantity);
}

QString list(const QStringList &items, Lang lang)
{
    // Japanese joins items with the single character given, without a following space.
    return items.join(lang == Lang::ja ? QStringLiteral("\u3001") : QStringLiteral(", "));
}

QLocale localeFor(Lang lang, const QLocale &system)
{
    const QLocale own(Langs::code(lang));
    // The system locale is kept when it speaks the same language, so regional formats apply;
    // otherwise the language's own locale is used.
    return system.language() == own.language() ? system : own;
}

QString dateTime(const QDateTime &moment, Lang lang, const QLocale &system)
{
    return dateTime(moment, localeFor(lang, system));
}

QString dateTime(const QDateTime &moment, const QLocale &locale)
{
    // The locale's long date gives the order of day, month and year; the weekday goes and the month is shortened.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removes the full weekday (dddd), with an optional comma or period and the spaces around it:
    // "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("\\s*d{4}[,.]?\\s*"));
    format.remove(weekday);
    // Full month names become abbreviated, giving "MMM d, yyyy" in the example above.
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    const QString date = locale.toString(moment.date(), format.trimmed());
    // Some locales' short time still carries seconds ("HH:mm:ss"); a short time has none.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}"));
    // Drops seconds with their separator: "h:mm:ss AP" becomes "h:mm AP".
    time.remove(seconds);
    // Japanese sets no Latin comma between the date and the time.
    const QString between = locale.language() == QLocale::Japanese ? QStringLiteral(" ") : QStringLiteral(", ");
    return date + between + locale.toString(moment.time(), time);
}

} // namespace Formatting
