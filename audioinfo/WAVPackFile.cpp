/*
 * Reads the stream properties of a WavPack file. ReadFromFile reads the tags and the file size
 * first, then skips a leading ID3v2 tag and chooses ReadV3 for a RIFF file at offset 0 or ReadV4
 * for a "wvpk" block header. ReadV4 takes the first block holding samples, and reads sample rate
 * and channels from its flags and metadata sub-blocks. When its total is unknown, the count comes
 * from the last block before the end tags. Both readers finish through SetRates, which needs
 * FileSize, TagSize and Samples already set. StoredWavChannelMask separately digs the stored WAV
 * header out of the first block.
 */
#include "audioinfo/WAVPackFile.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/StreamFile.h"

#include <algorithm>
#include <array>

namespace {

// Indexed by bits 23 to 26 of the block flags. An index of 15 falls past the 15 entries and leaves
// the rate to a sub-block.
constexpr std::array<std::uint32_t, 15> kSampleRates{6000,  8000,  9600,  11025, 12000,
                                                     16000, 22050, 24000, 32000, 44100,
                                                     48000, 64000, 88200, 96000, 192000};
constexpr std::uint32_t kMonoFlag = 1u << 2;
constexpr std::uint32_t kHybridFlag = 1u << 3;
constexpr std::uint32_t kFloatFlag = 1u << 7;
constexpr std::uint32_t kUnknownSamples = 0xFFFFFFFF;
constexpr unsigned kIdChannelInfo = 0x0D;
constexpr unsigned kIdSampleRate = 0x27;
constexpr unsigned kIdRiffHeader = 0x21;

struct TBlockExtras {
    std::uint32_t SampleRate = 0; // when the header names no standard rate
    std::uint32_t Channels = 0;   // when the stream has more than two
};

// Calls `visit(kind, data)` for each metadata sub-block of a block: an id, a size in 16-bit
// words and its data.
template <class Visit> void ForEachSubBlock(std::string_view block, Visit visit) {
    // Sub-blocks start after the 32-byte block header. Each has a 2-byte head, or 4 bytes when bit
    // 0x80 of the id asks for a three-byte size.
    std::size_t pos = 32;
    while (pos + 2 <= block.size()) {
        const auto id = static_cast<unsigned char>(block[pos]);
        std::size_t words = static_cast<unsigned char>(block[pos + 1]);
        std::size_t head = 2;
        if (id & 0x80) { // large: three size bytes
            if (pos + 4 > block.size())
                break;
            words |= std::size_t(static_cast<unsigned char>(block[pos + 2])) << 8 |
                     std::size_t(static_cast<unsigned char>(block[pos + 3])) << 16;
            head = 4;
        }
        // The size counts 16-bit words. Example: id 0x27 with size byte 2 gives 4 data bytes, and
        // the next sub-block starts 6 bytes later.
        const std::size_t bytes = words * 2;
        // The kind keeps the low six bits of the id. min() keeps substr in range, and a sub-block
        // cut off by the end of the block gets only the bytes present.
        visit(id & 0x3Fu, block.substr(std::min(pos + head, block.size()), bytes));
        pos += head + bytes;
    }
}

// Walks the metadata sub-blocks of the first block for the channel count and a non-standard
// sample rate.
TBlockExtras ReadBlockExtras(std::string_view block) {
    TBlockExtras extras;
    ForEachSubBlock(block, [&](unsigned kind, std::string_view data) {
        if (kind == kIdChannelInfo && !data.empty())
            extras.Channels = static_cast<unsigned char>(data[0]);
        // The rate is three bytes, low first. Example: 80 BB 00 gives 0xBB80 = 48000.
        if (kind == kIdSampleRate && data.size() >= 3)
            extras.SampleRate =
                ReadLE16(data.data()) | std::uint32_t(static_cast<unsigned char>(data[2])) << 16;
    });
    return extras;
}

// The channel mask of the WAV header a RIFF header sub-block keeps: that of its
// WAVE_FORMAT_EXTENSIBLE format chunk, 0 for a format chunk of another kind; empty without one.
std::optional<std::uint32_t> FormatChannelMask(std::string_view riff) {
    constexpr std::uint16_t kExtensible = 0xFFFE;
    constexpr std::size_t kMaskAt = 20;
    // Chunks after the 12-byte RIFF/WAVE header are walked up to the first "fmt " chunk. Odd chunk
    // sizes are followed by a pad byte.
    if (riff.size() < 12 || riff.substr(0, 4) != "RIFF" || riff.substr(8, 4) != "WAVE")
        return std::nullopt;
    for (std::size_t pos = 12; pos + 8 <= riff.size();) {
        const std::uint32_t size = ReadLE32(riff.data() + pos + 4);
        const std::string_view data = riff.substr(pos + 8, size);
        if (riff.substr(pos, 4) == "fmt ") {
            if (data.size() < 2 || ReadLE16(data.data()) != kExtensible)
                return 0;
            // A format body too short to reach the mask at offset 20 gives 0.
            return data.size() >= kMaskAt + 4 ? ReadLE32(data.data() + kMaskAt) : 0;
        }
        pos += 8 + std::uint64_t(size) + (size & 1);
    }
    return std::nullopt;
}

// The first block that holds samples, else the first block: a WAV header too large for the
// first audio block (a JUNK or bext chunk before the format) gets a block of its own, without
// samples and without the format in its flags.
std::string FirstAudioBlock(const BinaryFile& file, std::uint64_t start) {
    constexpr int kMostHeaderBlocks = 16;
    std::string first;
    std::uint64_t pos = start;
    // At most 16 blocks are stepped over. Offset 20 of a header is the block's sample count, and
    // offset 4 is its size less 8. Example: a size field of 1000 puts the next block 1008 bytes
    // on.
    for (int i = 0; i < kMostHeaderBlocks; ++i) {
        std::string block = file.ReadUpTo(pos, 32 + 4096);
        if (block.size() < 32 || block.compare(0, 4, "wvpk") != 0)
            break;
        if (ReadLE32(block.data() + 20) > 0)
            return block;
        pos += std::uint64_t(ReadLE32(block.data() + 4)) + 8;
        if (first.empty())
            first = std::move(block);
    }
    // When no header could be read at all, the bytes at start are read again, and ReadV4 rejects
    // them if they are not a block.
    return first.empty() ? file.ReadUpTo(start, 32 + 4096) : first;
}

} // namespace

