#pragma once

#include "audioinfo/StreamTags.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Stream information of a WavPack file: version 4 and later block headers, and version 3
// files inside a RIFF WAVE wrapper.
class TWAVPackfile {
public:
    TWAVPackfile() { FResetData(); }

    void FResetData();
    // Raises std::system_error when the file cannot be opened; true for a WavPack file.
    bool ReadFromFile(const std::filesystem::path& fileName);

    std::string FGetChannelMode() const;
    double FGetRatio() const;

    bool Valid;
    std::uint32_t FormatTag; // version 3 only
    std::uint32_t Version;
    std::uint32_t Channels;
    std::uint32_t SampleRate;
    std::uint32_t BitsPerSample;
    bool FloatData; // version 4: the samples are floating-point
    double BitRate; // kbit/s
    double Duration;
    std::string Encoder;  // the encoding mode in words
    std::int64_t TagSize; // bytes of the tagBytes at the end (APE, ID3v1)
    std::int64_t Samples;
    std::int64_t FileSize;
    TTagSpans TagBytes; // what the tags take
    TAPETag APEv2Tag;

private:
    bool ReadV4(const BinaryFile& file, std::uint64_t start);
    bool ReadV3(const BinaryFile& file);
    void SetRates(std::int64_t headerBytes);
};

// The samples up to the end of the last version 4 block that ends before `end`: what a stream
// holds, whatever its first block claims. 0 when no block is found.
std::int64_t SamplesFromLastBlock(const BinaryFile& file, std::uint64_t end);

// The channel mask of the WAV header a WavPack file (version 4 and later) keeps, which wvunpack
// writes back: that of a WAVE_FORMAT_EXTENSIBLE header, 0 for a header without one; empty where
// none is kept, and wvunpack writes the speakers the file names. Raises std::system_error when
// the file cannot be opened.
std::optional<std::uint32_t> StoredWavChannelMask(const std::filesystem::path& fileName);
