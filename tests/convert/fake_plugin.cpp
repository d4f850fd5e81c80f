// Test stand-in for the Plugins tools, linked under their names. It finds the output file in
// its arguments the way the real tools take it, appends one line to the file named by
// FAKE_PLUGIN_LOG (the tool's name and its arguments, separated by tabs) and then behaves as
// FAKE_PLUGIN_MODE says for its name ("lame=hang,oggdec=fail"; every other tool: ok):
//   ok       write a small output, exit 0
//   fail     write half an output, exit 1
//   empty    write an empty output, exit 0
//   none     write nothing, exit 0
//   hang     write half an output, print progress, wait for "exit" on standard input, exit 3
// A mode followed by "@word" applies only when the output's path holds word; else the tool is ok.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ModeOf(const std::string& tool) {
    const char* env = std::getenv("FAKE_PLUGIN_MODE");
    const std::string modes = env ? env : "";
    size_t at = 0;
    while (at <= modes.size()) {
        size_t end = modes.find(',', at);
        if (end == std::string::npos)
            end = modes.size();
        const std::string item = modes.substr(at, end - at);
        const size_t eq = item.find('=');
        if (eq != std::string::npos && item.substr(0, eq) == tool)
            return item.substr(eq + 1);
        at = end + 1;
    }
    return "ok";
}

std::string OutputOf(const std::string& tool, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "-o" || args[i] == "-w") && i + 1 < args.size())
            return args[i + 1];
        if (args[i].rfind("--output-name=", 0) == 0)
            return args[i].substr(14);
    }
    if (tool == "MAC")
        return args.size() > 1 ? args[1] : "";
    return args.empty() ? "" : args.back();
}

void Log(const std::string& tool, const std::vector<std::string>& args) {
    const char* log = std::getenv("FAKE_PLUGIN_LOG");
    if (!log)
        return;
    std::ofstream out(log, std::ios::app);
    out << tool;
    for (const std::string& a : args)
        out << '\t' << a;
    out << '\n';
}

void Write(const std::string& path, size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    const std::string tool = self.substr(self.rfind('/') + 1);
    const std::vector<std::string> args(argv + 1, argv + argc);
    Log(tool, args);
    const std::string output = OutputOf(tool, args);
    std::string mode = ModeOf(tool);
    if (const size_t at = mode.find('@'); at != std::string::npos)
        mode = output.find(mode.substr(at + 1)) != std::string::npos ? mode.substr(0, at) : "ok";
    if (mode == "ok") {
        Write(output, 4096);
        return 0;
    }
    if (mode == "fail") {
        Write(output, 2048);
        return 1;
    }
    if (mode == "empty") {
        Write(output, 0);
        return 0;
    }
    if (mode == "none")
        return 0;
    if (mode == "hang") {
        Write(output, 2048);
        const std::string progress = "( 42%)| [ 30.0%] \n";
        (void)!write(STDOUT_FILENO, progress.data(), progress.size());
        std::string seen;
        char c;
        while (read(STDIN_FILENO, &c, 1) == 1) {
            seen += c;
            if (seen.find("exit") != std::string::npos)
                break;
        }
        return 3;
    }
    return 2;
}
