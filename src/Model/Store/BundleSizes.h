#pragma once

#include "Model/Types/PluginModel.h"
#include "Platform/DiskUsage.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// Measuring plug-in bundles on disk, on a worker thread; touches no store state.

// Everything below the bundle folder (not the folder itself); a bundle that is a symbolic link is measured where it
// leads, links inside it count as themselves and are never followed. 0 when the path is not a readable folder (a
// link that leads nowhere included); only part of the size once `stop` is set.
qint64 bundleSize(const QString &path, const MeasurementStop *stop = nullptr);
// The same at a path given as its bytes, which may be no UTF-8.
qint64 bundleSizeAt(const QByteArray &pathBytes, const MeasurementStop *stop = nullptr);
// Each item's bundle size at its diskBytes() (0 where that is refused), keyed by id; `progress` hears i / count for
// every 25th item. Once `stop` is set no further bundle is measured, and what was measured so far comes back.
QHash<QString, qint64> measureSizes(const QList<PluginItem> &items, const std::function<void(double)> &progress = {},
                                    const MeasurementStop *stop = nullptr);
