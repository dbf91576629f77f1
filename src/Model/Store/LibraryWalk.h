#pragma once

#include "Model/Store/LibraryFacts.h"
#include "Model/Types/PluginModel.h"
#include "Platform/DiskUsage.h"
#include "Platform/RawFileSystem.h"

#include <QDeadlineTimer>
#include <QList>
#include <QStringList>

#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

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
    // Of one root's walk, for the join of the roots: the identity of what each item's bundle resolves to, one per
    // item, and whether a link was crossed on the way to any of them (the root's own path included), so that a
    // bundle the walk met also under another root's path is possible.
    std::vector<RawFileSystem::FileIdentity> identities;
    std::vector<RawFileSystem::FileIdentity> twinIdentities; // of switched-off twins that are no item of their own
    bool throughLinks = false;
};

struct FileIdentityHash {
    size_t operator()(const RawFileSystem::FileIdentity &identity) const
    {
        return size_t(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
    }
};
using IdentitySet = std::unordered_set<RawFileSystem::FileIdentity, FileIdentityHash>;

// Roots that do not exist are skipped, and so are roots inside a folder that carries a bundle extension. A bundle
// reached more than once (through a link, a root inside another root, a root that is a link to another) is listed
// once, under the path met first: in the roots' order, then in the walk's. Once `stop` is set no further folder is
// listed, and the walk comes back with nothing.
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
