#include "audioinfo/StreamTags.h"

#include <string_view>

namespace {

bool HasMark(const BinaryFile& file, std::uint64_t at, std::string_view mark) {
    char bytes[8];
    return mark.size() <= sizeof bytes && file.ReadExact(at, bytes, mark.size()) &&
           std::string_view(bytes, mark.size()) == mark;
}

} // namespace

TTagSpans ReadStreamTags(const BinaryFile& file, TID3v1* id3v1, TID3v2* id3v2, TAPETag* ape) {
    TTagSpans spans;
    const std::uint64_t fileSize = file.Size();
    // The tags are read from the open file; a quick look at the marks spares reading the tags
    // a file does not have (their objects stay reset, as a read would leave them).
    const bool recordMark = fileSize >= 128 && HasMark(file, fileSize - 128, "TAG");
    if (id3v2 && HasMark(file, 0, "ID3") && id3v2->ReadFromFile(file) && id3v2->Exists &&
        id3v2->Size > 0)
        spans.ID3v2Size = static_cast<std::uint64_t>(id3v2->Size);
    if (id3v1 && recordMark && id3v1->ReadFromFile(file) && id3v1->Exists) {
        spans.ID3v1Exists = true;
        spans.ID3v1Size = static_cast<std::uint64_t>(id3v1->FGetTagSize());
    }
    // The APE tag ends where an ID3v1 record begins; its size leaves out a header.
    const std::uint64_t apeEnd = fileSize - (recordMark ? 128 : 0);
    if (ape && apeEnd >= 32 && HasMark(file, apeEnd - 32, "APETAGEX") && ape->ReadFromFile(file) &&
        ape->Exists) {
        std::uint64_t size = ape->Size;
        if (size + 32 <= apeEnd && HasMark(file, apeEnd - size - 32, "APETAGEX"))
            size += 32;
        spans.APESize = size;
    }
    if (spans.Total() > fileSize)
        spans.APESize = 0;
    if (spans.Total() > fileSize)
        spans.ID3v1Size = spans.ID3v1Exists && fileSize >= 128 ? 128 : 0;
    if (spans.Total() > fileSize)
        spans.ID3v2Size = 0;
    return spans;
}
