#pragma once

#include "Platform/FileManager.h"

// The file manager of this desktop. On Linux the freedesktop FileManager1 service over the session bus
// (ShowItems with file URLs), falling back to opening the first item's folder when no such service answers; on
// macOS the workspace selects the files in the Finder. Lives with the interface, since it needs Qt GUI and D-Bus.
class DesktopFileManager : public FileManager {
public:
    void showItems(const QStringList &paths) override;
};
