#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <variant>

// The ten interface languages, in the order of the language picker.
enum class Lang { en, hr, de, es, fr, it, pt, nl, pl, ja };

namespace Langs {
QList<Lang> allCases();
QString code(Lang lang); // the two-letter code: raw value and id
QString displayName(Lang lang);
std::optional<Lang> fromCode(const QString &code); // exact, case-sensitive
} // namespace Langs

inline size_t qHash(Lang lang, size_t seed = 0) { return qHash(Langs::code(lang), seed); }

// The key of every user-visible text. The cases, their order and every language's text come from one table.
enum class LKey {
#define VELMOR_TEXT(key, en, hr, de, es, fr, it, pt, nl, pl, ja) key,
#include "LocalizationTable.inc"
#undef VELMOR_TEXT
};

inline size_t qHash(LKey key, size_t seed = 0) { return qHash(int(key), seed); }

namespace LKeys {
QList<LKey> allCases();
QString name(LKey key); // the case name, as written in the table
} // namespace LKeys

// One text in the six languages of the main table.
struct Tr {
    QString en, hr, de, es, fr, it;
};

using MainTable = QHash<LKey, Tr>;
using ExtraTables = QHash<Lang, QHash<LKey, QString>>;

// The compiled-in tables: the main one for en, hr, de, es, fr, it, and the extra maps for pt, nl, pl, ja.
const MainTable &LTABLE();
const ExtraTables &EXTRA();

// The text of a key in a language: the extra map of the language first, then the main table's field for the
// language (English for a language the main table has no field for), and "?" with the key's name when the main
// table has no row.
QString loc(LKey key, Lang lang);
QString locIn(const MainTable &main, const ExtraTables &extra, LKey key, Lang lang);

// Fills "%d" and "%@" in order, in one pass: an argument is never read as a format, so a name holding "%@" or
// "%1" is shown as it stands. Placeholders without an argument are left as they are; surplus arguments are ignored.
using FormatArg = std::variant<qint64, QString>;
QString formatText(const QString &text, std::initializer_list<FormatArg> args);
QString formatText(const QString &text, const QList<FormatArg> &args);

// The marks that join the parts of a message, as each language writes them: between sentences (Japanese puts none
// after "。"), after a name that labels what follows (French a no-break space before ":", Japanese "："), and
// between a name and what is said of it.
enum class Joint { sentence, label, dash };
QString jointText(Joint joint, Lang lang);

// Why a file operation failed: the common reasons in the language's own words, any other as the system words it.
QString systemReason(int error, Lang lang);

inline QString locf(LKey key, Lang lang, std::initializer_list<FormatArg> args)
{
    return formatText(loc(key, lang), args);
}
