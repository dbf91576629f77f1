#pragma once

#include "Platform/FileManager.h"

#include <QList>
#include <QStringList>

// A file manager that only records what it was asked to show, one list per call.
class RecordingFileManager : public FileManager {
public:
    void showItems(const QStringList &paths) override { calls.append(paths); }
    QList<QStringList> calls;
};
