#pragma once

#include <filesystem>
#include <string>

class ScratchWatch;

// The tag texts of an MP4 file (".mp4", ".m4a") as items of its metadata list. Texts are UTF-8.
struct TMP4TagsData {
    std::string Artist, Title, Album, Year, Track, Genre, Comment, Composer, OriginalArtist,
        Copyright, URL, EncodedBy, Lyrics;
};

// Writes and reads the metadata items of an MP4 file. A write works on a copy that takes the
// file's place (see EditThroughCopy), so a failed write leaves the file as it was.
class TMP4TagEditor {
public:
    // Sets each item from its field; an empty field removes the item. The track is stored as
    // number and total ("3/12", "3") and removed when the text holds no number.
    bool SaveToFile(const std::filesystem::path& fileName, ScratchWatch* watch = nullptr);
    bool LoadFromFile(const std::filesystem::path& fileName);

    TMP4TagsData TagsData;
};
