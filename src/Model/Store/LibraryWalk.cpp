#include "Model/Store/LibraryWalk.h"

#include "Model/Store/BundleInfoReader.h"
#include "Model/Store/FileNameText.h"
#include "Model/Store/ItemSortKeys.h"
#include "Model/Store/OrderedJoin.h"
#include "Platform/ParallelRounds.h"
#include "Platform/Paths.h"
#include "Platform/RawFileSystem.h"
#include "Platform/TextRules.h"

#include <QFile>
#include <QStringBuilder>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The walk works on the file system's own bytes: it lists every folder once, classifies entries by name and reads
// one Info.plist per bundle, so text conversions are made only for what ends up in an item.

constexpr size_t disabledLength = disabledSuffix.size();

constexpr std::string_view wavesMarker = "/Waves/Plug-Ins V";

class Walker {
public:
    Walker(bool includeAAX, const MeasurementStop *stop)
        : m_includeAAX(includeAAX)
        , m_stop(stop)
    {
    }

    // Lists one folder (`path` is its bytes) and collects its bundles; folders down to maxScanDepth below a root
    // are listed. `folder` is a folder text (Paths::folderText) and so is every folder below it.
    // `exact` is false below a folder whose name is not UTF-8 (appendFileName): its text does not name it.
    // Once the stop is set, no further folder is listed and no further bundle read: one folder may hold thousands.
    void collect(const QString &folder, const std::string &path, int depth, bool throughLink = false,
                 bool exact = true)
    {
        if (depth > LibraryWalk::maxScanDepth || stopped())
            return;
        RawFileSystem::Directory directory(path.c_str());
        if (!directory.isOpen())
            return;
        const FolderOnPath onPath(*this, directory.descriptor(), throughLink);
        m_result.folders.append(folder);
        const QString prefix = Paths::joined(folder, {});
        // An id is its folder's text and a name, so only a bundle of the same folder can be a twin: the folder keeps
        // the names of the ids it gave out (viewed in place), which are short and differ early, with their items'
        // places. One walker lists a folder's text once; a bundle it meets again under another folder's text (through
        // a link) is known by its identity (linkCrossed), one met through two roots by the join.
        QHash<QStringView, qsizetype> idNames;
        const bool folderUnderWaves = path.find(wavesMarker) != std::string::npos;
        const bool folderIsWaves = path.ends_with("/Waves");

        const char *rawName = nullptr;
        size_t length = 0;
        RawFileSystem::EntryKind kind;
        while (!stopped() && directory.next(rawName, length, kind)) {
            const std::string_view name(rawName, length);
            if (name.starts_with('.'))
                continue;
            // The Waves marker can only span the joint when the folder ends in "/Waves".
            const bool underWaves = folderUnderWaves || (folderIsWaves && name.starts_with("Plug-Ins V"));
            if (const auto bundle = classifyBundleName(name, underWaves)) {
                if (bundle->format == PluginFormat::aax && !m_includeAAX)
                    continue;
                const RawFileSystem::FileIdentity identity = bundleIdentity(directory, rawName, kind);
                addBundle(prefix, exact, directory.descriptor(), name, *bundle, identity, idNames);
                continue;
            }
            // Folders are entered, links to folders too; a folder named like a bundle, or like a copy of one
            // ("X.vst3.bak", "X.vst3.disabled.disabled"), never is: what lies inside belongs to that bundle.
            if (kind == RawFileSystem::EntryKind::other || carriesBundleExtension(name) || underWaves)
                continue;
            // A link (or what the listing did not name) may lead back up, and once a link is crossed, so may a
            // plain folder: a folder already on the path is not entered again, or the walk would list everything
            // below it once more on every level down to the depth limit.
            const bool link = kind != RawFileSystem::EntryKind::directory;
            if (link || m_linksOnPath > 0) {
                const auto identity = RawFileSystem::folderIdentityAt(directory.descriptor(), rawName);
                if (!identity || isOnPath(*identity))
                    continue;
            }
            std::string child = path;
            if (!child.ends_with('/'))
                child.append(1, '/');
            child.append(name);
            // Whatever a link is called, the folder it leads to may be a bundle copy or lie inside one.
            if (link && realPathCarriesBundleExtension(child.c_str()))
                continue;
            QString childFolder = prefix;
            const bool childExact = appendFileName(childFolder, name) && exact;
            if (link)
                linkCrossed();
            collect(childFolder, child, depth + 1, link, childExact);
        }
    }

