#pragma once

#include "audioinfo/StreamTags.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Stream information of an MPEG audio file (Layers I-III, MPEG 1, 2 and 2.5): the first frame
// behind any ID3v2 tag, its Xing or VBRI header, and an encoder mark.

// [version][layer][index], kbit/s.
extern const std::array<std::array<std::array<std::uint16_t, 16>, 4>, 4> MPEG_BIT_RATE;
// [version][index], Hz.
extern const std::array<std::array<std::uint16_t, 4>, 4> MPEG_SAMPLE_RATE;
extern const std::array<std::string_view, 4> MPEG_VERSION;
extern const std::array<std::string_view, 4> MPEG_LAYER;
extern const std::array<std::string_view, 5> MPEG_CM_MODE;
extern const std::array<std::string_view, 4> MPEG_EMPHASIS;
extern const std::array<std::string_view, 8> MPEG_ENCODER;

struct VBRData {
    bool Found = false;
    char ID[4] = {}; // "Xing", "VBRI", or "Info" for a constant bit rate
    std::int32_t Frames = 0;
    std::int32_t Bytes = 0;
    std::uint8_t Scale = 0;
    std::string Vendor;
};

struct FrameData {
    bool Found = false;
    std::int64_t Position = 0; // file position of the frame
    std::uint16_t Size = 0;    // frame length in bytes
    bool Xing = false;         // the six bytes after the header are zero
    std::uint8_t Data[4] = {};
    std::uint8_t VersionID = 1;
    std::uint8_t LayerID = 0;
    bool ProtectionBit = false; // a CRC follows the header
    std::uint16_t BitRateID = 0;
    std::uint16_t SampleRateID = 3;
    bool PaddingBit = false;
    bool PrivateBit = false;
    std::uint8_t ModeID = 4;
    std::uint8_t ModeExtensionID = 4;
    bool CopyrightBit = false;
    bool OriginalBit = false;
    std::uint8_t EmphasisID = 2;
};

class TMPEGaudio {
public:
    TMPEGaudio() { FResetData(); }

    void FResetData();
    // False when the file cannot be opened or read; true otherwise, also without a frame.
    bool ReadFromFile(const std::filesystem::path& fileName);

    std::uint16_t FGetBitRate() const; // kbit/s
    std::uint16_t FGetSampleRate() const;
    std::string FGetChannelMode() const;
    double FGetDuration() const;
    std::string FGetVersion() const;
    std::string FGetLayer() const;
    std::string FGetEmphasis() const;
    std::int64_t FGetFrames() const;
    std::int64_t FGetSamples() const;
    bool FGetValid() const;
    double FGetRatio() const;
    std::uint8_t FGetEncoderID() const;
    std::string FGetEncoder() const;
    // The file ends inside the stream's last frame: it was cut. Reads the last frames only.
    bool LastFrameCut(const BinaryFile& file) const;
    // Samples of one channel in each frame.
    std::uint32_t SamplesPerFrame() const;

    // The whole frames of the stream from its first frame to the end of the audio, and their
    // bytes; a frame cut short is not counted.
    struct FrameCount {
        std::int64_t Frames = 0;
        std::int64_t Bytes = 0;
    };
    FrameCount CountFrames(const BinaryFile& file) const;

    std::int64_t FileSize;
    std::string Vendor; // "LAME" and four characters, or "GOGO"
    VBRData VBR;
    // The header of the same form that states the frames and bytes of a constant-bit-rate
    // stream (lame writes one in every file). It does not count as a VBR header.
    VBRData Info;
    FrameData Frame;
    std::int64_t AudioStart;
    std::int64_t AudioEnd;
    // Frames and bytes counted by walking the frame headers: a file without a VBR header whose
    // bit rate changes. 0 when they were not counted.
    std::int64_t WalkedFrames;
    std::int64_t WalkedBytes;
    TTagSpans TagBytes; // what the tags take
    TID3v1 ID3v1Tag;
    TID3v2 ID3v2Tag;
    TAPETag APEv2Tag;

private:
    std::uint8_t FGetVBREncoderID() const;
    std::uint8_t FGetCBREncoderID() const;
    bool SearchFrame(const BinaryFile& file, std::uint64_t from);
    bool firstFramesVary_ = false;
    void SearchVendor(std::string_view block, std::uint32_t limit);
};
