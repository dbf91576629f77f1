#pragma once

#include "Model/Diagnostics/BisectSession.h"
#include "Model/Diagnostics/SearchLibrary.h"
#include "Model/Types/HostApp.h"
#include "Model/Types/PluginModel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class UserDefaults;

// Finds the plug-in that stops a host from opening by halving: each round turns off half of the suspects through
// the store's staging, the user applies, opens the host and answers, and each decisive answer halves the suspects
// until one is left. At the end every plug-in of the test goes back on, the culprit optionally kept off.
//
// The search is saved on every change, so it survives a restart. Everything runs on the main thread.
class ProblemFinder : public QObject {
    Q_OBJECT

public:
    static inline const QString key = QStringLiteral("bisectSession");

    enum class Answer { fine = 0, stuck = 1, unsure = 2 };

    // Reads the saved search back; data that does not decode is removed.
    explicit ProblemFinder(std::shared_ptr<UserDefaults> defaults, QObject *parent = nullptr);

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

signals:
    void sessionChanged();

private:
    void setSession(std::optional<BisectSession> session);

    std::shared_ptr<UserDefaults> m_defaults;
    std::optional<BisectSession> m_session;
};
