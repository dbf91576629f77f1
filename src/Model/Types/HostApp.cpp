/*
 * Finds installed host applications by bundle identifier and by application file name. The known
 * table maps identifier patterns to a host name and its plug-in formats; entry resolves an
 * identifier to a row, first by pattern and then by matching the app's file name against appNames.
 * newest turns a row into the newest installed HostApp, trying versioned identifiers from high to
 * low, then name-matched bundles in descending natural order. installed runs newest over every row
 * with one shared listing of the Applications folders, and installedForFormats adds Sibelius.
 */
#include "Model/Types/HostApp.h"

#include "Platform/NaturalCompare.h"
#include "Platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

using F = PluginFormat;

// A leading dot starts no extension, so ".hidden" keeps its whole name, while "Cubase 13.app"
// gives "Cubase 13".
QString baseName(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.left(dot) : file;
}

// Same dot rule: "Logic Pro.app" gives "app"; a name with no dot or only a leading one gives an
// empty text.
QString extension(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.mid(dot + 1) : QString();
}

// The standard integer parse: digits with an optional sign, within 64 bits.
bool isWholeInteger(const QString &text)
{
    if (text.isEmpty())
        return false;
    // A lone sign with no digits is refused.
    qsizetype start = (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
    if (start == text.size())
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    }
    // The digit loop alone decides the form; toLongLong only says whether the value fits in 64
    // bits, so twenty nines fail.
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

bool idMatches(const QString &pattern, const QString &bundleIdentifier)
{
    // "com.steinberg.cubase#" matches "com.steinberg.cubase13" but neither "com.steinberg.cubase"
    // nor "com.steinberg.cubasesoft13", whose rest "soft13" is no integer.
    if (pattern.endsWith(QLatin1Char('#'))) {
        const QString prefix = pattern.chopped(1);
        return bundleIdentifier.startsWith(prefix) && isWholeInteger(bundleIdentifier.mid(prefix.size()));
    }
    return pattern == bundleIdentifier;
}

const QRegularExpression *appNamePattern(const QString &rowName)
{
    // Compiled once, on the first call, and kept for the program's life; with
    // UseUnicodePropertiesOption, \d matches any Unicode decimal digit.
    static const QList<std::pair<QString, QRegularExpression>> compiled = [] {
        QList<std::pair<QString, QRegularExpression>> result;
        for (const auto &[name, pattern] : HostApp::appNames())
            result.append({name, QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption)});
        return result;
    }();
    for (const auto &[name, regex] : compiled) {
        if (name == rowName)
            return &regex;
    }
    // A row name with no pattern, such as most known hosts, gets nullptr.
    return nullptr;
}

} // namespace

const QList<HostApp::Entry> &HostApp::known()
{
    static const QList<Entry> table{
        {{"com.apple.logic10", "com.apple.mobilelogic"}, "Logic Pro", {F::au}},
        {{"com.apple.garageband10"}, "GarageBand", {F::au}},
        {{"com.apple.mainstage3"}, "MainStage", {F::au}},
        {{"com.apple.FinalCut", "com.apple.FinalCutApp", "com.apple.FinalCutTrial"}, "Final Cut Pro", {F::au}},
        {{"com.steinberg.cubase#", "com.steinberg.cubasesoft#"}, "Cubase", {F::vst3}},
        {{"com.steinberg.nuendo#"}, "Nuendo", {F::vst3}},
        {{"com.steinberg.dorico#"}, "Dorico", {F::vst3}},
        {{"com.ableton.live"}, "Ableton Live", {F::au, F::vst, F::vst3}},
        {{"com.presonus.studioone#"}, "Studio One", {F::au, F::vst, F::vst3, F::clap}},
        {{"com.cockos.reaper"}, "REAPER", {F::au, F::vst, F::vst3, F::clap}},
        {{"com.bitwig.studio"}, "Bitwig Studio", {F::vst, F::vst3, F::clap}},
        {{"com.avid.ProTools"}, "Pro Tools", {F::aax}},
        {{"com.image-line.flstudio"}, "FL Studio", {F::au, F::vst, F::vst3, F::clap}},
        {{"se.propellerheads.reason"}, "Reason", {F::vst, F::vst3}},
        {{"com.motu.DigitalPerformer"}, "Digital Performer", {F::au}},
        {{"org.ardour.Ardour#", "org.ardour.Ardour"}, "Ardour", {F::au, F::vst, F::vst3}},
        {{"com.harrisonconsoles.Mixbus#", "com.harrisonconsoles.Mixbus32C-#"}, "Mixbus", {F::au, F::vst, F::vst3}},
        {{"com.renoise.renoise"}, "Renoise", {F::au, F::vst, F::vst3}},
        {{"com.deskew.gigperformer#"}, "Gig Performer", {F::au, F::vst, F::vst3}},
        {{"org.musescore.MuseScore"}, "MuseScore", {F::vst3}},
        {{"org.audacityteam.audacity#", "org.audacityteam.audacity"}, "Audacity", {F::au, F::vst, F::vst3}},
        {{"com.adobe.Audition"}, "Adobe Audition", {F::au, F::vst, F::vst3}},
        {{"com.blackmagic-design.DaVinciResolve", "com.blackmagic-design.DaVinciResolveLite"},
         "DaVinci Resolve",
         {F::au, F::vst3}},
        {{"com.cycling74.Max"}, "Max", {F::au, F::vst, F::vst3}},
        {{}, "LUNA", {F::au, F::vst3}},
        {{}, "Waveform", {F::au, F::vst, F::vst3}},
        {{}, "Vienna Ensemble Pro", {F::au, F::vst, F::vst3}},
    };
    return table;
}

