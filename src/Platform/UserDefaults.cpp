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

} // namespace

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
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_damaged = true;
        return;
    }
    const QJsonObject object = document.object();
    // A value of a form this version does not know is kept as read, so the next write does not drop it.
    for (auto it = object.begin(); it != object.end(); ++it)
        MemoryUserDefaults::setValue(it.key(), fromJson(it.value()));
}

void JsonFileUserDefaults::setValue(const QString &key, const DefaultsValue &value)
{
    MemoryUserDefaults::setValue(key, value);
    save();
}

void JsonFileUserDefaults::remove(const QString &key)
{
    MemoryUserDefaults::remove(key);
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
    QJsonObject object;
    for (const QString &key : keys())
        object.insert(key, toJson(*value(key)));
    // Saving never reports a failure; the value stays in memory for this run. QSaveFile::commit() does not see a
    // failed final flush, so flush first: a full disk must never replace the good file with a truncated one.
    QSaveFile file(m_path);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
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
