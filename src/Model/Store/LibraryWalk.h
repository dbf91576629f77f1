#pragma once

#include "Model/Store/LibraryFacts.h"
#include "Model/Types/PluginModel.h"
#include "Platform/DiskUsage.h"

#include <QDeadlineTimer>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

// The walk through the plug-in folders that a scan runs on a worker thread. It is a function of its inputs and the
// file system and touches no store state.
namespace LibraryWalk {

// Folders down to this many levels below a root are listed.
inline constexpr int maxScanDepth = 6;

// What a walk found: the plug-ins in item order, and every folder it listed (the folders to watch).
struct Result {
    QList<PluginItem> items;
    QStringList folders;
    std::optional<LibraryFacts> facts; // of `items`, worked out on the walk's thread
};

// Roots that do not exist are skipped, and so are roots inside a folder that carries a bundle extension. Once `stop`
// is set no further folder is listed, and the walk comes back with nothing.
Result walk(const QStringList &roots, bool includeAAX, const MeasurementStop *stop = nullptr);

// (vendor, version) of the bundle at the path, read as the walk reads it.
std::pair<QString, QString> basicMeta(const QString &bundlePath);

// The item order: lower-cased name in Unicode scalar order, then the format's text, then the order found.
void sortItems(QList<PluginItem> &items);

// Held by a walk's thread from before it starts until it is done with everything, its hand-back included.
class Running {
public:
    Running();
    ~Running();
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
};

// Waits until no walk's thread runs, or the deadline passes; true when none runs, so that nothing of the program is
// in use by walks any more.
bool waitForWalks(QDeadlineTimer deadline);

} // namespace LibraryWalk