const QList<std::pair<QString, QString>> &HostApp::appNames()
{
    static const QList<std::pair<QString, QString>> table{
        {"Studio One", R"(^(Fender )?Studio (One|Pro)( \d+)?$)"},
        {"LUNA", R"(^LUNA$)"},
        {"Waveform", R"(^Waveform( \d+| Free)?$)"},
        {"Vienna Ensemble Pro", R"(^Vienna Ensemble Pro( \d+)?( Server)?$)"},
    };
    return table;
}

std::optional<HostApp::Entry> HostApp::entry(const Workspace &workspace, const QString &bundleIdentifier)
{
    // Identifier patterns win, and rows are tried in table order, so the first matching row is
    // returned.
    for (const Entry &row : known()) {
        for (const QString &pattern : row.ids) {
            if (idMatches(pattern, bundleIdentifier))
                return row;
        }
    }
    // Only when no pattern matches is the installed application's file name asked; rows without an
    // appNames pattern are skipped there.
    const auto path = workspace.applicationPath(bundleIdentifier);
    if (!path)
        return std::nullopt;
    const QString fileName = baseName(*path);
    for (const Entry &row : known()) {
        if (const QRegularExpression *regex = appNamePattern(row.name); regex && regex->match(fileName).hasMatch())
            return row;
    }
    return std::nullopt;
}

QStringList HostApp::candidates(const Entry &row)
{
    QStringList result;
    for (const QString &id : row.ids) {
        if (id.endsWith(QLatin1Char('#'))) {
            const QString prefix = id.chopped(1);
            // Versions 60 down to 1, highest first, so newest meets a later version before an
            // earlier one; a row with two "#" ids gives 120 candidates, and plain ids are taken as
            // they are.
            for (int version = 60; version >= 1; --version)
                result.append(prefix + QString::number(version));
        } else {
            result.append(id);
        }
    }
    return result;
}

QStringList HostApp::applications(const Workspace &workspace)
{
    QStringList result;
    for (const QString &folder : workspace.applicationFolders()) {
        // Every entry counts, hidden ones (names starting with ".") too: the listing takes no options.
        const QDir::Filters everything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden;
        const QStringList entries = QDir(folder).entryList(everything, QDir::Unsorted);
        for (const QString &name : entries) {
            const QString path = folder + QLatin1Char('/') + name;
            // An .app directly in a folder is taken and not looked inside; any other entry is
            // listed one level down, so apps in a subfolder count but deeper ones do not, and a
            // plain file lists nothing.
            if (extension(path) == QLatin1String("app")) {
                result.append(path);
                continue;
            }
            const QStringList inner = QDir(path).entryList(everything, QDir::Unsorted);
            for (const QString &innerName : inner) {
                const QString innerPath = path + QLatin1Char('/') + innerName;
                if (extension(innerPath) == QLatin1String("app"))
                    result.append(innerPath);
            }
        }
    }
    return result;
}

