#pragma once

#include <sys/resource.h>

#include <chrono>
#include <functional>

/// The wall time of one run of `work`, in milliseconds.
inline double millisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The process's largest resident size so far, in megabytes. It only grows: run one
/// benchmark argument per process (--benchmark_filter=Merge/40) to read that run's peak.
inline double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