// Looks backwards from `end` through the last megabyte.
std::int64_t SamplesFromLastBlock(const BinaryFile& file, std::uint64_t end) {
    constexpr std::uint64_t kReach = 1024 * 1024;
    // Example: with end at 3 MiB the search covers 2 MiB to 3 MiB. A smaller file is read whole.
    const std::uint64_t from = end > kReach ? end - kReach : 0;
    const std::string tail = file.ReadUpTo(from, static_cast<std::size_t>(end - from));
    // Matches are tried from the last backwards. After the match at offset 0 the loop stops.
    for (std::size_t at = tail.rfind("wvpk"); at != std::string::npos && tail.size() >= 32;
         at = at == 0 ? std::string::npos : tail.rfind("wvpk", at - 1)) {
        // Skipped: a header cut off by the end, a version outside 0x402 to 0x410, and a block
        // running past `end`.
        if (at + 32 > tail.size())
            continue;
        const char* h = tail.data() + at;
        const std::uint16_t version = ReadLE16(h + 8);
        const std::uint64_t blockEnd = at + std::uint64_t(ReadLE32(h + 4)) + 8;
        // A block of no samples (the WAV trailer, such as a LIST chunk after the audio) counts
        // from 0.
        if (version < 0x402 || version > 0x410 || blockEnd > tail.size() || ReadLE32(h + 20) == 0)
            continue;
        const auto high = static_cast<unsigned char>(h[10]);
        // The block's first sample index (offset 16, with a fifth byte at offset 10) plus its
        // sample count. Example: index 1,000,000 and 22,050 samples give 1,022,050.
        return std::int64_t(ReadLE32(h + 16)) + (std::int64_t(high) << 32) + ReadLE32(h + 20);
    }
    return 0;
}

// Used by the constructor and after a failed read, so a file that is not WavPack leaves every
// field, the APE tag too, reset.
void TWAVPackfile::FResetData() {
    Valid = false;
    FormatTag = 0;
    Version = 0;
    Channels = 0;
    SampleRate = 0;
    BitsPerSample = 0;
    FloatData = false;
    BitRate = 0;
    Duration = 0;
    Encoder.clear();
    TagSize = 0;
    Samples = 0;
    FileSize = 0;
    TagBytes = TTagSpans{};
    APEv2Tag.ResetData();
}

