#include "platform/spawn/LeftoverGuard.h"

#include "platform/spawn/Spawn.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

void Close(int& fd) {
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

void Reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

LeftoverGuard::LeftoverGuard(std::string program) : program_(std::move(program)) {}

LeftoverGuard::~LeftoverGuard() {
    End();
}

bool LeftoverGuard::Owner() const {
    return owner_ < 0 || owner_ == ::getpid();
}

std::uint64_t LeftoverGuard::Register(const OwnedFile& file) {
    const std::lock_guard lock(mutex_);
    if (ended_ || !Owner() || !file.Valid() || !file.Key().Known())
        return 0;
    Entry entry{::fcntl(file.Folder().Fd(), F_DUPFD_CLOEXEC, 3), file.Key(), file.Name()};
    if (entry.folder < 0)
        return 0;
    const std::uint64_t id = ++lastId_;
    const Entry& kept = entries_[id] = std::move(entry);
    if (fd_ >= 0 && !SendEntry(id, kept))
        GuardLost();
    EnsureGuard(); // a new guard is told every file, this one with them
    return id;
}

void LeftoverGuard::Update(std::uint64_t id, const OwnedFile& file) {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    if (ended_ || !Owner() || it == entries_.end())
        return;
    it->second.key = file.Key();
    it->second.name = file.Name();
    if (fd_ >= 0 && !SendEntry(id, it->second))
        GuardLost();
    EnsureGuard();
}

void LeftoverGuard::Unregister(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    if (ended_ || !Owner() || it == entries_.end())
        return;
    Close(it->second.folder);
    entries_.erase(it);
    if (fd_ >= 0 && !Send('-' + std::to_string(id)))
        GuardLost(); // a new one starts with the next file
}

void LeftoverGuard::End() {
    {
        const std::lock_guard lock(mutex_);
        if (ended_)
            return;
        ended_ = true;
        if (!Owner()) {
            // A forked copy: the guard and the watcher are its parent's.
            if (watcher_.joinable())
                watcher_.detach();
            return;
        }
        if (fd_ >= 0) {
            Send(".");
            Close(fd_);
            Reap(std::exchange(pid_, -1));
        }
        for (auto& [id, entry] : entries_)
            Close(entry.folder);
        entries_.clear();
        Wake();
    }
    if (watcher_.joinable())
        watcher_.join();
    for (int& fd : wake_)
        Close(fd);
}

pid_t LeftoverGuard::GuardPid() {
    const std::lock_guard lock(mutex_);
    return pid_;
}

LeftoverGuard& LeftoverGuard::OfProgram() {
    // Never destroyed: an exit that is not the program's orderly end (exit() from a library, a
    // lost display) must leave the guard to remove what is still registered, and an object
    // that outlives the program's other statics may still unregister its file.
    static LeftoverGuard* const guard = new LeftoverGuard(ProgramFolder() + "/sonivale-guard");
    return *guard;
}

// While files are registered and none runs. A guard that cannot start is tried again with the
// next file.
bool LeftoverGuard::EnsureGuard() {
    for (int attempt = 0; attempt < 2 && fd_ < 0 && !entries_.empty(); ++attempt) {
        if (!StartGuard())
            return false;
        for (const auto& [id, entry] : entries_)
            if (!SendEntry(id, entry)) {
                GuardLost();
                break;
            }
    }
    return fd_ >= 0;
}

// The guard reads a socket rather than a pipe so that a write to a guard that died fails
// instead of raising SIGPIPE, and so that folder descriptors can go with the messages. It leads
// a session of its own, so that no terminal signal reaches it, and holds no descriptor of the
// program's but its input.
bool LeftoverGuard::StartGuard() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    SpawnOptions options;
    options.stdinFd = fds[0];
    options.stdoutFd = null;
    options.stderrFd = null;
    options.newSession = true;
    char* const argv[] = {program_.data(), nullptr};
    const pid_t pid = null < 0 ? -1 : SpawnProcess(program_.c_str(), argv, options);
    ::close(fds[0]);
    if (null >= 0)
        ::close(null);
    if (pid < 0) {
        ::close(fds[1]);
        return false;
    }
    fd_ = fds[1];
    pid_ = pid;
    owner_ = ::getpid();
    if (wake_[0] < 0 && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    if (!watcher_.joinable() && wake_[0] >= 0)
        watcher_ = std::thread(&LeftoverGuard::Watch, this);
    Wake();
    return true;
}

bool LeftoverGuard::SendEntry(std::uint64_t id, const Entry& entry) {
    return Send('+' + std::to_string(id) + ' ' + entry.key.Text() + ' ' + entry.name, entry.folder);
}

bool LeftoverGuard::Send(const std::string& message, int attached) {
    iovec data{const_cast<char*>(message.data()), message.size()};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (attached >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &attached, sizeof(int));
    }
    ssize_t n;
    do
        n = ::sendmsg(fd_, &header, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(message.size());
}

// The guard died, or cannot be told: it is ended for certain (killed, it removes nothing) and
// forgotten.
void LeftoverGuard::GuardLost() {
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
    Close(fd_);
    if (pid_ > 0)
        Reap(std::exchange(pid_, -1));
    Wake();
}

void LeftoverGuard::Wake() {
    if (wake_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    }
}

// Watches the guard's socket: the guard sends nothing, so the socket wakes only when the guard
// has gone. It is then replaced, and told every file still registered.
void LeftoverGuard::Watch() {
    for (;;) {
        int fd;
        {
            const std::lock_guard lock(mutex_);
            if (ended_)
                return;
            fd = fd_;
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        char bytes[64];
        while (fds[0].revents && ::read(wake_[0], bytes, sizeof bytes) > 0) {
        }
        if (fd < 0 || !fds[1].revents)
            continue;
        const std::lock_guard lock(mutex_);
        // The descriptor may have been replaced meanwhile: looked at again under the lock.
        pollfd now{fd_, POLLIN, 0};
        if (ended_ || fd != fd_ || ::poll(&now, 1, 0) <= 0)
            continue;
        GuardLost();
        EnsureGuard();
    }
}

GuardedFile::GuardedFile(OwnedFile file) : file_(std::move(file)) {
    id_ = LeftoverGuard::OfProgram().Register(file_);
}

GuardedFile::~GuardedFile() {
    Unregister();
}

GuardedFile::GuardedFile(GuardedFile&& other) noexcept
    : file_(std::move(other.file_)), id_(std::exchange(other.id_, 0)) {}

GuardedFile& GuardedFile::operator=(GuardedFile&& other) noexcept {
    if (this != &other) {
        Unregister();
        file_ = std::move(other.file_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void GuardedFile::Unregister() {
    if (id_ != 0)
        LeftoverGuard::OfProgram().Unregister(std::exchange(id_, 0));
}

bool GuardedFile::Adopt() {
    const FileKey before = file_.Key();
    const bool adopted = file_.Adopt();
    if (id_ != 0 && file_.Key() != before)
        LeftoverGuard::OfProgram().Update(id_, file_);
    return adopted;
}

bool GuardedFile::Remove() {
    if (!file_.Remove())
        return false;
    Unregister();
    return true;
}

bool GuardedFile::RenameTo(const std::string& name) {
    if (!file_.RenameTo(name))
        return false;
    Unregister();
    return true;
}

bool GuardedFile::MoveTo(const HeldFolder& folder, const std::string& name) {
    if (!file_.MoveTo(folder, name))
        return false;
    Unregister();
    return true;
}

void GuardedFile::Release() {
    file_.Release();
    Unregister();
}
