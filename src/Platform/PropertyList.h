#pragma once

#include <QVariantMap>

#include <optional>

// Reads property lists (XML and binary) owned by other programs. A missing, oversized, unreadable or malformed
// file, or one whose top level is not a dictionary, gives no result; nothing here reports an error.
namespace PropertyList {

// Info.plist files are a few kilobytes; anything far larger is not one we want to parse.
constexpr qint64 maxFileSize = 8 * 1024 * 1024;

// Dictionaries become QVariantMap, arrays QVariantList, strings QString, integers qint64, reals double,
// booleans bool, dates QDateTime (UTC), data QByteArray.
std::optional<QVariantMap> readDictionary(const QString &path);
std::optional<QVariantMap> parseDictionary(const QByteArray &bytes);

// Writes a dictionary as an XML or binary property list (used to build fixture trees and sample libraries).
bool writeDictionary(const QString &path, const QVariantMap &dictionary, bool binary = false);

} // namespace PropertyList
