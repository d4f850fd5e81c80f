#pragma once

#include "audioinfo/APETag.h"
#include "audioinfo/FileAccess.h"
#include "audioinfo/ID3v1.h"
#include "audioinfo/ID3v2.h"

#include <cstdint>
#include <filesystem>

// The bytes the tags around an audio stream take: the audio lies between the ID3v2 tag at the
// start and the APE tag, Lyrics3 block and ID3v1 record at the end.
struct TTagSpans {
    std::uint64_t ID3v2Size = 0; // header, body and footer; 0 without a tag
    bool ID3v1Exists = false;
    std::uint64_t ID3v1Size = 0; // the 128-byte record and a Lyrics3 block before it
    std::uint64_t APESize = 0;   // header (when present), items and footer

    std::uint64_t EndSize() const { return ID3v1Size + APESize; }
    std::uint64_t Total() const { return ID3v2Size + EndSize(); }
};

// Reads the tags of the open file into the objects given (any may be
// null: that tag is not looked for) and gives the bytes they take. A tag whose size does not
// fit the file counts 0 bytes, so the audio keeps the bytes in doubt.
TTagSpans ReadStreamTags(const BinaryFile& file, TID3v1* id3v1, TID3v2* id3v2, TAPETag* ape);
