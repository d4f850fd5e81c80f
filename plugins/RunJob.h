#pragma once

#include "plugins/Job.h"

#include <string_view>

// Exit codes of the Plugins tools.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitStopped = 3 };

// The program of the Plugins folder that does the FFmpeg jobs (TTA, AAC encoding, APE decoding).
// The tools that only run a Debian tool do without it, so they start without loading FFmpeg.
inline constexpr std::string_view kFfmpegProgram = "sonivale-plugins-av";

// Does the job: the output is written under a temporary name in its folder and renamed when the
// work succeeded, and removed otherwise. `tool` names the tool in messages.
int RunJob(const Job& job, std::string_view tool);
