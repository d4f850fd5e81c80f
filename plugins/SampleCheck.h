#pragma once

#include <atomic>
#include <string>

// Why `output` does not decode to the samples of `input` (both read by FFmpeg, the output's
// checksums checked); empty when it does. Needs the build that links FFmpeg.
std::string SampleMismatch(const std::string& input, const std::string& output,
                           const std::atomic<bool>& stop);
