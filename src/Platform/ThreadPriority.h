#pragma once

// Runs the calling thread at low priority while it lives, then gives it back the scheduling it really had. A pool
// thread's own record says only that its priority was inherited, which cannot be set again; so the system's values
// are read before and set back after, and the thread's record is left as it was.
class LowThreadPriority {
public:
    LowThreadPriority();
    ~LowThreadPriority();
    LowThreadPriority(const LowThreadPriority &) = delete;
    LowThreadPriority &operator=(const LowThreadPriority &) = delete;

private:
    bool m_lowered = false;
    int m_policy = 0;
    int m_priority = 0;
};
