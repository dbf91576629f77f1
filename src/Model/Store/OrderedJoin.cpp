#include "Model/Store/OrderedJoin.h"

#include <QSet>

#include <algorithm>
#include <new>
#include <optional>
#include <thread>

namespace OrderedJoin {

// True when the item a of part `aPart` comes before the item b of another part `bPart` in the joined order: by name
// and format, an earlier root's first among equals, as in one sort of the items in the roots' order.
bool comesBefore(const SortKeys &aKeys, const SortKey &a, size_t aPart, const SortKeys &bKeys, const SortKey &b,
                 size_t bPart)
{
    const int order = SortKeys::compareNameAndFormat(a, aKeys.names.data(), b, bKeys.names.data());
    return order != 0 ? order < 0 : aPart < bPart;
}

// Takes the items of the ordered parts from cursor[p] up to end[p] of each part p, the least first (take(p, index),
// `index` the item's place in its part), leaving out those of `dropped` when given (one flag per item of a part, or
// none for a part that keeps all).
template <typename Take>
void mergeParts(const std::vector<SortKeys> &partKeys, std::vector<size_t> cursor, const std::vector<size_t> &end,
                const std::vector<std::vector<bool>> *dropped, const Take &take)
{
    const auto skipDropped = [&](size_t p) {
        const std::vector<SortKey> &keys = partKeys[p].keys;
        while (cursor[p] < end[p] && dropped && !(*dropped)[p].empty()
               && (*dropped)[p][size_t(keys[cursor[p]].index)])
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
    mergeParts(partKeys, std::vector<size_t>(parts.size(), 0), end, &dropped,
               [&](size_t p, qsizetype index) { items.append(std::move(parts[p].items[index])); });
    return items;
}

// The parts' folders joined in the roots' order, and the number of items the parts give together. The first bundle
// met wins across roots too, by its id or by what it resolves to. Two roots can only give one bundle when they list
// the same folder (a root inside another) or when a link was crossed on the way (a root that is a link, a link to
// another root's folder or bundle), which is rare: only then are the ids and identities compared, in the roots'
// order, the items met again marked in `dropped`, and `merge` set when there are any, since only the merge leaves
// items out.
void joinFolders(std::vector<LibraryWalk::Result> &parts, LibraryWalk::Result &result,
                    std::vector<std::vector<bool>> &dropped, qsizetype &walked, bool &merge)
{
    walked = 0;
    for (const LibraryWalk::Result &part : parts)
        walked += part.items.size();
    const qsizetype all = walked;
    // Through a link, any root's bundle may be met under another root's path as well, before or after it.
    const bool linked = std::any_of(parts.cbegin(), parts.cend(),
                                    [](const LibraryWalk::Result &part) { return part.throughLinks; });
    QSet<QString> foldersSeen;
    std::optional<QSet<QString>> idsSeen;
    LibraryWalk::IdentitySet identitiesSeen;
    const auto hasIdentities = [](const LibraryWalk::Result &part) {
        return part.identities.size() == size_t(part.items.size());
    };
    const auto noteTwins = [&identitiesSeen](const LibraryWalk::Result &part) {
        identitiesSeen.insert(part.twinIdentities.cbegin(), part.twinIdentities.cend());
    };
    for (size_t p = 0; p < parts.size(); ++p) {
        LibraryWalk::Result &part = parts[p];
        const bool overlaps = linked || std::any_of(part.folders.cbegin(), part.folders.cend(),
                                                    [&foldersSeen](const QString &folder) {
                                                        return foldersSeen.contains(folder);
                                                    });
        if (overlaps && !idsSeen) {
            idsSeen.emplace();
            for (size_t earlier = 0; earlier < p; ++earlier) {
                for (const PluginItem &item : std::as_const(parts[earlier].items))
                    idsSeen->insert(item.id);
                identitiesSeen.insert(parts[earlier].identities.cbegin(), parts[earlier].identities.cend());
                noteTwins(parts[earlier]);
            }
        }
        if (idsSeen) {
            const bool identified = hasIdentities(part);
            dropped[p].resize(size_t(part.items.size()));
            for (qsizetype i = 0; i < part.items.size(); ++i) {
                const qsizetype before = idsSeen->size();
                idsSeen->insert(part.items[i].id);
                const bool identityMet = identified && !identitiesSeen.insert(part.identities[size_t(i)]).second;
                if (idsSeen->size() == before || identityMet) {
                    dropped[p][size_t(i)] = true;
                    --walked;
                }
            }
            noteTwins(part);
        }
        for (const QString &folder : std::as_const(part.folders))
            foldersSeen.insert(folder);
        result.folders.append(std::move(part.folders));
    }
    // Compared and none met again (a link within one root's own tree): every item is kept, placed as usual.
    merge = walked != all;
}

void PlacedInOrder::place(size_t range)
{
    size_t at = 0;
    for (size_t b : m_bounds[range])
        at += b;
    PluginItem *room = m_storage.data();
    mergeParts(m_partKeys, m_bounds[range], m_bounds[range + 1], nullptr, [&](size_t p, qsizetype index) {
        new (room + at++) PluginItem(std::move(m_parts[p].items.data()[index]));
    });
}

} // namespace OrderedJoin