void TWAVPackfile::SetRates(std::int64_t headerBytes) {
    Duration = SampleRate > 0 && Samples > 0 ? double(Samples) / SampleRate : 0;
    // headerBytes counts as non-audio along with the end tags, and a negative result counts as 0.
    // Example: 10,000,000 bytes of audio over 100 s gives 800 kbit/s.
    const std::int64_t audioBytes = std::max<std::int64_t>(FileSize - TagSize - headerBytes, 0);
    if (Duration > 0)
        BitRate = double(audioBytes) * 8 / Duration / 1000;
}

bool TWAVPackfile::ReadV4(const BinaryFile& file, std::uint64_t start) {
    const std::string block = FirstAudioBlock(file, start);
    if (block.size() < 32 || block.compare(0, 4, "wvpk") != 0)
        return false;
    const char* h = block.data();
    const std::uint32_t flags = ReadLE32(h + 24);
    const std::uint32_t total = ReadLE32(h + 12);
    Valid = true;
    Version = ReadLE16(h + 8) >> 8;
    Channels = (flags & kMonoFlag) ? 1 : 2;
    // The low two flag bits give bytes per sample less one. Example: 1 gives 16 bits.
    BitsPerSample = ((flags & 3) + 1) * 8;
    FloatData = flags & kFloatFlag;
    // The count has eight more high bits in byte 11; all ones in the low part means unknown.
    if (total != kUnknownSamples) {
        const auto high = static_cast<unsigned char>(h[11]);
        Samples = std::int64_t(total) + (std::int64_t(high) << 32) - high;
    } else {
        // FileSize and TagSize must be set before this, as ReadFromFile does, so that the search
        // stops before the end tags.
        Samples = SamplesFromLastBlock(file, std::uint64_t(FileSize - TagSize));
    }
    // Clamped to the bytes read, so sub-blocks past the first 4128 bytes of a large block are not
    // seen.
    const std::size_t blockEnd =
        std::min<std::size_t>(std::size_t(ReadLE32(h + 4)) + 8, block.size());
    const TBlockExtras extras = ReadBlockExtras(std::string_view(block).substr(0, blockEnd));
    const std::uint32_t rateIndex = (flags >> 23) & 0xF;
    if (rateIndex < kSampleRates.size())
        SampleRate = kSampleRates[rateIndex];
    else
        SampleRate = extras.SampleRate > 0 ? extras.SampleRate : 44100;
    if (extras.Channels > 0)
        Channels = extras.Channels;
    Encoder = (flags & kHybridFlag) ? "hybrid lossy" : "lossless";
    SetRates(static_cast<std::int64_t>(start));
    const std::string_view after = std::string_view(block).substr(32);
    // Only the first 0x65 0x02 pair counts. A third byte outside the four listed still ends the
    // search with no suffix.
    for (std::size_t i = 0; i + 2 < after.size(); ++i) {
        if (after[i] != 0x65 || after[i + 1] != 0x02)
            continue;
        switch (after[i + 2]) {
        case 8:
            Encoder += " (high)";
            break;
        case 0:
            Encoder += " (normal)";
            break;
        case 2:
            Encoder += " (fast)";
            break;
        case 6:
            Encoder += " (very fast)";
            break;
        default:
            break;
        }
        break;
    }
    return true;
}

