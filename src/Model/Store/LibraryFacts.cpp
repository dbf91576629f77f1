/*
 * In one pass over the items, records each item's whitelisting and, per lower-cased name, which
 * formats were met once and which again.
 */
#include "Model/Store/LibraryFacts.h"

#include "Model/Store/PluginStore.h"

#include <QHash>

#include <bit>

LibraryFacts LibraryFacts::of(const QList<PluginItem> &items)
{
    LibraryFacts facts;
    facts.whitelisted.reserve(size_t(items.size()));
    // Per lower-cased name, one bit per format met once and, eight places up, one per format met again.
    QHash<QString, unsigned> formatsByName;
    formatsByName.reserve(items.size());
    for (const PluginItem &item : items) {
        QString lower = nameGroupKey(item.name);
        facts.whitelisted.push_back(PluginStore::isWhitelistedLowerCase(lower));
        // A name not yet seen starts with no bits set.
        unsigned &bits = formatsByName[std::move(lower)];
        const unsigned format = 1U << unsigned(item.format);
        // The first sight of a format sets its low bit; any later sight sets the bit eight places
        // up.
        bits |= (bits & format) != 0 ? format << 8 : format;
    }
    for (const unsigned bits : std::as_const(formatsByName)) {
        // Each format met again counts once, so a name repeated in two formats adds 2.
        facts.duplicateGroupCount += std::popcount(bits >> 8);
        const unsigned formats = bits & 0xFFU;
        // `formats & (formats - 1)` clears the lowest bit, so it is non-zero only when two or more
        // formats were met; for example 0b101 gives 0b100.
        facts.severalFormatsCount += (formats & (formats - 1)) != 0 ? 1 : 0;
    }
    return facts;
}