    // The root itself was reached through a link: its bundles may be another root's too.
    void rootThroughLink() { m_result.throughLinks = true; }

    LibraryWalk::Result take()
    {
        m_result.identities = std::move(m_identities);
        m_result.twinIdentities = std::move(m_twinIdentities);
        return std::move(m_result);
    }
    // The items' keys in item order.
    ItemSortKeys::SortKeys takeSortKeys()
    {
        m_keys.sort();
        return std::move(m_keys);
    }

private:
    bool stopped() const { return m_stop && m_stop->stopped(); }

    // What the bundle entry of the folder being listed resolves to. A folder entry's own inode on the listed
    // folder's device is at hand without a further call; only a link (or what the listing did not name) is followed.
    // A link that leads nowhere stands for itself.
    RawFileSystem::FileIdentity bundleIdentity(const RawFileSystem::Directory &directory, const char *rawName,
                                               RawFileSystem::EntryKind kind)
    {
        PathFolder &folder = m_path.back();
        if (!folder.identity)
            folder.identity = RawFileSystem::identity(folder.descriptor);
        const RawFileSystem::FileIdentity own{folder.identity ? folder.identity->device : 0, directory.inode()};
        if (kind == RawFileSystem::EntryKind::directory || kind == RawFileSystem::EntryKind::other)
            return own;
        const std::optional<RawFileSystem::FileIdentity> target = RawFileSystem::identityAt(directory.descriptor(), rawName);
        if (kind == RawFileSystem::EntryKind::symbolicLink || (target && *target != own))
            linkCrossed();
        return target.value_or(own);
    }

    // From the first link on, a bundle may be met again under another path: every bundle met is looked up by its
    // identity. Before that none can be, and the walk spends nothing on it.
    void linkCrossed()
    {
        m_result.throughLinks = true;
        if (m_met)
            return;
        m_met.emplace();
        m_met->reserve(m_identities.size() + m_twinIdentities.size() + 64);
        for (size_t i = 0; i < m_identities.size(); ++i)
            m_met->insert(m_identities[i]);
        for (const RawFileSystem::FileIdentity &identity : m_twinIdentities)
            m_met->insert(identity);
    }

    // `prefix` is the folder's text ready for a name (Paths::joined).
    void addBundle(const QString &prefix, bool folderExact, int folderDescriptor, std::string_view name,
                   BundleName bundle, const RawFileSystem::FileIdentity &identity,
                   QHash<QStringView, qsizetype> &names)
    {
        // Met before under another path (a link to it, or to a folder on its way): listed there already.
        if (m_met && !m_met->insert(identity).second)
            return;
        const size_t stemLength = name.size() - (bundle.enabled ? 0 : disabledLength);
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
        const auto text = [&name, ascii](size_t length) {
            if (ascii)
                return QString(QLatin1String(name.data(), qsizetype(length)));
            QString decoded;
            appendFileName(decoded, name.substr(0, length));
            return decoded;
        };
        bool exact = folderExact;
        QString full;
        if (ascii) {
            full = prefix % QLatin1String(name.data(), qsizetype(name.size()));
        } else {
            full = prefix;
            exact = appendFileName(full, name) && exact;
        }
        QString id = bundle.enabled ? full : full.first(full.size() - qsizetype(disabledLength));
        const QStringView idName = QStringView(id).sliced(prefix.size());
        // A bundle and its switched-off twin in one folder: the enabled one is the item, whichever the listing
        // meets first, since it is the one hosts load. Any other bundle met again for an id is left out.
        // One look-up per bundle: a new name is given its item's place, counted from 1 (0: no place yet).
        qsizetype &place = names[idName];
        PluginItem *replaced = nullptr;
        if (place != 0) {
            PluginItem &item = m_result.items[place - 1];
            // The item is the enabled bundle's; the other one is its twin, wherever either is met again.
            RawFileSystem::FileIdentity &itemIdentity = m_identities[size_t(place - 1)];
            const bool takesOver = item.enabled != bundle.enabled && bundle.enabled;
            m_twinIdentities.push_back(takesOver ? std::exchange(itemIdentity, identity) : identity);
            if (item.enabled == bundle.enabled)
                return;
            item.disabledTwinBeside = true;
            if (!bundle.enabled)
                return;
            replaced = &item;
        } else {
            place = m_result.items.size() + 1;
        }

        // Opened relative to the folder being listed: the system resolves three names instead of the whole path.
        m_infoPath.assign(name).append("/Contents/Info.plist");
        auto [vendor, version] = m_info.read(folderDescriptor, m_infoPath.c_str());

        const std::string_view stem = name.substr(0, stemLength);
        const size_t dot = stem.rfind('.');
        const size_t nameLength = dot != std::string_view::npos && dot > 0 ? dot : stemLength;
        QString itemName = text(nameLength);
        if (replaced) {
            // The id stays, with the characters the name table views.
            replaced->name = std::move(itemName);
            replaced->currentPath = std::move(full);
            replaced->enabled = true;
            replaced->vendor = std::move(vendor);
            replaced->version = std::move(version);
            replaced->exactPath = exact;
            return;
        }
        // The item's sort key is made while its name is at hand: made later, it would be read back from memory.
        if (ascii)
            m_keys.addAscii(name.substr(0, nameLength), bundle.format, m_result.items.size());
        else
            m_keys.add(itemName, bundle.format, m_result.items.size());
        // The id's characters stay where the name table views them: moving a text moves only its handle.
        m_result.items.emplaceBack(std::move(id), std::move(itemName), bundle.format, std::move(full), bundle.enabled,
                                   std::move(vendor), std::move(version), exact, false, m_linksOnPath > 0);
        m_identities.push_back(identity);
    }

