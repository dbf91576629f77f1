#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The kind of a plug-in bundle. Declaration order is the order of classification and of every list of formats
// shown to the user.
enum class PluginFormat { au, vst, vst3, clap, aax, waves };

namespace PluginFormats {

inline constexpr std::array<PluginFormat, 6> allCases{PluginFormat::au,   PluginFormat::vst, PluginFormat::vst3,
                                                      PluginFormat::clap, PluginFormat::aax, PluginFormat::waves};

// "AU", "VST", "VST3", "CLAP", "AAX", "Waves": raw value, label and id in one.
QString rawValue(PluginFormat format);
// The file-name extension without the dot; "bundle" counts as Waves only under a Waves plug-in folder.
QString bundleExtension(PluginFormat format);
// Exact, case-sensitive match of a raw value.
std::optional<PluginFormat> fromRawValue(const QString &text);

QStringList rawValues(const QList<PluginFormat> &formats);

} // namespace PluginFormats

inline size_t qHash(PluginFormat format, size_t seed = 0)
{
    return qHash(PluginFormats::rawValue(format), seed);
}

// What the name of a turned-off bundle ends in.
inline constexpr QLatin1String disabledSuffix(".disabled");

// One plug-in bundle found by a scan. Its id is the enabled path, so it survives enabling and disabling.
struct PluginItem {
    QString id;
    QString name;
    PluginFormat format = PluginFormat::au;
    QString currentPath;
    bool enabled = true;
    QString vendor;
    QString version;
    // False when the path's bytes on disk are not UTF-8: the texts then stand for the bytes (ids stay apart) but do
    // not encode back to them, so the bundle is listed and never renamed.
    bool exactPath = true;
};

// What the name of a directory entry says about it as a plug-in bundle.
struct BundleClassification {
    PluginFormat format;
    bool enabled;
    QString enabledPath;
};

// Takes the entry's full path as written and its file name lower-cased.
std::optional<BundleClassification> classifyBundle(const QString &fullPath, const QString &lowerName);
// True for a lower-cased name that ends in any bundle extension, with or without ".disabled"; the walk never
// enters such a folder.
bool endsWithAnyBundle(const QString &lowerName);

// A user's named set of plug-ins.
struct PluginMode {
    QString id;
    QString name;
    int colorIndex = 0;
    std::optional<QStringList> ids;
    std::optional<QStringList> formats;
    std::optional<QString> appID;
    std::optional<double> appliedAt; // seconds since 2001-01-01 00:00:00 UTC

    friend bool operator==(const PluginMode &, const PluginMode &) = default;
};

size_t qHash(const PluginMode &mode, size_t seed = 0);

namespace PluginModeJson {

QByteArray encodeList(const QList<PluginMode> &modes);
// Any element that lacks a required key or holds a value of the wrong type fails the whole list.
std::optional<QList<PluginMode>> decodeList(const QByteArray &json);

} // namespace PluginModeJson
