#pragma once

#include "Model/Types/PluginModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class FileManager;

// The installed copies of one product: every bundle that carries the same plug-in name, whatever its format and
// folder. Built afresh whenever a screen needs it; never saved.
struct PluginGroup {
    QString id;                // the grouping key: nameGroupKey of the plug-in name
    QString name;              // the first item's name, in its own letter case
    QString vendor;            // vendor display name; may be empty
    QList<PluginItem> items;   // never empty
    qint64 size = 0;           // bytes of all bundles; unmeasured ones count 0

    // The Name column's sort key; equals `id` for a group built by the table's rule.
    QString sortName() const { return nameGroupKey(name); }
    QSet<QString> ids() const;

    // The table's rule: items ordered by format (stable, so copies of one format keep their order), the name of
    // the first, the first vendor that has a display name, sizes summed from `sizes`.
    static PluginGroup forTable(const QString &key, QList<PluginItem> items, const QHash<QString, qint64> &sizes);
    // Stable order by format declaration order: AU, VST, VST3, CLAP, AAX, Waves.
    static void orderByFormat(QList<PluginItem> &items);
};

// The file manager selects at most this many bundles at once; the rest are left out.
inline constexpr int maxRevealedItems = 50;

// Shows the bundles (their paths on disk now, ".disabled" included) selected in the file manager, in one call
// that is made even for an empty list, as their bytes (diskBytes()), so a bundle whose name is not UTF-8 is shown as
// itself and not as the bundle its text would name. A bundle that diskBytes() refuses is left out.
void revealInFinder(FileManager &fileManager, const QList<PluginItem> &items);
