#pragma once

#include <QByteArrayView>
#include <QVariantMap>

#include <optional>

// Reads property lists (XML and binary) owned by other programs. A missing, oversized, unreadable or malformed
// file, or one whose top level is not a dictionary, gives no result; nothing here reports an error.
namespace PropertyList {

// Info.plist files are a few kilobytes; anything far larger is not one we want to parse.
constexpr qint64 maxFileSize = 8 * 1024 * 1024;

// libplist reads binary lists and frees every list recursively, a stack frame per level of nesting, so a list
// nested some 100,000 levels deep, well within maxFileSize, runs the thread out of stack. Nesting cannot go deeper
// than the number of arrays and dictionaries a list holds, and real Info.plist files hold far fewer than this.
constexpr qint64 maxContainers = 4096;
// False when the bytes may hold more than maxContainers arrays and dictionaries: they are not handed to libplist.
bool fewEnoughContainers(QByteArrayView bytes);
// libplist 2.2 stops the program (a failed assertion) when it hands out a dictionary key that holds a NUL
// character, as a binary list can write one. False when a dictionary of a binary list has a key that is not text,
// or text with a NUL character, or when objects of the list lie out of place or overlap so that checking would take
// more than a pass over the bytes: such bytes are not handed to libplist.
bool dictionaryKeysAreText(QByteArrayView bytes);
// Whether the bytes may be handed to libplist: not empty, within maxFileSize, and passing both checks above.
bool fitForFullReader(QByteArrayView bytes);

// Dictionaries become QVariantMap, arrays QVariantList, strings QString, integers qint64, reals double,
// booleans bool, dates QDateTime (UTC), data QByteArray.
std::optional<QVariantMap> readDictionary(const QString &path);
std::optional<QVariantMap> parseDictionary(const QByteArray &bytes);

// Writes a dictionary as an XML or binary property list (used to build fixture trees and sample libraries).
bool writeDictionary(const QString &path, const QVariantMap &dictionary, bool binary = false);

} // namespace PropertyList
