/*
 * Reads, writes and removes an APEv2 tag at the end of a file, where a 128-byte ID3v1 record may
 * follow it. ReadFooterOf finds the 32-byte footer, stepping over such a record through DataShift.
 * WalkItems walks the items within the bounds that footer gives. Reading feeds the items into
 * Fields. Writing and removal first run the same walk to check the old tag before cutting it away.
 * Writing rebuilds the whole tag from Fields as header, items and footer. ReplaceTail then puts
 * the tag back on the file with the ID3v1 record after it.
 */
#include "audioinfo/APETag.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/FileAccess.h"
#include "audioinfo/TextCodec.h"

#include <cstring>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFooterSize = 32;
constexpr std::size_t kRecordSize = 128; // ID3v1
constexpr std::size_t kMaxKeyLength = 1024;
// APEv2 flag bits: the tag carries a header, and this block is that header.
constexpr std::uint32_t kHasHeader = 0x80000000u;
constexpr std::uint32_t kIsHeader = 0x20000000u;
constexpr std::uint32_t kVersion2 = 2000;

bool IsApeId(const char* id) {
    return std::memcmp(id, "APETAGEX", 8) == 0;
}

// Returns true whenever the file holds more bytes than a footer needs, also when those bytes are
// no APE footer, so callers test tag.ID themselves. Example: a 10,000-byte file ending in an ID3v1
// record gives DataShift 128 and a footer read at 10000 - 128 - 32 = 9840.
bool ReadFooterOf(const BinaryFile& file, RTagHeader& tag) {
    tag = RTagHeader{};
    if (!file.IsOpen())
        return false;
    tag.FileSize = file.Size();
    char record[3];
    if (tag.FileSize > kRecordSize && file.ReadExact(tag.FileSize - kRecordSize, record, 3) &&
        std::memcmp(record, "TAG", 3) == 0)
        tag.DataShift = kRecordSize;
    if (tag.FileSize <= tag.DataShift + kFooterSize)
        return false;
    char footer[kFooterSize];
    if (!file.ReadExact(tag.FileSize - tag.DataShift - kFooterSize, footer, kFooterSize))
        return false;
    std::memcpy(tag.ID, footer, 8);
    tag.Version = ReadLE32(footer + 8);
    tag.Size = ReadLE32(footer + 12);
    tag.Fields = ReadLE32(footer + 16);
    tag.Flags = ReadLE32(footer + 20);
    return true;
}

// Where the tag's first item is; nothing when the size field does not fit the file.
std::optional<std::uint64_t> ItemsStart(const RTagHeader& tag) {
    // Size counts the items and the footer but not the header. Example: footerEnd 9872 and Size
    // 200 put the first item at 9672. A Size below 32 could not even hold the footer.
    const std::uint64_t footerEnd = tag.FileSize - tag.DataShift;
    if (tag.Size < kFooterSize || tag.Size > footerEnd)
        return std::nullopt;
    return footerEnd - tag.Size;
}

using ItemVisitor =
    std::function<void(std::string_view key, std::uint64_t valueStart, std::uint32_t valueLength)>;

// Walks the tag's items, never outside the bytes between the first item and the footer.
// True when the item count and the sizes agree: the items fill that space exactly.
bool WalkItems(const BinaryFile& file, const RTagHeader& tag, const ItemVisitor& visit) {
    const auto start = ItemsStart(tag);
    if (!start)
        return false;
    // The items end where the footer begins.
    const std::uint64_t end = tag.FileSize - tag.DataShift - kFooterSize;
    std::uint64_t pos = *start;
    for (std::uint32_t i = 0; i < tag.Fields; ++i) {
        char head[8];
        // Each item needs 8 bytes of value length and flags plus at least the NUL that ends its
        // key, hence 9. pos never passes end, so the subtraction cannot wrap.
        if (end - pos < 9 || !file.ReadExact(pos, head, 8))
            return false;
        const std::uint32_t valueLength = ReadLE32(head);
        // The key is searched for its NUL within 1024 bytes and within the space left. A key
        // without one stops the walk.
        const std::string keyArea = file.ReadUpTo(
            pos + 8,
            static_cast<std::size_t>(std::min<std::uint64_t>(end - pos - 8, kMaxKeyLength)));
        const std::size_t nul = keyArea.find('\0');
        if (nul == std::string::npos)
            return false;
        const std::uint64_t valueStart = pos + 8 + nul + 1;
        // The value must end at or before the footer.
        if (valueLength > end - valueStart)
            return false;
        visit(std::string_view(keyArea).substr(0, nul), valueStart, valueLength);
        pos = valueStart + valueLength;
    }
    // Items already visited stay with the visitor even when this returns false. Leftover bytes or
    // a wrong item count also give false.
    return pos == end;
}

// Where the old tag begins (its header included), when the tag is sound enough to cut.
std::optional<std::uint64_t> SoundTagStart(const BinaryFile& file, const RTagHeader& tag) {
    // The no-op visitor turns the walk into a check alone.
    if (!WalkItems(file, tag, [](std::string_view, std::uint64_t, std::uint32_t) {}))
        return std::nullopt;
    // ItemsStart has a value here, since WalkItems returns false without one.
    std::uint64_t start = *ItemsStart(tag);
    // A declared header must sit as 32 bytes right before the items and begin with APETAGEX.
    // Otherwise the tag is refused rather than cut at a guessed place.
    if (tag.Flags & kHasHeader) {
        char header[8];
        if (start < kFooterSize || !file.ReadExact(start - kFooterSize, header, 8) ||
            !IsApeId(header))
            return std::nullopt;
        start -= kFooterSize;
    }
    return start;
}

