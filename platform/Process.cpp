#include "platform/Process.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kReadSize = 16 * 1024;
// Output still read once the tool has ended (a child it left may go on writing).
constexpr qint64 kMaxDrainAfterEnd = 1024 * 1024;

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Moves a descriptor above the standard three, so that the child's dup2 onto 0, 1 and 2 never
// clobbers one of its own pipe ends.
bool RaiseFd(int& fd) {
    if (fd > 2)
        return true;
    const int raised = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = raised;
    return fd >= 0;
}

bool MakePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    if (RaiseFd(fds[0]) && RaiseFd(fds[1]))
        return true;
    CloseFd(fds[0]);
    CloseFd(fds[1]);
    return false;
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

ProcessExit FromWaitStatus(int status) {
    ProcessExit e;
    if (WIFEXITED(status)) {
        e.how = ProcessExit::How::Exited;
        e.code = WEXITSTATUS(status);
    } else {
        e.how = ProcessExit::How::Killed;
        e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return e;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(pid_t parent, int stdinFd, int stdoutFd, int errorFd,
                            const char* program, char* const argv[]) {
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    ::dup2(stdinFd, STDIN_FILENO);
    ::dup2(stdoutFd, STDOUT_FILENO);
    ::dup2(stdoutFd, STDERR_FILENO);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef SYS_close_range
    ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
    ::execv(program, argv);
    const int err = errno;
    [[maybe_unused]] const ssize_t n = ::write(errorFd, &err, sizeof err);
    ::_exit(127);
}

// Writes to a pipe whose reader may be gone without raising SIGPIPE for the program.
bool WriteNoSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n;
    do
        n = ::write(fd, data, size);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n == static_cast<ssize_t>(size);
}

} // namespace

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
    Terminate();
    if (thread_.joinable())
        thread_.join();
    CloseFds();
}

void ChildProcess::CloseFds() {
    CloseFd(inWrite_);
    CloseFd(outRead_);
    CloseFd(pidFd_);
}

ChildProcess::StartError ChildProcess::Start(const QString& program, const QStringList& arguments,
                                             QObject* owner, quint64 tag, QString* error) {
    auto fail = [&](StartError kind, int err) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(err));
        return kind;
    };

    // Everything the child needs is made before fork: it may not allocate.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> storage;
    storage.push_back(path);
    for (const QString& a : arguments)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int in[2], out[2], report[2];
    if (!MakePipe(in))
        return fail(StartError::StdinPipe, errno);
    if (!MakePipe(out)) {
        const int err = errno;
        CloseFd(in[0]);
        CloseFd(in[1]);
        return fail(StartError::StdoutPipe, err);
    }
    auto closeAll = [&] {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &report[0], &report[1]})
            CloseFd(*fd);
    };
    if (!MakePipe(report)) {
        const int err = errno;
        report[0] = report[1] = -1;
        closeAll();
        return fail(StartError::Spawn, err);
    }

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecChild(parent, in[0], out[1], report[1], path.constData(), argv.data());
    if (pid < 0) {
        const int err = errno;
        closeAll();
        return fail(StartError::Spawn, err);
    }

    CloseFd(in[0]);
    CloseFd(out[1]);
    CloseFd(report[1]);
    int execErr = 0;
    ssize_t n;
    do
        n = ::read(report[0], &execErr, sizeof execErr);
    while (n < 0 && errno == EINTR);
    CloseFd(report[0]);
    if (n == static_cast<ssize_t>(sizeof execErr)) {
        ::waitpid(pid, nullptr, 0);
        closeAll();
        return fail(StartError::Spawn, execErr);
    }

    pid_ = pid;
    inWrite_ = in[1];
    outRead_ = out[0];
    ::fcntl(inWrite_, F_SETFL, O_NONBLOCK);
    ::fcntl(outRead_, F_SETFL, O_NONBLOCK);
    pidFd_ = OpenPidFd(pid);
    owner_ = owner;
    tag_ = tag;
    thread_ = std::thread(&ChildProcess::Drain, this);
    return StartError::None;
}

