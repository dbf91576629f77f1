/*
 * Builds the item order's sort keys. Each item's lower-cased name goes into one shared buffer, its
 * first sixteen bytes become two big-endian numbers, and its format is ranked by its raw text.
 */
#include "Model/Store/ItemSortKeys.h"

#include "Platform/TextRules.h"

#include <QtEndian>

#include <array>

namespace ItemSortKeys {

namespace {

// The position of a format's raw text ("AAX", "AU", "CLAP", …) in text order, the second key of the item order.
int formatTextRank(PluginFormat format)
{
    // Built once: the formats are sorted by raw text, then each one's position is stored at its
    // enum value, so a rank is a single array look-up.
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

} // namespace

void SortKeys::addKey(size_t offset, PluginFormat format, qsizetype index)
{
    // The name was just appended last, so it runs from `offset` to the buffer's end.
    const size_t length = names.size() - offset;
    uchar head[16] = {};
    // A name shorter than sixteen bytes is padded with zeros, so on the heads alone "ab" comes
    // before "abc".
    std::memcpy(head, names.data() + offset, std::min<size_t>(length, 16));
    keys.push_back({{qFromBigEndian<quint64>(head), qFromBigEndian<quint64>(head + 8)}, quint32(offset),
                    quint32(length), formatTextRank(format), index});
}

SortKeys keysOf(const QList<PluginItem> &items)
{
    SortKeys result;
    qsizetype totalLength = 0;
    for (const PluginItem &item : items)
        totalLength += item.name.size();
    result.names.reserve(size_t(totalLength) + 16);
    result.keys.reserve(size_t(items.size()));
    // The position `i` becomes the key's index, which breaks ties in walk order.
    for (qsizetype i = 0; i < items.size(); ++i)
        result.add(items[i].name, items[i].format, i);
    result.sort();
    return result;
}

} // namespace ItemSortKeys
