/*
 * Drives the halving search through a single optional BisectSession. Every change goes through
 * setSession, which drops the cached sets, sends the session's JSON to the work pool for saving
 * and emits sessionChanged. start orders the candidates, answer narrows the suspects, and finish
 * marks the session as restoring. stageRound hands the library the enabled state each tested
 * plug-in should have. closeIfRestored drops the session once the disk matches that state.
 */
#include "Model/Diagnostics/ProblemFinder.h"

#include "Model/Types/Vendor.h"
#include "Platform/HandBack.h"
#include "Platform/TextRules.h"
#include "Platform/UserDefaults.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

// A decoded session is scheduled to be saved again; a missing or undecodable one makes setSession
// remove the key.
ProblemFinder::ProblemFinder(std::shared_ptr<UserDefaults> defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    std::optional<BisectSession> saved;
    if (const std::optional<QByteArray> data = m_defaults->data(key))
        saved = BisectSession::fromJson(*data);
    // Written back as read, or removed when it did not decode.
    setSession(std::move(saved));
    // Quitting ends the event loop the text would come back through.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ProblemFinder::flush);
}

ProblemFinder::~ProblemFinder()
{
    flush();
}

// `defaults` is used only by the first call; later calls return the same finder and ignore it.
ProblemFinder &ProblemFinder::shared(std::shared_ptr<UserDefaults> defaults)
{
    // Lives as long as the process.
    static ProblemFinder *instance = new ProblemFinder(std::move(defaults));
    return *instance;
}

bool ProblemFinder::isCandidate(const HostApp &host, const PluginItem &item)
{
    return item.enabled && host.formats.contains(item.format);
}

QList<PluginItem> ProblemFinder::candidates(const HostApp &host, const QList<PluginItem> &items)
{
    QList<PluginItem> result;
    for (const PluginItem &item : items) {
        if (isCandidate(host, item))
            result.append(item);
    }
    return result;
}

void ProblemFinder::start(const HostApp &host, SearchLibrary &library)
{
    if (m_session)
        return;

    // Test order: vendor display name, then lower-cased name, in canonical scalar order; ties keep the library's order.
    struct Keyed {
        QString vendor;
        QString name;
        QString id;
    };
    QList<Keyed> keyed;
    // Vendors repeat across a library, and their display names cost a lookup and a normalisation each.
    QHash<QString, QString> vendorKeys;
    for (const PluginItem &item : library.items()) {
        if (!isCandidate(host, item))
            continue;
        auto vendor = vendorKeys.constFind(item.vendor);
        if (vendor == vendorKeys.cend())
            vendor = vendorKeys.insert(item.vendor,
                                       Vendor::displayName(item.vendor).normalized(QString::NormalizationForm_C));
        keyed.append({*vendor, item.name.toLower().normalized(QString::NormalizationForm_C), item.id});
    }
    if (keyed.isEmpty())
        return;
    // The stable sort keeps equal keys in the library's order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.vendor != b.vendor)
            return scalarLess(a.vendor, b.vendor);
        return scalarLess(a.name, b.name);
    });

    BisectSession session;
    session.appID = host.id;
    for (const Keyed &entry : std::as_const(keyed))
        session.candidates.append(entry.id);
    session.suspects = session.candidates;
    session.round = 1;
    session.totalRounds = BisectSession::roundsFor(session.candidates.size());
    // A single candidate is the culprit at once, and no round is staged.
    if (session.candidates.size() == 1)
        session.foundID = session.candidates.first();
    const bool found = session.foundID.has_value();
    setSession(std::move(session));
    if (!found)
        stageRound(library);
}

void ProblemFinder::stageRound(SearchLibrary &library)
{
    if (!m_session)
        return;
    // Only plug-ins of the test are staged, each enabled exactly when offNow lacks it. Candidates
    // no longer in the library are left out.
    const QSet<QString> &off = offNow();
    const QSet<QString> &tested = this->tested();
    QList<std::pair<PluginItem, bool>> desired;
    for (const PluginItem &item : library.items()) {
        if (tested.contains(item.id))
            desired.append({item, !off.contains(item.id)});
    }
    library.stageSearchRound(desired);
}

