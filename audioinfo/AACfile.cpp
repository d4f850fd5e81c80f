#include "audioinfo/AACfile.h"

#include "audioinfo/FrameChain.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::uint64_t kAdtsHeader = 7;
constexpr std::int64_t kSamplesPerBlock = 1024; // of each raw data block of a frame

// Bits of a buffer, most significant first; bits past its end read as 0.
std::uint32_t ReadBits(std::string_view data, std::uint64_t bit, unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++bit) {
        const std::uint64_t byte = bit / 8;
        const unsigned b = byte < data.size() ? static_cast<unsigned char>(data[byte]) : 0;
        value = (value << 1) | ((b >> (7 - bit % 8)) & 1);
    }
    return value;
}

// Serves the bytes of the file in large blocks, so that walking the frames does not read the
// file header by header.
class TBlockReader {
public:
    TBlockReader(const BinaryFile& file, std::uint64_t end) : file_(file), end_(end) {}

    // The `count` bytes at `pos`, or fewer when the region ends.
    std::string_view At(std::uint64_t pos, std::size_t count) {
        if (pos < start_ || pos + count > start_ + block_.size()) {
            start_ = pos;
            block_ = file_.ReadUpTo(pos, static_cast<std::size_t>(std::min<std::uint64_t>(
                                             kReadBlock, end_ - std::min(pos, end_))));
        }
        return std::string_view(block_).substr(static_cast<std::size_t>(pos - start_), count);
    }

private:
    const BinaryFile& file_;
    std::uint64_t end_;
    std::uint64_t start_ = 0;
    std::string block_;
};

// A header of the same ADTS stream as `first`: the sync, layer 0, and the version, profile,
// sample rate and channels of the first frame.
bool SameAdtsStream(const unsigned char* h, const unsigned char* first) {
    return h[0] == 0xFF && (h[1] & 0xF6) == 0xF0 && (h[1] & 0x08) == (first[1] & 0x08) &&
           (h[2] & 0xFD) == (first[2] & 0xFD) && (h[3] & 0xC0) == (first[3] & 0xC0);
}

std::size_t AdtsFrameLength(const unsigned char* h) {
    const std::size_t length = (h[3] & 0x03u) << 11 | h[4] << 3 | h[5] >> 5;
    return length >= kAdtsHeader ? length : 0;
}

} // namespace

const std::array<std::string_view, 3> AAC_HEADER_TYPE{"Unknown", "ADIF", "ADTS"};
const std::array<std::string_view, 3> AAC_MPEG_VERSION{"Unknown", "MPEG-2", "MPEG-4"};
const std::array<std::string_view, 5> AAC_PROFILE{"Unknown", "AAC Main", "AAC LC", "AAC SSR",
                                                  "AAC LTP"};
const std::array<std::string_view, 3> AAC_BITRATE_TYPE{"Unknown", "CBR", "VBR"};
const std::array<std::int32_t, 16> AAC_SAMPLE_RATE{
    96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 0, 0, 0, 0};

void TAACfile::FResetData() {
    FileSize = 0;
    HeaderTypeID = 0;
    MPEGVersionID = 0;
    ProfileID = 0;
    Channels = 0;
    SampleRate = 0;
    BitRate = 0;
    BitRateTypeID = 0;
    TotalFrames = 0;
    TagBytes = TTagSpans{};
    ID3v1Tag.ResetData();
    ID3v2Tag.ResetData();
    APEv2Tag.ResetData();
}

void TAACfile::FReadADIF(const BinaryFile& file) {
    const std::string h = file.ReadUpTo(TagBytes.ID3v2Size, 64);
    std::uint64_t p = ReadBits(h, 32, 1) ? 107 : 35;
    BitRateTypeID = ReadBits(h, p, 1) ? 2 : 1;
    BitRate = static_cast<std::int32_t>(ReadBits(h, p + 1, 23));
    p += BitRateTypeID == 1 ? 52 : 32;
    MPEGVersionID = 2;
    ProfileID = static_cast<std::uint8_t>(ReadBits(h, p, 2) + 1);
    SampleRate = AAC_SAMPLE_RATE[ReadBits(h, p + 2, 4)];
    Channels = static_cast<std::uint8_t>(ReadBits(h, p + 6, 4) + ReadBits(h, p + 10, 4) +
                                         ReadBits(h, p + 14, 4) + ReadBits(h, p + 18, 2));
}

