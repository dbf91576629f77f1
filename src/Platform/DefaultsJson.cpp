#include "Platform/DefaultsJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>

namespace DefaultsJson {

namespace {

// Values that JSON has no form of are wrapped in a one-entry object whose key names the type, so they cannot be
// mistaken for texts or numbers: {"data": "<base64>"}, {"date": <seconds since 2001-01-01>}. A dictionary of
// texts is a plain object of texts; only the one dictionary that would read as data is wrapped as well.
const QString dataTag = QStringLiteral("data");
const QString dateTag = QStringLiteral("date");
const QString stringMapTag = QStringLiteral("stringMap");

QJsonObject stringMapObject(const StringMap &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

std::optional<StringMap> stringMapFrom(const QJsonObject &object)
{
    StringMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

} // namespace

QJsonValue toJson(const DefaultsValue &value)
{
    return std::visit(
        [](const auto &v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QStringList>)
                return QJsonArray::fromStringList(v);
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QJsonObject{{dataTag, QString::fromLatin1(v.toBase64())}};
            else if constexpr (std::is_same_v<T, StringMap>) {
                if (v.size() == 1 && v.firstKey() == dataTag)
                    return QJsonObject{{stringMapTag, stringMapObject(v)}};
                return stringMapObject(v);
            } else if constexpr (std::is_same_v<T, DefaultsDate>)
                return QJsonObject{{dateTag, v.secondsSinceReferenceDate}};
            else if constexpr (std::is_same_v<T, UnmodelledDefaultsValue>)
                return v.json;
            else
                return QJsonValue(v);
        },
        value);
}

namespace {

QJsonValue writtenAndReadBack(double number)
{
    const QByteArray written = QJsonDocument(QJsonArray{number}).toJson(QJsonDocument::Compact);
    return QJsonDocument::fromJson(written).array().first();
}

std::optional<DefaultsValue> typedFromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double: {
        // A whole number beyond 2^53 may not survive as a double: it would be rounded, or written back in another
        // form (-2293372036854775808 comes back as -2293372036854775800). Such a number is kept as read.
        const double number = json.toDouble();
        if (std::fabs(number) >= 9007199254740992.0 && writtenAndReadBack(number) != json)
            return std::nullopt;
        return number;
    }
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Array: {
        QStringList list;
        for (const QJsonValue &element : json.toArray()) {
            if (!element.isString())
                return std::nullopt;
            list.append(element.toString());
        }
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        if (object.size() == 1) {
            const QJsonValue only = object.begin().value();
            if (object.begin().key() == dataTag && only.isString())
                return QByteArray::fromBase64(only.toString().toLatin1());
            if (object.begin().key() == dateTag && only.isDouble())
                return DefaultsDate{only.toDouble()};
            if (object.begin().key() == stringMapTag && only.isObject()) {
                if (auto map = stringMapFrom(only.toObject()))
                    return *map;
                return std::nullopt;
            }
        }
        if (auto map = stringMapFrom(object))
            return *map;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

DefaultsValue fromJson(const QJsonValue &json)
{
    if (auto typed = typedFromJson(json))
        return *std::move(typed);
    return UnmodelledDefaultsValue{json};
}

namespace {

const QByteArray utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The length of the UTF-8 byte-order marks a text begins with. An editor or a tool that adds its own mark in front
// of one already there leaves several; the file is read all the same, by the reader of texts as by the JSON reader.
qsizetype leadingByteOrderMarks(const QByteArray &text)
{
    qsizetype at = 0;
    while (QByteArrayView(text).sliced(at).startsWith(utf8Bom))
        at += utf8Bom.size();
    return at;
}

// Finds where each member of an object text lies. The JSON reader has judged the text already, so only the extent
// of each value matters here; anything unexpected gives up.
class MemberScanner {
public:
    // Byte-order marks before the object are passed over, as the file's reader passes over them.
    explicit MemberScanner(const QByteArray &text) : m_text(text), m_pos(leadingByteOrderMarks(text)) {}

    std::optional<QList<std::pair<QString, QByteArray>>> members()
    {
        QList<std::pair<QString, QByteArray>> result;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (!take('}')) {
            for (;;) {
                const qsizetype keyStart = m_pos;
                if (!skipString())
                    return std::nullopt;
                const QJsonArray key = QJsonDocument::fromJson('[' + keyText(keyStart) + ']').array();
                if (key.size() != 1 || !key.first().isString())
                    return std::nullopt;
                skipSpace();
                if (!take(':'))
                    return std::nullopt;
                skipSpace();
                const qsizetype valueStart = m_pos;
                if (!skipValue())
                    return std::nullopt;
                result.append({key.first().toString(), m_text.sliced(valueStart, m_pos - valueStart)});
                skipSpace();
                if (take('}'))
                    break;
                if (!take(','))
                    return std::nullopt;
                skipSpace();
            }
        }
        skipSpace();
        if (m_pos != m_text.size())
            return std::nullopt;
        return result;
    }

private:
    // The key's text from its opening quote on. Qt's reader drops a byte-order mark that begins a text, as its
    // UTF-8 decoding does, so such a mark is handed to it as an escape: the key keeps its name.
    QByteArray keyText(qsizetype start) const
    {
        QByteArray text = m_text.sliced(start, m_pos - start);
        if (text.sliced(1).startsWith(utf8Bom))
            text.replace(1, utf8Bom.size(), QByteArrayLiteral("\\ufeff"));
        return text;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? 0 : m_text.at(m_pos); }
    bool take(char c)
    {
        if (peek() != c || atEnd())
            return false;
        ++m_pos;
        return true;
    }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }
    bool skipString()
    {
        if (!take('"'))
            return false;
        while (!atEnd()) {
            const char c = m_text.at(m_pos++);
            if (c == '"')
                return true;
            if (c == '\\')
                ++m_pos;
        }
        return false;
    }
    bool skipValue()
    {
        if (peek() == '"')
            return skipString();
        if (peek() == '{' || peek() == '[') {
            int depth = 0;
            while (!atEnd()) {
                const char c = peek();
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_pos;
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const qsizetype start = m_pos;
        while (!atEnd() && peek() != ',' && peek() != '}' && peek() != ']' && peek() != ' ' && peek() != '\t'
               && peek() != '\n' && peek() != '\r')
            ++m_pos;
        return m_pos > start;
    }

    const QByteArray &m_text;
    qsizetype m_pos;
};

} // namespace

QByteArray memberText(const QString &key, const QJsonValue &value)
{
    const QByteArray document = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Indented);
    // "{\n" + member + "\n}\n"
    return document.sliced(2, document.size() - 5);
}

QByteArray memberTextOf(const QString &key, const QByteArray &valueText)
{
    return memberText(key, QJsonValue()).chopped(4) + valueText;
}

std::optional<QJsonValue> singleJsonValue(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

QByteArray compactText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

std::optional<DefaultsFileContent> readDefaultsText(const QByteArray &bytes)
{
    const QByteArray text = bytes.sliced(leadingByteOrderMarks(bytes));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    DefaultsFileContent content{document.object(), {}, {}};
    const std::optional<QList<std::pair<QString, QByteArray>>> members = jsonObjectMemberTexts(text);
    if (!members) {
        content.keys = content.object.keys();
        return content;
    }
    // The keys as the text spells them: the object hands a key beginning with a byte-order mark out without it,
    // though it keeps the key under its own name.
    QSet<QString> listed;
    for (const auto &[key, valueText] : *members) {
        if (!content.object.contains(key))
            continue;
        if (!listed.contains(key)) {
            listed.insert(key);
            content.keys.append(key);
        }
        // A key written twice is kept as the one value the document took for it.
        if (singleJsonValue(valueText) == content.object.value(key))
            content.texts.insert(key, valueText);
    }
    if (content.keys.size() != content.object.size())
        content.keys = content.object.keys();
    return content;
}

} // namespace DefaultsJson

std::optional<QList<std::pair<QString, QByteArray>>> jsonObjectMemberTexts(const QByteArray &json)
{
    return DefaultsJson::MemberScanner(json).members();
}
