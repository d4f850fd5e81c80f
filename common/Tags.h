#pragma once

#include <string>

// The tag record of one file; texts are UTF-8.
struct StructTags {
    std::string Artist, Title, Album, Year, Track, Genre, Comment, Composer, OriginalArtist,
        Copyright, URL, EncodedBy, Lyrics;
    bool TagsFound = false;
};

// The ID3v1-style tag record; texts are UTF-8.
struct StructTagsV1 {
    std::string Artist, Title, Album, Year, Track, Genre, Comment;
    bool HasV1 = false;
};

// The tags read from one source, carried to its output.
struct TagSet {
    StructTags Tags;
    StructTagsV1 TagsV1; // for MP3 outputs
    // Which tag the source gave: -1 none, 0 ID3v1 and ID3v2, 1 ID3v1 only, 2 ID3v2 only,
    // 3 Ogg Vorbis comments, 4 APE tag, 5 FLAC Vorbis comments, 6 WMA attributes, 7 MP4 items.
    int SourceKind = -1;
};
