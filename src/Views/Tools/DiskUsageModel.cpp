/*
 * Works out the figures of the disk usage screen as free functions over plug-in items and a map of
 * measured sizes by item id. Sizes missing from the map count as 0, and every sum goes through
 * addBytes. Items are grouped into products by the nameGroupKey of their names. Those products
 * feed the largest-products list, the plug-in summary and the vendor rows. The hosts left out are
 * kept as a sorted, comma-joined text that offIDs parses and switchHost rewrites.
 */
#include "Views/Tools/DiskUsageModel.h"

#include "Model/Types/Vendor.h"
#include "Platform/DiskUsage.h"
#include "Views/Kit/Formatting.h"

#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace DiskFigures {

namespace {

// Shown in place of a size while the libraries are still being measured.
const QString ellipsis = QStringLiteral("\u2026");

// Items grouped by their names' group key, groups in the order of their first item.
QList<std::pair<QString, QList<PluginItem>>> products(const QList<PluginItem> &items)
{
    QList<std::pair<QString, QList<PluginItem>>> groups;
    QHash<QString, qsizetype> at;
    for (const PluginItem &item : items) {
        const QString key = nameGroupKey(item.name);
        const auto found = at.constFind(key);
        if (found == at.cend()) {
            // at maps each key to its index in groups, so each lookup is a hash lookup and the
            // groups keep first-seen order.
            at.insert(key, groups.size());
            groups.append({key, {item}});
        } else {
            groups[*found].second.append(item);
        }
    }
    return groups;
}

} // namespace

QSet<QString> offIDs(const QString &appsOff)
{
    QSet<QString> ids;
    for (const QString &piece : appsOff.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.insert(piece);
    return ids;
}

// Duplicates collapse in the set and the result is re-sorted: for "b,a", switching c off gives
// "a,b,c" and switching a on gives "b".
QString switchHost(const QString &appsOff, const QString &hostID, bool on)
{
    QSet<QString> ids = offIDs(appsOff);
    if (on)
        ids.remove(hostID);
    else
        ids.insert(hostID);
    QStringList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return sorted.join(QLatin1Char(','));
}

QList<HostApp> selectedApps(const QList<HostApp> &hosts, const QSet<QString> &off)
{
    QList<HostApp> selected;
    for (const HostApp &host : hosts) {
        if (!off.contains(host.id))
            selected.append(host);
    }
    return selected;
}

qint64 sizeOf(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes)
{
    qint64 sum = 0;
    for (const PluginItem &item : items)
        sum = addBytes(sum, sizes.value(item.id, 0));
    return sum;
}

// Example: values [3, 0, 1] and width 102 give visible [0, 2], total 4 and 2 of gaps. The widths
// are 100·3/4 = 75 and 100·1/4 = 25, placed at x 0 and 77.
QList<BarSegment> barSegments(const QList<double> &values, double width)
{
    QList<int> visible;
    double total = 0;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i] > 0) {
            visible.append(i);
            total += values[i];
        }
    }
    // A floor of 1 avoids dividing by zero; when the positive values add up to less than 1, the
    // segments fill less than the width.
    total = std::max(total, 1.0);
    constexpr double gap = 2;
    const double gaps = visible.isEmpty() ? 0 : gap * double(visible.size() - 1);
    QList<BarSegment> segments;
    double x = 0;
    for (const int i : visible) {
        // The minimum of 2 keeps tiny parts visible, so the sum of the widths can exceed the
        // width.
        const double w = std::max(2.0, (width - gaps) * values[i] / total);
        segments.append({i, x, w});
        x += w + gap;
    }
    return segments;
}

QString usedText(const Overview &overview, Lang lang)
{
    return locf(LKey::usedByPlugins, lang, {Formatting::bytes(addBytes(overview.plugins, overview.libraries), lang)});
}

QList<std::pair<double, QColor>> barParts(const Overview &o, const QPalette &palette)
{
    // Copies are taken out of the plug-ins' part, so the parts add up to plugins plus libraries,
    // the figure usedText shows.
    return {{double(o.plugins - o.copies), Theme::brandViolet()},
            {double(o.copies), Theme::color(Theme::SystemColor::orange, palette)},
            {double(o.libraries), Theme::color(Theme::SystemColor::blue, palette)}};
}

