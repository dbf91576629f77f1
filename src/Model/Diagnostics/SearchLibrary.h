#pragma once

#include "Model/Types/PluginModel.h"

#include <QList>

#include <utility>

// What a search needs of the plug-in library it searches: the plug-ins found now, and staging one round's states. The
// store is the library the program searches; tests may hand in their own.
class SearchLibrary {
public:
    virtual const QList<PluginItem> &items() const = 0;
    // Stages the states as a round of the search, not a mode's, and presents them for applying when they change
    // anything on disk.
    virtual void stageSearchRound(const QList<std::pair<PluginItem, bool>> &desired) = 0;

protected:
    ~SearchLibrary() = default;
};
