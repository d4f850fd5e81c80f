#pragma once

// Where the in-process WMA encoder finds a WAV's samples and how they are laid out, by the rule
// the Plugins tools take a WAV by. Qt Core only, so that it can be fuzzed on its own.

#include <QFile>

#include <cstdint>
#include <optional>

struct WavLayout {
    int channels = 0;
    int sampleRate = 0;
    uint32_t flags = 0;       // the library's sample flags
    uint32_t channelMask = 0; // the speakers a WAVE_FORMAT_EXTENSIBLE header names; 0: none
    qint64 dataStart = 0;
    qint64 dataEnd = 0;
};

// Reads the chunks of a WAV file up to its data chunk. A data length of 0 or all ones (a file
// still being written, or one longer than the field holds), or one running past the end of the
// file, means the samples go on to the end of the file. Empty when the samples are not PCM or
// float in whole bytes, as the Plugins tools take them: such a WAV is decoded first.
std::optional<WavLayout> ReadWavLayout(QFile& file);
