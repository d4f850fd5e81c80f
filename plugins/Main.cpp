// The tools of the Plugins folder, one program that does the work of the tool whose name it was
// started under (the build links each tool name to it).

#include "plugins/Output.h"
#include "plugins/RunJob.h"
#include "plugins/Tools.h"

extern "C" {
#include <libavutil/log.h>
}

#include <exception>
#include <string>
#include <vector>

namespace {

std::string Usage() {
    std::string names;
    for (const Tool& tool : AllTools())
        names += " " + std::string(tool.name);
    return "start this program under one of the names:" + names + "\n";
}

} // namespace

int main(int argc, char** argv) {
    std::string name = argc > 0 ? argv[0] : "";
    name = name.substr(name.rfind('/') + 1);
    int first = 1;
    // Also callable as "<program> <tool> <arguments>".
    if (!FindTool(name) && argc > 1 && FindTool(argv[1])) {
        name = argv[1];
        first = 2;
    }
    const Tool* tool = FindTool(name);
    if (!tool) {
        WriteError(Usage());
        return kExitUsage;
    }
    // The converter's command lines may carry empty arguments between switch strings.
    std::vector<std::string> args;
    for (int i = first; i < argc; ++i)
        if (argv[i][0] != '\0')
            args.emplace_back(argv[i]);
    av_log_set_level(AV_LOG_ERROR);
    try {
        return RunJob(tool->read(args), name);
    } catch (const std::exception& e) {
        WriteError(name + ": " + e.what() + "\n");
        return kExitUsage;
    }
}
