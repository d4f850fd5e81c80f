#pragma once

#include "platform/audiocodec/AudioCodec.h"
#include "plugins/InputForm.h"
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
    std::vector<std::string> args; // with kInputArg and kOutputArg where the files go
    std::string input;
    std::string output; // the output file as given; written under a temporary name first
    // The Debian tool opens its output by the path it is given, with no name or extension of its
    // own, and keeps that file: it writes straight into a file made for the output.
    bool writesStraight = false;
    // A decoder: the temporary file ends in ".wav" whatever the output's name.
    bool wavOutput = false;
    // The Debian tool writes raw samples in Vorbis channel order (oggdec), put into a WAV after.
    bool vorbisSamples = false;
    // A WAV of more than two channels that the Debian tool writes under a plain header holds them
    // in an order of its own (faad): FFmpeg decodes the input again instead.
    bool ffmpegForSurround = false;
    InputNeeds needs; // what the Debian tool reads; other input is converted for it
    // The Debian tool reads the input itself, whatever it holds (lame an MP3, one in a WAV
    // wrapper too).
    bool readsInput = false;
    AudioCodec::EncodeSettings settings;
    ProgressMarker marker; // how the Debian tool shows its progress
    // Where the last field of a progress record begins, for a tool that may print a message
    // after it (MessageAfterProgress); empty for the others.
    std::string_view progressLastField;
    ProgressForm form = ProgressForm::None;
    std::string_view failureText; // the Debian tool failed when its output holds this text
    // FFmpeg decodes the input checking the checksums of its format.
    bool verifyChecksums = false;
    // A TTA input FFmpeg cannot decode (five channels): the tool's own decoder does it.
    bool ownTtaDecoder = false;
    // Debian tools that decode the input, tried in turn where FFmpeg cannot decode it right: for
    // a decoder job they write its output, for an encoder the WAV it is handed.
    std::vector<Job> otherDecoders;
    // The output is decoded and compared with the encoder's input; where it differs the encoder
    // runs again with each of `lowerSettings` in turn as its first argument.
    bool checkOutput = false;
    std::vector<std::string> lowerSettings;
};

// The arguments that become the input file's and the temporary output file's paths.
inline const std::string kInputArg = "\x01input";
inline const std::string kOutputArg = "\x01output";

// The arguments are not those the tool accepts.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
