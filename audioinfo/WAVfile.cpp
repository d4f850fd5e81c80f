#include "audioinfo/WAVfile.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/FileAccess.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF; // written by programs that write to a pipe

struct TChunkWalk {
    std::string Format; // the start of the "fmt " chunk's body
    std::uint32_t FormatSize = 0;
    std::uint64_t DataStart = 0;
    std::uint64_t DataSize = 0;   // the bytes present, up to the size stated
    std::uint64_t StatedSize = 0; // as the header states; 0 when it states none
    bool HasData = false;
    std::uint32_t FactSamples = 0; // the "fact" chunk's sample count; 0 without one
};

// Walks the chunks after "WAVE" until "data"; every step moves forward and stays in the file.
TChunkWalk WalkChunks(const BinaryFile& file, std::uint64_t fileSize) {
    TChunkWalk walk;
    std::uint64_t pos = 12;
    char header[8];
    while (pos + 8 <= fileSize && file.ReadExact(pos, header, sizeof header)) {
        const std::string_view id(header, 4);
        const std::uint32_t size = ReadLE32(header + 4);
        const std::uint64_t body = pos + 8;
        if (id == "fmt " && walk.Format.empty() && size >= 16) {
            walk.Format = file.ReadUpTo(body, std::min<std::uint32_t>(size, 40));
            walk.FormatSize = size;
            if (walk.Format.size() < 16)
                break;
        } else if (id == "fact" && size >= 4) {
            char samples[4];
            if (file.ReadExact(body, samples, 4))
                walk.FactSamples = ReadLE32(samples);
        } else if (id == "data") {
            walk.HasData = true;
            walk.DataStart = body;
            const std::uint64_t rest = fileSize - body;
            walk.StatedSize = size == kUnknownSize ? 0 : size;
            // An unknown or too large size runs to the end of the file.
            walk.DataSize =
                size == 0 || size == kUnknownSize ? rest : std::min<std::uint64_t>(size, rest);
            break;
        }
        if (size == kUnknownSize)
            break;
        pos = body + size + (size & 1);
    }
    return walk;
}

std::uint16_t SubFormat(const TChunkWalk& walk) {
    constexpr std::uint16_t kExtensible = 0xFFFE;
    const std::uint16_t format = ReadLE16(walk.Format.data());
    return format == kExtensible && walk.Format.size() >= 26 ? ReadLE16(walk.Format.data() + 24)
                                                             : format;
}

// PCM blocks hold one sample of each channel. A compressed block (IMA ADPCM) holds many: the
// "fact" chunk counts them, else the average byte rate gives the length.
std::int64_t SampleCount(const TChunkWalk& walk, std::uint32_t sampleRate,
                         std::uint32_t bytesPerSecond, std::uint16_t blockAlign) {
    constexpr std::uint16_t kPcm = 1;
    const std::uint16_t format = SubFormat(walk);
    if (format != kPcm && walk.FactSamples > 0)
        return walk.FactSamples;
    if (format != kPcm && bytesPerSecond > 0)
        return static_cast<std::int64_t>(static_cast<double>(walk.DataSize) * sampleRate /
                                         bytesPerSecond);
    return static_cast<std::int64_t>(walk.DataSize / blockAlign);
}

// How many samples of each channel a block of compressed audio holds, where the header tells:
// one for mu-law and A-law (a byte each), the format extension's count for ADPCM and GSM. 0 for
// any other format, whose length the header does not give.
std::uint32_t CompressedBlockSamples(const TChunkWalk& walk, std::uint16_t channels,
                                     std::uint16_t blockAlign) {
    constexpr std::uint16_t kMsAdpcm = 2, kALaw = 6, kMuLaw = 7, kImaAdpcm = 0x11, kGsm = 0x31;
    const std::uint16_t format = SubFormat(walk);
    const std::uint16_t bits = ReadLE16(walk.Format.data() + 14);
    if (format == kALaw || format == kMuLaw)
        return bits == 8 && blockAlign == channels ? 1 : 0;
    if (format != kMsAdpcm && format != kImaAdpcm && format != kGsm)
        return 0;
    // WAVEFORMATEX: the extension's size, then its first field, the samples in a block.
    if (walk.Format.size() < 20 || ReadLE16(walk.Format.data() + 16) < 2)
        return 0;
    return ReadLE16(walk.Format.data() + 18);
}

