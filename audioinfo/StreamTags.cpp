#include "audioinfo/StreamTags.h"

#include "audioinfo/Bytes.h"

#include <cerrno>
#include <string_view>
#include <system_error>

namespace {

std::uint64_t LeadingID3v2(const BinaryFile& file, std::uint64_t fileSize) {
    char header[10];
    if (!file.ReadExact(0, header, sizeof header) || std::string_view(header, 3) != "ID3")
        return 0;
    std::uint64_t size = 10 + std::uint64_t(ReadSyncsafe32(header + 6));
    if (header[5] & 0x10)
        size += 10; // footer
    return size > fileSize ? 0 : size;
}

// The Lyrics3 v2.00 block ending at `end`: six digits of size, then "LYRICS200".
std::uint64_t Lyrics3Before(const BinaryFile& file, std::uint64_t end) {
    char mark[15];
    if (end < 15 + 11 || !file.ReadExact(end - 15, mark, sizeof mark) ||
        std::string_view(mark + 6, 9) != "LYRICS200")
        return 0;
    std::uint64_t size = 0;
    for (int i = 0; i < 6; ++i) {
        if (mark[i] < '0' || mark[i] > '9')
            return 0;
        size = size * 10 + std::uint64_t(mark[i] - '0');
    }
    char begin[11];
    if (size + 15 > end || !file.ReadExact(end - 15 - size, begin, sizeof begin) ||
        std::string_view(begin, 11) != "LYRICSBEGIN")
        return 0;
    return size + 15;
}

std::uint64_t APEBefore(const BinaryFile& file, std::uint64_t end) {
    char footer[32];
    if (end < 32 || !file.ReadExact(end - 32, footer, sizeof footer) ||
        std::string_view(footer, 8) != "APETAGEX")
        return 0;
    std::uint64_t size = ReadLE32(footer + 12);
    if (ReadLE32(footer + 20) & 0x80000000u)
        size += 32; // the tag has a header too
    return size > end ? 0 : size;
}

} // namespace

TTagSpans FindTagSpans(const BinaryFile& file) {
    TTagSpans spans;
    const std::uint64_t fileSize = file.Size();
    spans.ID3v2Size = LeadingID3v2(file, fileSize);
    char tag[3];
    if (fileSize >= 128 && file.ReadExact(fileSize - 128, tag, 3) &&
        std::string_view(tag, 3) == "TAG") {
        spans.ID3v1Exists = true;
        spans.ID3v1Size = 128 + Lyrics3Before(file, fileSize - 128);
    }
    spans.APESize = APEBefore(file, fileSize - spans.ID3v1Size);
    // Tags that overlap are not all real; the stream keeps the bytes in doubt.
    if (spans.Total() > fileSize)
        spans.APESize = 0;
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
