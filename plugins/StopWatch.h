#pragma once

#include <atomic>
#include <string>

// Holds back SIGTERM, SIGINT and SIGHUP until a StopWatch takes them, so that a stop (the
// converter's death among them) that comes before never ends the tool without its cleaning up.
// The mask outlives an exec.
void BlockStopSignals();

// Watches for the converter's request to stop: a line "exit" on standard input, or SIGTERM,
// SIGINT or SIGHUP. Standard input that ends or is /dev/null is no request. One per process.
// Standard input is read either by the caller's poll loop (InputFd, ReadInput) or, for work
// that polls nothing, by a thread of its own (WatchInputInBackground).
class StopWatch {
public:
    StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    const std::atomic<bool>& Flag() const;
    bool Requested() const { return Flag().load(); }
    // The stop was SIGHUP: the converter that started this tool has died.
    bool HungUp() const;
    // Becomes readable when a stop is requested, to wake a poll().
    int WakeFd() const;

    // Standard input while it may still bring "exit"; -1 once it has ended or is watched by
    // the thread.
    int InputFd() const { return inputOpen_ && !background_ ? 0 : -1; }
    // Takes what standard input holds; call when a poll finds InputFd readable.
    void ReadInput();
    // Takes a stop line already waiting on standard input, then says whether a stop was
    // requested: for the moments before the tool makes a file or starts a program.
    bool Check();
    void WatchInputInBackground();

private:
    bool inputOpen_ = true;
    bool background_ = false;
    std::string line_;
};
