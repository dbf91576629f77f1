/*
 * Reads an exported plug-in list: read loads at most maxFileSize bytes through BoundedRead, and
 * parse accepts only a JSON array whose elements are all objects, giving nullopt for anything
 * else.
 */
#include "Model/Types/PluginListFile.h"

#include "Platform/BoundedRead.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace PluginListFile {

std::optional<QJsonArray> parse(const QByteArray &data)
{
    // The size bound holds for parse called on its own too.
    if (data.size() > maxFileSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QJsonArray elements = document.array();
    for (const QJsonValue &element : std::as_const(elements)) {
        if (!element.isObject())
            return std::nullopt;
    }
    return elements;
}

std::optional<QJsonArray> read(const QString &filePath)
{
    const std::optional<QByteArray> data = BoundedRead::whole(filePath, maxFileSize);
    if (!data)
        return std::nullopt;
    return parse(*data);
}

} // namespace PluginListFile
