#pragma once

#include "Model/Types/PluginModel.h"

#include <QList>

#include <vector>

// What the dashboard, the sidebar and Sibelius mode count over the whole list of plug-ins, worked out in one pass
// per list instead of once per question: lower-casing ten thousand names for each count showed in the start-up.
// It depends on the items alone, so it can be worked out on the thread that walked them.
struct LibraryFacts {
    std::vector<bool> whitelisted;  // PluginStore::isWhitelisted of each item's name, in the items' order
    int duplicateGroupCount = 0;    // names (lower-cased) installed more than once in one format, counted per format
    int severalFormatsCount = 0;    // names (lower-cased) installed in more than one format

    static LibraryFacts of(const QList<PluginItem> &items);
};
