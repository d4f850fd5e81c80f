#include "platform/spawn/LeftoverGuard.h"

#include "platform/spawn/Spawn.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

std::string ProgramFolder() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string path = n > 0 ? std::string(self, std::size_t(n)) : std::string();
    return path.substr(0, path.rfind('/'));
}

// The guard works from "/": a relative path is made absolute here.
std::string Absolute(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + '/' + path : std::string();
}

} // namespace

LeftoverGuard::LeftoverGuard(std::string program) : program_(std::move(program)) {}

void LeftoverGuard::End() {
    const std::lock_guard lock(mutex_);
    if (pid_ < 0 || ::getpid() != owner_)
        return;
    if (fd_ >= 0) {
        Send('.', {});
        ::close(std::exchange(fd_, -1));
    }
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

LeftoverGuard& LeftoverGuard::OfProgram() {
    // Never destroyed, so that an object that outlives the program's other statics may still
    // unregister its file (to no effect once the guard has ended).
    static LeftoverGuard* const guard = [] {
        auto* made = new LeftoverGuard(ProgramFolder() + "/sonivale-guard");
        std::atexit([] { OfProgram().End(); });
        return made;
    }();
    return *guard;
}

void LeftoverGuard::Register(const std::string& path) {
    const std::lock_guard lock(mutex_);
    if (Started())
        Send('+', Absolute(path));
}

void LeftoverGuard::Unregister(const std::string& path) {
    const std::lock_guard lock(mutex_);
    if (fd_ >= 0)
        Send('-', Absolute(path));
}

// Tried once. The guard reads a socket rather than a pipe so that a write to a guard that died
// fails instead of raising SIGPIPE. It leads a session of its own, so that no terminal signal
// reaches it, and holds no descriptor of the program's but its input.
bool LeftoverGuard::Started() {
    if (tried_)
        return fd_ >= 0;
    tried_ = true;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    SpawnOptions options;
    options.stdinFd = fds[0];
    options.stdoutFd = null;
    options.stderrFd = null;
    options.newSession = true;
    char* const argv[] = {program_.data(), nullptr};
    pid_ = SpawnProcess(program_.c_str(), argv, options);
    ::close(fds[0]);
    if (null >= 0)
        ::close(null);
    if (pid_ < 0) {
        ::close(fds[1]);
        return false;
    }
    fd_ = fds[1];
    owner_ = ::getpid();
    return true;
}

void LeftoverGuard::Send(char command, const std::string& path) {
    if (path.find('\n') != std::string::npos || (command != '.' && path.empty()))
        return;
    const std::string line = command + path + '\n';
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The guard is gone: nothing more is sent to it.
            ::close(std::exchange(fd_, -1));
            return;
        }
        sent += std::size_t(n);
    }
}

GuardedFile::GuardedFile(std::string path) : path_(std::move(path)) {
    LeftoverGuard::OfProgram().Register(path_);
}

GuardedFile::~GuardedFile() {
    if (!path_.empty())
        LeftoverGuard::OfProgram().Unregister(path_);
}

GuardedFile::GuardedFile(GuardedFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

GuardedFile& GuardedFile::operator=(GuardedFile&& other) noexcept {
    if (this != &other) {
        GuardedFile old(std::move(*this));
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}
