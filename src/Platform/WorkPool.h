#pragma once

#include <functional>

class QThreadPool;

// The threads our background work runs on. Not Qt's global pool: Qt's painting hands parts of large fills and image
// conversions to that pool and waits for them, so work of ours that hangs there (a read from a stuck disk, a host
// that never answers) would stop every window from painting once it held all of that pool's threads.
QThreadPool &workPool();

// Calls `part(0)` to `part(parts - 1)`, each once, and returns when all are done: on the calling thread and on the
// pool's threads that are free now, whichever comes to a part first. The caller never waits for a part no thread has
// taken yet, so a call finishes even while every thread of the pool is held (by a stuck disk, or by callers of this
// on the pool's own threads), only the slower. `part` may be called on several threads at once.
void inPoolParts(int parts, const std::function<void(int part)> &part);
