#pragma once

// Files the program owns for a moment (an intermediate WAV, the hidden partial output of a pass
// it runs itself, a CD track being read) are removed when the program dies before it finishes
// or removes them, however it dies: a guard process, started on the first registration, reads
// lines from the program on its standard input and removes every path still registered once
// that input ends. Plain C++.
//
// The lines: "+<path>" registers a path, "-<path>" unregisters it once (registrations count),
// "." ends the guard in order, forgetting every path. The end of the input without "." is the
// program's death: each path still registered is removed if it is still a regular file (no
// symbolic link is followed). A path holding a newline cannot be a line and is not registered.

#include <mutex>
#include <string>
#include <sys/types.h>

class LeftoverGuard {
public:
    // `program`: the guard's executable. Nothing starts until the first registration; a guard
    // that cannot start leaves the files as they would be without it.
    explicit LeftoverGuard(std::string program);
    ~LeftoverGuard() { End(); }
    LeftoverGuard(const LeftoverGuard&) = delete;
    LeftoverGuard& operator=(const LeftoverGuard&) = delete;

    void Register(const std::string& path);
    void Unregister(const std::string& path);
    // The end in order: the guard forgets every path and is waited for; nothing is sent after.
    void End();

    // The program's guard: `sonivale-guard` beside the program's file, ended in order when the
    // program exits normally.
    static LeftoverGuard& OfProgram();

private:
    bool Started();
    void Send(char command, const std::string& path);

    std::mutex mutex_;
    std::string program_;
    int fd_ = -1;
    pid_t pid_ = -1;
    pid_t owner_ = -1; // the process that started the guard (not a forked copy of it)
    bool tried_ = false;
};

// A path registered with the program's guard while this lives.
class GuardedFile {
public:
    GuardedFile() = default;
    explicit GuardedFile(std::string path);
    ~GuardedFile();
    GuardedFile(GuardedFile&& other) noexcept;
    GuardedFile& operator=(GuardedFile&& other) noexcept;

private:
    std::string path_;
};
