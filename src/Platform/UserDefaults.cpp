#include "Platform/UserDefaults.h"
#include "Platform/Paths.h"

#include "Platform/DefaultsFile.h"
#include "Platform/DefaultsJson.h"
#include "Platform/DefaultsWriter.h"
#include "Platform/OncePerPass.h"

#include "Platform/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>

#include <cstdio>

namespace {

template <typename T>
std::optional<T> typed(const std::optional<DefaultsValue> &value)
{
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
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

std::optional<QByteArray> UserDefaults::jsonText(const QString &key) const
{
    if (const std::optional<DefaultsValue> stored = value(key))
        return DefaultsJson::compactText(DefaultsJson::toJson(*stored));
    return std::nullopt;
}

bool UserDefaults::setJsonText(const QString &key, const QByteArray &text)
{
    const std::optional<QJsonValue> json = DefaultsJson::singleJsonValue(text);
    if (!json)
        return false;
    setValue(key, DefaultsJson::fromJson(*json));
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
    : JsonFileUserDefaults(std::move(filePath), Options{lockWait, 20, {}, {}})
{
}

JsonFileUserDefaults::JsonFileUserDefaults(QString filePath, Options options)
    : m_path(std::move(filePath)), m_retrySeconds(options.retrySeconds), m_context(std::make_unique<QObject>())
{
    removeStaleTemporaries();
    load();
    QObject *context = m_context.get();
    m_handOver = std::make_unique<OncePerPass>(context, [this] { handOver(); });
    m_writer = std::make_unique<Writer>(
        m_path, DefaultsFile::LockWait{options.lockWait, {}, std::move(options.pauseBetweenLockTries)},
        [this, context](const WriteOutcome &outcome) {
            // Taken on this object's own thread; without an application there is no one to tell.
            if (QCoreApplication::instance())
                QMetaObject::invokeMethod(context, [this, outcome] { takeOutcome(outcome); }, Qt::QueuedConnection);
        });
    const std::shared_ptr<Scheduler> scheduler
        = options.scheduler ? options.scheduler : std::make_shared<QtScheduler>();
    m_retryTimer = scheduler->makeTimer([this] { m_writer->retry(); });
}

JsonFileUserDefaults::~JsonFileUserDefaults()
{
    m_retryTimer.reset();
    if (!m_finished)
        synchronize();
    m_writer.reset();
    // Outcomes not taken yet go with it.
    m_context.reset();
}

void JsonFileUserDefaults::removeStaleTemporaries()
{
    // A write killed halfway leaves its temporary file, as large as the settings, hidden beside the file.
    DefaultsFile::removeStaleTemporaries(Paths::resolvedFile(m_path));
}

void JsonFileUserDefaults::load()
{
    // The very file the writes and the lock go to, however the path is spelled.
    QFile file(Paths::resolvedFile(m_path));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_damaged = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    const std::optional<DefaultsJson::DefaultsFileContent> content = DefaultsJson::readDefaultsText(bytes);
    if (!content) {
        m_damaged = true;
        // Kept at once, so the user can be told where; when that fails, the first write tries again.
        if (const std::optional<QString> copy = DefaultsFile::keepDamagedCopy(m_path, bytes)) {
            m_damagedCopy = *copy;
            report({DefaultsProblem::Kind::damagedFileKept, m_damagedCopy});
        }
        return;
    }
    // A value of a form this version does not know is kept as read, so the next write does not drop it.
    for (const QString &key : content->keys)
        MemoryUserDefaults::setValue(key, DefaultsJson::fromJson(content->object.value(key)));
    m_readText = content->texts;
}

void JsonFileUserDefaults::setValue(const QString &key, const DefaultsValue &value)
{
    const std::optional<DefaultsValue> before = MemoryUserDefaults::value(key);
    // Another process may have written the key since it was read: the writer compares with the file. A value that
    // is unchanged here goes as the text it was read as, so a file holding it already stays as it is.
    if (before && *before == value) {
        recordChange(key, Change{value, m_readText.value(key), before, false, {}});
        return;
    }
    MemoryUserDefaults::setValue(key, value);
    m_readText.remove(key);
    recordChange(key, Change{value, {}, before, false, {}});
}

void JsonFileUserDefaults::remove(const QString &key)
{
    const std::optional<DefaultsValue> before = MemoryUserDefaults::value(key);
    if (before) {
        MemoryUserDefaults::remove(key);
        m_readText.remove(key);
    }
    recordChange(key, Change{std::nullopt, {}, before, false, {}});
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
    const std::optional<QJsonValue> json = DefaultsJson::singleJsonValue(text);
    if (!json)
        return false;
    const std::optional<DefaultsValue> before = MemoryUserDefaults::value(key);
    const DefaultsValue value = DefaultsJson::fromJson(*json);
    if (jsonText(key) != text) {
        MemoryUserDefaults::setValue(key, value);
        m_readText.insert(key, text);
    }
    recordChange(key, Change{value, text, before, false, {}});
    return true;
}

void JsonFileUserDefaults::recordChange(const QString &key, Change change)
{
    if (m_finished)
        return;
    Writer::join(m_unsaved, {{key, std::move(change)}});
    // The changes of one pass go to the file in one write. Without an event loop each change is its own pass.
    if (QCoreApplication::instance())
        m_handOver->request();
    else
        handOver();
}

void JsonFileUserDefaults::handOver()
{
    m_handOver->settle();
    if (!m_unsaved.isEmpty())
        m_writer->submit(std::exchange(m_unsaved, {}), Held{values(), m_readText});
}

void JsonFileUserDefaults::synchronize()
{
    handOver();
    m_writer->drain();
}

bool JsonFileUserDefaults::finishWriting(std::chrono::milliseconds bound)
{
    if (m_finished)
        return true;
    handOver();
    m_finished = true;
    m_retryTimer->cancel();
    if (m_writer->finish(bound))
        return true;
    std::fprintf(stderr, "Velmor: the latest settings could not be written to %s; they are lost (%s).\n",
                 qUtf8Printable(m_path), qUtf8Printable(m_writer->unwrittenKeys().join(QStringLiteral(", "))));
    return false;
}

void JsonFileUserDefaults::limitWaits(std::chrono::steady_clock::time_point deadline)
{
    m_writer->limitWaits(deadline);
}

void JsonFileUserDefaults::stopWriting()
{
    m_finished = true;
    m_retryTimer->cancel();
    m_writer->stop();
}

void JsonFileUserDefaults::setMergeRule(const QString &key, DefaultsMergeRule rule)
{
    m_writer->setMergeRule(key, std::move(rule));
}

void JsonFileUserDefaults::takeOutcome(const WriteOutcome &outcome)
{
    // Found damaged at a write, the file is not what the settings in use come from: they are written in its
    // place, which is said once it is done.
    if (!outcome.damagedCopy.isEmpty() && outcome.damagedCopy != m_damagedCopy) {
        m_damagedCopy = outcome.damagedCopy;
        m_replacementUntold = true;
    }
    // A file that cannot be written is said once, not at every change until it can be again, and tried again on
    // its own: the cause may be gone long before the user changes anything or quits.
    if (outcome.written) {
        m_retryTimer->cancel();
        const bool notSavedWasSaid = std::exchange(m_notSavedReported, false);
        // The rewrite saves the changes told as not saved too: one message says both.
        if (std::exchange(m_replacementUntold, false))
            report({DefaultsProblem::Kind::damagedFileReplaced, m_damagedCopy});
        else if (notSavedWasSaid)
            report({DefaultsProblem::Kind::savedAtLast, m_path});
        return;
    }
    if (!m_finished && !m_retryTimer->isActive())
        m_retryTimer->start(m_retrySeconds);
    if (!m_notSavedReported) {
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

