#pragma once

#include "Platform/Workspace.h"

#include <QStringList>

// The fixture machine's applications; which ones run is set by the test, and opening an application or a folder
// is only recorded (a folder opens unless the test says otherwise).
class RecordingWorkspace final : public LocalWorkspace {
public:
    using LocalWorkspace::LocalWorkspace;
    QStringList running;
    QStringList openedApplications;
    QStringList openedFolders;
    bool opensFolders = true; // false: as without any handler for folders
    QStringList runningBundleIdentifiers() const override { return running; }
    bool openApplication(const QString &bundlePath) override
    {
        openedApplications.append(bundlePath);
        return true;
    }
    bool openFolder(const QString &path) override
    {
        openedFolders.append(path);
        return opensFolders;
    }
};
