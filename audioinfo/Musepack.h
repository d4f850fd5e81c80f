#pragma once

#include "audioinfo/StreamTags.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Channel modes; "Mono" for the one-channel streams of stream version 8.
extern const std::array<std::string_view, 4> MPP_MODE;
extern const std::array<std::string_view, 13> MPP_PROFILE;

// Stream information of a Musepack file: the header of stream versions 4 to 7.1, and the
// stream header packet of stream version 8 ("MPCK").
class TMPEGplus {
public:
    TMPEGplus() { FResetData(); }

    void FResetData();
    // True when the header bytes could be read, whether or not they are a Musepack header.
    bool ReadFromFile(const std::filesystem::path& fileName);

    std::uint16_t FGetBitRate() const; // kbit/s
    double FGetDuration() const;
    std::string FGetChannelMode() const;
    std::string FGetProfile() const;
    std::string FGetStreamStreamVersionString() const;
    bool FIsCorrupted() const;
    double FGetRatio() const;

    bool Valid;
    std::uint8_t ChannelModeID;
    std::int64_t FileSize;
    std::int64_t FrameCount; // frames of 1,152 samples (versions 4 to 7.1)
    std::int64_t Samples;    // samples per channel (version 8)
    std::int32_t SampleRate;
    std::uint16_t BitRate;      // stored in versions 4 and 5, kbit/s; else 0
    std::uint8_t StreamVersion; // 4, 5, 6, 7, 71 or 8
    std::uint8_t ProfileID;
    std::string Encoder;
    TTagSpans TagBytes; // what the tags take
    TID3v1 ID3v1Tag;
    TID3v2 ID3v2Tag;
    TAPETag APEv2Tag;

private:
    void ReadClassicHeader(const unsigned char* h);
    bool ReadStreamVersion8(const BinaryFile& file, std::uint64_t start);
};
