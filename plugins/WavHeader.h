#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The WAV headers the Plugins tools read (what the Debian tool behind them is handed) and write
// (the input made for a tool that cannot read the original).

struct WavFormat {
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;            // bits per sample as the format chunk gives them
    bool isFloat = false;    // IEEE float samples (format tag 3, plain or under EXTENSIBLE)
    bool extensible = false; // a WAVE_FORMAT_EXTENSIBLE format chunk
    uint64_t dataBytes = 0;  // what the file holds of its data chunk
    bool cut = false;        // the data chunk states more bytes than the file holds
};

// The format of a WAV file of PCM or float samples; empty for anything else.
std::optional<WavFormat> ReadWavFormat(const std::string& path);

// A 44-byte header of a plain PCM WAV file (format tag 1) whose data chunk holds `dataBytes`.
std::string PlainWavHeader(int channels, int sampleRate, int bits, uint32_t dataBytes);
