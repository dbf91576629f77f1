/*
 * Builds two text exports of the plug-in list. One is a CSV of every item, sorted by lower-cased
 * composed name and then format label. The other is a plain-text support report for chosen items.
 * Both turn architecture flags into words, but the CSV leaves an unknown architecture empty where
 * the report writes ?. System facts, checked architectures, the bundle reader and the clipboard
 * come from m_reportServices; each falls back locally except the clipboard, without which
 * copySupportReport does nothing.
 */
#include "Model/Store/PluginStore.h"

#include "Model/Types/Vendor.h"
#include "Platform/Clipboard.h"
#include "Platform/PropertyList.h"
#include "Platform/SystemInfo.h"
#include "Platform/TextRules.h"

#include <algorithm>

namespace {

const SystemInfo &thisComputer()
{
    // Built on first use and then shared by every call. It serves whenever no system info is
    // supplied.
    static const LocalSystemInfo info;
    return info;
}

QString csvArchitecture(const std::optional<Architectures> &archs)
{
    if (!archs)
        return {};
    // Both flags give Universal. Neither flag, or no value at all, gives an empty cell.
    if (archs->arm && archs->intel)
        return QStringLiteral("Universal");
    if (archs->arm)
        return QStringLiteral("Apple silicon");
    if (archs->intel)
        return QStringLiteral("Intel");
    return {};
}

QString reportArchitecture(const std::optional<Architectures> &archs)
{
    if (!archs)
        return QStringLiteral("?");
    if (archs->arm && archs->intel)
        return QStringLiteral("Universal");
    if (archs->arm)
        return QStringLiteral("Apple silicon");
    // Intel alone is marked as only, and no value or no flag prints ?.
    if (archs->intel)
        return QStringLiteral("Intel only");
    return QStringLiteral("?");
}

// Quoted when the field holds a separator, a quote or a line break. A carriage return counts too: bundle names are
// chosen by third parties, and a bare CR left unquoted splits the row in spreadsheet programs.
QString csvField(const QString &field)
{
    const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
                       || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!quote)
        return field;
    QString quoted = field;
    // Inner quotes are doubled before the field is wrapped: say "x" becomes "say ""x""".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The short version string of an application bundle; empty when the bundle has none or cannot be read.
QString applicationVersion(const QString &bundlePath)
{
    const std::optional<QVariantMap> info =
        PropertyList::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!info)
        return {};
    const QVariant version = info->value(QStringLiteral("CFBundleShortVersionString"));
    // A missing or unreadable Info.plist gives an empty version, and so does a value that is not a
    // string.
    return version.typeId() == QMetaType::QString ? version.toString() : QString();
}

} // namespace

void PluginStore::setReportServices(ReportServices services)
{
    m_reportServices = std::move(services);
}

