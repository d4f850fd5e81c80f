#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class ScratchWatch;

// The tag texts of a WMA file as header attributes. Texts are UTF-8.
struct TTagsData {
    std::string EncodedBy, SDKVersion, Genre, Author, Title, AlbumTitle, Composer, URL, TrackNumber,
        Year, Copyright, OriginalArtist, Description, Lyrics;
    // Filled by LoadFromFile only.
    std::uint32_t BitRate = 0, FileSize = 0, DurationMs = 0;
    bool IsVBR = false;
};

// Writes and reads the attributes of a WMA (ASF) file. A write works on a copy that takes the
// file's place (see EditThroughCopy), so a failed write leaves the file as it was.
class TWMATagEditor {
public:
    // Sets each attribute from its field: an empty field removes the attribute's first value,
    // a field for an attribute the file lacks adds it. Title, Author, Copyright and Description
    // go into the Content Description object. False when the file was not changed.
    bool SaveToFile(const std::filesystem::path& fileName, ScratchWatch* watch = nullptr);
    bool LoadFromFile(const std::filesystem::path& fileName);
    static std::string DurationToStr(std::uint32_t milliseconds, bool withThousandths);

    TTagsData TagsData;
};
