#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class BinaryFile;

// The ID3v1 genre names: 0-79 from the ID3v1 definition, 80-147 the Winamp extension.
constexpr std::size_t MAX_MUSIC_GENRES = 148;
extern const std::array<std::string_view, MAX_MUSIC_GENRES> aTAG_MusicGenre;

// Options of the ID3v1 unit; all off unless a caller turns them on.
inline bool bTAG_PreserveDate = false;     // keep a file's modification time across a write
inline bool bTAG_ID3v2PreserveALL = false; // read by nothing
inline bool bTAG_UseLYRICS3 = false;       // a Lyrics3 block may hold only long values
inline bool bTAG_GenreOther = false;       // an unknown genre name gives 12 "Other", not 255

// The 128-byte ID3v1 tag (1.0 and 1.1) at the end of a file, with the Lyrics3 v2.00 block
// before it. Text is UTF-8 in memory and Latin-1 in the file: characters Latin-1 cannot hold
// are written as "?".
class TID3v1 {
public:
    TID3v1() { ResetData(); }

    void ResetData();
    bool ReadFromFile(const std::filesystem::path& fileName);
    // The same on a file a stream reader has open.
    bool ReadFromFile(const BinaryFile& file);
    // Finds the tag and the block; with `readValues` also reads their values.
    bool ReadTag(const std::filesystem::path& fileName, bool readValues);
    bool ReadTag(const BinaryFile& file, bool readValues);
    // Replaces the file's tag and block with new ones in one step.
    bool SaveToFile(const std::filesystem::path& fileName);
    // Removes tag and block; with `rewriteTag` writes the record again (without a block).
    bool RemoveFromFile(const std::filesystem::path& fileName, bool rewriteTag = false);
    // Appends a block (when `allowLyrics3` and the values ask for one) and the record.
    bool SaveTag(const std::filesystem::path& fileName, bool allowLyrics3);

    // Values are right-trimmed; one longer than 30 characters is also kept as the long value.
    void FSetTitle(std::string_view value);
    void FSetArtist(std::string_view value);
    void FSetAlbum(std::string_view value);
    void FSetComment(std::string_view value);
    void FSetYear(std::string_view value);
    void FSetTrack(std::uint8_t value) { Track = value; }
    void FSetGenreID(std::uint8_t value) { GenreID = value; }
    void FSetGenre(std::string_view name);

    // The long value when there is one, else the short one.
    std::string FGetTitle() const { return LongTitle.empty() ? Title : LongTitle; }
    std::string FGetArtist() const { return LongArtist.empty() ? Artist : LongArtist; }
    std::string FGetAlbum() const { return LongAlbum.empty() ? Album : LongAlbum; }
    std::string FGetComment() const { return LongComment.empty() ? Comment : LongComment; }
    std::string FGetGenre() const;
    std::string FGetTrackString() const;
    // Bytes of the Lyrics3 block with its 15-byte end mark; 0 without a block.
    std::int64_t FGetLyrics2Size() const { return Lyrics3Size > 0 ? Lyrics3Size + 15 : 0; }
    // Bytes the tags take at the end of the file.
    std::int64_t FGetTagSize() const { return FGetLyrics2Size() + (Exists ? 128 : 0); }
    bool FGetHasLyrics() const;

    bool Exists;
    std::uint8_t VersionID; // 1 = ID3v1.0, 2 = ID3v1.1
    // Set through the setters, which keep the long values in step.
    std::string Title, Artist, Album, Comment;
    std::string LongTitle, LongArtist, LongAlbum, LongComment;
    std::string Year; // at most 4 characters
    std::uint8_t Track;
    std::uint8_t GenreID; // 255 = none
    bool HasLyrics3;
    std::int32_t Lyrics3Size; // "LYRICSBEGIN" through the last field
    std::string Image, Author, Lyrics;

private:
    void ReadRecord(const char* record);
    void ReadLyrics3Fields(std::string_view block);
    bool WantsLyrics3Block() const;
    std::string BuildLyrics3Block() const;
    std::string BuildRecord() const;
    bool ReplaceTags(const std::filesystem::path& fileName, std::uint64_t keep, bool withBlock,
                     bool withRecord);
};