    // The folders being listed, from the root down, each with its identity once it was asked for.
    struct PathFolder {
        int descriptor;
        std::optional<RawFileSystem::FileIdentity> identity;
    };

    // Keeps a folder on the path while it is listed.
    class FolderOnPath {
    public:
        FolderOnPath(Walker &walker, int descriptor, bool throughLink)
            : m_walker(walker)
            , m_throughLink(throughLink)
        {
            m_walker.m_path.push_back({descriptor, std::nullopt});
            m_walker.m_linksOnPath += throughLink ? 1 : 0;
        }
        ~FolderOnPath()
        {
            m_walker.m_path.pop_back();
            m_walker.m_linksOnPath -= m_throughLink ? 1 : 0;
        }
        FolderOnPath(const FolderOnPath &) = delete;
        FolderOnPath &operator=(const FolderOnPath &) = delete;

    private:
        Walker &m_walker;
        bool m_throughLink;
    };

    bool isOnPath(const RawFileSystem::FileIdentity &identity)
    {
        for (PathFolder &folder : m_path) {
            if (!folder.identity)
                folder.identity = RawFileSystem::identity(folder.descriptor);
            if (folder.identity == identity)
                return true;
        }
        return false;
    }

    bool m_includeAAX;
    const MeasurementStop *m_stop;
    std::vector<PathFolder> m_path;
    int m_linksOnPath = 0;
    LibraryWalk::Result m_result;
    // One per item of m_result, and those of the switched-off twins beside them.
    std::vector<RawFileSystem::FileIdentity> m_identities;
    std::vector<RawFileSystem::FileIdentity> m_twinIdentities;
    // Every identity met, once a link was crossed.
    std::optional<LibraryWalk::IdentitySet> m_met;
    ItemSortKeys::SortKeys m_keys;
    BundleInfoReader m_info;
    std::string m_infoPath;
};

} // namespace

namespace {

// Walk threads are detached: quitting waits for them only a while.
struct RunningWalks {
    std::mutex mutex;
    int count = 0;
    std::condition_variable ended;
};

RunningWalks &runningWalks()
{
    // Never destroyed: a walk thread may outlive the program's static objects.
    static auto *walks = new RunningWalks;
    return *walks;
}

} // namespace

LibraryWalk::Running::Running()
{
    const std::lock_guard lock(runningWalks().mutex);
    ++runningWalks().count;
}

LibraryWalk::Running::~Running()
{
    RunningWalks &walks = runningWalks();
    const std::lock_guard lock(walks.mutex);
    --walks.count;
    walks.ended.notify_all();
}

