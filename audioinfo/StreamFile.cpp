/*
 * Opens files for the stream readers, raising an error on failure, and measures a leading ID3v2
 * tag.
 */
#include "audioinfo/StreamFile.h"

#include "audioinfo/Bytes.h"

#include <cerrno>
#include <system_error>

BinaryFile OpenStreamFile(const std::filesystem::path& fileName) {
    // Clearing errno first means a failure that sets no errno reports EINVAL instead of a stale
    // code.
    errno = 0;
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        throw std::system_error(errno != 0 ? errno : EINVAL, std::generic_category(),
                                "Cannot open file \"" + fileName.string() + "\"");
    return file;
}

std::uint64_t LeadingID3v2Size(const BinaryFile& file) {
    char header[10];
    if (!file.ReadExact(0, header, sizeof header) || std::string_view(header, 3) != "ID3")
        return 0;
    // The size is 10 header bytes plus the syncsafe body size.
    std::uint64_t size = 10 + std::uint64_t(ReadSyncsafe32(header + 6));
    if (header[5] & 0x10)
        size += 10; // footer
    return size > file.Size() ? 0 : size;
}