void ChildProcess::Drain() {
    bool outputOpen = true;
    for (;;) {
        pollfd fds[2] = {{outputOpen ? outRead_ : -1, POLLIN, 0}, {pidFd_, POLLIN, 0}};
        // Without a pid descriptor the end is looked for a few times a second.
        const int timeout = pidFd_ >= 0 ? -1 : 20;
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[kReadSize];
            const ssize_t n = ::read(outRead_, chunk, sizeof chunk);
            if (n > 0)
                Append(chunk, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                outputOpen = false;
        }
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0)
            break;
    }
    ReadAvailable();

    // Wait for the end without reaping, then reap under the lock: Terminate never signals a pid
    // that is no longer ours.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    QObject* owner;
    ProcessExit exit;
    {
        std::lock_guard lock(mutex_);
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            exit = FromWaitStatus(status);
        else
            exit.how = ProcessExit::How::Killed; // reaped elsewhere: the status is unknown
        ended_ = true;
        exit_ = exit;
        owner = owner_;
    }
    ended_cv_.notify_all();
    if (owner)
        QCoreApplication::postEvent(owner, new ProcessDoneEvent(tag_, exit));
}

void ChildProcess::ReadAvailable() {
    char chunk[kReadSize];
    for (qint64 total = 0; total < kMaxDrainAfterEnd;) {
        const ssize_t n = ::read(outRead_, chunk, sizeof chunk);
        if (n <= 0)
            break;
        Append(chunk, n);
        total += n;
    }
}

void ChildProcess::Append(const char* data, qint64 size) {
    ScanTitle(data, size);
    std::lock_guard lock(mutex_);
    buffer_.append(data, size);
    if (buffer_.size() > kOutputBufferSize)
        buffer_.remove(0, buffer_.size() - kOutputBufferSize);
}

void ChildProcess::ScanTitle(const char* data, qint64 size) {
    QByteArray title;
    if (titleScanner_.Scan(data, size, title)) {
        std::lock_guard lock(mutex_);
        title_ = title;
    }
}

qint64 ChildProcess::BytesWaiting() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
}

QByteArray ChildProcess::Read(qint64 maxBytes) {
    std::lock_guard lock(mutex_);
    const QByteArray chunk = buffer_.left(maxBytes);
    buffer_.remove(0, chunk.size());
    return chunk;
}

QByteArray ChildProcess::Title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

bool ChildProcess::Write(const QByteArray& data) {
    if (inWrite_ < 0)
        return false;
    return WriteNoSigpipe(inWrite_, data.constData(), static_cast<size_t>(data.size()));
}

bool ChildProcess::HasEnded() const {
    std::lock_guard lock(mutex_);
    return pid_ < 0 || ended_;
}

ProcessExit ChildProcess::Exit() const {
    std::lock_guard lock(mutex_);
    return exit_;
}

bool ChildProcess::WaitForEnd(int msecs) {
    std::unique_lock lock(mutex_);
    return ended_cv_.wait_for(lock, std::chrono::milliseconds(msecs),
                              [this] { return pid_ < 0 || ended_; });
}

void ChildProcess::Terminate() {
    // Asked politely first, a tool removes its partial output; one that lingers is killed.
    if (!Signal(SIGTERM))
        return;
    if (!WaitForEnd(kTerminateGraceMs))
        Signal(SIGKILL);
}

bool ChildProcess::Signal(int signal) {
    // Under the lock the tool is not yet reaped, so its pid (and group id) is still ours.
    std::lock_guard lock(mutex_);
    if (pid_ < 0 || ended_)
        return false;
    ::kill(-pid_, signal);
    ::kill(pid_, signal); // it may not have made its own group yet
    return true;
}

void ChildProcess::ForgetOwner() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
}
