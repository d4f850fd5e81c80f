#pragma once

#include "audioinfo/FileAccess.h"

#include <cstdint>
#include <filesystem>

// Where the tags around an audio stream lie, as the stream readers need them: only the sizes,
// not the values. The audio lies between the ID3v2 tag at the start and the APE tag, Lyrics3
// block and ID3v1 record at the end.
struct TTagSpans {
    std::uint64_t ID3v2Size = 0; // header, body and footer; 0 without a tag
    bool ID3v1Exists = false;
    std::uint64_t ID3v1Size = 0; // the 128-byte record and a Lyrics3 v2.00 block before it
    std::uint64_t APESize = 0;   // header (when present), items and footer

    std::uint64_t EndSize() const { return ID3v1Size + APESize; }
    std::uint64_t Total() const { return ID3v2Size + EndSize(); }
};

// Every size is 0 for a tag that is missing or whose size field runs outside the file.
TTagSpans FindTagSpans(const BinaryFile& file);

// Opens the file for reading; raises std::system_error when it cannot (the readers whose
// callers catch a failure to open).
BinaryFile OpenReaderFileOrThrow(const std::filesystem::path& fileName);