bool TWAVPackfile::ReadV3(const BinaryFile& file) {
    char riff[12];
    // The caller has already matched "RIFF". Only the "WAVE" form is checked here.
    if (!file.ReadExact(0, riff, sizeof riff) || std::string_view(riff + 8, 4) != "WAVE")
        return false;
    const std::uint64_t fileSize = file.Size();
    bool haveFormat = false;
    bool result = false;
    char chunk[8];
    // A zero-sized chunk or any chunk other than "fmt " before "data" ends the walk. Once "fmt "
    // has been read, the result is true even if no WavPack header follows.
    for (std::uint64_t pos = 12; pos + 8 <= fileSize && file.ReadExact(pos, chunk, 8);) {
        const std::string_view id(chunk, 4);
        const std::uint32_t size = ReadLE32(chunk + 4);
        if (size == 0)
            break;
        if (id == "fmt ") {
            char f[16];
            if (size < 16 || !file.ReadExact(pos + 8, f, sizeof f))
                break;
            Valid = result = haveFormat = true;
            FormatTag = ReadLE16(f);
            Channels = ReadLE16(f + 2);
            SampleRate = ReadLE32(f + 4);
            BitsPerSample = ReadLE16(f + 14);
            // The byte rate in kbit/s: bytes times 8 over 1000. Example: 176400 gives 1411.2.
            BitRate = ReadLE32(f + 8) / 125.0;
            pos += 8 + std::uint64_t(size);
            continue;
        }
        if (id != "data" || !haveFormat)
            break;
        char w[36];
        // The version 3 header must open the data chunk's body.
        if (!file.ReadExact(pos + 8, w, sizeof w) || std::string_view(w, 4) != "wvpk")
            break;
        Valid = result = true;
        Version = ReadLE16(w + 8);
        const std::uint32_t bits = ReadLE16(w + 10);
        const std::uint32_t flags = ReadLE16(w + 12);
        Channels = 2 - (flags & 1);
        Samples = ReadLE32(w + 16);
        if (bits != 0 && (flags & 0x400)) {
            Encoder = std::string("hybrid") + ((flags & 0x80) ? " lossless" : " lossy");
            if (flags & 0x8000)
                Encoder += " (high)";
        } else if (bits != 0) {
            // Example: bits 5 gives "8-bit lossy".
            Encoder = std::to_string(bits + 3) + "-bit lossy";
            if (flags & 0x12)
                Encoder += (flags & 0x10) ? " high" : " fast";
        } else if (!(flags & 0x10)) {
            Encoder = "lossless (fast mode)";
        } else {
            Encoder = (flags & 0x8000) ? "lossless (high mode)" : "lossless";
        }
        if (SampleRate == 0)
            SampleRate = 44100;
        // The header bytes are everything up to the data chunk's body.
        SetRates(static_cast<std::int64_t>(pos + 8));
        break;
    }
    return result;
}

bool TWAVPackfile::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    const BinaryFile file = OpenStreamFile(fileName);
    // The tag spans are read first, because TagSize bounds SamplesFromLastBlock in ReadV4.
    TagBytes = ReadStreamTags(file, nullptr, nullptr, &APEv2Tag);
    TagSize = static_cast<std::int64_t>(TagBytes.EndSize());
    FileSize = static_cast<std::int64_t>(file.Size());
    // wvunpack and FFmpeg step over an ID3v2 tag in front of the blocks.
    const std::uint64_t start = LeadingID3v2Size(file);
    char id[4] = {};
    const bool read = file.ReadExact(start, id, sizeof id);
    const std::string_view kind(id, 4);
    // A RIFF wrapper counts only at offset 0, that is, without an ID3v2 tag in front.
    const bool result = read && (kind == "RIFF" ? start == 0 && ReadV3(file)
                                                : kind == "wvpk" && ReadV4(file, start));
    if (!result)
        FResetData();
    return result;
}

// Any count other than 1 or 2, 0 included, reads as "Surround".
std::string TWAVPackfile::FGetChannelMode() const {
    switch (Channels) {
    case 1:
        return "Mono";
    case 2:
        return "Stereo";
    default:
        return "Surround";
    }
}

double TWAVPackfile::FGetRatio() const {
    if (!Valid)
        return 0;
    // The file size over the size of the samples as 16-bit-style PCM plus a 44-byte WAV header, in
    // percent. Example: 44100 stereo 16-bit samples make 176,444 bytes, so an 88,222-byte file
    // gives 50.
    return FileSize / (double(Samples) * Channels * BitsPerSample / 8 + 44) * 100;
}

std::optional<std::uint32_t> StoredWavChannelMask(const std::filesystem::path& fileName) {
    // The WAV header comes first in the first block, with a JUNK or bext chunk at most.
    constexpr std::size_t kMostHeaderBytes = 64 * 1024;
    const BinaryFile file = OpenStreamFile(fileName);
    const std::uint64_t start = LeadingID3v2Size(file);
    const std::string head = file.ReadUpTo(start, 32);
    if (head.size() < 32 || head.compare(0, 4, "wvpk") != 0)
        return std::nullopt;
    // The first block is read whole up to 64 KiB, whether or not it holds samples. A header past
    // that limit is not found.
    const std::string block = file.ReadUpTo(
        start, std::min<std::size_t>(std::size_t(ReadLE32(head.data() + 4)) + 8, kMostHeaderBytes));
    std::optional<std::uint32_t> mask;
    ForEachSubBlock(block, [&](unsigned kind, std::string_view data) {
        // Only the first RIFF header sub-block counts. The result stays empty when the block has
        // none or that sub-block holds no format chunk.
        if (kind == kIdRiffHeader && !mask)
            mask = FormatChannelMask(data);
    });
    return mask;
}
