// sonivale-guard: removes the files the program registered when the program dies before it
// finished or removed them (the messages it reads are described in LeftoverGuard.h).
#include "platform/spawn/OwnedFile.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

struct Entry {
    HeldFolder folder;
    FileKey key;
    std::string name;
};

// The number `text` holds, and nothing else.
std::optional<std::uint64_t> NumberOf(std::string_view text) {
    std::uint64_t value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// The number before the first blank of `text`, which then loses both.
std::optional<std::uint64_t> TakeNumber(std::string_view& text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint64_t> value = NumberOf(text.substr(0, blank));
    text.remove_prefix(blank + 1);
    return value;
}

// "<id> <key> <name>" with the folder's descriptor, which it takes on.
void Register(std::map<std::uint64_t, Entry>& entries, std::string_view text, int& folder) {
    const std::optional<std::uint64_t> id = TakeNumber(text);
    const std::size_t blank = text.find(' ');
    const std::optional<FileKey> key =
        blank == std::string_view::npos ? std::nullopt : FileKey::FromText(text.substr(0, blank));
    if (folder < 0 || !id || !key || blank + 1 >= text.size())
        return;
    Entry& entry = entries[*id];
    entry.folder = HeldFolder::FromDescriptor(std::exchange(folder, -1));
    entry.key = *key;
    entry.name = std::string(text.substr(blank + 1));
}

// One message, and the descriptor that came with it (-1 when none); false at the end of the
// input.
bool Receive(std::string& message, int& attached) {
    char buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    for (;;) {
        iovec data{buffer, sizeof buffer};
        msghdr header{};
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(STDIN_FILENO, &header, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        attached = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                if (attached < 0)
                    attached = fd;
                else
                    ::close(fd);
            }
        }
        // A message cut short names no whole file.
        if (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
            if (attached >= 0)
                ::close(attached);
            continue;
        }
        message.assign(buffer, std::size_t(n));
        return true;
    }
}

} // namespace

int main() {
    // The program's end is the moment of this one's work: signals that end the program do not
    // end the guard.
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
        std::signal(signal, SIG_IGN);
    // Files are reached through their folders' descriptors; no folder is held busy otherwise.
    if (::chdir("/") != 0)
        return 1;

    std::map<std::uint64_t, Entry> entries;
    std::string message;
    int attached = -1;
    while (Receive(message, attached)) {
        const std::string_view text = std::string_view(message).substr(message.empty() ? 0 : 1);
        switch (message.empty() ? '\0' : message.front()) {
        case '+':
            Register(entries, text, attached);
            break;
        case '-':
            if (const std::optional<std::uint64_t> id = NumberOf(text))
                entries.erase(*id);
            break;
        case '.':
            return 0;
        default:
            break;
        }
        if (attached >= 0)
            ::close(attached);
    }
    // The program died: each file still registered goes if its name still holds that very
    // file, in that very folder.
    for (const auto& [id, entry] : entries)
        entry.folder.RemoveIf(entry.name, entry.key);
    return 0;
}
