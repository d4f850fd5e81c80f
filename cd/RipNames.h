#pragma once

// Names and texts of the rip window's track rows and of the files a rip writes. Plain C++.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The longest file name the file systems take, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// The file name of a track row: "Track01.cda" ... "Track09.cda", "Track10.cda", ... (rows from 1).
std::string TrackRowFileName(int row);

// A track's length as "m:ss.ff" (75 sectors a second; minutes as many digits as needed).
std::string DurationText(int64_t sectors);

// The seconds at the start of a duration text ("4:00.00" gives 240); empty when the text does
// not start with minutes, ":" and seconds.
std::optional<int> DurationSeconds(std::string_view text);

// A sum of seconds as "h:mm:ss" (hours as many digits as needed).
std::string TotalLengthText(int64_t seconds);

// `text` made safe as one file name: \ / : * ? " < > | and every control character (C0 with
// NUL, DEL, and C1) become "_", line breaks and tabs a blank; the name is cut to `maxBytes` bytes
// without splitting a UTF-8 character (and without leaving an incomplete one). Empty when nothing
// usable is left: an empty name, "." or "..".
std::string SafeFileName(std::string_view text, size_t maxBytes = kMaxFileNameBytes);

// The base name (without extension) of a ripped track's output: "07 - Artist - Title" when
// `fromDisc` and both texts are there, else "Track07". `maxBytes` is the room left for it
// beside the extension.
std::string RipBaseName(int row, std::string_view artist, std::string_view title, bool fromDisc,
                        size_t maxBytes);

// The Artist and Album columns from a disc title split at its first " / " (the disc entry's
// artist and album): without an album the whole title is the album and the artist is empty.
struct DiscTitleColumns {
    std::string artist;
    std::string album;
};
DiscTitleColumns DiscTitleToColumns(std::string_view entryArtist, std::string_view entryAlbum);

// Blanks and control characters off both ends.
std::string TrimBlanks(std::string_view text);
