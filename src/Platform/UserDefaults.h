#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class OncePerPass;
class QObject;
class Scheduler;
class Timer;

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

// How one key holding several records is written when another process may have changed the file since: from the
// value this process held before its change (none: it held none), its value now and the value the file holds now,
// the value to write. Called on the writer's thread, under the file's lock.
using DefaultsMergeRule = std::function<DefaultsValue(const std::optional<DefaultsValue> &before,
                                                      const DefaultsValue &ours, const DefaultsValue &file)>;

// What went wrong while keeping the defaults, for the user to be told.
struct DefaultsProblem {
    enum class Kind {
        notSaved,        // changes could not be written to the file at `path`; they are tried again until they are
        damagedFileKept, // the file could not be read, so the defaults are used; its copy is kept at `path`
        savedAtLast,     // changes told as not saved are now written to the file at `path`
        // a write found the file damaged: its copy is kept at `path`, and every value the process holds is written
        // in its place (changes told as not saved among them)
        damagedFileReplaced,
    };
    Kind kind = Kind::notSaved;
    QString path;
    bool operator==(const DefaultsProblem &) const = default;
};

// The application's user defaults. Getters tell an absent key from a value of another type.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const DefaultsValue &value) = 0;
    virtual void remove(const QString &key) = 0;

    // A stored value as one JSON text (its stored form, see JsonFileUserDefaults); a value read from a file and not
    // set since is the very text the file held.
    virtual std::optional<QByteArray> jsonText(const QString &key) const;
    // Stores the value one JSON text stands for; a file keeps that very text. False, storing nothing, when the
    // text is not exactly one JSON value.
    virtual bool setJsonText(const QString &key, const QByteArray &text);
    // Returns once every change made so far is kept for good, or has failed to be.
    virtual void synchronize() {}
    // For the end of the process: writes every change made so far, waiting at most `bound` in all, and nothing
    // after. False when some change could not be written.
    virtual bool finishWriting(std::chrono::milliseconds bound)
    {
        (void)bound;
        return true;
    }
    // Writes `key` through `rule` from now on, instead of replacing the file's value whole.
    virtual void setMergeRule(const QString &key, DefaultsMergeRule rule)
    {
        (void)key;
        (void)rule;
    }
    // Hands the problems of keeping the values to `handler`, on the thread that made the defaults, those found
    // before it was set first. An empty handler stops the handing.
    virtual void setProblemHandler(std::function<void(const DefaultsProblem &)> handler) { (void)handler; }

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

protected:
    const QMap<QString, DefaultsValue> &values() const { return m_values; }

private:
    QMap<QString, DefaultsValue> m_values;
    int m_writes = 0;
};

// Kept in one JSON file, as the platform's own preference store keeps its file: the changes of one event-loop pass
// are written together on a thread of their own, under a lock shared with every process using the file (a lock file
// beside the file its links lead to). The writer reads the file again and puts only this process's changes (set or
// removed keys) into it, so two processes writing different keys lose nothing; each value it does not change goes
// back as the very text it read. A setting is compared with the file's value under the lock, so it is written when
// another process wrote another value since, and writes nothing when the file holds it already. How the changes are
// put into the file is told in DefaultsMerge.h.
//
// A damaged file is ignored (defaults are used) and its copy kept, under a name no earlier copy has, before any
// write replaces it: while the copy cannot be made, the damaged file is left alone and changes stay in memory.
// Problems are reported through the problem handler: a failed write once until a write succeeds again, a kept copy
// once. A failed write is tried again on its own, every `retrySeconds`, until it is made, and then said once.
// Nothing is written once the object is finishing: the process ends with finishWriting(), the standard instance is
// never written from a static destructor.
//
// Forms in the file: true/false, numbers, texts and lists of texts as themselves; data as {"data": "<base64>"};
// a date as {"date": <seconds since 2001-01-01>}; a dictionary of texts as a plain object of texts, except a
// one-entry dictionary whose key is "data" (it would read as data), written as {"stringMap": {...}}.
class JsonFileUserDefaults : public MemoryUserDefaults {
public:
    struct Options {
        // How long a write waits for another process to finish its own write of the file.
        std::chrono::milliseconds lockWait = std::chrono::seconds(10);
        // How often a write that failed is tried again on its own.
        double retrySeconds = 20;
        // Makes the timer of those tries; none: the event loop's.
        std::shared_ptr<Scheduler> scheduler;
        // Between two tries of a lock another process holds; none: a short sleep.
        std::function<void()> pauseBetweenLockTries;
    };

    explicit JsonFileUserDefaults(QString filePath, std::chrono::milliseconds lockWait = std::chrono::seconds(10));
    JsonFileUserDefaults(QString filePath, Options options);
    // Writes what is still unwritten first, unless writing has finished.
    ~JsonFileUserDefaults() override;
    JsonFileUserDefaults(const JsonFileUserDefaults &) = delete;
    JsonFileUserDefaults &operator=(const JsonFileUserDefaults &) = delete;

