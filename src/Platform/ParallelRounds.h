#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace ParallelRounds {

// One round of work run in parallel: task(i) for every i below the count, which is asked for when the round before
// has ended (on the thread that ended it).
struct Round {
    std::function<size_t()> count;
    std::function<void(size_t)> task;
};

// Runs the rounds one after another on up to one thread per processor, the calling one included: every task of a
// round ends before any of the next round starts. One set of threads serves every round: starting threads again
// would cost more than the short rounds after the first.
void run(const std::vector<Round> &rounds);

} // namespace ParallelRounds
