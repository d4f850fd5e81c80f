#pragma once

// Disc entries in the xmcd format (the text a freedb server keeps for a disc) and the disc record
// they fill. Plain C++: the reader takes whatever a server sends, so it is fuzzed on its own.

#include "cd/AspiCD.h"

#include <array>
#include <cstdint>
#include <string>

using TStringArray = std::array<std::string, 100>;
// The lines of one entry; the first empty slot ends it. A line holds no line break.
using TEntryArray = std::array<std::string, 1024>;

// Results of the reader and the writer.
inline constexpr int kEntryValid = 0;
inline constexpr int kEntryCorrupt = -4;
inline constexpr int kEntryTooLong = -1;

// One disc: the texts of its entry, the category the server filed it under, and its TOC.
struct TCDInfo {
    std::string DiscID;
    std::string Artist;
    std::string AlbumTitle;
    std::string Year;
    std::string Genre;
    std::string ExtendedData;
    TStringArray TrackTitles;       // index = track number from 0
    TStringArray TrackExtendedData; // likewise
    std::string Category;           // chosen by the query; not part of the entry
    std::int32_t Revision = 0;
    TCdToc TOC;
};

// Layout of a local disc database: range files ("00toFF") or one file per disc.
enum TLocalCDDBType : int { lctWIN, lctUNIX };

// The local disc database. Of it the freedb client uses only the reader and the writer of
// entries; the storage of entries on disk goes here as well.
class TLocalCDDB {
public:
    // The text after "# Submitted via: " in written entries.
    void SetVersion(std::string text) { VersionText = std::move(text); }

    // Fills info from lines (its Category is kept, everything else replaced). kEntryValid, or
    // kEntryCorrupt when a required line is missing or a number is not one; what was read stays.
    int ParseCDDBString(TCDInfo& info, const TEntryArray& lines) const;
    // Writes info as entry lines from slot 0 and empties the slots after them. kEntryValid, or
    // kEntryTooLong when the entry needs more lines than there are slots (they are all filled).
    int CreateCDDBString(const TCDInfo& info, TEntryArray& lines) const;

    std::string VersionText = "Sonivale disc database";
};
