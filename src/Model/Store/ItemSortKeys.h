#pragma once

#include "Model/Types/PluginModel.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The item order's keys, which the walk sorts each root's items by and joins the roots' items with: lower-cased name
// in Unicode scalar order, then the format's text.
namespace ItemSortKeys {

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
    void addKey(size_t offset, PluginFormat format, qsizetype index);
};

// The keys of a list of items, sorted.
SortKeys keysOf(const QList<PluginItem> &items);

} // namespace ItemSortKeys