QList<LegendEntry> legends(const Overview &o, Lang lang, const QPalette &palette)
{
    return {{Theme::brandViolet(), loc(LKey::legendPlugins, lang), Formatting::bytes(o.plugins, lang)},
            {Theme::color(Theme::SystemColor::orange, palette), loc(LKey::legendCopies, lang),
             Formatting::bytes(o.copies, lang)},
            {Theme::color(Theme::SystemColor::blue, palette), loc(LKey::legendLibraries, lang),
             o.librariesComputing ? ellipsis : Formatting::bytes(o.libraries, lang)}};
}

QList<Recommendation> recommendations(const Overview &o, Lang lang)
{
    return {
        {QStringLiteral("square.on.square"), Theme::SystemColor::orange, loc(LKey::legendCopies, lang),
         locf(LKey::recCopiesDesc, lang, {qint64(o.copyCount)}), Formatting::bytes(o.copies, lang),
         loc(LKey::review, lang), 1},
        {QStringLiteral("books.vertical"), Theme::SystemColor::blue, loc(LKey::legendLibraries, lang),
         loc(LKey::recLibDesc, lang), o.librariesComputing ? ellipsis : Formatting::bytes(o.libraries, lang),
         loc(LKey::show, lang), 2},
        {QStringLiteral("trash"), Theme::SystemColor::gray, loc(LKey::recVendorsTitle, lang),
         loc(LKey::recVendorsDesc, lang), QString::number(o.vendors), loc(LKey::show, lang), 3},
    };
}

namespace {

// The largest of the products, each grouped once; only those kept are filled in.
QList<ProductSize> largestOf(QList<std::pair<QString, QList<PluginItem>>> &groups,
                             const QHash<QString, qint64> &sizes, int limit)
{
    QList<std::pair<qint64, qsizetype>> bySize; // size, then the product's place: ties keep the store's order
    bySize.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i)
        bySize.append({sizeOf(groups.at(i).second, sizes), i});
    // A negative limit keeps nothing, and a limit above the count keeps every product.
    const qsizetype kept = std::min<qsizetype>(std::max(limit, 0), bySize.size());
    // Only the first kept entries are ordered: larger size first, then lower index, which keeps
    // the store's order on ties.
    std::partial_sort(bySize.begin(), bySize.begin() + kept, bySize.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<ProductSize> largest;
    for (qsizetype i = 0; i < kept; ++i) {
        // The group's items are moved out, so groups must not be read after this; pluginSummary
        // counts vendors before calling this.
        auto &[key, group] = groups[bySize.at(i).second];
        ProductSize product;
        product.id = key;
        product.name = group.first().name;
        product.vendor = Vendor::displayName(group);
        product.size = bySize.at(i).first;
        product.items = std::move(group);
        largest.append(std::move(product));
    }
    return largest;
}

} // namespace

QList<ProductSize> largestProducts(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes, int limit)
{
    QList<std::pair<QString, QList<PluginItem>>> groups = products(items);
    return largestOf(groups, sizes, limit);
}

PluginSummary pluginSummary(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes, int limit)
{
    PluginSummary summary;
    // Sums every size in the map, including those of ids not among items.
    for (const qint64 bytes : sizes)
        summary.bytes = addBytes(summary.bytes, bytes);
    QList<std::pair<QString, QList<PluginItem>>> groups = products(items);
    QSet<QString> vendors;
    for (const auto &[key, group] : std::as_const(groups))
        vendors.insert(Vendor::displayName(group));
    summary.vendors = int(vendors.size());
    summary.largest = largestOf(groups, sizes, limit);
    return summary;
}

QString formatSummary(const QList<PluginItem> &copies, const QHash<QString, qint64> &sizes, Lang lang)
{
    QList<PluginFormat> order;
    QHash<PluginFormat, qint64> bytes;
    // order records each format the first time it appears, and bytes keeps a running total per
    // format.
    for (const PluginItem &item : copies) {
        if (!bytes.contains(item.format))
            order.append(item.format);
        bytes[item.format] = addBytes(bytes.value(item.format), sizes.value(item.id, 0));
    }
    QStringList entries;
    for (const PluginFormat format : std::as_const(order))
        entries.append(Formatting::bytes(bytes.value(format), lang) + QLatin1Char(' ')
                       + PluginFormats::rawValue(format));
    // By the text, not the figure: "1.2 GB VST3" before "250 MB AU".
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return entries.join(QStringLiteral(", "));
}

