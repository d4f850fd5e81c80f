#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

extern const std::array<std::string_view, 3> WMA_MODE;

// Stream information and texts of a Windows Media Audio file, read from its ASF header.
// Texts are UTF-8.
class TWMAfile {
public:
    TWMAfile() { FResetData(); }

    void FResetData();
    // False when the file cannot be opened; true otherwise, `Valid` telling whether the
    // header's values are those of a WMA file.
    bool ReadFromFile(const std::filesystem::path& fileName);

    std::string FGetChannelMode() const;

    bool Valid;
    std::int64_t FileSize;
    std::uint8_t Channels;
    std::int32_t SampleRate;
    double Duration;
    std::int32_t BitRate; // kbit/s
    // The bytes of the data packets the file properties state, and how many of them the file
    // holds; both 0 when the file states no count of packets of one size (a broadcast).
    std::uint64_t StatedPacketBytes;
    std::uint64_t HeldPacketBytes;
    std::string Title, Artist, Album;
    std::int32_t Track;
    std::string Year, Genre, Comment, Composer, OriginalArtist, Copyright, URL, EncodedBy, Lyrics;
};
