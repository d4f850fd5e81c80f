// Test stand-in for an outside tool. Modes (first argument):
//   bytes N      write N bytes 'A'..'Z' repeated, then wait for "exit" on standard input
//   print TEXT   write TEXT, then wait for "exit"
//   title        write two terminal titles (the second in two pieces), then wait for "exit"
//   flood N      write N bytes, then exit 0 (1 when a write fails)
//   stdin FILE   copy the first 1024 bytes of standard input into FILE, then exit 0
//   group FILE   start a child that sleeps, write its pid into FILE, sleep; ignores "exit"
//   deaf         sleep; ignores "exit"
//   exit N       exit with code N
// Started under any other name than fake_tool it writes its arguments, each followed by a NUL,
// into the file named by FAKE_TOOL_LOG and exits 0.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

bool WriteAll(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteText(const std::string& s) {
    return WriteAll(s.data(), s.size());
}

int WaitForExit() {
    std::string seen;
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        seen += c;
        if (seen.find("exit") != std::string::npos)
            return 0;
    }
    return 0;
}

[[noreturn]] void SleepForever() {
    for (;;)
        pause();
}

int LogArguments(int argc, char** argv) {
    const char* log = std::getenv("FAKE_TOOL_LOG");
    if (!log)
        return 2;
    std::ofstream out(log, std::ios::binary);
    for (int i = 1; i < argc; ++i)
        out.write(argv[i], static_cast<std::streamsize>(std::strlen(argv[i]) + 1));
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    if (self.substr(self.rfind('/') + 1) != "fake_tool")
        return LogArguments(argc, argv);
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    const std::string arg = argc > 2 ? argv[2] : "";

    if (mode == "bytes") {
        std::string s(std::stoul(arg), ' ');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>('A' + i % 26);
        WriteText(s);
        return WaitForExit();
    }
    if (mode == "print") {
        WriteText(arg);
        return WaitForExit();
    }
    if (mode == "title") {
        WriteText("12%\x1b]0;12% (WavPack)\a\x1b]0;4");
        usleep(100 * 1000);
        WriteText("5% (WavPack)\a");
        return WaitForExit();
    }
    if (mode == "flood") {
        const std::string block(64 * 1024, 'x');
        for (size_t left = std::stoul(arg); left > 0;) {
            const size_t n = left < block.size() ? left : block.size();
            if (!WriteAll(block.data(), n))
                return 1;
            left -= n;
        }
        return 0;
    }
    if (mode == "stdin") {
        std::string got;
        char buf[1024];
        while (got.size() < 1024) {
            const ssize_t n = read(STDIN_FILENO, buf, 1024 - got.size());
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        std::ofstream(arg, std::ios::binary) << got;
        return 0;
    }
    if (mode == "group") {
        const pid_t child = fork();
        if (child == 0)
            SleepForever();
        std::ofstream(arg) << child;
        SleepForever();
    }
    if (mode == "deaf")
        SleepForever();
    if (mode == "exit")
        return std::atoi(arg.c_str());
    return 2;
}
