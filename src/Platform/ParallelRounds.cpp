#include "Platform/ParallelRounds.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace ParallelRounds {

// Runs the rounds one after another on up to one thread per processor, the calling one included: every task of a
// round ends before any of the next round starts. One set of threads serves every round: starting threads again
// would cost more than the short rounds after the first.
void run(const std::vector<Round> &rounds)
{
    if (rounds.empty())
        return;
    std::vector<std::atomic<size_t>> next(rounds.size());
    std::vector<size_t> counts(rounds.size(), 0);
    std::vector<size_t> done(rounds.size(), 0);
    std::mutex mutex;
    std::condition_variable roundReady;
    size_t ready = 0; // the rounds whose count is known, and which may start
    // With the lock held: the counts of the rounds that may start now (one whose round before has no tasks, too).
    const auto advance = [&] {
        while (ready < rounds.size() && (ready == 0 || done[ready - 1] == counts[ready - 1]))
            counts[ready] = rounds[ready].count(), ++ready;
        roundReady.notify_all();
    };
    {
        const std::lock_guard lock(mutex);
        advance();
    }
    const auto work = [&] {
        for (size_t r = 0; r < rounds.size(); ++r) {
            size_t count = 0;
            {
                std::unique_lock lock(mutex);
                roundReady.wait(lock, [&] { return ready > r; });
                count = counts[r];
            }
            for (size_t i = next[r]++; i < count; i = next[r]++) {
                rounds[r].task(i);
                const std::lock_guard lock(mutex);
                if (++done[r] == count)
                    advance();
            }
        }
    };
    const size_t wanted = std::min<size_t>(counts[0], std::max(1U, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    try {
        while (helpers.size() + 1 < wanted)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // Fewer threads share the work: it stays whole.
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace ParallelRounds
