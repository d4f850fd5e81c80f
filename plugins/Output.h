#pragma once

#include <string_view>

// Writes the whole text to standard error in one go where the pipe allows (progress records must
// never be split), ignoring a closed pipe.
void WriteError(std::string_view text);
