#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

// A stored value keeps its type across a restart: a list of one text stays a list, false stays a boolean.
// (Qt's INI settings on Linux turn a one-element list into a text and false into "false", which would lose a
// user's only custom folder and switch automatic refresh back on.)
using StringMap = QMap<QString, QString>;

// A moment, as seconds since 2001-01-01 00:00:00 UTC (see ReferenceDate); its own type so it is never read as a
// plain number.
struct DefaultsDate {
    double secondsSinceReferenceDate = 0;
    bool operator==(const DefaultsDate &) const = default;
};

// A stored value of a form this version does not model (a number list, a dictionary of numbers, a value a newer
// version wrote). It is kept exactly as read, so rewriting the file for another key does not lose it.
struct UnmodelledDefaultsValue {
    QJsonValue json;
    bool operator==(const UnmodelledDefaultsValue &) const = default;
};

using DefaultsValue
    = std::variant<bool, double, QString, QStringList, QByteArray, StringMap, DefaultsDate, UnmodelledDefaultsValue>;

// The application's user defaults. Getters tell an absent key from a value of another type.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const DefaultsValue &value) = 0;
    virtual void remove(const QString &key) = 0;

    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QStringList> stringArray(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    // A dictionary of texts to texts.
    std::optional<StringMap> stringMap(const QString &key) const;
    // Seconds since 2001-01-01 00:00:00 UTC (ReferenceDate).
    std::optional<double> date(const QString &key) const;
    bool contains(const QString &key) const { return value(key).has_value(); }

    void setBool(const QString &key, bool v) { setValue(key, v); }
    void setNumber(const QString &key, double v) { setValue(key, v); }
    void setString(const QString &key, const QString &v) { setValue(key, v); }
    void setStringArray(const QString &key, const QStringList &v) { setValue(key, v); }
    void setData(const QString &key, const QByteArray &v) { setValue(key, v); }
    void setStringMap(const QString &key, const StringMap &v) { setValue(key, v); }
    void setDate(const QString &key, double secondsSinceReferenceDate)
    {
        setValue(key, DefaultsDate{secondsSinceReferenceDate});
    }
};

// Kept in memory only; for tests and benchmarks.
class MemoryUserDefaults : public UserDefaults {
public:
    std::optional<DefaultsValue> value(const QString &key) const override;
    void setValue(const QString &key, const DefaultsValue &value) override;
    void remove(const QString &key) override;

    // How many writes (sets and removes) happened; tests use it to tell that nothing was written.
    int writeCount() const { return m_writes; }
    QStringList keys() const { return m_values.keys(); }

private:
    QMap<QString, DefaultsValue> m_values;
    int m_writes = 0;
};

// Kept in one JSON file, rewritten atomically on every change. A damaged file is ignored (defaults are used)
// and copied aside before the first write replaces it, so nothing the user had is lost: while the copy cannot be
// made, the damaged file is left alone and changes are kept in memory only.
//
// Forms in the file: true/false, numbers, texts and lists of texts as themselves; data as {"data": "<base64>"};
// a date as {"date": <seconds since 2001-01-01>}; a dictionary of texts as a plain object of texts, except a
// one-entry dictionary whose key is "data" (it would read as data), written as {"stringMap": {...}}.
class JsonFileUserDefaults : public MemoryUserDefaults {
public:
    explicit JsonFileUserDefaults(QString filePath);

    // $XDG_CONFIG_HOME/Velmor/defaults.json, or ~/.config/Velmor/defaults.json; VELMOR_DEFAULTS overrides it.
    static QString standardFilePath();

    void setValue(const QString &key, const DefaultsValue &value) override;
    void remove(const QString &key) override;

    const QString &filePath() const { return m_path; }
    // True when the file existed but could not be read; its copy is at damagedCopyPath() once written.
    bool wasDamaged() const { return m_damaged; }
    // True once the damaged file has been copied aside (and may therefore be replaced).
    bool damagedCopyKept() const { return m_damagedKept; }
    QString damagedCopyPath() const { return m_path + QStringLiteral(".damaged"); }

private:
    void load();
    void save();

    QString m_path;
    // The JSON text of each value as the file held it, for the keys not set or removed since: JSON numbers are
    // wider than a double (9223372036854775807, -0.0, 123456789012345678901) and a value this version does not
    // use goes back exactly as another version wrote it.
    QHash<QString, QByteArray> m_readText;
    bool m_damaged = false;
    bool m_damagedKept = false;
};

// The members of a JSON object text in their order, each key (decoded) with its value's text exactly as written;
// nothing when the text is not a single JSON object.
std::optional<QList<std::pair<QString, QByteArray>>> jsonObjectMemberTexts(const QByteArray &json);

// The process's one standard defaults file (JsonFileUserDefaults::standardFilePath()), shared by every long-lived
// object that keeps state there: two objects each holding its own copy of the file would write over each other's
// keys. Created on first use.
std::shared_ptr<UserDefaults> standardUserDefaults();
