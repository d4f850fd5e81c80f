#include "plugins/StopWatch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Shared with the signal handler, hence plain globals of this file.
std::atomic<bool> stopRequested{false};
int wakePipe[2] = {-1, -1};

void RequestStop() {
    stopRequested = true;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);
}

void OnSignal(int) {
    RequestStop();
}

// The converter sends "exit" CR LF padded with zero bytes to a block of 1024.
bool IsExitLine(std::string line) {
    std::erase_if(line, [](char c) { return c == '\0' || c == '\r'; });
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line == "exit";
}

void WatchInput() {
    std::string line;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                if (line.size() < 4096)
                    line += buffer[i];
                continue;
            }
            if (IsExitLine(line)) {
                RequestStop();
                return;
            }
            line.clear();
        }
    }
}

} // namespace

StopWatch::StopWatch() {
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
    // A closed pipe from the converter must not kill the tool before it cleans up.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread(WatchInput).detach();
}

const std::atomic<bool>& StopWatch::Flag() const {
    return stopRequested;
}

int StopWatch::WakeFd() const {
    return wakePipe[0];
}
