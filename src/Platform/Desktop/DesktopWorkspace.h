#pragma once

#include "Platform/FileManager.h"
#include "Platform/Workspace.h"

#include <memory>

// This machine's workspace, with files shown through the desktop's file manager: every screen that shows
// plug-ins or folders then selects them the way the plug-in table does, not only opens the first one's folder.
class DesktopWorkspace : public LocalWorkspace {
public:
    DesktopWorkspace(Paths paths, std::shared_ptr<FileManager> fileManager);

    bool revealFiles(const QStringList &paths) override;

private:
    std::shared_ptr<FileManager> m_fileManager;
};
