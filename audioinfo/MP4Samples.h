#pragma once

#include "audioinfo/FileAccess.h"

#include <cstdint>
#include <optional>

// The length of the first audio track of an MP4 file (".m4a", ".m4b", ".mp4"), from its "moov"
// box: the duration its media header states, and how much of it the sample tables find in the
// file. A file cut after its "moov" box still states its whole length, but the chunks of its
// last samples lie past its end.
struct TMP4Lengths {
    std::uint32_t TimeScale = 0;     // units a second of the durations below (the sample rate, as
                                     // encoders write it)
    std::int64_t Stated = 0;         // the media header's duration (the sample tables' sum when it
                                     // states none)
    std::int64_t Present = 0;        // the durations of the samples from the first up to the first
                                     // one whose bytes are not all in the file
    std::uint32_t FrameDuration = 0; // the duration most samples have: one codec frame
};

// Empty when the file holds no "moov" box with an audio track whose sample tables can be read
// (a fragmented file keeps its samples elsewhere).
std::optional<TMP4Lengths> ReadMP4Lengths(const BinaryFile& file);
