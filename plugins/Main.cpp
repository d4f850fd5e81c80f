// The tools of the Plugins folder, one program that does the work of the tool whose name it was
// started under (the build links each tool name to it).

#include "plugins/Output.h"
#include "plugins/RunJob.h"
#include "plugins/StopWatch.h"
#include "plugins/Tools.h"

#ifndef SONIVALE_PLUGINS_LIGHT
extern "C" {
#include <libavutil/log.h>
}
#endif

#include <climits>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Usage() {
    std::string names;
    for (const Tool& tool : AllTools())
        names += " " + std::string(tool.name);
    return "start this program under one of the names:" + names + "\n";
}

#ifdef SONIVALE_PLUGINS_LIGHT
// Hands the whole call, as "<program> <tool> <arguments>", to the FFmpeg program beside this one.
int ExecFfmpegProgram(const std::string& tool, int argc, char** argv, int first) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        WriteError(tool + ": cannot find the Plugins folder\n");
        return kExitFailed;
    }
    std::string path(self, std::size_t(n));
    path = path.substr(0, path.rfind('/') + 1) + std::string(kFfmpegProgram);
    std::vector<char*> args{path.data(), const_cast<char*>(tool.c_str())};
    for (int i = first; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(path.c_str(), args.data());
    WriteError(tool + ": cannot start " + path + "\n");
    return kExitFailed;
}
#endif

} // namespace

int main(int argc, char** argv) {
    BlockStopSignals();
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
#ifndef SONIVALE_PLUGINS_LIGHT
    av_log_set_level(AV_LOG_ERROR);
#endif
    try {
        const Job job = tool->read(args);
#ifdef SONIVALE_PLUGINS_LIGHT
        if (job.kind != Job::Kind::Program || job.checkOutput || job.ffmpegForSurround ||
            (!job.readsInput && !TakesAsIs(job.needs, ReadWavInput(job.input))))
            return ExecFfmpegProgram(name, argc, argv, first);
#endif
        return RunJob(job, name);
    } catch (const std::exception& e) {
        WriteError(name + ": " + e.what() + "\n");
        return kExitUsage;
    }
}
