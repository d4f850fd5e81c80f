#pragma once

// Little-endian numbers as bytes, for building headers in tests.

#include "audioinfo/Bytes.h"

#include <cstdint>
#include <string>

inline std::string LE32(std::uint32_t v) {
    std::string s;
    AppendLE32(s, v);
    return s;
}

inline std::string LE16(std::uint16_t v) {
    return {char(v & 0xFF), char(v >> 8)};
}
