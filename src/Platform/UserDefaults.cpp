#include "Platform/UserDefaults.h"

#include "Platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

const QByteArray utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// Finds where each member of an object text lies. The JSON reader has judged the text already, so only the extent
// of each value matters here; anything unexpected gives up.
class MemberScanner {
public:
    // A UTF-8 byte-order mark before the object is passed over, as the JSON reader passes over it.
    explicit MemberScanner(const QByteArray &text) : m_text(text), m_pos(text.startsWith(utf8Bom) ? 3 : 0) {}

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
    qsizetype m_pos;
};

// The text of one member as the indented document writes it: four spaces, the key, ": " and the value.
QByteArray memberText(const QString &key, const QJsonValue &value)
{
    const QByteArray document = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Indented);
    // "{\n" + member + "\n}\n"
    return document.sliced(2, document.size() - 5);
}

// The text of one member whose value is given as its own JSON text.
QByteArray memberTextOf(const QString &key, const QByteArray &valueText)
{
    return memberText(key, QJsonValue()).chopped(4) + valueText;
}

// The one JSON value a text stands for; nothing when the text is not exactly one value.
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

// A readable defaults file: its values, and each value's text as written for the keys whose text was found.
struct DefaultsFileContent {
    QJsonObject object;
    QHash<QString, QByteArray> texts;
};

std::optional<DefaultsFileContent> readDefaultsText(const QByteArray &bytes)
{
    const QByteArray text = bytes.startsWith(utf8Bom) ? bytes.sliced(utf8Bom.size()) : bytes;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    DefaultsFileContent content{document.object(), {}};
    // A key written twice is kept as the one value the document took for it.
    for (const auto &[key, valueText] :
         jsonObjectMemberTexts(text).value_or(QList<std::pair<QString, QByteArray>>())) {
        if (singleJsonValue(valueText) == content.object.value(key))
            content.texts.insert(key, valueText);
    }
    return content;
}

