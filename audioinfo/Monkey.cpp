/*
 * Reads the stream information of a Monkey's Audio file. ReadFromFile resets every field, collects
 * the tags, and expects "MAC " and a 16-bit version right after the leading ID3v2 tag. It hands
 * the rest to ReadOldHeader below version 3980 or to ReadNewHeader from it on. Both fill the same
 * fields, from which ReadFromFile derives Duration, BitRate and Valid. A failed header read resets
 * everything again, tags included.
 */
#include "audioinfo/Monkey.h"

#include "audioinfo/Bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Total samples as (totalFrames - 1) whole frames plus the final frame's blocks: 3 frames of 9,216
// blocks with 100 in the last give 2 × 9,216 + 100 = 18,532. Zero frames give 0.
std::int64_t SamplesOf(std::uint32_t totalFrames, std::uint32_t blocksPerFrame,
                       std::uint32_t finalFrameBlocks) {
    std::int64_t samples = 0;
    // Sizes no file can have give no count rather than an overflow.
    if (totalFrames == 0 ||
        __builtin_mul_overflow(std::int64_t(totalFrames - 1), std::int64_t(blocksPerFrame),
                               &samples) ||
        __builtin_add_overflow(samples, std::int64_t(finalFrameBlocks), &samples))
        return 0;
    return samples;
}

} // namespace

const std::array<std::string_view, 3> MONKEY_MODE{"Unknown", "Mono", "Stereo"};
const std::array<std::string_view, 7> MONKEY_COMPRESSION{"Unknown",    "Fast",   "Normal",   "High",
                                                         "Extra High", "Insane", "BrainDead"};

void TMonkey::FResetData() {
    Valid = false;
    Version = 0;
    Channels = 0;
    SampleRate = 0;
    BitsPerSample = 0;
    Samples = 0;
    FrameDataStart = 0;
    FrameDataBytes = 0;
    BitRate = 0;
    Duration = 0;
    CompressionLevel = 0;
    FormatFlags = 0;
    FileSize = 0;
    TagBytes = TTagSpans{};
    ID3v1Tag.ResetData();
    ID3v2Tag.ResetData();
    APEv2Tag.ResetData();
}

bool TMonkey::ReadOldHeader(const BinaryFile& file, std::uint64_t start) {
    char h[30];
    if (!file.ReadExact(start + 6, h, sizeof h))
        return false;
    CompressionLevel = ReadLE16(h);
    FormatFlags = ReadLE16(h + 2);
    Channels = ReadLE16(h + 4);
    SampleRate = ReadLE32(h + 6);
    BitsPerSample = 16;
    // Flag bit 1 gives 8 bits and bit 8 gives 24; when both are set, the later test wins.
    if (FormatFlags & 1)
        BitsPerSample = 8;
    if (FormatFlags & 8)
        BitsPerSample = 24;
    // Frame length by version: 3970 takes 294,912, and 3850 at compression level 4000 takes
    // 73,728. Version 3850 at level 3000, and anything below 3800, keep 9,216.
    std::uint32_t blocksPerFrame = 9216;
    if (Version >= 3950)
        blocksPerFrame = 294912;
    else if (Version >= 3900 || (Version >= 3800 && CompressionLevel == 4000))
        blocksPerFrame = 73728;
    Samples = SamplesOf(ReadLE32(h + 18), blocksPerFrame, ReadLE32(h + 22));
    return true;
}

bool TMonkey::ReadNewHeader(const BinaryFile& file, std::uint64_t start) {
    char d[46];
    if (!file.ReadExact(start + 6, d, sizeof d))
        return false;
    const std::uint32_t descriptorBytes = ReadLE32(d + 2);
    const std::uint32_t headerBytes = ReadLE32(d + 6);
    const std::uint64_t beforeFrames =
        std::uint64_t(descriptorBytes) + headerBytes + ReadLE32(d + 10) + ReadLE32(d + 14);
    // The header follows the whole descriptor, which cannot be shorter than its known fields.
    if (descriptorBytes < 52)
        return false;
    char h[24] = {};
    // A header shorter than 24 bytes is read only as far as it goes. The rest of h stays zero, so
    // the missing fields come out as 0 and ReadFromFile then finds the file not valid.
    if (!file.ReadExact(start + descriptorBytes, h, std::min<std::uint32_t>(headerBytes, 24)))
        return false;
    CompressionLevel = ReadLE16(h);
    FormatFlags = ReadLE16(h + 2);
    Samples = SamplesOf(ReadLE32(h + 12), ReadLE32(h + 4), ReadLE32(h + 8));
    BitsPerSample = ReadLE16(h + 16);
    Channels = ReadLE16(h + 18);
    SampleRate = ReadLE32(h + 20);
    FrameDataStart = static_cast<std::int64_t>(start + beforeFrames);
    // The high word is masked to 31 bits, so the 63-bit count always fits a non-negative int64.
    FrameDataBytes = static_cast<std::int64_t>(
        (std::uint64_t(ReadLE32(d + 22) & 0x7FFFFFFF) << 32) | ReadLE32(d + 18));
    return true;
}

bool TMonkey::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        return false;
    TagBytes = ReadStreamTags(file, &ID3v1Tag, &ID3v2Tag, &APEv2Tag);
    FileSize = static_cast<std::int64_t>(file.Size());
    const std::uint64_t start = TagBytes.ID3v2Size;
    char mac[6];
    if (!file.ReadExact(start, mac, sizeof mac) || std::string_view(mac, 4) != "MAC ")
        return false;
    Version = ReadLE16(mac + 4);
    const bool read = Version < 3980 ? ReadOldHeader(file, start) : ReadNewHeader(file, start);
    if (!read) {
        FResetData();
        return false;
    }
    if (SampleRate > 0)
        Duration = double(Samples) / SampleRate;
    const std::int64_t audioBytes =
        std::max<std::int64_t>(FileSize - std::int64_t(TagBytes.Total()), 0);
    // Duration is in seconds, so dividing by Duration / 1000 yields thousandths of a bit per
    // second: 1,000,000 bytes over 10 s give 8,000,000 / 0.01 = 800,000,000.
    if (Duration > 0)
        BitRate = double(audioBytes) * 8 / (Duration / 1000);
    Valid = BitsPerSample > 0 && SampleRate > 0 && Samples > 0 && Channels > 0;
    return Valid;
}

std::string TMonkey::FGetChannelMode() const {
    // Channel counts of 3 or more read as Unknown.
    return std::string(MONKEY_MODE[Channels < MONKEY_MODE.size() ? Channels : 0]);
}

double TMonkey::FGetRatio() const {
    if (!Valid)
        return 0;
    // File size as a percentage of the uncompressed size plus 44 bytes. Ten seconds of 16-bit
    // stereo at 44,100 Hz is 1,764,000 bytes, so an 882,022-byte file gives 50.
    return FileSize / (double(Samples) * Channels * BitsPerSample / 8 + 44) * 100;
}
