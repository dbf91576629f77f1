#include "Model/Store/PluginStore.h"
#include "Platform/WorkPool.h"

#include "Model/Store/RenameExecutor.h"
#include "Platform/Clock.h"
#include "Platform/HandBack.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>

namespace {


// A path as a message shows it: bytes that are not UTF-8 (kept in the path as lone surrogates) as U+FFFD.
QString shownPath(const QString &path)
{
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        const bool paired = c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate();
        if (paired)
            ++i;
        else if (c.isSurrogate())
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

// The most paths a note names; the count of failures is in the message before it.
constexpr qsizetype notedPathsLimit = 3;

// One note per cause of the renames that failed without a password being asked, naming the bundles not switched.
QList<StatusMessage> unmendableNotes(const QList<RenameFailure> &failures)
{
    const auto noteOf = [](int error) {
        return error == EEXIST ? LKey::msgTargetTaken : error == ENOENT ? LKey::msgSourceGone : LKey::msgRenameFailed;
    };
    QList<StatusMessage> notes;
    for (const LKey note : {LKey::msgTargetTaken, LKey::msgSourceGone, LKey::msgRenameFailed}) {
        QStringList paths;
        qsizetype count = 0;
        for (const RenameFailure &failure : failures) {
            if (noteOf(failure.error) != note)
                continue;
            if (++count <= notedPathsLimit)
                paths.append(shownPath(failure.move.from));
        }
        if (count > notedPathsLimit)
            paths.append(QStringLiteral("…"));
        if (count > 0)
            notes.append(StatusMessage(note, {paths.join(QLatin1String(", "))}));
    }
    return notes;
}

} // namespace

void PluginStore::applyPending()
{
    // One batch at a time: a second one would rename from a disk state the first is still changing.
    if (m_applying)
        return;
    const QList<RenameMove> moves = pendingMoves();
    // Staged bundles whose paths do not name them are left as they are, and the outcome names them.
    QStringList notSwitched;
    for (const PluginItem &item : m_items) {
        const auto entry = m_pending.constFind(item.id);
        if (!item.exactPath && entry != m_pending.cend() && *entry != item.enabled)
            notSwitched.append(shownPath(item.currentPath));
    }
    if (moves.isEmpty()) {
        if (notSwitched.isEmpty()) {
            setLastMessage(LKey::msgNoChanges);
        } else {
            setLastError(true);
            setLastMessage(StatusMessage(LKey::msgNotSwitched, {notSwitched.join(QLatin1String(", "))}));
        }
        return;
    }
    runMoves(moves, notSwitched);
}

QList<RenameMove> PluginStore::pendingMoves() const
{
    QList<RenameMove> moves;
    for (const PluginItem &item : m_items) {
        const auto entry = m_pending.constFind(item.id);
        if (entry == m_pending.cend() || *entry == item.enabled)
            continue;
        // A path whose text does not encode back to its bytes would rename whatever those other bytes name.
        const std::optional<QString> path = diskPath(item);
        if (!path)
            continue;
        // Enabling starts from where the bundle lies: its suffix may be written "X.vst3.DISABLED", which a
        // case-sensitive file system does not find under the id with ".disabled" appended.
        if (*entry)
            moves.append({*path, item.id});
        else
            moves.append({*path, *path + disabledSuffix});
    }
    return moves;
}

void PluginStore::runMoves(const QList<RenameMove> &moves, const QStringList &notSwitched)
{
    setApplying(true);
    setLastError(false);
    setLastMessage(StatusMessage(LKey::msgApplying, {qint64(moves.size())}));
    // Folder events caused by our own renames must not start a rescan of their own.
    m_suppressWatchUntil = now() + m_watchTimes.quiet;

    const std::shared_ptr<FileOperations> files = m_services.files;
    const std::shared_ptr<PrivilegedRunner> runner = m_services.privileged;
    (void)QtConcurrent::run(&workPool(), [back = HandBackTo(this), moves, files, runner, notSwitched] {
        const std::optional<ApplyResult> result = RenameExecutor::execute(moves, *files, *runner);
        back([result, notSwitched](PluginStore &store) { store.finishApply(result, notSwitched); });
    });
}

void PluginStore::finishApply(const std::optional<ApplyResult> &result, const QStringList &notSwitched)
{
    // The last renames' events may still come, past the quiet time when the renames took long (a password typed).
    m_suppressWatchUntil = std::max(m_suppressWatchUntil, now() + m_watchTimes.quiet);
    setApplying(false);
    if (!result) {
        setLastError(true);
        setLastMessage(LKey::msgCancelled);
    } else if (result->fail == 0) {
        setLastError(false);
        setLastMessage(StatusMessage(LKey::msgDoneOk, {qint64(result->ok)}));
        if (m_stagedModeID) {
            QList<PluginMode> modes = m_modes;
            const auto stamped = std::find_if(modes.begin(), modes.end(),
                                              [this](const PluginMode &mode) { return mode.id == *m_stagedModeID; });
            if (stamped != modes.end()) {
                stamped->appliedAt = now();
                setModes(std::move(modes));
                persistModes();
            }
        }
    } else {
        setLastError(true);
        // The hint to enter the password again only where a failure went through the privileged run.
        const bool permission = result->fail > result->unmendable.size();
        StatusMessage message(permission ? LKey::msgDoneFail : LKey::msgAppliedFailed,
                              {qint64(result->ok), qint64(result->fail)});
        for (const StatusMessage &note : unmendableNotes(result->unmendable))
            message += StatusMessage::joint(Joint::sentence) + note;
        setLastMessage(message);
    }
    if (!notSwitched.isEmpty()) {
        setLastError(true);
        setLastMessage(m_lastMessage + StatusMessage::joint(Joint::sentence)
                       + StatusMessage(LKey::msgNotSwitched, {notSwitched.join(QLatin1String(", "))}));
    }
    // The rescan starts in the same pass, so `working` stays up until the list shows what the renames did.
    scan(false);
}

void PluginStore::setApplying(bool applying)
{
    if (m_applying == applying)
        return;
    m_applying = applying;
    touch(Property::applying);
    updateWorking();
}
