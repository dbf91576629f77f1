#pragma once

#include "Localization.h"
#include "Model/Diagnostics/ContentLibrary.h"
#include "Model/Types/HostApp.h"
#include "Model/Types/PluginModel.h"
#include "Views/Kit/Theme.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The figures of the Disk Usage screen, apart from its widgets: hosts the user counts, sizes, the storage bar,
// the recommendations, the largest products, copies in unneeded formats and the vendors' rows.
namespace DiskFigures {

// The user default holding the hosts left out of these figures: their bundle identifiers, sorted, joined with ",".
inline const QString appsOffKey = QStringLiteral("diskAppsOff");

// The identifiers in the stored text; empty pieces (a leading, trailing or doubled comma) add nothing.
QSet<QString> offIDs(const QString &appsOff);
// The stored text after the user switched a host on or off: sorted, identifiers of hosts not listed kept.
QString switchHost(const QString &appsOff, const QString &hostID, bool on);
// The hosts whose formats count as loaded, in the order of `hosts`.
QList<HostApp> selectedApps(const QList<HostApp> &hosts, const QSet<QString> &off);
// The measured sizes of the items added up; an unmeasured item counts 0.
qint64 sizeOf(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes);

// One drawn segment of the storage bar.
struct BarSegment {
    int part = 0;       // index into the parts given
    double x = 0;       // left edge
    double width = 0;
    friend bool operator==(const BarSegment &, const BarSegment &) = default;
};
// Parts above 0 in order, 2 apart, sharing the width by value; none narrower than 2 (the bar clips what overflows).
QList<BarSegment> barSegments(const QList<double> &values, double width);

// The three figures of the Overview: plug-ins (P), copies in unneeded formats (C), content libraries (L).
struct Overview {
    qint64 plugins = 0;
    qint64 copies = 0;
    int copyCount = 0;
    qint64 libraries = 0;
    bool librariesComputing = false;
    int vendors = 0;
};

struct LegendEntry {
    QColor color;
    QString title;
    QString value;
};
// The header text over the bar ("Plugins and their libraries: …").
QString usedText(const Overview &overview, Lang lang);
// The bar's parts (plug-ins without copies, copies, libraries) and their colours.
QList<std::pair<double, QColor>> barParts(const Overview &overview, const QPalette &palette);
QList<LegendEntry> legends(const Overview &overview, Lang lang, const QPalette &palette);

struct Recommendation {
    QString symbol;
    Theme::SystemColor color;
    QString title;
    QString detail;
    QString value;
    QString action;
    int tab = 0; // the tab the action opens
};
QList<Recommendation> recommendations(const Overview &overview, Lang lang);

// One product (the items of one lower-cased name) with its size, for the list of the largest.
struct ProductSize {
    QString id;     // the lower-cased name
    QString name;   // the first item's name, in the store's order
    QString vendor; // the first vendor display name among the items; may be empty
    QList<PluginItem> items; // every format, in the store's order
    qint64 size = 0;
};
// The largest products, largest first; of equal sizes, the one whose name appears first in the store comes first.
QList<ProductSize> largestProducts(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes,
                                   int limit = 8);
// What the Overview shows of the plug-ins themselves, which changes only with them and their sizes: the bytes of every
// measured plug-in, how many vendors make them (as the Vendors tab counts its rows) and the largest products.
struct PluginSummary {
    qint64 bytes = 0;
    int vendors = 0;
    QList<ProductSize> largest;
};
PluginSummary pluginSummary(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes, int limit = 8);

// --- Formats ---
// "1.2 GB VST3, 250 MB AU": the copies' size per format, sorted by the text of each entry.
QString formatSummary(const QList<PluginItem> &copies, const QHash<QString, qint64> &sizes, Lang lang);
QString copiesLine(qsizetype count, const QString &summary, Lang lang);
// The copies Turn Off Copies stages: those on disk now.
QSet<QString> copiesToTurnOff(const QList<PluginItem> &copies);
bool turnOffEnabled(const QList<PluginItem> &copies, bool working);
// The largest copies, largest first; equal sizes keep the order given.
QList<PluginItem> largestCopies(const QList<PluginItem> &copies, const QHash<QString, qint64> &sizes,
                                int limit = 10);
QString loadsText(const QList<PluginFormat> &formats, Lang lang);

// --- Libraries and vendors ---
// How many of n libraries stand in the left card: the extra one when n is odd.
int leftHalf(int count);
QString librariesHeader(bool computing, qint64 total, const QString &volumeName, Lang lang);
// An application's shown name without a trailing ".app".
QString appName(const QString &displayName);

struct VendorRow {
    QString vendor;   // the display name the products were gathered by; empty for products without one
    QString name;     // shown: the vendor, or "Unknown" in the interface language
    int plugins = 0;  // products
    QList<PluginFormat> formats; // in declaration order, each once
    qint64 size = 0;
    QList<PluginItem> items;     // product after product, each in the store's order
};
// One row per vendor display name, gathered by the name itself (not the shown text), largest first; rows of equal
// size in the order their first product appears in the store.
QList<VendorRow> vendorRows(const QList<PluginItem> &items, const QHash<QString, qint64> &sizes, Lang lang);

// The name of the start-up volume, "Macintosh HD" when it has none.
QString volumeName(const QString &rootPath);

} // namespace DiskFigures