// Walks the ADTS frames of the audio region, handing each header to `onFrame` until it returns
// false. The frame length sits at bit 30 in both MPEG-2 and MPEG-4 headers; a length below the
// header's own size would not move on, so it ends the walk, as does a frame that does not begin
// with the sync word. Returns where the walk ended.
template <class OnFrame>
std::uint64_t TAACfile::WalkADTS(const BinaryFile& file, OnFrame onFrame) const {
    const std::uint64_t begin = TagBytes.ID3v2Size;
    const std::uint64_t end =
        std::max<std::uint64_t>(std::uint64_t(FileSize) - TagBytes.EndSize(), begin);
    TBlockReader reader(file, end);
    std::uint64_t pos = begin;
    while (pos + kAdtsHeader <= end) {
        const std::string_view h = reader.At(pos, kAdtsHeader);
        if (h.size() < kAdtsHeader || ReadBits(h, 0, 12) != 0xFFF)
            break;
        const std::uint32_t length = ReadBits(h, 30, 13);
        if (length < kAdtsHeader)
            break;
        pos += length;
        if (!onFrame(h))
            break;
    }
    return std::min(pos, end);
}

void TAACfile::FReadADTS(const BinaryFile& file) {
    std::int64_t frames = 0;
    const std::uint64_t end = WalkADTS(file, [&](std::string_view h) {
        if (frames++ == 0) {
            MPEGVersionID = ReadBits(h, 12, 1) ? 1 : 2;
            ProfileID = static_cast<std::uint8_t>(ReadBits(h, 16, 2) + 1);
            SampleRate = AAC_SAMPLE_RATE[ReadBits(h, 18, 4)];
            Channels = static_cast<std::uint8_t>(ReadBits(h, 23, 3));
            BitRateTypeID = ReadBits(h, 43, 11) == 0x7FF ? 2 : 1;
        }
        return BitRateTypeID != 1; // a constant bit rate is known from the first frame
    });
    TotalFrames = frames;
    if (frames > 0) {
        const double bytes = double(end - TagBytes.ID3v2Size);
        BitRate =
            static_cast<std::int32_t>(std::nearbyint(SampleRate * (bytes * 8 / 1024 / frames)));
    }
}

std::int64_t TAACfile::CountSamples(const BinaryFile& file) const {
    std::int64_t samples = 0;
    if (HeaderTypeID == 2)
        WalkADTS(file, [&](std::string_view h) {
            samples += kSamplesPerBlock * (ReadBits(h, 54, 2) + 1);
            return true;
        });
    return samples;
}

bool TAACfile::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        return false;
    TagBytes = ReadStreamTags(file, &ID3v1Tag, &ID3v2Tag, &APEv2Tag);
    FileSize = static_cast<std::int64_t>(file.Size());
    unsigned char id[4] = {};
    file.ReadExact(TagBytes.ID3v2Size, id, sizeof id);
    if (id[0] == 'A' && id[1] == 'D' && id[2] == 'I' && id[3] == 'F') {
        HeaderTypeID = 1;
        FReadADIF(file);
    } else if (id[0] == 0xFF && (id[1] & 0xF0) == 0xF0) {
        HeaderTypeID = 2;
        FReadADTS(file);
    }
    return true;
}

bool TAACfile::LastFrameCut(const BinaryFile& file) const {
    unsigned char first[kAdtsHeader];
    if (HeaderTypeID != 2 || !file.ReadExact(TagBytes.ID3v2Size, first, sizeof first))
        return false;
    // A few of the longest frames (13 bits of length).
    constexpr std::size_t kWindow = 4 * 8192;
    const std::uint64_t end = std::uint64_t(FileSize) - TagBytes.EndSize();
    return ::LastFrameCut(file, TagBytes.ID3v2Size, end, kWindow, kAdtsHeader,
                          [&first](const unsigned char* h, std::size_t) -> std::size_t {
                              return SameAdtsStream(h, first) ? AdtsFrameLength(h) : 0;
                          });
}

double TAACfile::FGetDuration() const {
    if (BitRate <= 0)
        return 0;
    const double audioBytes = std::max<double>(double(FileSize) - double(TagBytes.Total()), 0);
    return audioBytes * 8 / BitRate;
}

std::string TAACfile::FGetHeaderType() const {
    return std::string(AAC_HEADER_TYPE[std::min<std::size_t>(HeaderTypeID, 2)]);
}
std::string TAACfile::FGetMPEGVersion() const {
    return std::string(AAC_MPEG_VERSION[std::min<std::size_t>(MPEGVersionID, 2)]);
}
std::string TAACfile::FGetProfile() const {
    return std::string(AAC_PROFILE[std::min<std::size_t>(ProfileID, 4)]);
}
std::string TAACfile::FGetBitRateType() const {
    return std::string(AAC_BITRATE_TYPE[std::min<std::size_t>(BitRateTypeID, 2)]);
}

bool TAACfile::FIsValid() const {
    return HeaderTypeID != 0 && Channels != 0 && SampleRate > 0 && BitRate > 0;
}

double TAACfile::FGetRatio() const {
    if (!FIsValid())
        return 0;
    return FileSize / (double(TotalFrames) * 1024 * (Channels * 16 / 8) + 44) * 100;
}
