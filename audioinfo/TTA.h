#pragma once

#include "audioinfo/StreamTags.h"

#include <cstdint>
#include <filesystem>

// Stream information of a True Audio file ("TTA1" header behind any ID3v2 tag).
class TTTA {
public:
    TTTA() { FResetData(); }

    void FResetData();
    // Raises std::system_error when the file cannot be opened; true for a TTA1 header with a
    // channel count and a sample rate.
    bool ReadFromFile(const std::filesystem::path& fileName);

    double FGetRatio() const;

    bool Valid;
    std::uint32_t AudioFormat;
    std::uint32_t Channels;
    std::uint32_t BitsPerSample;
    std::uint32_t SampleRate;
    std::int64_t Samples;
    double BitRate; // kbit/s
    double Duration;
    std::int64_t FileSize;
    TTagSpans TagBytes; // what the tags take
    TID3v1 ID3v1Tag;
    TID3v2 ID3v2Tag;
    TAPETag APEv2Tag;
};