// Keeps a damaged file's bytes beside it, under a name no earlier copy has: "<file>.damaged", then
// "<file>.damaged-2" and on. A copy holding the same bytes already is the copy. Nothing when no copy could be made.
std::optional<QString> keepDamagedCopy(const QString &path, const QByteArray &bytes)
{
    for (int number = 1; number <= 1000; ++number) {
        const QString candidate = path + QStringLiteral(".damaged")
                                  + (number == 1 ? QString() : QStringLiteral("-%1").arg(number));
        const QFileInfo earlier(candidate);
        if (earlier.exists() || earlier.isSymLink()) {
            QFile copy(candidate);
            if (earlier.isFile() && earlier.size() == bytes.size() && copy.open(QIODevice::ReadOnly)
                && copy.readAll() == bytes)
                return candidate;
            continue;
        }
        const std::optional<AtomicFile::Failure> failure
            = AtomicFile::write(candidate, bytes, AtomicFile::Existing::keep);
        if (!failure)
            return candidate;
        if (failure->error != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// Held while one process rewrites the defaults file: an exclusive lock on a file beside it, shared by every process
// and every defaults object of the file. Closing the descriptor releases it.
class DefaultsFileLock {
public:
    DefaultsFileLock(const QString &path, std::chrono::milliseconds wait)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666))
    {
        if (m_fd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~DefaultsFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DefaultsFileLock(const DefaultsFileLock &) = delete;
    DefaultsFileLock &operator=(const DefaultsFileLock &) = delete;

    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

// One write of the file under its lock: the file as it is now, with these changes put in.
JsonFileUserDefaults::WriteOutcome writeDefaultsChanges(const QString &path,
                                                        const QMap<QString, JsonFileUserDefaults::Change> &changes,
                                                        std::chrono::milliseconds lockWait)
{
    JsonFileUserDefaults::WriteOutcome outcome;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return outcome;
    const DefaultsFileLock lock(path + QStringLiteral(".lock"), lockWait);
    if (!lock.held())
        return outcome;

    // Whole member texts by key, in the order of the keys.
    QMap<QString, QByteArray> members;
    QByteArray current;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return outcome;
        current = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return outcome;
        if (const std::optional<DefaultsFileContent> content = readDefaultsText(current)) {
            for (auto it = content->object.begin(); it != content->object.end(); ++it) {
                const auto text = content->texts.constFind(it.key());
                members.insert(it.key(), text != content->texts.cend() ? memberTextOf(it.key(), *text)
                                                                       : memberText(it.key(), it.value()));
            }
        } else {
            // Nothing the user had is lost: the damaged file is replaced only once its copy exists.
            const std::optional<QString> copy = keepDamagedCopy(path, current);
            if (!copy)
                return outcome;
            outcome.damagedCopy = *copy;
        }
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (!it->value)
            members.remove(it.key());
        else if (!it->text.isEmpty())
            members.insert(it.key(), memberTextOf(it.key(), it->text));
        else
            members.insert(it.key(), memberText(it.key(), toJson(*it->value)));
    }
    // Written member by member in the indented document's form, so a value read from the file can go back as its
    // own text.
    QByteArray bytes = "{\n";
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        bytes += *it;
        bytes += std::next(it) != members.cend() ? ",\n" : "\n";
    }
    bytes += "}\n";
    outcome.written = bytes == current || !AtomicFile::write(path, bytes);
    return outcome;
}

} // namespace

// Writes the changes it is handed in order, on a thread of its own started with the first of them. Changes handed
// in while a write runs are joined into the next write, the later value of a key winning; the changes of a failed
// write go into the next one.
class JsonFileUserDefaults::Writer {
public:
    using Changes = QMap<QString, Change>;

    Writer(QString path, std::chrono::milliseconds lockWait, std::function<void(const WriteOutcome &)> deliver)
        : m_path(std::move(path)), m_lockWait(lockWait), m_deliver(std::move(deliver))
    {
    }

    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void submit(Changes changes)
    {
        std::unique_lock lock(m_mutex);
        m_queued.insert(changes);
        startLocked(lock);
    }

    // Hands the changes of a failed write in again and returns once nothing is queued or being written.
    void drain()
    {
        std::unique_lock lock(m_mutex);
        Changes retried = std::exchange(m_failed, {});
        retried.insert(m_queued);
        m_queued = std::move(retried);
        startLocked(lock);
        m_idle.wait(lock, [this] { return m_queued.isEmpty() && !m_writing; });
    }

private:
    void startLocked(std::unique_lock<std::mutex> &lock)
    {
        if (m_queued.isEmpty())
            return;
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                // No thread to write on: the caller writes.
                lock.unlock();
                writeOnce();
                lock.lock();
                return;
            }
        }
        m_wake.notify_one();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queued.isEmpty(); });
            if (m_queued.isEmpty())
                return;
            lock.unlock();
            writeOnce();
            lock.lock();
        }
    }

    void writeOnce()
    {
        Changes batch;
        {
            const std::lock_guard lock(m_mutex);
            if (m_queued.isEmpty())
                return;
            batch = std::exchange(m_failed, {});
            batch.insert(std::exchange(m_queued, {}));
            m_writing = true;
        }
        const WriteOutcome outcome = writeDefaultsChanges(m_path, batch, m_lockWait);
        // Delivered before the write counts as finished, so whoever waited for it finds the outcome on its way.
        m_deliver(outcome);
        {
            const std::lock_guard lock(m_mutex);
            if (!outcome.written) {
                batch.insert(m_failed);
                m_failed = std::move(batch);
            }
            m_writing = false;
        }
        m_idle.notify_all();
    }

    const QString m_path;
    const std::chrono::milliseconds m_lockWait;
    const std::function<void(const WriteOutcome &)> m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    Changes m_queued;
    Changes m_failed;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};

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

std::optional<QByteArray> UserDefaults::jsonText(const QString &key) const
{
    if (const std::optional<DefaultsValue> stored = value(key))
        return compactText(toJson(*stored));
    return std::nullopt;
}

