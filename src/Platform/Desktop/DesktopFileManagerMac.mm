#include "Platform/Desktop/DesktopFileManager.h"

#import <AppKit/AppKit.h>

DesktopFileManager::ShowItemsService DesktopFileManager::sessionBusService()
{
    // The Finder always answers; there is no service to ask.
    return {};
}

void DesktopFileManager::showItems(const QStringList &paths)
{
    @autoreleasepool {
        NSMutableArray<NSURL *> *urls = [NSMutableArray arrayWithCapacity:NSUInteger(paths.size())];
        for (const QString &path : paths)
            [urls addObject:[NSURL fileURLWithPath:path.toNSString()]];
        [[NSWorkspace sharedWorkspace] activateFileViewerSelectingURLs:urls];
    }
}
