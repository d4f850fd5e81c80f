#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class BinaryFile;

struct RField {
    std::string Key;
    std::string Value;
};
using AField = std::vector<RField>;

// One header or footer as stored, with what a read found out about the file.
struct RTagHeader {
    char ID[8] = {};
    std::uint32_t Version = 0;
    std::uint32_t Size = 0; // the items and the footer, not the header
    std::uint32_t Fields = 0;
    std::uint32_t Flags = 0;
    std::uint8_t DataShift = 0; // 128 when an ID3v1 record ends the file
    std::uint64_t FileSize = 0;
};

// An APE tag (APEv1 or APEv2) at the end of a file, before an ID3v1 record when there is one,
// as an ordered list of items. Keys and values are UTF-8, as APEv2 stores them.
class TAPETag {
public:
    TAPETag() { ResetData(); }

    void ResetData();
    // True when the file could be opened and holds room for a footer, tag or not.
    bool ReadFromFile(const std::filesystem::path& fileName);
    // The same on a file a stream reader has open.
    bool ReadFromFile(const BinaryFile& file);
    bool ReadFooter(const std::filesystem::path& fileName, RTagHeader& tag);
    void ReadFields(const std::filesystem::path& fileName, const RTagHeader& tag);
    // Replaces the file's APE tag with an APEv2 tag of `Fields` in one step. A damaged old tag
    // is not cut (the result is false), so no audio is lost to it.
    bool WriteTagInFile(const std::filesystem::path& fileName);
    bool RemoveTagFromFile(const std::filesystem::path& fileName);

    void AppendField(std::string_view key, std::string_view value);
    // The value of the first item with this key (a-z compared without regard to case).
    std::string SeekField(std::string_view key) const;
    void InsertField(std::size_t index, std::string_view key, std::string_view value);
    void RemoveField(std::size_t index);
    void SwapFields(std::size_t first, std::size_t second);

    AField Fields;
    // Bytes of a value kept when reading, cut at a whole character; not changed by ResetData.
    std::size_t ValueLimit = 250;
    bool Exists;
    std::uint32_t Version; // 1000 APEv1, 2000 APEv2
    std::uint32_t Size;    // the footer's tag size

private:
    void ReadFieldsOf(const BinaryFile& file, const RTagHeader& tag);
};