// The lengths of a compressed WAV whose blocks the header describes: stated by the "fact"
// chunk (else by the data chunk's size), present in the whole blocks the file holds.
struct CompressedLength {
    std::int64_t Stated = -1;
    std::int64_t Present = 0;
};

CompressedLength CompressedLengthOf(const TChunkWalk& walk, std::uint32_t blockSamples,
                                    std::uint16_t blockAlign) {
    const auto samplesIn = [&](std::uint64_t bytes) {
        return static_cast<std::int64_t>(bytes / blockAlign * blockSamples);
    };
    CompressedLength length;
    length.Present = samplesIn(walk.DataSize);
    if (walk.StatedSize == 0) // a stream's header: no length stated
        return length;
    length.Stated =
        walk.FactSamples > 0 ? std::int64_t(walk.FactSamples) : samplesIn(walk.StatedSize);
    // All that is stated is there, a last part block too.
    if (walk.DataSize >= walk.StatedSize)
        length.Present = length.Stated;
    length.Present = std::min(length.Present, length.Stated);
    return length;
}

} // namespace

const std::array<std::string_view, 4> WAV_MODE{"Unknown", "Mono", "Stereo", "Multichannel"};

void TWAVfile::FResetData() {
    Valid = false;
    FormatSize = 0;
    FormatID = 0;
    Channels = 0;
    SampleRate = 0;
    BytesPerSecond = 0;
    BlockAlign = 0;
    BitsPerSample = 0;
    Samples = 0;
    StatedSamples = -1;
    SubFormatID = 0;
    HeaderSize = 0;
    FileSize = 0;
    FileName.clear();
    SilenceAtStart = 0;
    SilenceAtEnd = 0;
    BitRate = 0;
}

bool TWAVfile::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        return false;
    const std::uint64_t fileSize = file.Size();
    char riff[12];
    if (!file.ReadExact(0, riff, sizeof riff))
        return true;
    if (std::string_view(riff, 4) != "RIFF" || std::string_view(riff + 8, 4) != "WAVE")
        return true;
    const TChunkWalk walk = WalkChunks(file, fileSize);
    if (walk.Format.size() < 16 || !walk.HasData)
        return true;
    const char* fmt = walk.Format.data();
    const std::uint16_t channels = ReadLE16(fmt + 2);
    const std::uint16_t blockAlign = ReadLE16(fmt + 12);
    // Without a block alignment no sample count can be found: not a usable file.
    if (channels == 0 || blockAlign == 0)
        return true;
    Valid = true;
    FormatSize = walk.FormatSize;
    FormatID = ReadLE16(fmt);
    Channels = static_cast<std::uint8_t>(channels);
    SampleRate = ReadLE32(fmt + 4);
    BytesPerSecond = ReadLE32(fmt + 8);
    BlockAlign = blockAlign;
    BitsPerSample = static_cast<std::uint8_t>(ReadLE16(fmt + 14));
    SubFormatID = SubFormat(walk);
    Samples = SampleCount(walk, SampleRate, BytesPerSecond, BlockAlign);
    // Plain samples and compressed blocks of known size let the size stated be counted in
    // samples; a cut file then shows as cut.
    constexpr std::uint16_t kPcm = 1, kFloat = 3;
    if (walk.StatedSize > 0 && (SubFormatID == kPcm || SubFormatID == kFloat))
        StatedSamples = static_cast<std::int64_t>(walk.StatedSize / blockAlign);
    if (const std::uint32_t blockSamples = CompressedBlockSamples(walk, channels, blockAlign)) {
        const CompressedLength length = CompressedLengthOf(walk, blockSamples, blockAlign);
        Samples = length.Present;
        StatedSamples = length.Stated;
    }
    HeaderSize = static_cast<std::int64_t>(walk.DataStart);
    FileSize = static_cast<std::int64_t>(fileSize);
    FileName = fileName;
    BitRate = BytesPerSecond * 8.0 / 1000;
    return true;
}

double TWAVfile::FGetDuration() const {
    if (!Valid)
        return 0;
    if (Samples != 0 && SampleRate != 0)
        return double(Samples) / SampleRate;
    if (Samples == 0 && BytesPerSecond != 0)
        return double(FileSize - HeaderSize) / BytesPerSecond;
    return 0;
}

std::string TWAVfile::FGetChannelMode() const {
    return std::string(WAV_MODE[std::min<std::size_t>(Channels, 3)]);
}