void ProblemFinder::answer(Answer answer, SearchLibrary &library)
{
    if (!m_session || m_session->isRestoring())
        return;
    // Unsure leaves the session as it is and only stages the same step again.
    if (answer == Answer::unsure) {
        stageRound(library);
        return;
    }

    // Works on a copy so that setSession receives a new session and resets the caches built from
    // the old one.
    BisectSession session = *m_session;
    const qsizetype n = session.suspects.size();
    if (n < 2) {
        // Only a damaged or hand-edited saved search gets here; halving would leave no suspect and never name a
        // culprit. The sole suspect is the culprit; with none there is nothing to decide.
        if (n == 1 && !session.foundID) {
            session.foundID = session.suspects.first();
            setSession(std::move(session));
        }
        return;
    }

    // With 5 suspects, half is 2: "fine" keeps the first two; otherwise those two join keptOff and
    // the last three remain. With 2 or more suspects, both halves are non-empty.
    const qsizetype half = n / 2;
    const QStringList tested = session.suspects.first(half);
    if (answer == Answer::fine) {
        session.suspects = tested;
    } else {
        session.keptOff.append(tested);
        session.suspects = session.suspects.sliced(half);
    }
    // The round count stops at the largest qint64 instead of overflowing.
    if (session.round < std::numeric_limits<qint64>::max())
        ++session.round;
    // totalRounds is raised when the rounds run past the first estimate, so it is never below
    // round.
    session.totalRounds = std::max(session.totalRounds, session.round);
    // At least one suspect remains here, so first() is safe.
    if (session.suspects.size() < 2)
        session.foundID = session.suspects.first();
    const bool found = session.foundID.has_value();
    setSession(std::move(session));
    if (!found)
        stageRound(library);
}

void ProblemFinder::finish(bool keepCulpritOff, SearchLibrary &library)
{
    if (!m_session)
        return;
    BisectSession session = *m_session;
    // Once restoring is set, answer ignores input; the restore is staged at once, and the session
    // closes here if the disk already matches.
    session.restoring = true;
    session.keepCulpritOff = keepCulpritOff;
    setSession(std::move(session));
    stageRound(library);
    closeIfRestored(library.items());
}

bool ProblemFinder::isApplied(const QList<PluginItem> &items) const
{
    if (!m_session)
        return true;
    const QSet<QString> &off = offNow();
    const QSet<QString> &tested = this->tested();
    return std::all_of(items.cbegin(), items.cend(), [&](const PluginItem &item) {
        // Plug-ins outside the test are ignored; each tested one must be enabled exactly when
        // offNow lacks it.
        return !tested.contains(item.id) || item.enabled == !off.contains(item.id);
    });
}

void ProblemFinder::closeIfRestored(const QList<PluginItem> &items)
{
    if (m_session && m_session->isRestoring() && isApplied(items))
        setSession(std::nullopt);
}

const QSet<QString> &ProblemFinder::offNow() const
{
    // Built on first use and reset by every setSession.
    if (!m_offNow)
        m_offNow = m_session ? m_session->offNow() : QSet<QString>();
    return *m_offNow;
}

const QSet<QString> &ProblemFinder::tested() const
{
    static const QSet<QString> none;
    if (!m_session)
        return none;
    const QStringList &candidates = m_session->candidates;
    // A step copies the session, and with it shares the candidates' data: the same data is the same search.
    if (!m_tested || m_testedList.constData() != candidates.constData()
        || m_testedList.size() != candidates.size()) {
        m_testedList = candidates;
        m_tested = QSet<QString>(candidates.cbegin(), candidates.cend());
    }
    return *m_tested;
}

void ProblemFinder::setSession(std::optional<BisectSession> session)
{
    m_session = std::move(session);
    m_offNow.reset();
    if (!m_session) {
        m_testedList = {};
        m_tested.reset();
    }
    // Each session gets a new generation; a save from an older one is dropped on its way back.
    const quint64 generation = ++m_saveGeneration;
    m_unsaved = m_session.has_value();
    if (m_session) {
        (void)QtConcurrent::run(&workPool(), [back = HandBackTo(this), session = *m_session, generation] {
            QByteArray json = session.toJson();
            back([json = std::move(json), generation](ProblemFinder &finder) {
                // Skips the write when a newer session was set or flush already wrote this one.
                if (finder.m_saveGeneration != generation || !finder.m_unsaved)
                    return;
                finder.m_unsaved = false;
                finder.m_defaults->setData(key, json);
            });
        });
    } else {
        // Without a session the key is removed at once, on the calling thread.
        m_defaults->remove(key);
    }
    emit sessionChanged();
}

void ProblemFinder::flush()
{
    // Clearing m_unsaved first makes the worker's pending write for this session do nothing.
    if (!m_unsaved || !m_session)
        return;
    m_unsaved = false;
    m_defaults->setData(key, m_session->toJson());
}
