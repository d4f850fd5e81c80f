#pragma once

#include "platform/audiocodec/AudioCodec.h"
#include "plugins/WavHeader.h"

#include <atomic>
#include <optional>
#include <span>
#include <string>

// The sample layouts a Debian encoder reads. Any other input (a WAV it refuses, or a file of
// another format) is first made into a plain PCM WAV the encoder takes: the sample format and,
// only where the encoder cannot take them, the sample rate and the channels change.
struct InputNeeds {
    std::span<const int> bits;  // integer sample widths it reads; empty: any input at all
    bool floats = false;        // reads float samples too
    std::span<const int> rates; // sample rates it reads; empty: any
    bool plainHeader = false;   // refuses WAVE_FORMAT_EXTENSIBLE headers
    // The most channels it encodes (0: any): more are mixed down to that many, not dropped.
    int maxChannels = 0;
    // Reads a cut or streamed WAV, or one ending within a frame, as the whole frames it holds
    // (wavpack, with -i where cut).
    bool readsCut = false;
    // The layouts of more than two speakers it names (WAV channel masks), whatever mask its input
    // gives: others are fitted to them (Speakers::FitLayout). Empty: it keeps any.
    std::span<const uint64_t> layouts = {};
};

// The samples of a source: their width, whether float, their rate.
struct SampleLayout {
    int bits = 16;
    bool isFloat = false;
    int sampleRate = 44100;
};

// The plain PCM WAV made for the encoder.
struct ToolWav {
    int bits = 16;
    int sampleRate = 44100;
    bool operator==(const ToolWav&) const = default;
};

// True when the encoder reads the input as it is. A WAV of other samples than PCM or float, or
// of no plain layout, is read by none (lame read one of a format it does not know as 16-bit
// samples), a cut one only by those that read it.
bool TakesAsIs(const InputNeeds& needs, const WavInput& input);

// What a source of `layout` becomes for the encoder: its own width where the encoder reads it,
// else the widest it reads below that (below 25 for float), else its narrowest; its own rate where
// the encoder reads it, else the lowest above, else the highest.
ToolWav ToolWavFor(const InputNeeds& needs, const SampleLayout& layout);

// Decodes `input` into the PCM WAV `output` the encoder takes (FFmpeg; the build that links it),
// its channels in WAV order under a header naming them, with `verifyChecksums` failing on samples
// that fail the input's checksums. False, with `error` set, when it cannot or `stop` was raised.
bool WriteToolWav(const std::string& input, const std::string& output, const InputNeeds& needs,
                  bool verifyChecksums, const std::atomic<bool>& stop, std::string& error);

// Why FFmpeg failed on `input`, for the user: a WAV whose samples no decoder knows says so.
std::string DecodeFailure(const std::string& input, const AudioCodec::Result& result);