QString copiesLine(qsizetype count, const QString &summary, Lang lang)
{
    QString text = locf(LKey::copiesSummary, lang, {qint64(count)});
    if (!summary.isEmpty())
        text += QStringLiteral(" (") + summary + QLatin1Char(')');
    return text;
}

QSet<QString> copiesToTurnOff(const QList<PluginItem> &copies)
{
    QSet<QString> ids;
    for (const PluginItem &item : copies) {
        if (item.enabled)
            ids.insert(item.id);
    }
    return ids;
}

bool turnOffEnabled(const QList<PluginItem> &copies, bool working)
{
    // Off when no copy is on, and while the store is working.
    const bool anyOn = std::any_of(copies.cbegin(), copies.cend(), [](const PluginItem &i) { return i.enabled; });
    return anyOn && !working;
}

QList<PluginItem> largestCopies(const QList<PluginItem> &copies, const QHash<QString, qint64> &sizes, int limit)
{
    QList<PluginItem> sorted = copies;
    // The stable sort keeps the given order among equal sizes, and unmeasured copies sort last as
    // size 0.
    std::stable_sort(sorted.begin(), sorted.end(), [&sizes](const PluginItem &a, const PluginItem &b) {
        return sizes.value(a.id, 0) > sizes.value(b.id, 0);
    });
    if (sorted.size() > limit)
        sorted.resize(limit);
    return sorted;
}

QString loadsText(const QList<PluginFormat> &formats, Lang lang)
{
    return locf(LKey::loadsFormats, lang, {Formatting::list(PluginFormats::rawValues(formats), lang)});
}

int leftHalf(int count)
{
    // Rounds up: 5 gives 3, and 4 gives 2.
    return (count + 1) / 2;
}

QString librariesHeader(bool computing, qint64 total, const QString &volumeName, Lang lang)
{
    return locf(LKey::libsHeader, lang, {computing ? ellipsis : Formatting::bytes(total, lang), volumeName});
}

QString appName(const QString &displayName)
{
    // Only the extension: an application called "Foo.apparatus.app" keeps "Foo.apparatus".
    if (displayName.endsWith(QLatin1String(".app")))
        return displayName.chopped(4);
    return displayName;
}

QList<VendorRow> vendorRows(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes, Lang lang)
{
    QList<VendorRow> rows;
    QHash<QString, qsizetype> at;
    // Each product joins the row of its vendor display name, created at the first product with
    // that name; plugins counts products, not items.
    for (const auto &[key, group] : products(items)) {
        const QString vendor = Vendor::displayName(group);
        auto found = at.constFind(vendor);
        if (found == at.cend()) {
            found = at.insert(vendor, rows.size());
            VendorRow row;
            row.vendor = vendor;
            row.name = vendor.isEmpty() ? loc(LKey::unknownVendor, lang) : vendor;
            rows.append(row);
        }
        VendorRow &row = rows[*found];
        row.plugins += 1;
        row.items.append(group);
    }
    for (VendorRow &row : rows) {
        // Formats are tested in allCases order, so each row's formats come out in that order, each
        // once.
        for (const PluginFormat format : PluginFormats::allCases) {
            if (std::any_of(row.items.cbegin(), row.items.cend(),
                            [format](const PluginItem &i) { return i.format == format; }))
                row.formats.append(format);
        }
        row.size = sizeOf(row.items, sizes);
    }
    // The stable sort keeps first-seen order among rows of equal size.
    std::stable_sort(rows.begin(), rows.end(), [](const VendorRow &a, const VendorRow &b) { return a.size > b.size; });
    return rows;
}

QString volumeName(const QString &rootPath)
{
    // An empty path is treated as the root; when storage info yields no name, a fixed name is
    // used.
    const QString name = QStorageInfo(rootPath.isEmpty() ? QStringLiteral("/") : rootPath).name();
    return name.isEmpty() ? QStringLiteral("Macintosh HD") : name;
}

} // namespace DiskFigures
