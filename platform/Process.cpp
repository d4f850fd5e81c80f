#include "platform/Process.h"

#include "platform/spawn/Spawn.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr qint64 kReadSize = 16 * 1024;
// Output still read once the tool has ended (a child it left may go on writing).
constexpr qint64 kMaxDrainAfterEnd = 1024 * 1024;
constexpr int kKillCheckMs = 200;

long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool MakePipe(int fds[2]) {
    return ::pipe2(fds, O_CLOEXEC) == 0;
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

// The program's environment with `entries` ("NAME=value") set, in `storage`; null-terminated.
std::vector<char*> Environment(const QStringList& entries, std::vector<QByteArray>& storage) {
    for (const QString& entry : entries)
        storage.push_back(QFile::encodeName(entry));
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        if (std::none_of(storage.begin(), storage.end(),
                         [&](const QByteArray& given) { return given.startsWith(name); }))
            storage.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& s : storage)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    return envp;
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

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> storage;
    storage.push_back(path);
    for (const QString& a : arguments)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    if (!MakePipe(in))
        return fail(StartError::StdinPipe, errno);
    if (!MakePipe(out)) {
        const int err = errno;
        CloseFd(in[0]);
        CloseFd(in[1]);
        return fail(StartError::StdoutPipe, err);
    }

    // The pipes are close-on-exec: the child keeps only its own ends, as 0, 1 and 2.
    SpawnOptions options;
    options.stdinFd = in[0];
    options.stdoutFd = out[1];
    options.stderrFd = out[1];
    options.newSession = true;
    // The program's death is a hang-up for the tool: a Plugins tool ends as on Stop, removing
    // its partial output, and removes the program's intermediate input it was handed.
    options.parentDeathSignal = SIGHUP;
    std::vector<QByteArray> envStorage;
    std::vector<char*> envp;
    if (!environment_.isEmpty()) {
        envp = Environment(environment_, envStorage);
        options.envp = envp.data();
    }
    inWrite_ = in[1];
    outRead_ = out[0];
    ::fcntl(inWrite_, F_SETFL, O_NONBLOCK);
    ::fcntl(outRead_, F_SETFL, O_NONBLOCK);
    owner_ = owner;
    tag_ = tag;

    // The drain thread starts the tool, and this thread waits for the exec. The tool's first
    // steps then share a processor with that thread, which soon sleeps in poll, and not with
    // this one, which goes on with its own work at once. The thread lives until the tool has
    // ended, so the death signal (it follows the starting thread) still means the program died.
    const auto spawn = [&]() -> int {
        const pid_t pid = SpawnProcess(path.constData(), argv.data(), options);
        const int err = errno;
        CloseFd(in[0]);
        CloseFd(out[1]);
        if (pid < 0)
            return err;
        pid_ = pid;
        pidFd_ = OpenPidFd(pid);
        return 0;
    };
    std::promise<int> started;
    std::future<int> startError = started.get_future();
    thread_ = std::thread([this, &spawn, started = std::move(started)]() mutable {
        const int err = spawn();
        started.set_value(err); // nothing of Start's frame is used after this
        if (err == 0)
            Drain();
    });
    if (const int err = startError.get(); err != 0) {
        thread_.join();
        CloseFd(inWrite_);
        CloseFd(outRead_);
        owner_ = nullptr;
        return fail(StartError::Spawn, err);
    }
    startedPid_ = pid_;
    return StartError::None;
}

void ChildProcess::SetEnvironment(const QString& name, const QString& value) {
    environment_ << name + '=' + value;
}

void ChildProcess::Drain() {
    bool outputOpen = true;
    for (;;) {
        pollfd fds[2] = {{outputOpen ? outRead_ : -1, POLLIN, 0}, {pidFd_, POLLIN, 0}};
        // Without a pid descriptor the end is looked for a few times a second.
        int timeout = pidFd_ >= 0 ? kKillCheckMs : 20;
        if (const long long killAt = killAtMs_.load(); killAt != 0) {
            const long long left = killAt - SteadyMs();
            if (left <= 0) {
                Signal(SIGKILL);
                killAtMs_ = 0;
            } else {
                timeout = std::min<int>(timeout, int(left));
            }
        }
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
    RunWhenGone();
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

void ChildProcess::TerminateAsync() {
    if (killAtMs_.load() != 0 || !Signal(SIGTERM))
        return;
    // The drain thread's poll wakes at least every kKillCheckMs to look at the deadline.
    killAtMs_ = SteadyMs() + kTerminateGraceMs;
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

void ChildProcess::WhenGone(std::function<void()> action) {
    {
        std::lock_guard lock(mutex_);
        if (!gone_ && startedPid_ >= 0) {
            whenGone_ = std::move(action);
            return;
        }
    }
    action();
}

void ChildProcess::RunWhenGone() {
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        gone_ = true;
        action = std::exchange(whenGone_, {});
    }
    if (action)
        action();
}
