#pragma once

#include "Model/Types/PluginModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

class Workspace;

// Plug-in vendors. A scan stores the raw vendor text of each bundle; everything that shows, groups or sorts by
// vendor turns it into a display name when it needs one, so a change to the tables applies to scanned plug-ins too.
namespace Vendor {

// Keys that mean "no vendor name".
const QSet<QString> &generic();
// Key form of a vendor text to its display name.
const QHash<QString, QString> &names();
// Display name to the bundle identifier of that vendor's own manager application.
const QHash<QString, QString> &managers();

// Lower-cased, keeping only the characters that are letters or numbers: "Universal Audio, Inc." gives
// "universalaudioinc".
QString key(const QString &text);
// key() by the general rule alone, one user-perceived character at a time. key() and the look-ups by key take
// shortcuts for ASCII text; they give what this gives, for every text.
QString keyByGeneralRule(const QString &text);
// Whether a key names no vendor at all: a generic word ("plugin", "vst3", the empty key) or an effect numbering
// ("fx", "fx2", "fx1x2").
bool namesNoVendor(const QString &key);

// The name to show for a raw vendor text; empty when the text names no vendor.
QString displayName(const QString &raw);
// Whether displayName() of the raw text is not empty; cheaper than asking for the name.
bool hasDisplayName(QStringView raw);
// The first display name among the copies of one plug-in, in list order; empty when none has one.
QString displayName(const QList<PluginItem> &copies);

// The Info.plist values a vendor is derived from; a missing key or a value that is not text is empty.
struct InfoTexts {
    QString identifier;   // CFBundleIdentifier
    QString copyright;    // NSHumanReadableCopyright
    QString getInfo;      // CFBundleGetInfoString
};

// The raw vendor text to store for a bundle: the second piece of its bundle identifier, or the holder named in
// its copyright text when that piece names no vendor. May be empty.
QString raw(const InfoTexts &texts);
QString raw(const QVariantMap &infoPlist);
// The second non-empty piece of a dotted bundle identifier ("com.fabfilter.Pro-Q.3" gives "fabfilter"), or the
// whole identifier when it has fewer than two. For text (QStringView) or UTF-8 bytes (QByteArrayView).
template <typename View>
View identifierPiece(View identifier)
{
    const auto isDot = [&identifier](qsizetype i) { return identifier[i] == typename View::value_type('.'); };
    int piece = 0;
    qsizetype i = 0;
    const qsizetype n = identifier.size();
    while (i < n) {
        while (i < n && isDot(i))
            ++i;
        if (i == n)
            break;
        qsizetype end = i;
        while (end < n && !isDot(end))
            ++end;
        if (++piece == 2)
            return identifier.sliced(i, end - i);
        i = end;
    }
    return identifier;
}
// raw() when the bundle identifier alone names the vendor, so the copyright texts need not be read; none otherwise.
std::optional<QString> fromIdentifier(const QString &identifier);

// Path of the installed manager application of a vendor (by display name); none when the vendor has no manager
// or it is not installed.
std::optional<QString> manager(const QString &displayName, const Workspace &workspace);

} // namespace Vendor
