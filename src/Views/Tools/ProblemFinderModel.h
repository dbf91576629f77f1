#pragma once

#include "Localization.h"
#include "Model/Diagnostics/BisectSession.h"
#include "Model/Diagnostics/ScanLog.h"
#include "Model/Types/HostApp.h"
#include "Model/Types/PluginModel.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

class Workspace;

// The rules of the find-problem screen, apart from its widgets: which host is under test, what step 1 says, which
// state step 2 shows and which of its buttons can be pressed.
namespace FindProblem {

// The name of the known host a bundle identifier belongs to, else the identifier itself; so every version of a
// known host has the same canonical name.
QString canonicalName(const Workspace &workspace, const QString &bundleIdentifier);

// The host under test: the first of `hosts` with the canonical name of the search's host while a search exists,
// otherwise of the picker's choice; none when nothing is wanted or nothing matches.
std::optional<HostApp> hostUnderTest(const Workspace &workspace, const QList<HostApp> &hosts,
                                     const std::optional<BisectSession> &session,
                                     const std::optional<QString> &picked);

// The picker's choice when the screen appears: a choice already made stays; else the search's host, else the first
// host; none with no hosts.
std::optional<QString> pickOnAppear(const Workspace &workspace, const QList<HostApp> &hosts,
                                    const std::optional<BisectSession> &session,
                                    const std::optional<QString> &picked);

// The name of the plug-in with this id, else the id itself.
QString pluginName(const QList<PluginItem> &items, const QString &id);

// "42 · AU, VST3": how many plug-ins the test covers and the host's formats.
QString pluginsItLoads(qsizetype count, const QList<PluginFormat> &formats);

// The plug-in a stuck scan points at: the first enabled item of one of the host's formats whose name equals the
// stuck name ignoring case.
std::optional<PluginItem> suspect(const QList<PluginItem> &items, const QString &stuckName,
                                  const std::optional<HostApp> &host);

// The plug-ins the host already skips, by name: unknown ids dropped, each name once, in the file manager's order,
// the first eight joined with ", " and " +N" for the rest.
QString blockedNames(const QList<PluginItem> &items, const QStringList &blockedIDs);

// Step 1's text for a log, in the interface language; dates in the interface language, in the
// given (system) locale when it speaks that language.
QString logText(const ScanLogResult &log, Lang lang, const QLocale &locale);

enum class Step2 { nothing, ready, round, found, restoring };
Step2 step2State(const std::optional<BisectSession> &session, bool hasHost);
// The stop card stands below step 2 while a search exists that is not restoring.
bool showsStopCard(const std::optional<BisectSession> &session);

// What the buttons of step 2 may do now.
struct Step2Inputs {
    qsizetype count = 0;   // the host's enabled plug-ins (only without a search)
    bool applied = false;  // the step is on disk and nothing else is staged
    bool running = false;  // the host under test runs
    bool working = false;  // a scan or an apply runs
    bool pendingEmpty = true;
};
struct Step2Enabled {
    bool start = false;
    bool answers = false; // the answer row as a whole
    bool open = false;
    bool actions = false; // review, copy report, restore and stop: everything but the answers
};
Step2Enabled step2Enabled(const Step2Inputs &inputs);

// "applied": the search's step is on disk and nothing else is staged.
bool isApplied(bool finderApplied, bool pendingEmpty);

// The note of the support report about a found plug-in, in English whatever the interface language.
QString supportNote(const QString &hostName);

} // namespace FindProblem
