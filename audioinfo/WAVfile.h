#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

extern const std::array<std::string_view, 4> WAV_MODE;

// Stream information of a RIFF WAVE file, found by walking its chunks.
class TWAVfile {
public:
    TWAVfile() { FResetData(); }

    void FResetData();
    // False when the file cannot be opened or read; true otherwise, `Valid` telling whether it
    // is a WAVE file with a usable format chunk.
    bool ReadFromFile(const std::filesystem::path& fileName);

    double FGetDuration() const;
    std::string FGetChannelMode() const;
    std::string FGetFormat() const;
    double FGetRatio() const;

    // Edits of the file last read; they only work on the plain layout ("fmt " first, "data"
    // right after it) and leave any other file alone.
    void TrimFromBeginning(std::int64_t samples);
    void TrimFromEnd(std::int64_t samples);
    void FindSilence(bool atStart, bool atEnd);

    bool Valid;
    std::uint32_t FormatSize;
    std::uint16_t FormatID;
    std::uint8_t Channels;
    std::uint32_t SampleRate;
    std::uint32_t BytesPerSecond;
    std::uint16_t BlockAlign;
    std::uint8_t BitsPerSample;
    std::int64_t Samples; // the samples present, up to the size the header states
    // As the header states, for plain samples and compressed blocks of known size; -1 when it
    // states none.
    std::int64_t StatedSamples;
    std::uint16_t SubFormatID; // FormatID, or the sub-format of an extensible format chunk
    std::int64_t HeaderSize;   // bytes before the audio data
    std::int64_t FileSize;
    std::filesystem::path FileName;
    std::int64_t SilenceAtStart; // zero 4-byte words
    std::int64_t SilenceAtEnd;
    double BitRate; // kbit/s

private:
    bool PlainLayout() const { return HeaderSize == std::int64_t(FormatSize) + 28; }
};
