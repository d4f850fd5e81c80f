#pragma once

// Starting a program without copying the caller's address space: the child shares the caller's
// memory (the caller's thread waits until the exec) and does only the steps below before it.
// Plain C++, for the program and for the Plugins tools.

#include <sys/types.h>

struct SpawnOptions {
    // Descriptors that become the child's standard input, output and error; -1 keeps the
    // caller's. Every other descriptor is closed in the child.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // The child leads a session (and process group) of its own, with no terminal.
    bool newSession = false;
    // Sent to the child when the thread that started it ends (or the whole caller dies, however
    // it dies); 0: none. A caller that died before the child could ask for it fails the start.
    int parentDeathSignal = 0;
    // The child's environment (null-terminated); null: the caller's.
    char* const* envp = nullptr;
};

// Starts `program` (a path; no search) with `argv` (null-terminated) and the environment of
// `options`. Every signal is at its default action and unblocked in the child. Returns the
// child's pid, or -1 with errno set when the child could not be made or the exec failed (the
// child has then been reaped).
pid_t SpawnProcess(const char* program, char* const argv[], const SpawnOptions& options);
