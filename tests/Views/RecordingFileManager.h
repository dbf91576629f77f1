#pragma once

#include "Platform/FileManager.h"

#include <QList>
#include <QStringList>

// A file manager that only records what it was asked to show, one list per call.
class RecordingFileManager : public FileManager {
public:
    void showItems(const QStringList &paths) override { calls.append(paths); }
    // Asked by bytes: `calls` gets each path's text as well, which is exact for names that are UTF-8.
    void showEntries(const QList<QByteArray> &paths) override
    {
        entryCalls.append(paths);
        FileManager::showEntries(paths);
    }
    QList<QStringList> calls;
    // The calls made by bytes, one list per call.
    QList<QList<QByteArray>> entryCalls;
};
