#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

class ScratchWatch;

// Channel modes by channel count 0, 1, 2 and above.
extern const std::array<const char*, 4> OGG_VORBIS_MODE;

// Stream information and comment fields of an Ogg Vorbis file, and the rewrite of its comment
// header. Texts are UTF-8.
class TOggVorbis {
public:
    TOggVorbis() { FResetData(); }

    void FResetData();
    // Raises std::system_error when the file cannot be opened; false when it is not Ogg Vorbis.
    bool ReadFromFile(const std::filesystem::path& fileName);
    // Rewrites the comment header on the second page from the fields, keeping every other byte
    // of the file. False, with the file unchanged, when the header cannot be rewritten there.
    bool SaveTag(const std::filesystem::path& fileName, ScratchWatch* watch = nullptr);
    bool ClearTag(const std::filesystem::path& fileName);

    std::string FGetChannelMode() const;
    double FGetDuration() const;
    std::uint16_t FGetBitRate() const;
    bool FIsValid() const;
    bool FHasID3v2() const { return ID3v2Size > 0; }
    double FGetRatio() const;
    std::string FGetEncoder() const;

    std::int64_t FileSize;
    std::uint8_t Channels;
    std::uint32_t SampleRate;
    std::uint16_t BitRateNominal;
    std::int64_t Samples; // the last granule position, 0 when none was found
    std::uint64_t ID3v2Size;
    std::string Title, Artist, Album;
    std::uint16_t Track;
    std::string Date, Genre, Comment, Composer, OriginalArtist, Copyright, URL, EncodedBy, Lyrics,
        Rating;
    std::string Vendor;
};
