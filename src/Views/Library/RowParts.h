#pragma once

#include "Platform/WorkPool.h"

#include <QtGlobal>

#include <algorithm>

namespace PluginRows {

// How many parts inParts() makes of `count` rows.
inline int partsOf(int count)
{
    constexpr int rowsPerPart = 4096;
    return std::clamp(count / rowsPerPart, 1, 8);
}

// Calls `makeRows(begin, end)` for parts of the rows 0 to `count`: a large list's on the calling thread and on the
// threads of the work pool that are free, so a list of fifty thousand rows is made in a fraction of the time, and
// still made, by the caller alone, while stuck work holds every thread of the pool. Each part writes only its own
// rows.
template <typename MakeRows>
void inParts(int count, MakeRows &&makeRows)
{
    const int parts = partsOf(count);
    if (parts == 1) {
        makeRows(0, count);
        return;
    }
    inPoolParts(parts, [count, parts, &makeRows](int part) {
        makeRows(int(qint64(count) * part / parts), int(qint64(count) * (part + 1) / parts));
    });
}

} // namespace PluginRows
