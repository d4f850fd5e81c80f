#pragma once

// Numbers as the audio and tag formats store them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline std::uint32_t ReadLE32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
}

inline std::uint16_t ReadLE16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t ReadBE32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

inline std::uint32_t ReadBE24(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (b[0] << 16) | (b[1] << 8) | b[2];
}

inline std::uint16_t ReadBE16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

// Four 7-bit digits, most significant first (ID3v2 "synchsafe" numbers).
inline std::uint32_t ReadSyncsafe32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return ((b[0] & 0x7Fu) << 21) | ((b[1] & 0x7Fu) << 14) | ((b[2] & 0x7Fu) << 7) | (b[3] & 0x7Fu);
}

inline void AppendLE32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void AppendBE32(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void AppendSyncsafe32(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out += static_cast<char>((v >> (7 * i)) & 0x7F);
}

// A text of decimal digits only (no sign, no blanks) as a number; nothing when it is not one
// or does not fit.
inline std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// `value` in `width` decimal digits with leading zeros.
inline std::string ZeroPadded(std::uint64_t value, std::size_t width) {
    std::string digits = std::to_string(value);
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}
