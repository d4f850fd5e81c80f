#pragma once

// A decoder of TTA (True Audio, format 1) files into PCM WAV, for the files FFmpeg 5.1 cannot
// decode: those of five channels, for which its decoder names no speakers and gives frames of
// none. Plain C++, no FFmpeg.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// The channels a TTA file's header states; empty when the file holds no TTA stream.
std::optional<int> ReadTtaChannels(const std::string& path);

// Decodes the TTA file `input` into the PCM WAV `outputWav`, its channels under the standard
// speakers of their count (Speakers::Standard). Every frame's checksum is checked: a damaged or
// cut frame fails the decoding. Empty when it succeeded, else why it failed; `stop` raised stops
// it ("stopped").
std::string DecodeTtaToWav(const std::string& input, const std::string& outputWav,
                           const std::atomic<bool>& stop);
