#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the inspector shows of a bundle that the store does not hold: when its folder was last modified (none when
// that could not be read; the inspector words it in the interface language) and which processor architectures its
// executable runs on ("–", en dash, when that could not be found).
struct PluginMeta {
    std::optional<QDateTime> modified;
    QString arch = QStringLiteral("\u2013");
    friend bool operator==(const PluginMeta &, const PluginMeta &) = default;
};

// Reads the bundle at `path` (its path on disk now): the executable named by its Info.plist, looked up only inside
// Contents/MacOS, and the folder's modification time. Blocking file reads: run
// it off the main thread. Never fails.
PluginMeta loadPluginMeta(const QString &path);
// The same for a path given as its bytes (diskBytes()). A bundle whose path is not UTF-8 shows its own folder's
// date; its executable is not read, since the reader opens files by their texts, which would name another bundle.
PluginMeta loadPluginMeta(const QByteArray &pathBytes);

// The architecture text for the names the platform's tools print ("x86_64 arm64"): "Apple Silicon" and/or "Intel"
// joined with " + " (Apple Silicon first; plain substring tests, so arm64e and x86_64h count), the text itself when
// it names neither, "–" when empty.
QString archString(const QString &toolAnswer);

// Hands back a bundle's details later. The inspector's default loads them on the global thread pool; tests hand in
// one they finish themselves.
using PluginMetaLoader = std::function<QFuture<PluginMeta>(const QByteArray &pathBytes)>;
PluginMetaLoader backgroundMetaLoader();
