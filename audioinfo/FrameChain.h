#pragma once

#include "audioinfo/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Streams of frames that each begin with a header telling the frame's length (MPEG audio, ADTS)
// state no length of their own: a file cut inside its last frame shows only there.

// True when the frames that reach the end of the audio (`end`) break off inside the last one.
// Reads the last `window` bytes only (it must hold a few of the longest frames): from a frame
// known to begin at `start` when that lies within them, else from the first two frames in a
// row found there, so that bytes of the audio that look like a header are not taken for one.
// `length(header, available)` is the length of the frame whose header of `headerSize` bytes
// starts there, 0 when no header of the stream does. Bytes after the last whole frame that are
// no header (an unknown tag, padding) are not a cut; fewer than a header's bytes are, when
// they begin with the sync byte 0xFF of both formats.
template <class FrameLength>
bool LastFrameCut(const BinaryFile& file, std::uint64_t start, std::uint64_t end,
                  std::size_t window, std::size_t headerSize, FrameLength length) {
    if (end <= start)
        return false;
    const std::uint64_t from = end - start > window ? end - window : start;
    const std::string block = file.ReadUpTo(from, static_cast<std::size_t>(end - from));
    const auto* b = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t size = block.size();
    for (std::size_t first = 0; first + headerSize <= size; ++first) {
        const bool known = from + first == start;
        std::size_t at = first;
        int whole = 0;
        bool runsPast = false;
        while (at + headerSize <= size) {
            const std::size_t frame = length(b + at, size - at);
            if (frame == 0)
                break;
            if (frame > size - at) {
                runsPast = true;
                break;
            }
            at += frame;
            ++whole;
        }
        // Two headers in a row, or one where a frame is known to begin, make a chain.
        const bool chain = known || whole + (runsPast ? 1 : 0) >= 2;
        if (!chain)
            continue;
        if (runsPast)
            return true;
        return at < size && size - at < headerSize && b[at] == 0xFF;
    }
    return false;
}
