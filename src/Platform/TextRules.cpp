/*
 * Text comparison, regex construction, blank trimming and element-type checks for collections read
 * from foreign files. textLess puts both texts in NFC and then defers to scalarLess; the other
 * functions stand alone.
 */
#include "Platform/TextRules.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

bool scalarLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = a[i];
        const QChar cb = b[i];
        if (ca == cb)
            continue;
        // A surrogate (a scalar above U+FFFF) outranks every other BMP unit from U+D800 upward.
        const auto rank = [](QChar c) { return c.isSurrogate() ? 0x10FFFFu + c.unicode() : uint(c.unicode()); };
        // E.g. U+10000 begins with unit 0xD800, ranked 0x10FFFF + 0xD800, so it sorts after
        // U+FFFF, ranked 0xFFFF.
        return rank(ca) < rank(cb);
    }
    // A strict prefix sorts first ("ab" before "abc"); equal texts give false.
    return a.size() < b.size();
}

bool textLess(const QString &a, const QString &b)
{
    return scalarLess(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

QRegularExpression icuRegex(const QString &pattern)
{
    // The "(*ANY)" verb makes every Unicode line terminator count as a newline for "$" and ".".
    return QRegularExpression(QStringLiteral("(*ANY)") + pattern, QRegularExpression::UseUnicodePropertiesOption);
}

QString trimSpacesAndTabs(const QString &text)
{
    const auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    // Stops at begin, so an all-blank text gives an empty result.
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isStringList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return true;
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    // An empty list passes, since all_of holds on no elements; an empty map passes likewise.
    const QVariantList list = value.toList();
    return std::all_of(list.cbegin(), list.cend(),
                       [](const QVariant &element) { return element.typeId() == QMetaType::QString; });
}

bool isStringMap(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    return std::all_of(map.cbegin(), map.cend(),
                       [](const QVariant &element) { return element.typeId() == QMetaType::QString; });
}
