#pragma once

#include "Model/Diagnostics/BisectSession.h"
#include "Model/Diagnostics/SearchLibrary.h"
#include "Model/Types/HostApp.h"
#include "Model/Types/PluginModel.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class UserDefaults;

// Finds the plug-in that stops a host from opening by halving: each round turns off half of the suspects through
// the store's staging, the user applies, opens the host and answers, and each decisive answer halves the suspects
// until one is left. At the end every plug-in of the test goes back on, the culprit optionally kept off.
//
// The search is saved on every change, so it survives a restart: its text is made on a worker (at fifty thousand
// candidates it is megabytes) and written when it comes back, unless a newer step came first; at quit, and when the
// finder goes, a text still being made is made and written at once. Everything else runs on the main thread.
class ProblemFinder : public QObject {
    Q_OBJECT

public:
    static inline const QString key = QStringLiteral("bisectSession");

    enum class Answer { fine = 0, stuck = 1, unsure = 2 };

    // Reads the saved search back; data that does not decode is removed.
    explicit ProblemFinder(std::shared_ptr<UserDefaults> defaults, QObject *parent = nullptr);
    ~ProblemFinder() override;

    // The one search of the process, created on first use with the store's user defaults (one defaults file, one
    // writer).
    static ProblemFinder &shared(std::shared_ptr<UserDefaults> defaults);

    const std::optional<BisectSession> &session() const { return m_session; }

    // The enabled plug-ins of the host's formats, in the library's order; staged changes are not considered.
    static bool isCandidate(const HostApp &host, const PluginItem &item);
    static QList<PluginItem> candidates(const HostApp &host, const QList<PluginItem> &items);

    // Starts a search over the host's candidates and stages its first round. Nothing happens without candidates,
    // or while a search exists: the plug-ins that search turned off would be left without a restore.
    void start(const HostApp &host, SearchLibrary &library);
    // Stages the current step again, for instance after the user discarded the staged changes.
    void stageRound(SearchLibrary &library);
    void answer(Answer answer, SearchLibrary &library);
    // Turns every plug-in of the test back on, the culprit off when asked and known; also stops a search midway.
    void finish(bool keepCulpritOff, SearchLibrary &library);
    // Whether the given plug-ins are on disk as the current step wants them; true without a search.
    bool isApplied(const QList<PluginItem> &items) const;
    // Ends a restoring search once its restore is on disk.
    void closeIfRestored(const QList<PluginItem> &items);
    // The plug-ins the current step wants off (BisectSession::offNow), made once per step; empty without a search.
    const QSet<QString> &offNow() const;
    // Writes the session now when its text is still being made. Called at quit, before the settings' last write.
    void flush();

signals:
    void sessionChanged();

private:
    void setSession(std::optional<BisectSession> session);
    // Every candidate of the search, made once per search: the candidates never change while it runs.
    const QSet<QString> &tested() const;

    std::shared_ptr<UserDefaults> m_defaults;
    std::optional<BisectSession> m_session;
    // Of m_session, once asked for. The candidate list is held with its set, so the same data is the same list.
    mutable std::optional<QSet<QString>> m_offNow;
    mutable QStringList m_testedList;
    mutable std::optional<QSet<QString>> m_tested;
    // Counts the sessions set: a text made of an older one is never written.
    quint64 m_saveGeneration = 0;
    // The session's text is being made on a worker and is not in the settings yet.
    bool m_unsaved = false;
};
