#include "Model/Store/LibraryWalk.h"

#include "Model/Store/BundleInfoReader.h"
#include "Model/Store/FileNameText.h"
#include "Platform/Paths.h"
#include "Platform/RawFileSystem.h"
#include "Platform/TextRules.h"

#include <QFile>
#include <QSet>
#include <QStringBuilder>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The position of a format's raw text ("AAX", "AU", "CLAP", …) in text order, the second key of the item order.
int formatTextRank(PluginFormat format)
{
    static const std::array<int, PluginFormats::allCases.size()> ranks = [] {
        std::array<PluginFormat, PluginFormats::allCases.size()> byText = PluginFormats::allCases;
        std::sort(byText.begin(), byText.end(), [](PluginFormat a, PluginFormat b) {
            return scalarLess(PluginFormats::rawValue(a), PluginFormats::rawValue(b));
        });
        std::array<int, PluginFormats::allCases.size()> result{};
        for (size_t i = 0; i < byText.size(); ++i)
            result[size_t(byText[i])] = int(i);
        return result;
    }();
    return ranks[size_t(format)];
}

// The item order's keys of a list of items, sorted. Each lower-cased name is kept in UTF-8, whose byte order is the
// order of Unicode scalar values, in one shared buffer; its first sixteen bytes also as two big-endian numbers
// (zero-padded: names hold no NUL), which settle most comparisons.
struct SortKey {
    quint64 head[2];
    quint32 offset;
    quint32 length;
    int formatRank;
    qsizetype index; // the walk order: the last key, which makes the unstable sort stable
};

struct SortKeys {
    std::string names;
    std::vector<SortKey> keys; // in item order once sorted

    // The key of the item at `index` named `name`.
    void add(const QString &name, PluginFormat format, qsizetype index)
    {
        const size_t offset = names.size();
        if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
            names.resize(offset + size_t(name.size()));
            char *out = names.data() + offset;
            for (const QChar c : name)
                *out++ = lowerAscii(char(c.unicode()));
        } else {
            names.append(name.toLower().toStdString());
        }
        addKey(offset, format, index);
    }

    // The same for a name that is plain ASCII, given as its bytes.
    void addAscii(std::string_view name, PluginFormat format, qsizetype index)
    {
        const size_t offset = names.size();
        names.resize(offset + name.size());
        std::transform(name.begin(), name.end(), names.data() + offset, lowerAscii);
        addKey(offset, format, index);
    }

    void sort()
    {
        const char *text = names.data();
        std::sort(keys.begin(), keys.end(), [text](const SortKey &a, const SortKey &b) {
            const int order = compareNameAndFormat(a, text, b, text);
            return order != 0 ? order < 0 : a.index < b.index;
        });
    }

    // Below zero when a comes before b by name and format, zero when they tie: the walk order is the caller's.
    static int compareNameAndFormat(const SortKey &a, const char *aText, const SortKey &b, const char *bText)
    {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0] ? -1 : 1;
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1] ? -1 : 1;
        if (a.length > 16 && b.length > 16) {
            const int rest =
                std::memcmp(aText + a.offset + 16, bText + b.offset + 16, std::min(a.length, b.length) - 16);
            if (rest != 0)
                return rest;
        }
        if (a.length != b.length)
            return a.length < b.length ? -1 : 1;
        return a.formatRank - b.formatRank;
    }

private:
    static char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

    // The key of the name just appended at `offset`.
    void addKey(size_t offset, PluginFormat format, qsizetype index)
    {
        const size_t length = names.size() - offset;
        uchar head[16] = {};
        std::memcpy(head, names.data() + offset, std::min<size_t>(length, 16));
        keys.push_back({{qFromBigEndian<quint64>(head), qFromBigEndian<quint64>(head + 8)}, quint32(offset),
                        quint32(length), formatTextRank(format), index});
    }
};

SortKeys sortKeysOf(const QList<PluginItem> &items)
{
    SortKeys result;
    qsizetype totalLength = 0;
    for (const PluginItem &item : items)
        totalLength += item.name.size();
    result.names.reserve(size_t(totalLength) + 16);
    result.keys.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        result.add(items[i].name, items[i].format, i);
    result.sort();
    return result;
}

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
        // places. One walker lists a folder's text once; a folder reached through two roots is met by the join.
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
                addBundle(prefix, exact, directory.descriptor(), name, *bundle, idNames);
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
            collect(childFolder, child, depth + 1, link, childExact);
        }
    }

    LibraryWalk::Result take() { return std::move(m_result); }
    // The items' keys in item order.
    SortKeys takeSortKeys()
    {
        m_keys.sort();
        return std::move(m_keys);
    }

