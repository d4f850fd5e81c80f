#include "plugins/StopWatch.h"

#include "plugins/ToolAgreement.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Shared with the signal handler, hence plain globals of this file.
std::atomic<bool> stopRequested{false};
std::atomic<bool> hungUp{false};
int wakePipe[2] = {-1, -1};

void RequestStop() {
    stopRequested = true;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);
}

void OnSignal(int signal) {
    if (signal == SIGHUP)
        hungUp = true;
    RequestStop();
}

// The converter sends the stop line and CR LF padded with zero bytes to a block of 1024.
bool IsExitLine(std::string line) {
    std::erase_if(line, [](char c) { return c == '\0' || c == '\r'; });
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line == kStopLine;
}

// Takes one read of standard input into `line`; false once the input has ended or brought
// "exit" (the stop is then requested).
bool ReadInputOnce(std::string& line) {
    char buffer[1024];
    ssize_t n;
    do
        n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN)
        return true;
    if (n <= 0)
        return false;
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
            if (line.size() < 4096)
                line += buffer[i];
            continue;
        }
        if (IsExitLine(line)) {
            RequestStop();
            return false;
        }
        line.clear();
    }
    return true;
}

} // namespace

StopWatch::StopWatch() {
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(s, &action, nullptr);
        sigaddset(&stopSignals, s);
    }
    // Held back since the start (BlockStopSignals): one that came meanwhile is taken now.
    sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr);
    // A closed pipe from the converter must not kill the tool before it cleans up.
    std::signal(SIGPIPE, SIG_IGN);
}

void BlockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, s);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
}

void StopWatch::ReadInput() {
    if (InputFd() >= 0)
        inputOpen_ = ReadInputOnce(line_);
}

bool StopWatch::Check() {
    pollfd input{InputFd(), POLLIN, 0};
    if (input.fd >= 0 && ::poll(&input, 1, 0) > 0)
        ReadInput();
    return Requested();
}

void StopWatch::WatchInputInBackground() {
    if (background_ || !inputOpen_)
        return;
    background_ = true;
    std::thread([line = std::move(line_)]() mutable {
        while (ReadInputOnce(line)) {
        }
    }).detach();
}

const std::atomic<bool>& StopWatch::Flag() const {
    return stopRequested;
}

bool StopWatch::HungUp() const {
    return hungUp.load();
}

int StopWatch::WakeFd() const {
    return wakePipe[0];
}
