#pragma once

#include "platform/AudioCodec.h"
#include "plugins/Progress.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What one run of a Plugins tool does, built from its arguments by the tool's entry in Tools.cpp.
struct Job {
    enum class Kind {
        Program,   // run the Debian tool `program` with `args`
        DecodeWav, // FFmpeg: decode `input` to a WAV file
        Encode,    // FFmpeg: encode `input` with `settings`
    };
    Kind kind = Kind::Program;
    std::string program;
    std::vector<std::string> args; // kOutputArg stands where the output file goes
    std::string input;
    std::string output; // the output file as given; written under a temporary name first
    bool wavOutput =
        false; // a decoder: the temporary file ends in ".wav" whatever the output's name
    AudioCodec::EncodeSettings settings;
    ProgressMarker marker; // how the Debian tool shows its progress
    ProgressForm form = ProgressForm::None;
    std::string_view failureText; // the Debian tool failed when its output holds this text
};

// The argument that becomes the temporary output file's path.
inline const std::string kOutputArg = "\x01output";

// The arguments are not those the tool accepts.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