private:
    bool stopped() const { return m_stop && m_stop->stopped(); }

    // `prefix` is the folder's text ready for a name (Paths::joined).
    void addBundle(const QString &prefix, bool folderExact, int folderDescriptor, std::string_view name,
                   BundleName bundle, QHash<QStringView, qsizetype> &names)
    {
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
    SortKeys m_keys;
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

namespace {

// One round of work run in parallel: task(i) for every i below the count, which is asked for when the round before
// has ended (on the thread that ended it).
struct Round {
    std::function<size_t()> count;
    std::function<void(size_t)> task;
};

// Runs the rounds one after another on up to one thread per processor, the calling one included: every task of a
// round ends before any of the next round starts. One set of threads serves every round: starting threads again
// would cost more than the short rounds after the first.
void inRounds(const std::vector<Round> &rounds)
{
    if (rounds.empty())
        return;
    std::vector<std::atomic<size_t>> next(rounds.size());
    std::vector<size_t> counts(rounds.size(), 0);
    std::vector<size_t> done(rounds.size(), 0);
    std::mutex mutex;
    std::condition_variable roundReady;
    size_t ready = 0; // the rounds whose count is known, and which may start
    // With the lock held: the counts of the rounds that may start now (one whose round before has no tasks, too).
    const auto advance = [&] {
        while (ready < rounds.size() && (ready == 0 || done[ready - 1] == counts[ready - 1]))
            counts[ready] = rounds[ready].count(), ++ready;
        roundReady.notify_all();
    };
    {
        const std::lock_guard lock(mutex);
        advance();
    }
    const auto work = [&] {
        for (size_t r = 0; r < rounds.size(); ++r) {
            size_t count = 0;
            {
                std::unique_lock lock(mutex);
                roundReady.wait(lock, [&] { return ready > r; });
                count = counts[r];
            }
            for (size_t i = next[r]++; i < count; i = next[r]++) {
                rounds[r].task(i);
                const std::lock_guard lock(mutex);
                if (++done[r] == count)
                    advance();
            }
        }
    };
    const size_t wanted = std::min<size_t>(counts[0], std::max(1U, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    try {
        while (helpers.size() + 1 < wanted)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // Fewer threads share the work: it stays whole.
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

// True when the item a of part `aPart` comes before the item b of another part `bPart` in the joined order: by name
// and format, an earlier root's first among equals, as in one sort of the items in the roots' order.
bool comesBefore(const SortKeys &aKeys, const SortKey &a, size_t aPart, const SortKeys &bKeys, const SortKey &b,
                 size_t bPart)
{
    const int order = SortKeys::compareNameAndFormat(a, aKeys.names.data(), b, bKeys.names.data());
    return order != 0 ? order < 0 : aPart < bPart;
}

// Takes the items of the ordered parts from cursor[p] up to end[p] of each part p, the least first (take(p, index),
// `index` the item's place in its part), leaving out those of `dropped` (one flag per item of a part, or none).
template <typename Take>
void mergeParts(const std::vector<SortKeys> &partKeys, std::vector<size_t> cursor, const std::vector<size_t> &end,
                const std::vector<std::vector<bool>> &dropped, const Take &take)
{
    const auto skipDropped = [&](size_t p) {
        const std::vector<SortKey> &keys = partKeys[p].keys;
        while (cursor[p] < end[p] && !dropped[p].empty() && dropped[p][size_t(keys[cursor[p]].index)])
            ++cursor[p];
        return cursor[p] < end[p];
    };
    // A heap of the parts that have items left, the part with the least next item on top.
    const auto later = [&](size_t a, size_t b) {
        return comesBefore(partKeys[b], partKeys[b].keys[cursor[b]], b, partKeys[a], partKeys[a].keys[cursor[a]], a);
    };
    std::vector<size_t> heap;
    for (size_t p = 0; p < partKeys.size(); ++p) {
        if (skipDropped(p))
            heap.push_back(p);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const size_t p = heap.back();
        take(p, partKeys[p].keys[cursor[p]].index);
        ++cursor[p];
        if (skipDropped(p))
            std::push_heap(heap.begin(), heap.end(), later);
        else
            heap.pop_back();
    }
}

// The ordered parts joined into one list when some of their items were met again by an earlier root (`dropped`).
QList<PluginItem> mergeInOrder(std::vector<LibraryWalk::Result> &parts, const std::vector<SortKeys> &partKeys,
                               const std::vector<std::vector<bool>> &dropped, qsizetype count)
{
    QList<PluginItem> items;
    items.reserve(count);
    std::vector<size_t> end;
    for (const SortKeys &keys : partKeys)
        end.push_back(keys.keys.size());
    mergeParts(partKeys, std::vector<size_t>(parts.size(), 0), end, dropped,
               [&](size_t p, qsizetype index) { items.append(std::move(parts[p].items[index])); });
    return items;
}

// The ordered parts joined into one list when every item is kept, which is the usual case. The joined order is cut
// into ranges of about equal size, each bounded in every part by a binary search, and each range is merged from the
// parts by a thread of its own into its own stretch of the list: the list's fresh pages are each written by one
// thread (threads writing all over fresh memory at once wait on each other's pages), and no item is compared more
// than a few times.
class PlacedInOrder {
public:
    PlacedInOrder(std::vector<LibraryWalk::Result> &parts, std::vector<SortKeys> &partKeys)
        : m_parts(parts)
        , m_partKeys(partKeys)
    {
    }

    // The number of ranges, for `count` items in all. Each item is moved into the list's storage exactly once; the
    // list is given its size when all are there. QList cannot be filled by stretches at chosen places, hence its
    // storage by hand.
    size_t prepare(qsizetype count)
    {
        m_count = count;
        m_keepAll.assign(m_parts.size(), {});
        if (count == 0)
            return 0;
        m_storage = QArrayDataPointer<PluginItem>(QTypedArrayData<PluginItem>::allocate(count));
        constexpr qsizetype itemsPerRange = 1024;
        const size_t ranges = size_t(std::clamp<qsizetype>(count / itemsPerRange, 1,
                                                           qsizetype(std::max(1U, std::thread::hardware_concurrency()))));
        const std::vector<Position> cuts = cutsFor(ranges);
        // m_bounds[r][q]: the first item of part q in range r; the last row holds the parts' sizes.
        m_bounds.assign(ranges + 1, std::vector<size_t>(m_parts.size(), 0));
        for (size_t r = 1; r < ranges; ++r) {
            for (size_t q = 0; q < m_parts.size(); ++q)
                m_bounds[r][q] = itemsBefore(q, cuts[r - 1]);
        }
        for (size_t q = 0; q < m_parts.size(); ++q)
            m_bounds[ranges][q] = m_partKeys[q].keys.size();
        return ranges;
    }

    void place(size_t range)
    {
        size_t at = 0;
        for (size_t b : m_bounds[range])
            at += b;
        PluginItem *room = m_storage.data();
        mergeParts(m_partKeys, m_bounds[range], m_bounds[range + 1], m_keepAll, [&](size_t p, qsizetype index) {
            new (room + at++) PluginItem(std::move(m_parts[p].items.data()[index]));
        });
    }

    // Once every range is placed: the emptied parts are given back by several threads too.
    size_t partCount() const { return m_count == 0 ? 0 : m_parts.size(); }
    void releasePart(size_t p) { m_parts[p] = {}; }

    // Once every part is released.
    QList<PluginItem> take()
    {
        if (m_count == 0)
            return {};
        m_storage.size = m_count;
        // The keys' text of each part is freed here, after every thread has stopped reading it.
        m_partKeys.clear();
        return QList<PluginItem>(std::move(m_storage));
    }

private:
    // An item of a part: its place in the part's order.
    struct Position {
        size_t part;
        size_t at;
    };

    bool before(const Position &a, const Position &b) const
    {
        if (a.part == b.part)
            return a.at < b.at;
        return comesBefore(m_partKeys[a.part], m_partKeys[a.part].keys[a.at], a.part, m_partKeys[b.part],
                           m_partKeys[b.part].keys[b.at], b.part);
    }

    // Where the ranges meet, ranges - 1 items in the joined order: from a sample of every part, evenly spread.
    std::vector<Position> cutsFor(size_t ranges) const
    {
        std::vector<Position> sample;
        const size_t perPart = 4 * ranges;
        for (size_t q = 0; q < m_parts.size(); ++q) {
            const size_t size = m_partKeys[q].keys.size();
            for (size_t j = 0; j < perPart && size > 0; ++j)
                sample.push_back({q, size * j / perPart});
        }
        std::sort(sample.begin(), sample.end(), [this](const Position &a, const Position &b) { return before(a, b); });
        std::vector<Position> cuts;
        for (size_t r = 1; r < ranges; ++r)
            cuts.push_back(sample[sample.size() * r / ranges]);
        return cuts;
    }

    // The number of part q's items that come before `cut` in the joined order.
    size_t itemsBefore(size_t q, const Position &cut) const
    {
        if (q == cut.part)
            return cut.at;
        const std::vector<SortKey> &keys = m_partKeys[q].keys;
        const auto first = std::partition_point(keys.begin(), keys.end(), [&](const SortKey &key) {
            return comesBefore(m_partKeys[q], key, q, m_partKeys[cut.part], m_partKeys[cut.part].keys[cut.at],
                               cut.part);
        });
        return size_t(first - keys.begin());
    }

    std::vector<LibraryWalk::Result> &m_parts;
    std::vector<SortKeys> &m_partKeys;
    qsizetype m_count = 0;
    QArrayDataPointer<PluginItem> m_storage;
    std::vector<std::vector<size_t>> m_bounds;
    std::vector<std::vector<bool>> m_keepAll; // no item is left out
};

// The parts' folders joined in the roots' order, and the number of items the parts give together. The first bundle
// met for an id wins across roots too. Two roots can only give one id when they list the same folder (a root inside
// another, or reached through a link), which is rare: only then are the ids compared, in the roots' order, the items
// met again marked in `dropped`, and `merge` set, since only the merge leaves items out.
void joinFolders(std::vector<LibraryWalk::Result> &parts, LibraryWalk::Result &result,
                    std::vector<std::vector<bool>> &dropped, qsizetype &walked, bool &merge)
{
    walked = 0;
    for (const LibraryWalk::Result &part : parts)
        walked += part.items.size();
    QSet<QString> foldersSeen;
    std::optional<QSet<QString>> idsSeen;
    for (size_t p = 0; p < parts.size(); ++p) {
        LibraryWalk::Result &part = parts[p];
        const bool overlaps = std::any_of(part.folders.cbegin(), part.folders.cend(),
                                          [&foldersSeen](const QString &folder) { return foldersSeen.contains(folder); });
        if (overlaps && !idsSeen) {
            idsSeen.emplace();
            for (size_t earlier = 0; earlier < p; ++earlier) {
                for (const PluginItem &item : std::as_const(parts[earlier].items))
                    idsSeen->insert(item.id);
            }
        }
        if (idsSeen) {
            dropped[p].resize(size_t(part.items.size()));
            for (qsizetype i = 0; i < part.items.size(); ++i) {
                const qsizetype before = idsSeen->size();
                idsSeen->insert(part.items[i].id);
                if (idsSeen->size() == before) {
                    dropped[p][size_t(i)] = true;
                    --walked;
                }
            }
        }
        for (const QString &folder : std::as_const(part.folders))
            foldersSeen.insert(folder);
        result.folders.append(std::move(part.folders));
    }
    merge = idsSeen.has_value();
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
    };
    std::vector<Root> existing;
    for (const QString &root : roots) {
        // Ids are built on the root's text: "X/" and "X" must give one id, and "/" no id starting with "//".
        QString folder = Paths::folderText(root);
        const QByteArray path = QFile::encodeName(folder);
        // A root inside a bundle, or inside a folder named like one, holds nothing of its own, also when it is
        // reached through a link.
        if (!folder.isEmpty() && RawFileSystem::exists(path.constData())
            && !pathCarriesBundleExtension(std::string_view(path.constData(), size_t(path.size())))
            && !realPathCarriesBundleExtension(path.constData()))
            existing.push_back({std::move(folder), path.toStdString()});
    }

    // The roots are separate trees, mostly on one disk whose listings wait on the system more than on the
    // processor: each root has a walker of its own, and several walk at once. Their results are joined in the roots'
    // order, so the items and folders are those a single walk through the roots in turn would give.
    // Each root's items are also put in order on its walker's thread; the join merges the ordered parts.
    std::vector<Result> parts(existing.size());
    std::vector<SortKeys> partKeys(existing.size());
    Result result;
    std::vector<std::vector<bool>> dropped(parts.size());
    qsizetype walked = 0;
    bool merge = false;
    bool joined = false;
    PlacedInOrder placed(parts, partKeys);
    const auto stopped = [stop] { return stop && stop->stopped(); };
    const std::vector<Round> rounds{
        {[&existing] { return existing.size(); },
         [&](size_t i) {
             Walker walker(includeAAX, stop);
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
             joinFolders(parts, result, dropped, walked, merge);
             if (merge)
                 return 0;
             return placed.prepare(walked);
         },
         [&](size_t range) { placed.place(range); }},
        {[&]() -> size_t { return joined && !merge ? placed.partCount() : 0; },
         [&](size_t p) { placed.releasePart(p); }},
    };
    inRounds(rounds);
    if (!joined)
        return {};
    result.items = merge ? mergeInOrder(parts, partKeys, dropped, walked) : placed.take();
    return result;
}

std::pair<QString, QString> LibraryWalk::basicMeta(const QString &bundlePath)
{
    BundleInfoReader reader;
    return reader.read(AT_FDCWD, QFile::encodeName(bundlePath + QStringLiteral("/Contents/Info.plist")).constData());
}

void LibraryWalk::sortItems(QList<PluginItem> &items)
{
    const SortKeys keys = sortKeysOf(items);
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
