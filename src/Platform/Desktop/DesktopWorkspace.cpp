/*
 * Reveals files by handing the whole list to the given file manager; false only for an empty list
 * or no manager.
 */
#include "Platform/Desktop/DesktopWorkspace.h"

DesktopWorkspace::DesktopWorkspace(Paths paths, std::shared_ptr<FileManager> fileManager)
    : LocalWorkspace(std::move(paths)), m_fileManager(std::move(fileManager))
{
}

bool DesktopWorkspace::revealFiles(const QStringList &paths)
{
    if (paths.isEmpty() || !m_fileManager)
        return false;
    m_fileManager->showItems(paths);
    return true;
}