QString PluginStore::csv(const ArchitectureMap &archs) const
{
    struct Row {
        QString lowerName; // canonically composed, for scalar order
        QString label;
        const PluginItem *item;
    };
    QList<Row> rows;
    rows.reserve(m_items.size());
    for (const PluginItem &item : m_items) {
        // Names are lower-cased and composed to NFC, so differently composed spellings of one name
        // sort together.
        rows.append({item.name.toLower().normalized(QString::NormalizationForm_C),
                     PluginFormats::rawValue(item.format), &item});
    }
    // Ties on name fall back to the format label, and stable_sort keeps the list order for full
    // ties, so the row order is fixed for a given item list.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.lowerName != b.lowerName)
            return scalarLess(a.lowerName, b.lowerName);
        return scalarLess(a.label, b.label);
    });

    QString text = QStringLiteral("Name,Vendor,Format,Version,Enabled,Architecture,Size (bytes),Path\n");
    for (const Row &row : std::as_const(rows)) {
        const PluginItem &item = *row.item;
        const auto arch = archs.constFind(item.id);
        // Items without a checked architecture or a measured size get empty cells, not a
        // placeholder.
        const auto size = m_sizes.constFind(item.id);
        const QStringList fields{
            item.name,
            Vendor::displayName(item.vendor),
            row.label,
            item.version,
            item.enabled ? QStringLiteral("Yes") : QStringLiteral("No"),
            csvArchitecture(arch == archs.cend() ? std::nullopt : std::optional<Architectures>(*arch)),
            size == m_sizes.cend() ? QString() : QString::number(*size),
            item.currentPath,
        };
        QStringList quoted;
        quoted.reserve(fields.size());
        for (const QString &field : fields)
            quoted.append(csvField(field));
        // Every field goes through csvField, and every row ends in a newline, the last one
        // included.
        text += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

QString PluginStore::supportReport(const QList<PluginItem> &items, const std::optional<HostApp> &host,
                                   const std::optional<QString> &note) const
{
    // Each service has its own fallback: this computer's info, no checked architectures, and
    // bundleArchitectures for reading bundles.
    const SystemInfo &system = m_reportServices.system ? *m_reportServices.system : thisComputer();
    const ArchitectureMap checked =
        m_reportServices.checkedArchitectures ? m_reportServices.checkedArchitectures() : ArchitectureMap();
    const auto read = m_reportServices.readArchitectures ? m_reportServices.readArchitectures : bundleArchitectures;
    // Above reportDiskReadLimit items no bundle is read from disk, so items not already checked
    // show ?.
    const bool mayReadDisk = items.size() <= reportDiskReadLimit;

    QStringList lines{
        QStringLiteral("Plugin report (made with Velmor)"),
        QString(),
        QStringLiteral("macOS: ") + system.operatingSystemVersion(),
        QStringLiteral("Mac: ") + system.hardwareModel() + QStringLiteral(" (")
            + (system.appleSilicon() ? QStringLiteral("Apple silicon") : QStringLiteral("Intel")) + QLatin1Char(')'),
    };
    if (host) {
        // trimSpacesAndTabs removes the trailing space left behind when applicationVersion finds
        // no version.
        lines.append(trimSpacesAndTabs(QStringLiteral("App: ") + host->name + QLatin1Char(' ')
                                       + applicationVersion(host->url)));
    }
    // The note gets a blank line before it, and follows the system lines and any app line.
    if (note) {
        lines.append(QString());
        lines.append(*note);
    }
    for (const PluginItem &item : items) {
        std::optional<Architectures> archs;
        const auto known = checked.constFind(item.id);
        // An architecture already checked wins. The disk is read only when reading is allowed and
        // diskPath gives a path.
        if (known != checked.cend())
            archs = *known;
        else if (const std::optional<QString> path = mayReadDisk ? diskPath(item) : std::nullopt)
            archs = read(*path);
        lines.append(QString());
        lines.append(QStringLiteral("Plugin: ") + item.name);
        lines.append(QStringLiteral("Vendor: ") + Vendor::displayName(item.vendor));
        lines.append(QStringLiteral("Format: ") + PluginFormats::rawValue(item.format));
        // ? stands in for an empty version.
        lines.append(QStringLiteral("Version: ") + (item.version.isEmpty() ? QStringLiteral("?") : item.version));
        lines.append(QStringLiteral("Architecture: ") + reportArchitecture(archs));
        lines.append(QStringLiteral("Enabled: ") + (item.enabled ? QStringLiteral("yes") : QStringLiteral("no")));
        lines.append(QStringLiteral("Path: ") + item.currentPath);
    }
    return lines.join(QLatin1Char('\n'));
}

void PluginStore::copySupportReport(const QList<PluginItem> &items, const std::optional<HostApp> &host,
                                    const std::optional<QString> &note)
{
    // Without the application's clipboard nothing could be copied, and the status line must not say otherwise.
    if (!m_reportServices.clipboard)
        return;
    // The report is built only after the clipboard is known to exist, and success is reported only
    // after setText.
    m_reportServices.clipboard->setText(supportReport(items, host, note));
    setLastError(false);
    setLastMessage(LKey::reportCopied);
}

QString PluginStore::hardwareModel()
{
    // Always reads this computer's info, even when another system was supplied through
    // setReportServices.
    return thisComputer().hardwareModel();
}
