#pragma once

#include "audioinfo/StreamTags.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

extern const std::array<std::string_view, 3> MONKEY_MODE;
// Compression levels 0-6000 by thousands.
extern const std::array<std::string_view, 7> MONKEY_COMPRESSION;

// Stream information of a Monkey's Audio file (old header before version 3.98, descriptor and
// header from 3.98 on).
class TMonkey {
public:
    TMonkey() { FResetData(); }

    void FResetData();
    // True when the file is a valid Monkey's Audio file.
    bool ReadFromFile(const std::filesystem::path& fileName);

    std::string FGetChannelMode() const;
    double FGetRatio() const;

    bool Valid;
    std::uint32_t Version; // 3990 for 3.99
    std::uint32_t Channels;
    std::uint32_t SampleRate;
    std::uint32_t BitsPerSample;
    std::int64_t Samples;
    // Where the compressed frames start and how many bytes the header says they take (from
    // version 3.98 on; 0 before).
    std::int64_t FrameDataStart;
    std::int64_t FrameDataBytes;
    double BitRate; // thousandths of a bit per second
    double Duration;
    std::uint32_t CompressionLevel;
    std::uint32_t FormatFlags;
    std::int64_t FileSize;
    TTagSpans TagBytes; // what the tags take
    TID3v1 ID3v1Tag;
    TID3v2 ID3v2Tag;
    TAPETag APEv2Tag;

private:
    bool ReadOldHeader(const BinaryFile& file, std::uint64_t start);
    bool ReadNewHeader(const BinaryFile& file, std::uint64_t start);
};
