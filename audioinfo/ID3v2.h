#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class BinaryFile;
class ScratchWatch;

// The text frames of an ID3v2 tag (versions 2.2 to 2.4) at the start of a file; writes a fresh
// ID3v2.3 tag. Text is UTF-8 in memory; it is written as Latin-1 where it fits, else as UTF-16
// with a byte-order mark.
class TID3v2 {
public:
    TID3v2() { ResetData(); }

    void ResetData();
    // False only when the file cannot be opened or holds fewer than 10 bytes.
    bool ReadFromFile(const std::filesystem::path& fileName);
    // The same on a file a stream reader has open.
    bool ReadFromFile(const BinaryFile& file);
    // Writes the fields as an ID3v2.3 tag in place of the old one: over it when it has room and
    // is at most 4 KiB, else through a new copy of the file (`watch`, when given, is told of it).
    bool SaveToFile(const std::filesystem::path& fileName, ScratchWatch* watch = nullptr);
    // False when the file does not begin with a sound tag.
    bool RemoveFromFile(const std::filesystem::path& fileName);

    // Each stores its value trimmed on both sides.
    void FSetTitle(std::string_view value);
    void FSetArtist(std::string_view value);
    void FSetAlbum(std::string_view value);
    void FSetYear(std::string_view value);
    void FSetGenre(std::string_view value);
    void FSetComment(std::string_view value);
    void FSetComposer(std::string_view value);
    void FSetEncoder(std::string_view value);
    void FSetCopyright(std::string_view value);
    void FSetLanguage(std::string_view value);
    void FSetLink(std::string_view value);
    void FSetTrack(std::uint16_t value) { Track = value; }

    // Data bytes of a frame that are read, cut at a whole character; not changed by ResetData.
    std::size_t TextLimit = 500;
    bool Exists;
    std::uint8_t VersionID; // the tag's major version
    std::int64_t Size; // bytes of the tag at the start of the file; 0 when it runs past the end
    std::string Title, Artist, Album;
    std::uint16_t Track;
    std::string TrackString; // the whole text of the track frame, "7/12"
    std::string Year, Genre, Comment, Composer, Encoder, Copyright, Language, Link;
    std::string SizeText;
};
