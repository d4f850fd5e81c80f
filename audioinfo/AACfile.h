#pragma once

#include "audioinfo/StreamTags.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

extern const std::array<std::string_view, 3> AAC_HEADER_TYPE;
extern const std::array<std::string_view, 3> AAC_MPEG_VERSION;
extern const std::array<std::string_view, 5> AAC_PROFILE;
extern const std::array<std::string_view, 3> AAC_BITRATE_TYPE;
extern const std::array<std::int32_t, 16> AAC_SAMPLE_RATE;

// Stream information of a raw AAC file: an ADIF header or a stream of ADTS frames.
class TAACfile {
public:
    TAACfile() { FResetData(); }

    void FResetData();
    // False when the file cannot be opened; true otherwise, also when it is not AAC.
    bool ReadFromFile(const std::filesystem::path& fileName);

    double FGetDuration() const;
    std::string FGetHeaderType() const;
    std::string FGetMPEGVersion() const;
    std::string FGetProfile() const;
    std::string FGetBitRateType() const;
    bool FIsValid() const;
    double FGetRatio() const;
    // An ADTS stream ends inside its last frame: the file was cut. Reads the last frames only.
    bool LastFrameCut(const BinaryFile& file) const;
    // The samples of one channel in the whole ADTS frames of the file, counted frame by frame;
    // 0 for another stream.
    std::int64_t CountSamples(const BinaryFile& file) const;

    std::int64_t FileSize;
    std::uint8_t HeaderTypeID;  // 0 unknown, 1 ADIF, 2 ADTS
    std::uint8_t MPEGVersionID; // 0 unknown, 1 MPEG-2, 2 MPEG-4
    std::uint8_t ProfileID;
    std::uint8_t Channels;
    std::int32_t SampleRate;
    std::int32_t BitRate;       // bit/s
    std::uint8_t BitRateTypeID; // 0 unknown, 1 CBR, 2 VBR
    std::int64_t TotalFrames;
    TTagSpans TagBytes; // what the tags take
    TID3v1 ID3v1Tag;
    TID3v2 ID3v2Tag;
    TAPETag APEv2Tag;

private:
    void FReadADIF(const BinaryFile& file);
    void FReadADTS(const BinaryFile& file);
    template <class OnFrame> std::uint64_t WalkADTS(const BinaryFile& file, OnFrame onFrame) const;
};
