#pragma once

#include "Model/Types/PluginListFile.h"
#include "Model/Types/PluginModel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Another computer's exported plug-in list, compared with this one's by bundle file name (with its extension,
// without ".disabled"): where a bundle lies and whether it is enabled do not matter.
struct MacCompare {
    QString otherName;             // from the export file's name
    QHash<QString, QString> there; // bundle file name to its versions text

    static constexpr qsizetype maxFileSize = PluginListFile::maxFileSize;

    // Nothing when the file cannot be read, is too large, is not JSON or is not an array of objects.
    static std::optional<MacCompare> load(const QString &filePath);
    // The same for a file's content; `fileName` gives the other computer's name.
    static std::optional<MacCompare> fromData(const QByteArray &data, const QString &fileName);

    // The other computer's name from an export file name: without its extension and without "Velmor - ".
    static QString nameFromFileName(const QString &fileName);
    // File name to the distinct non-empty versions, sorted and joined with " / " (empty when there are none).
    static QHash<QString, QString> versions(const QList<std::pair<QString, QString>> &pairs);

    struct Diff {
        QStringList onlyHere;
        QStringList onlyThere;
        QStringList versionDiff; // "name: versions here | versions there"
        friend bool operator==(const Diff &, const Diff &) = default;
    };
    // This computer's plug-ins against the other's list. Without AAX, the other side's AAX bundles are left out
    // (this side has none: the scan skips them). Each list is in lower-cased text order.
    Diff diff(const QList<PluginItem> &items, bool includeAAX) const;
};
