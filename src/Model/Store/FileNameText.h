#pragma once

#include <QString>

#include <string_view>

// Appends the text of a file name's bytes; false when they are not UTF-8. A byte that is not part of a UTF-8
// sequence becomes a lone surrogate (U+DC80 to U+DCFF), which no UTF-8 name decodes to: names that differ in their
// bytes never share a text, so one bundle's id never names another. Such a text does not encode back to its bytes,
// so its bundle is listed but never renamed. A leading byte-order mark is part of the name (QString::fromUtf8 drops
// it).
bool appendFileName(QString &text, std::string_view bytes);
