#pragma once

#include <atomic>
#include <optional>
#include <string>

// oggdec writes WAV files of more than two channels in no order a reader takes (measured on
// Debian 12: 5 and 6 channels misplaced, 7 and 8 garbled), and its raw output in Vorbis channel
// order. The oggdec tool has it write raw samples, which are put into a WAV here, in WAV order
// under a header naming the speakers.

struct VorbisStream {
    int channels = 0;
    int sampleRate = 0;
};

// The channels and rate of the first Vorbis stream of an Ogg file; empty when none is found.
std::optional<VorbisStream> ReadVorbisStream(const std::string& path);

// Why oggdec cannot decode all of an Ogg file whose streams follow one another (a "chained"
// file, as files joined end to end are): one of them has channels or a rate of its own, where
// oggdec stops, or is not Vorbis. Empty when it can.
std::string ChainsOggdecLeavesOut(const std::string& path);

// Writes the raw 16-bit little-endian samples of `raw`, in Vorbis channel order for `stream`,
// into the WAV file `wav` in WAV channel order. False, with `error` set, when it cannot or `stop`
// was raised.
bool WavFromVorbisSamples(const std::string& raw, const VorbisStream& stream,
                          const std::string& wav, const std::atomic<bool>& stop,
                          std::string& error);
