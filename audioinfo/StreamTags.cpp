#include "audioinfo/StreamTags.h"

#include <cerrno>
#include <string_view>
#include <system_error>

TTagSpans ReadStreamTags(const std::filesystem::path& fileName, const BinaryFile& file,
                         TID3v1* id3v1, TID3v2* id3v2, TAPETag* ape) {
    TTagSpans spans;
    const std::uint64_t fileSize = file.Size();
    if (id3v2 && id3v2->ReadFromFile(fileName) && id3v2->Exists && id3v2->Size > 0)
        spans.ID3v2Size = static_cast<std::uint64_t>(id3v2->Size);
    if (id3v1 && id3v1->ReadFromFile(fileName) && id3v1->Exists) {
        spans.ID3v1Exists = true;
        spans.ID3v1Size = static_cast<std::uint64_t>(id3v1->FGetTagSize());
    }
    if (ape && ape->ReadFromFile(fileName) && ape->Exists) {
        // The APE tag ends where an ID3v1 record begins; its size leaves out a header.
        const std::uint64_t end = fileSize - (spans.ID3v1Exists ? 128 : 0);
        std::uint64_t size = ape->Size;
        char header[8];
        if (size + 32 <= end && file.ReadExact(end - size - 32, header, sizeof header) &&
            std::string_view(header, 8) == "APETAGEX")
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

BinaryFile OpenReaderFileOrThrow(const std::filesystem::path& fileName) {
    errno = 0;
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        throw std::system_error(errno != 0 ? errno : EINVAL, std::generic_category(),
                                "Cannot open file \"" + fileName.string() + "\"");
    return file;
}
