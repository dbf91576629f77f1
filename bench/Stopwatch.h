#pragma once

#include <chrono>
#include <utility>

// The wall-clock seconds a piece of work takes, for the benchmarks that time a floor and the program side by side.
template<typename Work>
double secondsOf(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    std::forward<Work>(work)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