// Builds a 32-byte header or footer: identifier, version, size, item count, flags and 8 zero
// bytes.
void AppendHeader(std::string& out, std::uint32_t size, std::uint32_t count, std::uint32_t flags) {
    out += "APETAGEX";
    AppendLE32(out, kVersion2);
    AppendLE32(out, size);
    AppendLE32(out, count);
    AppendLE32(out, flags);
    out.append(8, '\0');
}

} // namespace

void TAPETag::ResetData() {
    Fields.clear();
    Exists = false;
    Version = 0;
    Size = 0;
}

bool TAPETag::ReadFromFile(const fs::path& fileName) {
    return ReadFromFile(BinaryFile(fileName, BinaryFile::Mode::Read));
}

// The result reports only whether a footer could be read. Exists tells whether an APE tag was
// found.
bool TAPETag::ReadFromFile(const BinaryFile& file) {
    ResetData();
    RTagHeader tag;
    const bool ok = ReadFooterOf(file, tag);
    if (ok && IsApeId(tag.ID)) {
        Exists = true;
        Version = tag.Version;
        Size = tag.Size;
        ReadFieldsOf(file, tag);
    }
    return ok;
}

bool TAPETag::ReadFooter(const fs::path& fileName, RTagHeader& tag) {
    return ReadFooterOf(BinaryFile(fileName, BinaryFile::Mode::Read), tag);
}

void TAPETag::ReadFields(const fs::path& fileName, const RTagHeader& tag) {
    ReadFieldsOf(BinaryFile(fileName, BinaryFile::Mode::Read), tag);
}

void TAPETag::ReadFieldsOf(const BinaryFile& file, const RTagHeader& tag) {
    if (!file.IsOpen())
        return;
    WalkItems(file, tag, [&](std::string_view key, std::uint64_t valueStart, std::uint32_t length) {
        // A few bytes past the limit let the cut keep whole characters.
        const std::string value =
            file.ReadUpTo(valueStart, std::min<std::size_t>(length, ValueLimit + 3));
        Fields.push_back(
            {ValidUtf8(Trim(key)), ValidUtf8(Trim(UpToNul(CutUtf8(value, ValueLimit))))});
    });
}

bool TAPETag::WriteTagInFile(const fs::path& fileName) {
    BinaryFile file(fileName, BinaryFile::Mode::ReadWrite);
    RTagHeader tag;
    // A file too short to hold a footer is refused, and left as it is.
    if (!ReadFooterOf(file, tag))
        return false;
    // Without an old tag, the new one goes right before any ID3v1 record.
    std::uint64_t cut = tag.FileSize - tag.DataShift;
    if (IsApeId(tag.ID)) {
        const auto start = SoundTagStart(file, tag);
        // An old tag that fails the check leaves the file untouched and returns false.
        if (!start)
            return false;
        cut = *start;
    }
    // The ID3v1 record, empty when DataShift is 0, is written back after the new tag.
    const std::string record = file.ReadUpTo(tag.FileSize - tag.DataShift, tag.DataShift);

    // Each item takes 8 bytes plus key, NUL and value. Example: key "Title" and value "Song" take
    // 18 bytes, so Size is 32 + 18 = 50. The header is left out, matching ItemsStart.
    std::uint32_t size = kFooterSize;
    for (const RField& field : Fields)
        size += static_cast<std::uint32_t>(field.Key.size() + field.Value.size() + 9);
    const auto count = static_cast<std::uint32_t>(Fields.size());
    std::string bytes;
    // Only the leading copy carries kIsHeader. The footer keeps kHasHeader alone.
    AppendHeader(bytes, size, count, kHasHeader | kIsHeader);
    for (const RField& field : Fields) {
        AppendLE32(bytes, static_cast<std::uint32_t>(field.Value.size()));
        // Item flags are written as 0.
        AppendLE32(bytes, 0);
        bytes += field.Key;
        bytes += '\0';
        bytes += field.Value;
    }
    AppendHeader(bytes, size, count, kHasHeader);
    return file.ReplaceTail(cut, bytes + record);
}

bool TAPETag::RemoveTagFromFile(const fs::path& fileName) {
    BinaryFile file(fileName, BinaryFile::Mode::ReadWrite);
    RTagHeader tag;
    if (!ReadFooterOf(file, tag))
        return false;
    // A file without an APE tag counts as done and is not changed.
    if (!IsApeId(tag.ID))
        return true;
    const auto start = SoundTagStart(file, tag);
    if (!start)
        return false;
    const std::string record = file.ReadUpTo(tag.FileSize - tag.DataShift, tag.DataShift);
    // The tag, header included, is dropped and the ID3v1 record kept.
    return file.ReplaceTail(*start, record);
}

void TAPETag::AppendField(std::string_view key, std::string_view value) {
    Fields.push_back({std::string(key), std::string(value)});
}

std::string TAPETag::SeekField(std::string_view key) const {
    for (const RField& field : Fields) {
        // The first field whose key matches without regard to ASCII case wins. A missing key and
        // an empty value both give an empty string.
        if (SameTextAscii(field.Key, key))
            return field.Value;
    }
    return {};
}

void TAPETag::InsertField(std::size_t index, std::string_view key, std::string_view value) {
    // An index equal to the size is ignored, so this never appends.
    if (index < Fields.size())
        Fields.insert(Fields.begin() + static_cast<std::ptrdiff_t>(index),
                      {std::string(key), std::string(value)});
}

void TAPETag::RemoveField(std::size_t index) {
    // Out-of-range indexes are ignored.
    if (index < Fields.size())
        Fields.erase(Fields.begin() + static_cast<std::ptrdiff_t>(index));
}

void TAPETag::SwapFields(std::size_t first, std::size_t second) {
    // Nothing happens unless both indexes are in range.
    if (first < Fields.size() && second < Fields.size())
        std::swap(Fields[first], Fields[second]);
}
