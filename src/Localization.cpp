/*
 * Builds the app's text tables from LocalizationTable.inc, where each row gives a key, its name
 * and ten texts in the order en, hr, de, es, fr, it, pt, nl, pl, ja. LTABLE keeps the first six
 * languages as one Tr record per key, and EXTRA keeps pt, nl, pl and ja in one hash per language.
 * loc and locIn look in the extra tables first and then in the main one. The file also gives each
 * language's joining punctuation, reasons for errno values, and placeholder filling for formatted
 * texts.
 */
#include "Localization.h"

#include <cerrno>
#include <cstring>

namespace {

// texts is indexed by int(Lang), so the column order in the macro below has to follow the Lang
// values 0 to 9.
struct Row {
    LKey key;
    const char *name;
    const char *texts[10];
};

// LKeys::name reads rows[int(key)], so the .inc has to list its keys in the order of their LKey
// values.
const Row rows[] = {
#define VELMOR_TEXT(key, en, hr, de, es, fr, it, pt, nl, pl, ja) {LKey::key, #key, {en, hr, de, es, fr, it, pt, nl, pl, ja}},
#include "LocalizationTable.inc"
#undef VELMOR_TEXT
};

// The languages Tr has no field for; EXTRA builds one hash for each of them.
constexpr Lang extraLangs[] = {Lang::pt, Lang::nl, Lang::pl, Lang::ja};

} // namespace

namespace Langs {

QList<Lang> allCases()
{
    return {Lang::en, Lang::hr, Lang::de, Lang::es, Lang::fr, Lang::it, Lang::pt, Lang::nl, Lang::pl, Lang::ja};
}

QString code(Lang lang)
{
    static const char *const codes[] = {"en", "hr", "de", "es", "fr", "it", "pt", "nl", "pl", "ja"};
    // Indexed by the enum's value, for example Lang::de gives "de".
    return QString::fromLatin1(codes[int(lang)]);
}

QString displayName(Lang lang)
{
    static const char *const names[] = {"English",  "Hrvatski", "Deutsch",    "Español", "Français",
                                        "Italiano", "Português", "Nederlands", "Polski",  "日本語"};
    return QString::fromUtf8(names[int(lang)]);
}

// A linear scan with a case-sensitive match, so "DE" gives nullopt.
std::optional<Lang> fromCode(const QString &code)
{
    for (Lang lang : allCases()) {
        if (Langs::code(lang) == code)
            return lang;
    }
    return std::nullopt;
}

} // namespace Langs

namespace LKeys {

QList<LKey> allCases()
{
    QList<LKey> keys;
    for (const Row &row : rows)
        keys.append(row.key);
    return keys;
}

QString name(LKey key)
{
    return QString::fromLatin1(rows[int(key)].name);
}

} // namespace LKeys

const MainTable &LTABLE()
{
    // Built once, on the first call, and kept for the life of the process.
    static const MainTable table = [] {
        MainTable result;
        for (const Row &row : rows) {
            const auto text = [&row](Lang lang) { return QString::fromUtf8(row.texts[int(lang)]); };
            result.insert(row.key, Tr{text(Lang::en), text(Lang::hr), text(Lang::de), text(Lang::es), text(Lang::fr),
                                      text(Lang::it)});
        }
        return result;
    }();
    return table;
}

const ExtraTables &EXTRA()
{
    static const ExtraTables tables = [] {
        ExtraTables result;
        for (Lang lang : extraLangs) {
            QHash<LKey, QString> &map = result[lang];
            for (const Row &row : rows)
                map.insert(row.key, QString::fromUtf8(row.texts[int(lang)]));
        }
        return result;
    }();
    return tables;
}

QString locIn(const MainTable &main, const ExtraTables &extra, LKey key, Lang lang)
{
    // For pt, nl, pl and ja the extra hash answers. Other languages have no map there and fall
    // through to the main table.
    if (const auto map = extra.constFind(lang); map != extra.cend()) {
        if (const auto text = map->constFind(key); text != map->cend())
            return *text;
    }
    const auto row = main.constFind(key);
    // A key missing from every table shows as "?" plus its name, for example "?reasonDenied", so
    // the gap is visible on screen.
    if (row == main.cend())
        return QLatin1Char('?') + LKeys::name(key);
    switch (lang) {
    case Lang::en: return row->en;
    case Lang::hr: return row->hr;
    case Lang::de: return row->de;
    case Lang::es: return row->es;
    case Lang::fr: return row->fr;
    case Lang::it: return row->it;
    // A language in neither table falls back to English.
    default: return row->en;
    }
}

QString loc(LKey key, Lang lang)
{
    return locIn(LTABLE(), EXTRA(), key, lang);
}

QString jointText(Joint joint, Lang lang)
{
    switch (joint) {
    // Japanese joins sentences with nothing and uses a fullwidth colon for labels and dashes.
    // French puts a no-break space before its colon.
    case Joint::sentence: return lang == Lang::ja ? QString() : QStringLiteral(" ");
    case Joint::label:
        if (lang == Lang::fr)
            return QStringLiteral("\u00a0: ");
        return lang == Lang::ja ? QStringLiteral("\uff1a") : QStringLiteral(": ");
    case Joint::dash: return lang == Lang::ja ? QStringLiteral("\uff1a") : QStringLiteral(" - ");
    }
    // Reached only by a Joint value outside the named cases.
    return QStringLiteral(" ");
}

QString systemReason(int error, Lang lang)
{
    switch (error) {
    case EACCES:
    case EPERM: return loc(LKey::reasonDenied, lang);
    case ENOENT:
    case ENOTDIR: return loc(LKey::reasonMissing, lang);
    case ENOSPC:
    case EDQUOT: return loc(LKey::reasonDiskFull, lang);
    case EROFS: return loc(LKey::reasonReadOnly, lang);
    case EEXIST: return loc(LKey::reasonTaken, lang);
    case EISDIR: return loc(LKey::reasonIsFolder, lang);
    case EFBIG: return loc(LKey::reasonTooLarge, lang);
    // Any other errno gives the system's own message from strerror, which is not looked up in the
    // tables.
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

namespace {

// Both %d and %@ take the next argument whatever its kind, and %% gives one %. For example, "%d of
// %@, 100%%" with {3, "five"} gives "3 of five, 100%". Once the arguments run out, a placeholder
// is copied as written, and so is a lone % at the end.
QString fillPlaceholders(const QString &text, const FormatArg *next, const FormatArg *end)
{
    QString result;
    result.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar kind = text[i + 1];
            if ((kind == QLatin1Char('d') || kind == QLatin1Char('@')) && next != end) {
                std::visit(
                    [&result](const auto &value) {
                        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                            result += value;
                        else
                            result += QString::number(value);
                    },
                    *next++);
                // Skips the placeholder's second character, which has been handled.
                ++i;
                continue;
            }
            if (kind == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace

QString formatText(const QString &text, std::initializer_list<FormatArg> args)
{
    return fillPlaceholders(text, args.begin(), args.end());
}

QString formatText(const QString &text, const QList<FormatArg> &args)
{
    return fillPlaceholders(text, args.constData(), args.constData() + args.size());
}
