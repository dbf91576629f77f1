/*
 * Chooses the reader for a host's own plug-in scan record from the host's bundle identifier or,
 * for some hosts, its workspace display name, and returns that reader's result. Hosts matched by
 * identifier prefix also get the identifier's numeric tail as a version. A host that no rule
 * matches gives no result.
 */
#include "Model/Diagnostics/HostRecordReader.h"

#include "Model/Diagnostics/LunaCache.h"
#include "Model/Diagnostics/ProToolsLog.h"
#include "Model/Diagnostics/SibeliusEngineCache.h"
#include "Model/Types/HostApp.h"
#include "Platform/Workspace.h"

namespace ScanLog {

namespace {

// The identifier from its first numeric character on: "com.steinberg.cubase14" gives "14".
QString versionPart(const QString &identifier)
{
    // Walks UTF-16 code units and joins a surrogate pair into one code point, so a number outside
    // the basic plane is found; for "abc12" the loop stops at index 3 and returns "12".
    for (qsizetype i = 0; i < identifier.size(); ++i) {
        const bool pair = identifier[i].isHighSurrogate() && i + 1 < identifier.size()
                          && identifier[i + 1].isLowSurrogate();
        const char32_t scalar = pair ? QChar::surrogateToUcs4(identifier[i], identifier[i + 1]) : identifier[i].unicode();
        if (QChar::isNumber(scalar))
            return identifier.mid(i);
        // Steps over the low surrogate already used with its pair.
        i += pair ? 1 : 0;
    }
    return {};
}

} // namespace

std::optional<ScanLogResult> forApp(const Paths &paths, const Workspace &workspace, const HostApp &host,
                                    const QList<PluginItem> &items, const MeasurementStop *stop)
{
    const QString &id = host.id;
    if (id.startsWith(QLatin1String("com.steinberg.cubase")))
        return cubase(paths, versionPart(id));
    const auto row = HostApp::entry(workspace, id);
    // Without a workspace entry, the identifier itself is compared with the names, so such a host
    // falls through to the identifier checks.
    const QString name = row ? row->name : id;
    if (name == QLatin1String("Logic Pro") || name == QLatin1String("GarageBand") || name == QLatin1String("MainStage"))
        return audioUnits(paths);
    if (id == QLatin1String("com.avid.sibelius"))
        return sibelius(paths, items, stop);
    if (name == QLatin1String("LUNA"))
        return luna(paths, items, stop);
    if (id == QLatin1String("com.avid.ProTools"))
        return proTools(paths, workspace.runningBundleIdentifiers().contains(id));
    return std::nullopt;
}

} // namespace ScanLog
