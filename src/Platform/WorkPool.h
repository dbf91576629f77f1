#pragma once

class QThreadPool;

// The threads our background work runs on. Not Qt's global pool: Qt's painting hands parts of large fills and image
// conversions to that pool and waits for them, so work of ours that hangs there (a read from a stuck disk, a host
// that never answers) would stop every window from painting once it held all of that pool's threads.
QThreadPool &workPool();
