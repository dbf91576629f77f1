#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>

// The top-level text values of a few keys of a property list, read without building the whole tree: a scan reads
// one Info.plist per bundle and needs five texts of it. Plain lists (XML or binary) are read directly; anything
// unusual (comments, CDATA, numeric character references, dates, data, nested containers in a binary list, …)
// goes to the full reader (libplist, as PropertyList uses it), so the answer is always the full reader's.
namespace PlistStrings {

// A text value as the list stores it: UTF-8 bytes, or big-endian UTF-16 code units in a binary list.
struct TextView {
    QByteArrayView bytes;
    bool utf16BigEndian = false;

    // The text; a leading byte-order mark in UTF-16 is not part of it, as in UTF-8.
    QString toString() const;
};

// Fills `values` (one per key, in the order of `keys`): an absent key or a value that is not text gives no value.
// False, with every value reset, when the bytes are not a property list whose top level is a dictionary.
bool read(QByteArrayView bytes, std::span<const QByteArrayView> keys, std::span<std::optional<QString>> values);

// The direct reader alone, for callers that convert only some of the texts: the views point into `bytes`. False
// when it leaves the answer to read(), also when a wanted text is not a plain slice of the bytes (an XML text with
// entities); the values are then unspecified.
bool readDirectly(QByteArrayView bytes, std::span<const QByteArrayView> keys,
                  std::span<std::optional<TextView>> values);

} // namespace PlistStrings
