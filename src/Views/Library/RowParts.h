#pragma once

#include "Platform/WorkPool.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace PluginRows {

// How many parts inParts() makes of `count` rows.
inline int partsOf(int count)
{
    constexpr int rowsPerPart = 4096;
    return std::clamp(count / rowsPerPart, 1, 8);
}

// Calls `makeRows(begin, end)` for parts of the rows 0 to `count`: a large list's on several threads of the work
// pool at once, the calling one among them, so a list of fifty thousand rows is made in a fraction of the time. Each
// part writes only its own rows.
template <typename MakeRows>
void inParts(int count, MakeRows &&makeRows)
{
    const int parts = partsOf(count);
    if (parts == 1) {
        makeRows(0, count);
        return;
    }
    std::vector<std::pair<int, int>> ranges;
    for (int part = 0; part < parts; ++part)
        ranges.emplace_back(int(qint64(count) * part / parts), int(qint64(count) * (part + 1) / parts));
    QtConcurrent::blockingMap(&workPool(), ranges,
                              [&makeRows](const std::pair<int, int> &range) { makeRows(range.first, range.second); });
}

} // namespace PluginRows