std::string TWAVfile::FGetFormat() const {
    switch (FormatID) {
    case 1:
        return "Windows PCM";
    case 2:
        return "Microsoft ADPCM";
    case 6:
        return "A-LAW";
    case 7:
        return "MU-LAW";
    case 17:
        return "DVI/IMA ADPCM";
    case 85:
        return "MPEG Layer III";
    default:
        return "";
    }
}

double TWAVfile::FGetRatio() const {
    if (!Valid)
        return 0;
    double samples = double(Samples);
    if (samples == 0 && BytesPerSecond != 0)
        samples = double(FileSize - HeaderSize) / BytesPerSecond * SampleRate;
    return FileSize / (samples * BitsPerSample * Channels / 8 + 44) * 100;
}

void TWAVfile::TrimFromBeginning(std::int64_t samples) {
    if (!Valid || !PlainLayout() || samples <= 0 || samples > Samples)
        return;
    BinaryFile file;
    if (!file.Open(FileName, BinaryFile::Mode::ReadWrite))
        return;
    const std::uint64_t shift = std::uint64_t(BlockAlign) * std::uint64_t(samples);
    const std::uint64_t newFormatSize = FormatSize + shift;
    if (newFormatSize > 0xFFFFFFFFu)
        return;
    std::string formatSize, dataHeader = "data";
    AppendLE32(formatSize, static_cast<std::uint32_t>(newFormatSize));
    AppendLE32(dataHeader, static_cast<std::uint32_t>((Samples - samples) * BlockAlign));
    // The format chunk grows over the first samples; "data" moves behind them.
    if (!file.OverwriteAt(16, formatSize) ||
        !file.OverwriteAt(std::uint64_t(HeaderSize) - 8, std::string(4, '\0')) ||
        !file.OverwriteAt(std::uint64_t(HeaderSize) + shift - 8, dataHeader))
        return;
    FormatSize = static_cast<std::uint32_t>(newFormatSize);
    Samples -= samples;
    HeaderSize = std::int64_t(FormatSize) + 28;
}

void TWAVfile::TrimFromEnd(std::int64_t samples) {
    if (!Valid || !PlainLayout() || samples <= 0 || samples > Samples)
        return;
    BinaryFile file;
    if (!file.Open(FileName, BinaryFile::Mode::ReadWrite))
        return;
    const std::uint64_t data = std::uint64_t(Samples - samples) * BlockAlign;
    std::string riffSize, dataSize;
    AppendLE32(riffSize, static_cast<std::uint32_t>(std::uint64_t(HeaderSize) + data - 8));
    AppendLE32(dataSize, static_cast<std::uint32_t>(data));
    if (!file.OverwriteAt(4, riffSize) ||
        !file.OverwriteAt(std::uint64_t(HeaderSize) - 4, dataSize) ||
        !file.Truncate(std::uint64_t(HeaderSize) + data))
        return;
    Samples -= samples;
    FileSize = HeaderSize + std::int64_t(data);
}

void TWAVfile::FindSilence(bool atStart, bool atEnd) {
    BinaryFile file;
    if (!Valid || !file.Open(FileName, BinaryFile::Mode::Read))
        return;
    constexpr std::size_t kBlock = 64 * 1024;
    const std::uint64_t begin = std::uint64_t(HeaderSize);
    const std::uint64_t end = std::max<std::uint64_t>(file.Size(), begin);
    auto zeroWords = [](std::string_view bytes, bool backwards) -> std::pair<std::size_t, bool> {
        const std::size_t words = bytes.size() / 4;
        for (std::size_t i = 0; i < words; ++i) {
            const std::size_t at = backwards ? bytes.size() - 4 * (i + 1) : 4 * i;
            if (ReadLE32(bytes.data() + at) != 0)
                return {i, true};
        }
        return {words, false};
    };
    if (atStart) {
        SilenceAtStart = 0;
        for (std::uint64_t pos = begin; pos + 4 <= end; pos += kBlock) {
            const auto [count, stop] = zeroWords(file.ReadUpTo(pos, kBlock), false);
            SilenceAtStart += std::int64_t(count);
            if (stop || count == 0)
                break;
        }
    }
    if (atEnd) {
        SilenceAtEnd = 0;
        for (std::uint64_t last = end; last >= begin + 4;) {
            const std::uint64_t words = std::min<std::uint64_t>((last - begin) / 4, kBlock / 4);
            const auto [count, stop] = zeroWords(file.ReadUpTo(last - 4 * words, 4 * words), true);
            SilenceAtEnd += std::int64_t(count);
            if (stop || count == 0)
                break;
            last -= 4 * words;
        }
    }
}