bool LibraryWalk::waitForWalks(QDeadlineTimer deadline)
{
    RunningWalks &walks = runningWalks();
    std::unique_lock lock(walks.mutex);
    return walks.ended.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(),
                                  [&walks] { return walks.count == 0; });
}

LibraryWalk::Result LibraryWalk::walk(const QStringList &roots, bool includeAAX, const MeasurementStop *stop)
{
    struct Root {
        QString folder;
        std::string path;
        bool throughLink; // a link on its path: it may be, or lie in, another root
    };
    std::vector<Root> existing;
    for (const QString &root : roots) {
        // Ids are built on the root's text: "X/" and "X" must give one id, and "/" no id starting with "//".
        QString folder = Paths::folderText(root);
        const QByteArray path = QFile::encodeName(folder);
        if (folder.isEmpty() || !RawFileSystem::exists(path.constData())
            || pathCarriesBundleExtension(std::string_view(path.constData(), size_t(path.size()))))
            continue;
        // A root inside a bundle, or inside a folder named like one, holds nothing of its own, also when it is
        // reached through a link.
        const std::optional<std::string> real = RawFileSystem::realPath(path.constData());
        if (real && pathCarriesBundleExtension(*real))
            continue;
        std::string bytes = path.toStdString();
        const bool throughLink = real != bytes;
        existing.push_back({std::move(folder), std::move(bytes), throughLink});
    }

    // The roots are separate trees, mostly on one disk whose listings wait on the system more than on the
    // processor: each root has a walker of its own, and several walk at once. Their results are joined in the roots'
    // order, so the items and folders are those a single walk through the roots in turn would give.
    // Each root's items are also put in order on its walker's thread; the join merges the ordered parts.
    std::vector<Result> parts(existing.size());
    std::vector<ItemSortKeys::SortKeys> partKeys(existing.size());
    Result result;
    std::vector<std::vector<bool>> dropped(parts.size());
    qsizetype walked = 0;
    bool merge = false;
    bool joined = false;
    OrderedJoin::PlacedInOrder placed(parts, partKeys);
    const auto stopped = [stop] { return stop && stop->stopped(); };
    const std::vector<ParallelRounds::Round> rounds{
        {[&existing] { return existing.size(); },
         [&](size_t i) {
             Walker walker(includeAAX, stop);
             if (existing[i].throughLink)
                 walker.rootThroughLink();
             walker.collect(existing[i].folder, existing[i].path, 0);
             parts[i] = walker.take();
             if (!stopped())
                 partKeys[i] = walker.takeSortKeys();
         }},
        {[&]() -> size_t {
             // A stopped walk's parts are not joined: nobody takes them.
             if (stopped())
                 return 0;
             joined = true;
             OrderedJoin::joinFolders(parts, result, dropped, walked, merge);
             if (merge)
                 return 0;
             return placed.prepare(walked);
         },
         [&](size_t range) { placed.place(range); }},
        {[&]() -> size_t { return joined && !merge ? placed.partCount() : 0; },
         [&](size_t p) { placed.releasePart(p); }},
    };
    ParallelRounds::run(rounds);
    if (!joined)
        return {};
    result.items = merge ? OrderedJoin::mergeInOrder(parts, partKeys, dropped, walked) : placed.take();
    return result;
}

std::pair<QString, QString> LibraryWalk::basicMeta(const QString &bundlePath)
{
    BundleInfoReader reader;
    return reader.read(AT_FDCWD, QFile::encodeName(bundlePath + QStringLiteral("/Contents/Info.plist")).constData());
}

void LibraryWalk::sortItems(QList<PluginItem> &items)
{
    const ItemSortKeys::SortKeys keys = ItemSortKeys::keysOf(items);
    // Put each item in its place by following the cycles of the permutation.
    std::vector<qsizetype> target(size_t(items.size()));
    for (qsizetype position = 0; position < qsizetype(keys.keys.size()); ++position)
        target[size_t(keys.keys[size_t(position)].index)] = position;
    for (qsizetype i = 0; i < items.size(); ++i) {
        while (target[size_t(i)] != i) {
            const qsizetype j = target[size_t(i)];
            std::swap(items[i], items[j]);
            std::swap(target[size_t(i)], target[size_t(j)]);
        }
    }
}
