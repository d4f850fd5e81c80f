// sonivale-guard: removes the files the program registered when the program dies before it
// finished or removed them (the lines it reads are described in LeftoverGuard.h).
#include <cerrno>
#include <csignal>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main() {
    // The program's end is the moment of this one's work: signals that end the program do not
    // end the guard.
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
        std::signal(signal, SIG_IGN);
    // Paths come absolute; no folder is held busy.
    if (::chdir("/") != 0)
        return 1;

    std::multiset<std::string> paths;
    std::string pending; // the start of a line not yet whole
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, std::size_t(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string path = pending.substr(start + 1, end - start - 1);
            switch (pending[start]) {
            case '+':
                paths.insert(path);
                break;
            case '-':
                if (const auto it = paths.find(path); it != paths.end())
                    paths.erase(it);
                break;
            case '.':
                return 0;
            default:
                break;
            }
        }
        pending.erase(0, start);
    }
    // The program died. A line it did not finish names no whole path and is ignored.
    for (const std::string& path : paths) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
    return 0;
}