    // $XDG_CONFIG_HOME/Velmor/defaults.json, or ~/.config/Velmor/defaults.json; VELMOR_DEFAULTS overrides it.
    static QString standardFilePath();

    void setValue(const QString &key, const DefaultsValue &value) override;
    void remove(const QString &key) override;
    std::optional<QByteArray> jsonText(const QString &key) const override;
    bool setJsonText(const QString &key, const QByteArray &text) override;
    void synchronize() override;
    bool finishWriting(std::chrono::milliseconds bound) override;
    // The process is ending: from now on no write waits for another process's lock past `deadline`, that of a
    // synchronize() or finishWriting() included.
    void limitWaits(std::chrono::steady_clock::time_point deadline);
    // Writes nothing more, not even what is still unwritten; a write under way ends first, a wait for the lock
    // ends at once.
    void stopWriting();
    void setMergeRule(const QString &key, DefaultsMergeRule rule) override;
    void setProblemHandler(std::function<void(const DefaultsProblem &)> handler) override;

    const QString &filePath() const { return m_path; }
    // True when the file existed but could not be read.
    bool wasDamaged() const { return m_damaged; }
    // Where the damaged file's copy was kept; empty while there is none.
    const QString &damagedCopyPath() const { return m_damagedCopy; }
    bool damagedCopyKept() const { return !m_damagedCopy.isEmpty(); }

    class Writer;
    struct Change {
        std::optional<DefaultsValue> value; // none: the key is removed
        QByteArray text;                    // the value's own JSON text, when it must be written as given
        // The value this process held before the change, for a key written through a merge rule.
        std::optional<DefaultsValue> before;
        // Set once a write of the change failed: the key's text in the file then, none when the file did not hold
        // the key. When the file holds another text at a later try, another process wrote the key after this
        // change was made, and its value stays.
        bool fileSeen = false;
        std::optional<QByteArray> fileText;
    };
    // Every value the process holds, for a file found damaged at write time.
    struct Held {
        QMap<QString, DefaultsValue> values;
        QHash<QString, QByteArray> texts; // the values' texts as read, for keys not set since
    };
    struct WriteOutcome {
        bool written = false;
        QString damagedCopy; // a damaged file found by this write was kept here
    };

private:
    void load();
    void recordChange(const QString &key, Change change);
    void handOver();
    void takeOutcome(const WriteOutcome &outcome);
    void report(const DefaultsProblem &problem);
    void removeStaleTemporaries();

    QString m_path;
    // The JSON text of each value as the file held it at start, for the keys not set or removed since: JSON
    // numbers are wider than a double (9223372036854775807, -0.0, 123456789012345678901).
    QHash<QString, QByteArray> m_readText;
    // Changes of this pass, not yet handed to the writer.
    QMap<QString, Change> m_unsaved;
    bool m_damaged = false;
    QString m_damagedCopy;
    bool m_notSavedReported = false;
    // A damaged file was kept aside by a write that then failed: the rewrite is still to be told.
    bool m_replacementUntold = false;
    bool m_finished = false;
    double m_retrySeconds;
    std::unique_ptr<Timer> m_retryTimer;
    std::function<void(const DefaultsProblem &)> m_problemHandler;
    QList<DefaultsProblem> m_heldProblems;
    // Receives the queued calls of this object on its own thread; goes before the writer's outcomes could reach a
    // destroyed object.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<OncePerPass> m_handOver; // of the changes of one pass to the writer
    std::unique_ptr<Writer> m_writer;
};

// The members of a JSON object text in their order, each key (decoded) with its value's text exactly as written;
// nothing when the text is not a single JSON object.
std::optional<QList<std::pair<QString, QByteArray>>> jsonObjectMemberTexts(const QByteArray &json);

// The process's one standard defaults file (JsonFileUserDefaults::standardFilePath()), shared by every long-lived
// object that keeps state there: two objects each holding its own copy of the file would write over each other's
// keys. Created on first use; what finishStandardUserDefaults() has not written is never written.
std::shared_ptr<UserDefaults> standardUserDefaults();

// The end of the process's writing of its settings. From the quit on, the standard defaults wait at most `bound` in
// all for another process's lock (JsonFileUserDefaults::limitWaits), however many writes the program's end makes.
void beginFinishingStandardUserDefaults(std::chrono::milliseconds bound);
// Before the one-copy guard goes: every change made so far written, within the time begun above (at once when it
// was not begun), and nothing after. A change that could not be written is said on standard error with the file's
// path. True when nothing is left unwritten.
bool finishStandardUserDefaults();
// For an end the program does not make itself: Qt calls exit() when the connection to the display breaks. From now
// on such an exit writes the standard defaults as the quit does, waiting at most `bound` for another process's lock
// (however much of it the quit already used), and says on standard error what could not be written. Call on the
// thread that uses the standard defaults, once they are made; the last call's bound holds.
void finishStandardUserDefaultsAtExit(std::chrono::milliseconds bound);
