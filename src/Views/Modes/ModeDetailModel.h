#pragma once

#include "Model/Types/HostApp.h"
#include "Model/Types/PluginModel.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

#include <optional>

class PluginStore;
class Workspace;

// Which mode a mode screen shows: the built-in "All Plugins On", the built-in Sibelius mode, or a saved mode.
struct ModeKind {
    enum class Case { allOn, sibelius, user };
    Case kind = Case::allOn;
    QString id; // the saved mode's id, only for `user`

    static ModeKind allOn() { return {Case::allOn, {}}; }
    static ModeKind sibelius() { return {Case::sibelius, {}}; }
    static ModeKind user(const QString &id) { return {Case::user, id}; }

    friend bool operator==(const ModeKind &a, const ModeKind &b)
    {
        return a.kind == b.kind && (a.kind != Case::user || a.id == b.id);
    }
};

inline size_t qHash(const ModeKind &kind, size_t seed = 0)
{
    return kind.kind == ModeKind::Case::user ? qHashMulti(seed, int(kind.kind), kind.id) : qHashMulti(seed, int(kind.kind));
}

// What a mode screen shows and does, worked out from the store without widgets.
namespace ModeDetail {

// The saved mode a `user` kind names, if it still exists.
std::optional<PluginMode> findMode(const PluginStore &store, const ModeKind &kind);
// The host "Apply and Open" opens: Sibelius when installed, a saved mode's installed app, none for All Plugins On.
std::optional<HostApp> host(const Workspace &workspace, const ModeKind &kind, const std::optional<PluginMode> &mode);

QString title(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode);
// `modeHost` is the saved mode's installed app (its name leads the subtitle), ignored for the built-in kinds.
QString subtitle(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode,
                 const std::optional<HostApp> &modeHost);
// Whether the mode is in effect, which disables "Apply": the disk for All Plugins On and saved modes; the staged
// state for Sibelius mode, so it counts as on as soon as it is staged.
bool isOn(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode);

struct ValueLine {
    QString label;
    QString value;
};
// The "What it does" rows; `locale` words the last-applied date.
QList<ValueLine> whatItDoes(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode,
                            const QLocale &locale = QLocale::system());
QString appliedDate(double appliedAt, const QLocale &locale);

// Stages what applying the mode turns on and off; nothing for a saved mode that no longer exists.
void stage(PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode);
// "Apply": stages and opens the apply sheet, also when nothing was staged.
void apply(PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode);

enum class OpenOutcome {
    hostRunning, // nothing staged: the host must be quit first
    openedAtOnce, // nothing to change: the host was opened without the apply sheet
    applySheet,  // the apply sheet opens and opens the host after a clean apply
};
// "Apply and Open": a running host (any version of it) stops everything; otherwise stages, then either opens the
// host at once or leaves it to the apply sheet.
OpenOutcome applyAndOpen(PluginStore &store, Workspace &workspace, const ModeKind &kind,
                         const std::optional<PluginMode> &mode, const HostApp &host);

// --- The "Formats it changes" card ---------------------------------------------------------------------------
struct FormatLine {
    PluginFormat format;
    QString longName;
    bool on = false;
    bool enabled = true;
};
QString longName(PluginFormat format);
// AU, VST, VST3, CLAP, Waves when any is installed, then AAX always.
QList<PluginFormat> formatRowOrder(const PluginStore &store);
// The formats the mode acts on: Sibelius's fixed ones, or the saved mode's.
QList<PluginFormat> selectedFormats(const PluginStore &store, const ModeKind &kind,
                                    const std::optional<PluginMode> &mode);
QList<FormatLine> formatLines(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode);
// A new format goes last; one switched off leaves the others in their order.
QList<PluginFormat> switchedFormats(const QList<PluginFormat> &selected, PluginFormat format, bool on);
QString formatsFooter(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode);

// --- The members card ----------------------------------------------------------------------------------------
struct MemberLine {
    QString name;
    bool locked = false; // the playback engine
    QList<PluginFormat> formats;
};
struct Members {
    QList<MemberLine> lines; // at most `shownMembers`
    int more = 0;            // names beyond those
    bool none = false;       // no installed member at all
};
inline constexpr int shownMembers = 8;
QSet<QString> memberIds(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode);
Members members(const PluginStore &store, const ModeKind &kind, const std::optional<PluginMode> &mode);

} // namespace ModeDetail
