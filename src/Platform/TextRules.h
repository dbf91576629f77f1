#pragma once

#include <QRegularExpression>
#include <QString>
#include <QVariant>

// Text rules of the platform the data comes from, shared by every reader and every sorted list.

// Order by Unicode scalar values. UTF-16 code units would put a scalar above U+FFFF (a surrogate pair) before
// U+E000..U+FFFF; this compares code points.
bool scalarLess(const QString &a, const QString &b);

// The platform's plain text order: canonically equal texts are equal (both are compared in NFC), then scalar
// order. Not a localized order, and case-sensitive: callers lower-case first where a list asks for it.
bool textLess(const QString &a, const QString &b);

// A regular expression with the platform's semantics: "\s", "\d", "\w" and "\b" know all of Unicode, and "$"
// and "." know every line terminator, so a CRLF line still ends before its "\r". Case-sensitive.
QRegularExpression icuRegex(const QString &pattern);

// Trims spaces (any space separator) and tabs, never line breaks; QString::trimmed() would also take those.
QString trimSpacesAndTabs(const QString &text);

// A list or dictionary read from a foreign file counts only when every element is a text, as a cast of the
// whole collection would on the platform.
bool isStringList(const QVariant &value);
bool isStringMap(const QVariant &value);
