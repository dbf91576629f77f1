#include "Model/Store/PluginStore.h"

#include "Model/Types/PrivilegedScript.h"
#include "Platform/Clock.h"
#include "Platform/FileOperations.h"
#include "Platform/PrivilegedRunner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Folder events caused by our own renames must not start a rescan of their own.
constexpr double watchQuietSeconds = 6;


QString parentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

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
        if (!item.exactPath)
            continue;
        // Enabling starts from where the bundle lies: its suffix may be written "X.vst3.DISABLED", which a
        // case-sensitive file system does not find under the id with ".disabled" appended.
        if (*entry)
            moves.append({item.currentPath, item.id});
        else
            moves.append({item.id, item.id + disabledSuffix});
    }
    return moves;
}

void PluginStore::runMoves(const QList<RenameMove> &moves, const QStringList &notSwitched)
{
    setApplying(true);
    setLastError(false);
    setLastMessage(StatusMessage(LKey::msgApplying, {qint64(moves.size())}));
    m_suppressWatchUntil = now() + watchQuietSeconds;

    const std::shared_ptr<FileOperations> files = m_services.files;
    const std::shared_ptr<PrivilegedRunner> runner = m_services.privileged;
    QPointer<PluginStore> self(this);
    (void)QtConcurrent::run([self, moves, files, runner, notSwitched] {
        const std::optional<ApplyResult> result = execute(moves, *files, *runner);
        // Handed to the application, not to the store, which may be gone by then; `self` is checked on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, notSwitched] {
                if (self)
                    self->finishApply(result, notSwitched);
            },
            Qt::QueuedConnection);
    });
}

void PluginStore::finishApply(const std::optional<ApplyResult> &result, const QStringList &notSwitched)
{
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
        setLastMessage(StatusMessage(LKey::msgDoneFail, {qint64(result->ok), qint64(result->fail)}));
    }
    if (!notSwitched.isEmpty()) {
        setLastError(true);
        setLastMessage(m_lastMessage + StatusMessage::plain(QStringLiteral(" "))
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

std::optional<ApplyResult> PluginStore::execute(const QList<RenameMove> &moves, FileOperations &files,
                                                PrivilegedRunner &runner)
{
    QHash<QString, bool> writable; // most renames share a handful of folders
    for (const RenameMove &move : moves) {
        const QString folder = parentFolder(move.from);
        auto known = writable.constFind(folder);
        if (known == writable.cend())
            known = writable.insert(folder, files.isWritableDirectory(folder));
        if (!*known)
            return executePrivileged(moves, files, runner);
    }

    int ok = 0;
    QList<RenameMove> failures;
    for (const RenameMove &move : moves) {
        if (files.renameNoReplace(move.from, move.to) == 0)
            ++ok;
        else
            failures.append(move);
    }
    if (failures.isEmpty())
        return ApplyResult{ok, 0};

    const std::optional<ApplyResult> privileged = executePrivileged(failures, files, runner);
    if (!privileged) {
        if (ok == 0)
            return std::nullopt;
        return ApplyResult{ok, int(failures.size())};
    }
    return ApplyResult{ok + privileged->ok, privileged->fail};
}

std::optional<ApplyResult> PluginStore::executePrivileged(const QList<RenameMove> &moves, FileOperations &files,
                                                          PrivilegedRunner &runner)
{
    QList<bool> presentBefore;
    presentBefore.reserve(moves.size());
    for (const RenameMove &move : moves)
        presentBefore.append(files.entryExists(move.from));

    // The runner gets the text itself: a file of ours could be swapped by another process before root runs it.
    const std::optional<QString> output = runner.run(PrivilegedScript::scriptText(moves));

    if (output) {
        if (const auto counted = PrivilegedScript::parseOutput(*output))
            return counted;
    }
    // The counts are unknown: the disk tells which renames happened. A rename is done when its source, there
    // before the run, is gone and its target is there.
    int done = 0;
    for (qsizetype i = 0; i < moves.size(); ++i) {
        if (presentBefore[i] && !files.entryExists(moves[i].from) && files.entryExists(moves[i].to))
            ++done;
    }
    // A run that was cancelled or never started changed nothing.
    if (!output && done == 0)
        return std::nullopt;
    return ApplyResult{done, int(moves.size()) - done};
}
