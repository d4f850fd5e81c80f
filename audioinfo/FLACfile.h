#pragma once

#include "audioinfo/FileAccess.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Stream information and Vorbis comment fields of a FLAC file, and the writer of its comment
// block. Texts are UTF-8.
class TFLACfile {
public:
    // A metadata block kept as it is when the comment block is rewritten.
    struct TMetaDataBlock {
        std::string Header; // 4 bytes as read
        std::string Data;
    };

    TFLACfile() { FResetData(true, true); }

    void FResetData(bool stream, bool comments);
    // Raises std::system_error when the file cannot be opened; true for a valid FLAC file.
    bool ReadFromFile(const std::filesystem::path& fileName);
    // With `keepBlocks` false only the blocks' headers are read, as for measuring the stream:
    // their bytes, sized by their headers alone, stay in the file.
    bool GetInfo(const std::filesystem::path& fileName, bool readFields, bool keepBlocks = true);
    // Writes the comment block with the current values, into the padding when it fits, else
    // through a complete copy that replaces the file (`watch`, when given, is told of it). False,
    // with the file unchanged, when the file is not valid FLAC or the block would be too large.
    bool SaveToFile(const std::filesystem::path& fileName, bool basicOnly = false,
                    ScratchWatch* watch = nullptr);
    bool RemoveFromFile(const std::filesystem::path& fileName);

    bool FIsValid() const;
    double FGetDuration() const;
    std::string FGetChannelMode() const;
    double FGetRatio() const;
    bool FGetHasLyrics() const;

    // Stream part.
    std::string StreamHeader;
    std::filesystem::path FileName;
    int PaddingBlockNo;
    bool PaddingIsLast;
    bool MorePadding;
    int CommentBlockNo;
    std::int64_t PaddingLength;
    std::int64_t CommentStart;
    std::int64_t AudioStart;
    std::uint8_t Channels;
    std::int32_t SampleRate;
    std::uint8_t BitsPerSample;
    std::int32_t BitRate = 0;
    std::int64_t FileSize;
    std::int64_t Samples; // the full 36-bit count
    std::vector<TMetaDataBlock> OtherBlocks;

    // Comment part.
    std::string Vendor;
    std::int64_t CommentLength;
    bool HasComments;
    std::string Track, Artist, Album, Title, Year, Genre, Comment, Composer, Language, Copyright,
        URL, Encoder, Tones, Styles, Mood, Situation, Rating, Quality, Tempo, Type, Performer,
        License, Organization, Description, Location, Contact, ISRC, Lyrics;
    std::vector<std::pair<std::string, std::string>> OtherFields;

    // The 28 named fields in the order of writing; the first 20 are the basic set.
    static const std::array<std::pair<std::string_view, std::string TFLACfile::*>, 28> Fields;

private:
    // Walks the metadata blocks after STREAMINFO; returns where the walk ended.
    std::uint64_t WalkBlocks(const BinaryFile& file, bool readFields, bool keepBlocks);
    void ReadTag(std::string_view data, bool readFields);
    std::string BuildCommentData(bool basicOnly, std::uint32_t& count) const;
    bool RebuildFile(const std::filesystem::path& fileName, const std::string& data,
                     ScratchWatch* watch);

    std::uint64_t FID3v2Size = 0;
    // The block walk reached the last block: only then is the layout known well enough to write.
    bool FMetadataIntact = false;
};
