#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace {

template <typename T>
std::optional<T> typed(const std::optional<DefaultsValue> &value)
{
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
}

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

// Whatever the file holds comes back as a value; a form this version does not model is kept as read.
DefaultsValue fromJson(const QJsonValue &json)
{
    if (auto typed = typedFromJson(json))
        return *std::move(typed);
    return UnmodelledDefaultsValue{json};
}

// Finds where each member of an object text lies. The JSON reader has judged the text already, so only the extent
// of each value matters here; anything unexpected gives up.
class MemberScanner {
public:
    explicit MemberScanner(const QByteArray &text) : m_text(text) {}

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
                const QJsonArray key
                    = QJsonDocument::fromJson('[' + m_text.sliced(keyStart, m_pos - keyStart) + ']').array();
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
    qsizetype m_pos = 0;
};

// The text of one member as the indented document writes it: four spaces, the key, ": " and the value.
QByteArray memberText(const QString &key, const QJsonValue &value)
{
    const QByteArray document = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Indented);
    // "{\n" + member + "\n}\n"
    return document.sliced(2, document.size() - 5);
}

} // namespace

std::optional<QList<std::pair<QString, QByteArray>>> jsonObjectMemberTexts(const QByteArray &json)
{
    return MemberScanner(json).members();
}

std::optional<bool> UserDefaults::boolean(const QString &key) const { return typed<bool>(value(key)); }
std::optional<double> UserDefaults::number(const QString &key) const { return typed<double>(value(key)); }
std::optional<QString> UserDefaults::string(const QString &key) const { return typed<QString>(value(key)); }
std::optional<QStringList> UserDefaults::stringArray(const QString &key) const { return typed<QStringList>(value(key)); }
std::optional<QByteArray> UserDefaults::data(const QString &key) const { return typed<QByteArray>(value(key)); }
std::optional<StringMap> UserDefaults::stringMap(const QString &key) const { return typed<StringMap>(value(key)); }

std::optional<double> UserDefaults::date(const QString &key) const
{
    if (const auto stored = typed<DefaultsDate>(value(key)))
        return stored->secondsSinceReferenceDate;
    return std::nullopt;
}

std::optional<DefaultsValue> MemoryUserDefaults::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

void MemoryUserDefaults::setValue(const QString &key, const DefaultsValue &value)
{
    m_values.insert(key, value);
    ++m_writes;
}

void MemoryUserDefaults::remove(const QString &key)
{
    m_values.remove(key);
    ++m_writes;
}

JsonFileUserDefaults::JsonFileUserDefaults(QString filePath)
    : m_path(std::move(filePath))
{
    load();
}

QString JsonFileUserDefaults::standardFilePath()
{
    const QString overridden = qEnvironmentVariable("VELMOR_DEFAULTS");
    if (!overridden.isEmpty())
        return overridden;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Velmor/defaults.json");
}

void JsonFileUserDefaults::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_damaged = true;
        return;
    }
    QJsonParseError error;
    const QByteArray bytes = file.readAll();
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_damaged = true;
        return;
    }
    const QJsonObject object = document.object();
    // A value of a form this version does not know is kept as read, so the next write does not drop it.
    for (auto it = object.begin(); it != object.end(); ++it)
        MemoryUserDefaults::setValue(it.key(), fromJson(it.value()));
    // A key written twice is kept as the one value the document took for it.
    for (const auto &[key, text] : jsonObjectMemberTexts(bytes).value_or(QList<std::pair<QString, QByteArray>>())) {
        const QJsonArray read = QJsonDocument::fromJson('[' + text + ']').array();
        if (read.size() == 1 && read.first() == object.value(key))
            m_readText.insert(key, text);
    }
}

void JsonFileUserDefaults::setValue(const QString &key, const DefaultsValue &value)
{
    MemoryUserDefaults::setValue(key, value);
    m_readText.remove(key);
    save();
}

void JsonFileUserDefaults::remove(const QString &key)
{
    MemoryUserDefaults::remove(key);
    m_readText.remove(key);
    save();
}

void JsonFileUserDefaults::save()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_damaged && !m_damagedKept) {
        // The damaged file is replaced only once its copy exists; until then changes live in memory for this run
        // and the copy is tried again at the next write.
        if (QFileInfo::exists(m_path)) {
            QFile::remove(damagedCopyPath());
            if (!QFile::copy(m_path, damagedCopyPath()))
                return;
        }
        m_damagedKept = true;
    }
    // Written member by member in the indented document's form, so a value read from the file can go back as its
    // own text.
    QByteArray bytes = "{\n";
    const QStringList all = keys();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString &key = all[i];
        const auto read = m_readText.constFind(key);
        if (read != m_readText.cend())
            bytes += memberText(key, QJsonValue()).chopped(4) + *read;
        else
            bytes += memberText(key, toJson(*value(key)));
        bytes += i + 1 < all.size() ? ",\n" : "\n";
    }
    bytes += "}\n";
    // Saving never reports a failure; the value stays in memory for this run. QSaveFile::commit() does not see a
    // failed final flush, so flush first: a full disk must never replace the good file with a truncated one.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

std::shared_ptr<UserDefaults> standardUserDefaults()
{
    static const std::shared_ptr<UserDefaults> defaults
        = std::make_shared<JsonFileUserDefaults>(JsonFileUserDefaults::standardFilePath());
    return defaults;
}
