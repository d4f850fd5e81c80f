#include "platform/spawn/Spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kChildStack = 64 * 1024;
// Kernel's signal set size for rt_sigaction and rt_sigprocmask.
constexpr long kSigSetSize = _NSIG / 8;

struct ChildStart {
    const char* program;
    char* const* argv;
    char* const* envp;
    const SpawnOptions* options;
    pid_t parent;
    int error; // written by the child when a step or the exec fails
};

// The kernel's layout of struct sigaction on x86-64 and the other 64-bit Linux ports.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

#define SPAWN_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

// Moves `fd` to a descriptor of 3 or more, so that placing one standard descriptor never
// clobbers the source of another.
SPAWN_CHILD_CODE int Raise(int fd) {
    return fd < 0 ? fd : static_cast<int>(::syscall(SYS_fcntl, fd, F_DUPFD_CLOEXEC, 3));
}

// Runs in the child on its own stack while the caller's thread waits: raw system calls only,
// so that no library state (locks, sanitizer bookkeeping) of the shared memory is touched.
SPAWN_CHILD_CODE [[noreturn]] void ChildFailed(ChildStart* start) {
    start->error = errno ? errno : ECHILD;
    for (;;)
        ::syscall(SYS_exit, 127);
}

SPAWN_CHILD_CODE int ChildMain(void* arg) {
    auto* start = static_cast<ChildStart*>(arg);
    const SpawnOptions& o = *start->options;

    // Handlers of the caller must never run here: every signal to its default, then unblocked
    // (the caller blocked them all before the clone).
    KernelSigaction dfl{};
    dfl.handler = SIG_DFL;
    for (int s = 1; s < _NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            ::syscall(SYS_rt_sigaction, s, &dfl, nullptr, kSigSetSize);

    if (o.newSession && ::syscall(SYS_setsid) < 0)
        ChildFailed(start);
    if (o.parentDeathSignal != 0) {
        ::syscall(SYS_prctl, PR_SET_PDEATHSIG, o.parentDeathSignal, 0, 0, 0);
        // The caller may have died before the request: nobody would send the signal then.
        if (::syscall(SYS_getppid) != start->parent) {
            errno = ESRCH;
            ChildFailed(start);
        }
    }
    const int wanted[3] = {o.stdinFd, o.stdoutFd, o.stderrFd};
    int sources[3];
    for (int target = 0; target < 3; ++target) {
        sources[target] = Raise(wanted[target]);
        if (sources[target] < 0 && wanted[target] >= 0)
            ChildFailed(start);
    }
    for (int target = 0; target < 3; ++target) {
        if (sources[target] >= 0 && ::syscall(SYS_dup3, sources[target], target, 0) < 0)
            ChildFailed(start);
    }
#ifdef SYS_close_range
    ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kSigSetSize);
    ::syscall(SYS_execve, start->program, start->argv, start->envp);
    ChildFailed(start);
}

} // namespace

pid_t SpawnProcess(const char* program, char* const argv[], const SpawnOptions& options) {
    void* stack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    ChildStart start{program, argv, options.envp ? options.envp : environ, &options, ::getpid(), 0};

    // No handler of this program may run in the child before its exec.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    // CLONE_VM: no copy of the address space; CLONE_VFORK: this thread waits for the exec.
    const pid_t pid = ::clone(ChildMain, static_cast<char*>(stack) + kChildStack,
                              CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int cloneErr = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::munmap(stack, kChildStack);

    if (pid < 0) {
        errno = cloneErr;
        return -1;
    }
    if (start.error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = start.error;
        return -1;
    }
    return pid;
}