bool UserDefaults::setJsonText(const QString &key, const QByteArray &text)
{
    const std::optional<QJsonValue> json = singleJsonValue(text);
    if (!json)
        return false;
    setValue(key, fromJson(*json));
    return true;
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

JsonFileUserDefaults::JsonFileUserDefaults(QString filePath, std::chrono::milliseconds lockWait)
    : m_path(std::move(filePath)), m_context(std::make_unique<QObject>())
{
    load();
    QObject *context = m_context.get();
    m_writer = std::make_unique<Writer>(m_path, lockWait, [this, context](const WriteOutcome &outcome) {
        // Taken on this object's own thread; without an application there is no one to tell.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(context, [this, outcome] { takeOutcome(outcome); }, Qt::QueuedConnection);
    });
}

JsonFileUserDefaults::~JsonFileUserDefaults()
{
    synchronize();
    m_writer.reset();
    // Outcomes not taken yet go with it.
    m_context.reset();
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
    const QByteArray bytes = file.readAll();
    const std::optional<DefaultsFileContent> content = readDefaultsText(bytes);
    if (!content) {
        m_damaged = true;
        // Kept at once, so the user can be told where; when that fails, the first write tries again.
        if (const std::optional<QString> copy = keepDamagedCopy(m_path, bytes)) {
            m_damagedCopy = *copy;
            report({DefaultsProblem::Kind::damagedFileKept, m_damagedCopy});
        }
        return;
    }
    // A value of a form this version does not know is kept as read, so the next write does not drop it.
    for (auto it = content->object.begin(); it != content->object.end(); ++it)
        MemoryUserDefaults::setValue(it.key(), fromJson(it.value()));
    m_readText = content->texts;
}

void JsonFileUserDefaults::setValue(const QString &key, const DefaultsValue &value)
{
    if (const std::optional<DefaultsValue> current = MemoryUserDefaults::value(key); current && *current == value)
        return;
    MemoryUserDefaults::setValue(key, value);
    m_readText.remove(key);
    recordChange(key, Change{value, {}});
}

void JsonFileUserDefaults::remove(const QString &key)
{
    if (!contains(key))
        return;
    MemoryUserDefaults::remove(key);
    m_readText.remove(key);
    recordChange(key, Change{});
}

std::optional<QByteArray> JsonFileUserDefaults::jsonText(const QString &key) const
{
    const auto read = m_readText.constFind(key);
    if (read != m_readText.cend())
        return *read;
    return UserDefaults::jsonText(key);
}

bool JsonFileUserDefaults::setJsonText(const QString &key, const QByteArray &text)
{
    const std::optional<QJsonValue> json = singleJsonValue(text);
    if (!json)
        return false;
    if (jsonText(key) == text)
        return true;
    const DefaultsValue value = fromJson(*json);
    MemoryUserDefaults::setValue(key, value);
    m_readText.insert(key, text);
    recordChange(key, Change{value, text});
    return true;
}

void JsonFileUserDefaults::recordChange(const QString &key, Change change)
{
    m_unsaved.insert(key, std::move(change));
    if (m_handOverQueued)
        return;
    m_handOverQueued = true;
    // The changes of one pass go to the file in one write. Without an event loop each change is its own pass.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(m_context.get(), [this] { handOver(); }, Qt::QueuedConnection);
    else
        handOver();
}

void JsonFileUserDefaults::handOver()
{
    m_handOverQueued = false;
    if (!m_unsaved.isEmpty())
        m_writer->submit(std::exchange(m_unsaved, {}));
}

void JsonFileUserDefaults::synchronize()
{
    handOver();
    m_writer->drain();
}

void JsonFileUserDefaults::takeOutcome(const WriteOutcome &outcome)
{
    if (!outcome.damagedCopy.isEmpty() && outcome.damagedCopy != m_damagedCopy) {
        m_damagedCopy = outcome.damagedCopy;
        report({DefaultsProblem::Kind::damagedFileKept, m_damagedCopy});
    }
    // A file that cannot be written is said once, not at every change until it can be again.
    if (outcome.written) {
        m_notSavedReported = false;
    } else if (!m_notSavedReported) {
        m_notSavedReported = true;
        report({DefaultsProblem::Kind::notSaved, m_path});
    }
}

void JsonFileUserDefaults::report(const DefaultsProblem &problem)
{
    if (m_problemHandler)
        m_problemHandler(problem);
    else
        m_heldProblems.append(problem);
}

void JsonFileUserDefaults::setProblemHandler(std::function<void(const DefaultsProblem &)> handler)
{
    m_problemHandler = std::move(handler);
    if (!m_problemHandler)
        return;
    for (const DefaultsProblem &problem : std::exchange(m_heldProblems, {}))
        m_problemHandler(problem);
}

std::shared_ptr<UserDefaults> standardUserDefaults()
{
    static const std::shared_ptr<UserDefaults> defaults
        = std::make_shared<JsonFileUserDefaults>(JsonFileUserDefaults::standardFilePath());
    return defaults;
}
