#pragma once

#include "Model/Store/ItemSortKeys.h"
#include "Model/Store/LibraryWalk.h"

#include <QArrayDataPointer>
#include <QList>

#include <algorithm>
#include <thread>
#include <vector>

// The walk's roots each give a part of the items, put in item order on the root's own thread; these join the parts
// into one list in item order, an earlier root's item first among equals, as one sort of all items in the roots'
// order would.
namespace OrderedJoin {

using ItemSortKeys::SortKey;
using ItemSortKeys::SortKeys;

// True when the item a of part `aPart` comes before the item b of another part `bPart` in the joined order: by name
// and format, an earlier root's first among equals, as in one sort of the items in the roots' order.
bool comesBefore(const SortKeys &aKeys, const SortKey &a, size_t aPart, const SortKeys &bKeys, const SortKey &b,
                 size_t bPart);

// The ordered parts joined into one list when some of their items were met again by an earlier root (`dropped`).
QList<PluginItem> mergeInOrder(std::vector<LibraryWalk::Result> &parts, const std::vector<SortKeys> &partKeys,
                               const std::vector<std::vector<bool>> &dropped, qsizetype count);

// The parts' folders joined in the roots' order, and the number of items the parts give together. The first bundle
// met wins across roots too, by its id or by what it resolves to. Two roots can only give one bundle when they list
// the same folder (a root inside another) or when a link was crossed on the way (a root that is a link, a link to
// another root's folder or bundle), which is rare: only then are the ids and identities compared, in the roots'
// order, the items met again marked in `dropped`, and `merge` set when there are any, since only the merge leaves
// items out.
void joinFolders(std::vector<LibraryWalk::Result> &parts, LibraryWalk::Result &result,
                    std::vector<std::vector<bool>> &dropped, qsizetype &walked, bool &merge);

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

    void place(size_t range);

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
};

} // namespace OrderedJoin
