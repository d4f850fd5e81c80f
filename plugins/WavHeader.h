#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The WAV headers the Plugins tools read (what the Debian tool behind them is handed) and write
// (the input made for a tool that cannot read the original). The in-process WMA encoder takes a
// WAV by the same rule: plain C++ in a library of its own that both link.

struct WavFormat {
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;             // bits per sample as the format chunk gives them
    bool isFloat = false;     // IEEE float samples (format tag 3, plain or under EXTENSIBLE)
    bool extensible = false;  // a WAVE_FORMAT_EXTENSIBLE format chunk
    uint32_t channelMask = 0; // under WAVE_FORMAT_EXTENSIBLE
    uint64_t dataStart = 0;   // where the samples begin in the file
    uint64_t dataBytes = 0;   // what the file holds of its data chunk
    // The data chunk states more bytes than the file holds, or none (a stream's header).
    bool cut = false;
    bool partialFrame = false; // the data ends within a sample frame
    bool chunkBeforeFormat = false;
    bool oddChunk = false; // a chunk of odd size, and its pad byte, before the data
};

// True when the WAV lays out its samples as every encoder reads them: no odd-sized chunk comes
// before its data, and a channel mask names exactly its channels. Measured on Debian 12, each
// breaks one or more encoders, as a cut WAV and one ending within a frame do.
bool PlainLayout(const WavFormat& format);

// The format of a WAV file of PCM or float samples (integers in whole bytes); empty for anything
// else.
std::optional<WavFormat> ReadWavFormat(const std::string& path);

// An input file as the encoders see it: a WAV whose samples they may read as they stand
// (`format`), a WAV of other samples (`isWav` alone: compressed, of a format no decoder may know,
// or of a width that fills no whole bytes), or another file.
struct WavInput {
    bool isWav = false;
    std::optional<WavFormat> format;
    uint16_t formatTag = 0; // of its format chunk, where it has one
};
WavInput ReadWavInput(const std::string& path);

// A 44-byte header of a plain PCM WAV file (format tag 1) whose data chunk holds `dataBytes`.
std::string PlainWavHeader(int channels, int sampleRate, int bits, uint32_t dataBytes);

// The header of a PCM WAV file whose samples lie in WAV channel order: for more than two
// channels a WAVE_FORMAT_EXTENSIBLE one naming the speakers of `channelMask` (when it names one
// a channel), else the plain one. Readers take more than two channels under a plain header in
// no known order, and flac refuses them.
std::string PcmWavHeader(int channels, int sampleRate, int bits, uint32_t channelMask,
                         uint32_t dataBytes);
