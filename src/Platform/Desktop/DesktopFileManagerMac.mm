#include "Platform/Desktop/DesktopFileManager.h"

#import <AppKit/AppKit.h>

void DesktopFileManager::showItems(const QStringList &paths)
{
    @autoreleasepool {
        NSMutableArray<NSURL *> *urls = [NSMutableArray arrayWithCapacity:NSUInteger(paths.size())];
        for (const QString &path : paths)
            [urls addObject:[NSURL fileURLWithPath:path.toNSString()]];
        [[NSWorkspace sharedWorkspace] activateFileViewerSelectingURLs:urls];
    }
}
