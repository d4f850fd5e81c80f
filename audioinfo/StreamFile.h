#pragma once

#include "audioinfo/FileAccess.h"

#include <cstdint>
#include <filesystem>

// Opening helpers of the stream readers whose callers expect a failure to open to be raised.

// Opens the file for reading; raises std::system_error ("Cannot open file ...") when it cannot.
BinaryFile OpenStreamFile(const std::filesystem::path& fileName);

// Bytes of an ID3v2 tag at the start of the file (header, body and footer), 0 when there is
// none or when its size runs past the end of the file.
std::uint64_t LeadingID3v2Size(const BinaryFile& file);
