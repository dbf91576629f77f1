#pragma once

#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The JSON text of the defaults file: values in their stored forms, and each member's text kept as written.
namespace DefaultsJson {

QJsonValue toJson(const DefaultsValue &value);
// Whatever the file holds comes back as a value; a form this version does not model is kept as read.
DefaultsValue fromJson(const QJsonValue &json);
// The text of one member as the indented document writes it: four spaces, the key, ": " and the value.
QByteArray memberText(const QString &key, const QJsonValue &value);
// The text of one member whose value is given as its own JSON text.
QByteArray memberTextOf(const QString &key, const QByteArray &valueText);
// The one JSON value a text stands for; nothing when the text is not exactly one value.
std::optional<QJsonValue> singleJsonValue(const QByteArray &text);
QByteArray compactText(const QJsonValue &value);

// A readable defaults file: its values, and each value's text as written for the keys whose text was found.
struct DefaultsFileContent {
    QJsonObject object;
    QHash<QString, QByteArray> texts;
    QStringList keys; // every key once, as the text spells it
};

std::optional<DefaultsFileContent> readDefaultsText(const QByteArray &bytes);

} // namespace DefaultsJson
