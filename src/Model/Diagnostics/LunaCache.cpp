/*
 * Reads the host's per-format plug-in cache files from the home folder and turns them into a scan
 * result. addLunaFile checks one file and adds its modules to a shared LunaScan: it counts the
 * scanned modules and collects the crashed ones. luna reads the three files in a fixed order and
 * keeps the latest modification date of those that parsed. It then matches the collected failures
 * against the items.
 */
#include "Model/Diagnostics/LunaCache.h"

#include "Platform/BoundedRead.h"
#include "Platform/Paths.h"
#include "Platform/TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace ScanLog {

namespace {

const QString cacheFolder = QStringLiteral("/Library/Application Support/Universal Audio/workspace/plugin_cache");

} // namespace

bool addLunaFile(const QByteArray &json, bool audioUnitFile, LunaScan &scan)
{
    static const QRegularExpression audioUnitId = icuRegex(QStringLiteral(R"(^com\.(.{4})\.au\.(.{4})_(.{4})$)"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue modulesValue = document.object().value(QLatin1String("modules"));
    if (!modulesValue.isArray())
        return false;
    const QJsonArray modules = modulesValue.toArray();
    // Checked over all modules before any is added, so a refused file leaves `scan` untouched.
    if (!std::all_of(modules.begin(), modules.end(), [](const QJsonValue &module) { return module.isObject(); }))
        return false;

    for (const QJsonValue &value : modules) {
        const QJsonObject module = value.toObject();
        const QJsonValue state = module.value(QLatin1String("scan_state"));
        // A missing or non-string scan_state equals neither state, so its module is skipped.
        if (state == QJsonValue(QLatin1String("scanned"))) {
            ++scan.checked;
            continue;
        }
        if (state != QJsonValue(QLatin1String("crashed")))
            continue;
        const QJsonValue pluginId = module.value(QLatin1String("plugin_id"));
        if (audioUnitFile && pluginId.isString()) {
            // Named by its codes, a crashed Audio Unit is matched by them alone, wherever its bundle lies.
            const QRegularExpressionMatch match = audioUnitId.match(pluginId.toString());
            if (match.hasMatch()) {
                const auto manufacturer = fourCC(match.captured(1));
                const auto type = fourCC(match.captured(2));
                const auto subtype = fourCC(match.captured(3));
                // A match that fourCC refuses is dropped and does not fall back to the path, since
                // the continue below runs either way.
                if (manufacturer && type && subtype)
                    scan.au.insert({*manufacturer, *type, *subtype});
                continue;
            }
        }
        const QJsonValue path = module.value(QLatin1String("path"));
        // A crashed module with neither codes nor a string path is not recorded.
        if (path.isString())
            scan.paths.insert(path.toString(), std::nullopt);
    }
    return true;
}

std::optional<ScanLogResult> luna(const Paths &paths, const QList<PluginItem> &items, const MeasurementStop *stop)
{
    const QString folder = paths.inHome(cacheFolder);
    LunaScan scan;
    std::optional<QDateTime> date;
    // A file that cannot be read or parsed is skipped, so one valid file is enough for a result.
    for (const char *format : {"vst3", "vst2", "au"}) {
        const QString file = folder + u'/' + QLatin1String(format) + QLatin1String(".json");
        const auto bytes = BoundedRead::whole(file, maxJsonSize);
        if (!bytes || !addLunaFile(*bytes, qstrcmp(format, "au") == 0, scan))
            continue;
        // distantPast seeds the maximum for the first valid file, so `date` is set exactly when
        // some file was added.
        date = qMax(date.value_or(distantPast()), modDate(file));
    }
    if (!date)
        return std::nullopt;
    return ScanLogResult{date, scan.checked, std::nullopt, matching(scan.paths, scan.au, items, stop)};
}

} // namespace ScanLog
