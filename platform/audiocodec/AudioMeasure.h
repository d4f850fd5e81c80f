#pragma once

#include <optional>
#include <string>

// What an audio file holds, found by FFmpeg from its samples rather than from its header.

namespace AudioCodec {

// The playing time in seconds of the first audio stream, counted by decoding every packet: a file
// cut short counts only what is left, whatever its header claims. 0 for a stream without
// samples; empty when FFmpeg finds no audio stream it can decode.
std::optional<double> DecodedLengthSeconds(const std::string& path);

// How the samples of a file are stored.
struct SampleDepth {
    int bits = 0;          // significant bits of a sample
    bool isFloat = false;  // floating-point samples
    bool lossless = false; // the codec keeps its samples exactly (PCM, FLAC, APE, TTA, WV ...)
};
std::optional<SampleDepth> SampleDepthOf(const std::string& path);

// The bits of its integer samples a file uses, up to 32: fewer than it stores where the low bits
// are 0 in every sample (a 32-bit WAV of 24-bit audio). Empty when FFmpeg cannot decode it.
std::optional<int> UsedBits(const std::string& path);

// True when an output of depth `output` holds every sample of a source of depth `source`.
// Only lossless to lossless can keep samples; a lossy side has none to keep.
bool KeepsSamples(const SampleDepth& source, const SampleDepth& output);

} // namespace AudioCodec
