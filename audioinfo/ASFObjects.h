#pragma once

#include "audioinfo/FileAccess.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The object structure of Advanced Systems Format (ASF) files: every object is a 16-byte GUID,
// a 64-bit little-endian size that counts the 24 bytes of both, and its body.

using TAsfGuid = std::array<std::uint8_t, 16>;

inline std::uint64_t ReadAsfLE64(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | b[i];
    return value;
}

// A GUID from its text form "75B22630-668E-11CF-A6D9-00AA0062CE6C".
constexpr TAsfGuid AsfGuidFromText(std::string_view text) {
    std::array<std::uint8_t, 16> raw{};
    std::size_t n = 0;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
    };
    for (std::size_t i = 0; i + 1 < text.size() && n < 16;) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        raw[n++] = static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1]));
        i += 2;
    }
    // Data1 (4 bytes), Data2 and Data3 (2 bytes each) are stored little-endian.
    return {raw[3], raw[2], raw[1],  raw[0],  raw[5],  raw[4],  raw[7],  raw[6],
            raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15]};
}
std::string AsfGuidToText(const TAsfGuid& guid);

inline constexpr TAsfGuid ASF_Header_Object =
    AsfGuidFromText("75B22630-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TAsfGuid ASF_File_Properties_Object =
    AsfGuidFromText("8CABDCA1-A947-11CF-8EE4-00C00C205365");
inline constexpr TAsfGuid ASF_Stream_Properties_Object =
    AsfGuidFromText("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
inline constexpr TAsfGuid ASF_Content_Description_Object =
    AsfGuidFromText("75B22633-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TAsfGuid ASF_Extended_Content_Description_Object =
    AsfGuidFromText("D2D0A440-E307-11D2-97F0-00A0C95EA850");
inline constexpr TAsfGuid ASF_Header_Extension_Object =
    AsfGuidFromText("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
inline constexpr TAsfGuid ASF_Metadata_Object =
    AsfGuidFromText("C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA");
inline constexpr TAsfGuid ASF_Metadata_Library_Object =
    AsfGuidFromText("44231C94-9498-49D1-A141-1D134E457054");
inline constexpr TAsfGuid ASF_Data_Object = AsfGuidFromText("75B22636-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TAsfGuid ASF_Audio_Media = AsfGuidFromText("F8699E40-5B4D-11CF-A8FD-00805F5C442B");

struct TAsfObject {
    TAsfGuid Guid{};
    std::uint64_t Position = 0; // of the object's first byte in the file
    std::uint64_t Size = 0;     // the whole object, GUID and size included
    std::uint64_t BodyPosition() const { return Position + 24; }
    std::uint64_t BodySize() const { return Size - 24; }
};

// More objects than a header holds in any real file: a walk stops after them.
inline constexpr std::size_t kMostAsfObjects = 1024;

// The objects one after another in [begin, end), at most `maxObjects`. The walk stops at an
// object whose size is below 24 or runs past `end` (or the file), so every step moves forward
// and stays inside.
std::vector<TAsfObject> WalkAsfObjects(const BinaryFile& file, std::uint64_t begin,
                                       std::uint64_t end, std::size_t maxObjects = kMostAsfObjects);

struct TAsfHeader {
    bool Found = false;              // the file begins with a Header Object
    TAsfObject Object;               // the Header Object itself (its size clipped to the file)
    std::uint32_t ObjectCount = 0;   // as the header states it
    std::vector<TAsfObject> Objects; // the objects inside it, in file order
    // The first object of that kind, or nullptr.
    const TAsfObject* Find(const TAsfGuid& guid) const;
};

// Reads the Header Object at the start of the file and walks the objects in it (at most as
// many as it states).
TAsfHeader ReadAsfHeader(const BinaryFile& file);

// The objects inside a Header Extension Object (Metadata, Metadata Library, ...): they follow
// its reserved GUID and number and its 32-bit data size, and stay inside that size.
std::vector<TAsfObject> WalkAsfHeaderExtension(const BinaryFile& file, const TAsfObject& extension);

// The first `maxBytes` of an object's body (fewer when the file ends).
std::string ReadAsfBody(const BinaryFile& file, const TAsfObject& object,
                        std::size_t maxBytes = 16 * 1024 * 1024);

// UTF-16LE text of the format as UTF-8, up to the first NUL character.
std::string AsfStringToUtf8(std::string_view utf16le);

// The five texts of a Content Description Object, as UTF-8.
struct TAsfContentDescription {
    std::string Title, Author, Copyright, Description, Rating;
};
TAsfContentDescription ParseAsfContentDescription(std::string_view body);

// One descriptor of an Extended Content Description Object; `Value` holds the raw bytes.
struct TAsfDescriptor {
    std::string Name;       // UTF-8
    std::uint16_t Type = 0; // 0 text, 1 bytes, 2 bool, 3 DWORD, 4 QWORD, 5 WORD
    std::string Value;
    std::string Text() const; // the value as text: strings decoded, numbers in decimal
};
// Descriptors up to the first one that runs past the body.
std::vector<TAsfDescriptor> ParseAsfExtendedContent(std::string_view body);
