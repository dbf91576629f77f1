#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

template <typename T>
std::optional<T> typed(const std::optional<DefaultsValue> &value)
{
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
}

// Data values are wrapped so they cannot be mistaken for texts: {"data": "<base64>"}.
const QString dataTag = QStringLiteral("data");

QJsonValue toJson(const DefaultsValue &value)
{
    return std::visit(
        [](const auto &v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QStringList>)
                return QJsonArray::fromStringList(v);
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QJsonObject{{dataTag, QString::fromLatin1(v.toBase64())}};
            else
                return QJsonValue(v);
        },
        value);
}

std::optional<DefaultsValue> fromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double:
        return json.toDouble();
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
        if (object.size() != 1 || !object.value(dataTag).isString())
            return std::nullopt;
        return QByteArray::fromBase64(object.value(dataTag).toString().toLatin1());
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<bool> UserDefaults::boolean(const QString &key) const { return typed<bool>(value(key)); }
std::optional<double> UserDefaults::number(const QString &key) const { return typed<double>(value(key)); }
std::optional<QString> UserDefaults::string(const QString &key) const { return typed<QString>(value(key)); }
std::optional<QStringList> UserDefaults::stringArray(const QString &key) const { return typed<QStringList>(value(key)); }
std::optional<QByteArray> UserDefaults::data(const QString &key) const { return typed<QByteArray>(value(key)); }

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
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value of an unknown form does not cost the user the others.
        if (const auto value = fromJson(it.value()))
            MemoryUserDefaults::setValue(it.key(), *value);
    }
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
        QFile::remove(damagedCopyPath());
        QFile::copy(m_path, damagedCopyPath());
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
