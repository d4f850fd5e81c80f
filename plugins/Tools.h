#pragma once

#include "plugins/Job.h"

#include <span>
#include <string>
#include <string_view>

// One tool of the Plugins folder: its name and how its arguments become a Job.
struct Tool {
    std::string_view name;
    Job (*read)(std::span<const std::string> args);
};

std::span<const Tool> AllTools();
const Tool* FindTool(std::string_view name);
