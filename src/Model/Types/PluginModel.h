#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>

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
// The format whose bundle extension a file name's bytes end in after their last dot (`extension`, without the
// dot), ASCII letters in any case: no other character lower-cases into these ASCII extensions. "bundle" gives
// `waves` wherever it stands; only under a Waves plug-in folder is such a bundle a plug-in.
std::optional<PluginFormat> fromExtension(std::string_view extension);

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
    // An enabled bundle whose switched-off copy (its name with ".disabled") lies beside it, as an installer leaves
    // them when it puts a plug-in back: hosts load this one, and the list says that the other one is there too.
    bool disabledTwinBeside = false;
    // False only when the walk met no link between its root and the bundle: then the folder names on the path say
    // where it lies, and diskPath need not ask the file system where the links lead.
    bool linkOnPath = true;
};
// Texts and plain values only: a growing list moves its items as bytes, which a walk of a large folder does often.
Q_DECLARE_TYPEINFO(PluginItem, Q_RELOCATABLE_TYPE);

// The one way from an item to the disk: the path its bundle lies at now, as a text whose encoding
// (QFile::encodeName) is exactly the path's bytes on disk; nothing when there is no such text or the bundle is not
// a plug-in of its own. Every read, measurement, rename and reveal of an item goes through here, and an item
// refused is left alone: its name (or a folder's) is not UTF-8, so its text would name another entry (the
// "decoy" whose name is the text's lossy encoding), or it lies inside a folder that carries a bundle extension
// (carriesBundleExtension), where everything belongs to that bundle or to a copy of one, also when only the links on
// its path lead there.
std::optional<QString> diskPath(const PluginItem &item);
// The bytes of the path its bundle lies at now, also for a bundle whose name is not UTF-8: each character that stands
// for such a byte (U+DC80 to U+DCFF) is that byte again. For measuring and revealing, which work on bytes; never for
// a rename, which stays with diskPath(). Nothing for a bundle inside a folder that carries a bundle extension, as
// diskPath(), or for a text that stands for no bytes.
std::optional<QByteArray> diskBytes(const PluginItem &item);

// The key that groups a plug-in name with the others of one product: the name lower-cased. A character that
// stands for a byte of a name that is not UTF-8 (a lone surrogate) is kept as it is: QString::toLower would turn it
// into U+FFFD, and the bundle would share its key with its decoy, the bundle named by that lossy decoding.
QString nameGroupKey(const QString &name);
// The bytes of a key, in whose order keys sort by Unicode scalar values: UTF-8, where a character that stands for a
// byte of a name that is not UTF-8 is that byte again, so no two keys share their bytes.
QByteArray nameGroupKeyBytes(const QString &key);

// True for a file name whose bytes hold a bundle extension after a dot that is not the first byte: a bundle
// ("X.vst3"), a switched-off one ("X.vst3.disabled") or something made of one ("X.vst3.bak",
// "X.vst3.disabled.disabled"). The walk never enters such a folder, and nothing inside one is an item.
bool carriesBundleExtension(std::string_view name);
// True when any folder name of a folder's path (its bytes), its own included, carries a bundle extension.
bool pathCarriesBundleExtension(std::string_view folderPath);
// The same for the path the folder really lies at, every link on the way followed: a link named "Backups" that
// leads to "Old.vst3.bak" leads inside a bundle copy. False for a folder that cannot be reached.
bool realPathCarriesBundleExtension(const char *folderPath);

// What the name of a directory entry says about it as a plug-in bundle.
struct BundleName {
    PluginFormat format;
    bool enabled;
};

// The one rule that tells a bundle by its name, on the name's bytes: a name that ends in a format's extension
// (fromExtension) is a bundle of that format, with ".disabled" after it (in any ASCII case) a switched-off one. A
// "bundle" is a plug-in only `underWaves`, a Waves plug-in folder.
std::optional<BundleName> classifyBundleName(std::string_view name, bool underWaves);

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
// The list another process wrote (`file`) with this process's own changes put in, mode by mode: the modes `ours`
// added, edited or removed since `before`. Every other mode stays as `file` holds it, in its order; added ones
// follow. Nothing when `ours` or `file` cannot be read; an unreadable `before` counts as no modes.
std::optional<QByteArray> mergeLists(const QByteArray &before, const QByteArray &ours, const QByteArray &file);

} // namespace PluginModeJson
