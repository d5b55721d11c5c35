#pragma once

#include <chrono>

// The time of one step, for a measure that runs its baseline in the same
// loop and sets the iteration's time itself.
template <class Step>
double secondsOf(Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
