#pragma once

#include <QStringList>

// The desktop's file manager, asked to show files selected in their folders. The paths go to it as data (file
// URLs in one call), never through a shell or a script text. Tests replace it with a fake.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Brings the file manager to the front with these files selected; an empty list is passed on as it is.
    virtual void showItems(const QStringList &paths) = 0;
};