std::optional<HostApp> HostApp::newest(const Workspace &workspace, const Entry &row,
                                       const std::optional<QStringList> &apps)
{
    // Up to 120 identifiers for one host: looked for together, in one walk of the Applications folders.
    const QStringList wanted = candidates(row);
    const QHash<QString, QString> paths = workspace.applicationPaths(wanted);
    // The candidates are walked in their own order, not the hash's, so the highest installed
    // version of the first pattern wins.
    for (const QString &candidate : wanted) {
        if (const auto path = paths.constFind(candidate); path != paths.cend())
            return HostApp{candidate, baseName(*path), row.formats, *path};
    }
    const QRegularExpression *regex = appNamePattern(row.name);
    if (!regex)
        return std::nullopt;
    QStringList matching;
    // A listing passed in by the caller is reused, so installed walks the folders only once for
    // all rows.
    for (const QString &path : apps ? *apps : applications(workspace)) {
        if (regex->match(baseName(path)).hasMatch())
            matching.append(path);
    }
    // Descending natural order by base name puts "Waveform 12" before "Waveform 9"; stable_sort
    // keeps the listing order among equal names.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const QString &a, const QString &b) { return naturalCompare(baseName(a), baseName(b)) > 0; });
    for (const QString &path : matching) {
        // A bundle whose identifier cannot be read is passed over for the next one.
        if (const auto identifier = workspace.bundleIdentifier(path))
            return HostApp{*identifier, baseName(path), row.formats, path};
    }
    return std::nullopt;
}

std::optional<HostApp> HostApp::find(const Workspace &workspace, const std::optional<QString> &bundleIdentifier)
{
    if (!bundleIdentifier)
        return std::nullopt;
    // A known host resolves to its newest installed version, which may carry another identifier
    // than the one asked for; if newest finds none, the result is nullopt and the plain lookup
    // below is not tried.
    if (const auto row = entry(workspace, *bundleIdentifier))
        return newest(workspace, *row);
    const auto path = workspace.applicationPath(*bundleIdentifier);
    if (!path)
        return std::nullopt;
    // An unknown application gets no formats and its display name with ".app" removed.
    return HostApp{*bundleIdentifier, workspace.displayName(*path).remove(QStringLiteral(".app")), {}, *path};
}

QList<HostApp> HostApp::installed(const Workspace &workspace)
{
    const QStringList apps = applications(workspace);
    QList<HostApp> result;
    for (const Entry &row : known()) {
        if (auto host = newest(workspace, row, apps))
            result.append(*host);
    }
    return result;
}

QList<HostApp> HostApp::installedForFormats(const Workspace &workspace)
{
    QList<HostApp> result = installed(workspace);
    if (auto host = sibelius(workspace))
        result.append(*host);
    return result;
}

std::optional<HostApp> HostApp::sibelius(const Workspace &workspace)
{
    const QString identifier = QStringLiteral("com.avid.sibelius");
    const auto path = workspace.applicationPath(identifier);
    if (!path)
        return std::nullopt;
    // Sibelius is not in the known table, so installed never returns it; installedForFormats
    // appends it last.
    return HostApp{identifier, QStringLiteral("Sibelius"), {F::au, F::vst, F::vst3}, *path};
}

size_t qHash(const HostApp &host, size_t seed)
{
    // Combines the same four fields the defaulted operator== compares, so equal hosts hash alike.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, host.id);
    seed = combine(seed, host.name);
    for (PluginFormat format : host.formats)
        seed = combine(seed, format);
    return combine(seed, host.url);
}

bool HostApp::isRunning(const Workspace &workspace) const
{
    const QStringList running = workspace.runningBundleIdentifiers();
    // An exact identifier match needs no table lookup.
    if (running.contains(id))
        return true;
    const auto row = entry(workspace, id);
    if (!row)
        return false;
    for (const QString &identifier : running) {
        if (identifier.isEmpty())
            continue;
        // Row names are unique in the known-host table.
        if (const auto other = entry(workspace, identifier); other && other->name == row->name)
            return true;
    }
    return false;
}
