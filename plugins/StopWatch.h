#pragma once

#include <atomic>

// Watches for the converter's request to stop: a line "exit" on standard input, or SIGTERM,
// SIGINT or SIGHUP. Standard input that ends or is /dev/null is no request. One per process.
class StopWatch {
public:
    StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    const std::atomic<bool>& Flag() const;
    bool Requested() const { return Flag().load(); }
    // Becomes readable when a stop is requested, to wake a poll().
    int WakeFd() const;
};
