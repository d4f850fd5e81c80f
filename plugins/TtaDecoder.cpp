#include "plugins/TtaDecoder.h"

#include "platform/audiocodec/Speakers.h"
#include "plugins/WavHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 22; // "TTA1", format, channels, bits, rate, samples, CRC
constexpr uint16_t kFormatPlain = 1;
constexpr size_t kId3v2HeaderSize = 10;
constexpr int kFilterTaps = 8;
constexpr uint32_t kFirstK = 10;
constexpr uint32_t kLongestCode = 25; // the widest remainder a valid stream holds
// Past this a Rice parameter no longer fits the 32-bit values it codes: the frame is damaged.
constexpr uint32_t kHighestK = 31;
// Beyond these a header is taken for damaged: a frame holds 256/245 s of every channel.
constexpr int kMostChannels = 32;
constexpr uint32_t kHighestRate = 384000;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// CRC-32 as zlib computes it: every TTA header, seek table and frame ends in one.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The size of an ID3v2 tag at the start of a file, footer included; 0 without one.
uint64_t Id3v2Size(std::ifstream& in) {
    uint8_t h[kId3v2HeaderSize];
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h, "ID3", 3) != 0)
        return 0;
    const uint64_t body = uint64_t(h[6] & 0x7F) << 21 | uint64_t(h[7] & 0x7F) << 14 |
                          uint64_t(h[8] & 0x7F) << 7 | uint64_t(h[9] & 0x7F);
    const bool footer = h[5] & 0x10;
    return kId3v2HeaderSize + body + (footer ? kId3v2HeaderSize : 0);
}

// Reads the bits of a frame, the lowest of each byte first.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    bool Exhausted() const { return at_ >= bits_; }
    size_t Left() const { return Exhausted() ? 0 : bits_ - at_; }
    uint32_t Bit() {
        const uint32_t bit = Exhausted() ? 0 : (data_[at_ / 8] >> (at_ % 8)) & 1;
        ++at_;
        return bit;
    }
    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= Bit() << i;
        return value;
    }
    // The ones before the next zero; none when the bits run out first (every code ends in a
    // zero its encoder wrote).
    std::optional<uint32_t> Unary() {
        uint32_t ones = 0;
        while (!Exhausted()) {
            if (!Bit())
                return ones;
            ++ones;
        }
        return std::nullopt;
    }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t at_ = 0;
};

uint32_t Shift16(uint32_t k) {
    return k + 4 < 32 ? 1u << (k + 4) : 0x80000000u;
}

// Why a frame cannot be decoded.
enum class FrameFault { None, CodeOutOfRange, BitsRunOut, SampleOutOfRange };

// The adaptive Rice code of one channel.
struct Rice {
    uint32_t k0 = kFirstK, k1 = kFirstK, sum0 = Shift16(kFirstK), sum1 = Shift16(kFirstK);

    // False when the parameter would leave the range a valid stream keeps it in.
    static bool Adapt(uint32_t& sum, uint32_t& k, uint32_t value) {
        sum += value - (sum >> 4);
        if (k > 0 && sum < Shift16(k))
            --k;
        else if (sum > Shift16(k + 1))
            ++k;
        return k <= kHighestK;
    }

    // The next value, or why there is none.
    FrameFault Next(BitReader& bits, uint32_t& value) {
        const std::optional<uint32_t> ones = bits.Unary();
        if (!ones)
            return FrameFault::BitsRunOut;
        const bool second = *ones > 0;
        const uint32_t unary = second ? *ones - 1 : 0;
        const uint32_t k = second ? k1 : k0;
        if (k > kLongestCode)
            return FrameFault::CodeOutOfRange;
        if (bits.Left() < k)
            return FrameFault::BitsRunOut;
        value = k ? (unary << k) + bits.Bits(int(k)) : unary;
        if (second) {
            if (!Adapt(sum1, k1, value))
                return FrameFault::CodeOutOfRange;
            value += 1u << k0;
        }
        return Adapt(sum0, k0, value) ? FrameFault::None : FrameFault::CodeOutOfRange;
    }
};

// The adaptive filter of one channel, undone.
struct Filter {
    int32_t shift = 0, round = 0, error = 0;
    std::array<int32_t, kFilterTaps> qm{}, dx{}, dl{};

    explicit Filter(int32_t s) : shift(s), round(int32_t(1u << (s - 1))) {}

    // The samples wrap as in 32-bit two's complement, as the encoder's do.
    static int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

    void Undo(int32_t& value) {
        uint32_t sum = uint32_t(round);
        for (int i = 0; i < kFilterTaps; ++i) {
            if (error < 0)
                qm[i] = Wrap(int64_t(qm[i]) - dx[i]);
            else if (error > 0)
                qm[i] = Wrap(int64_t(qm[i]) + dx[i]);
            sum += uint32_t(dl[i]) * uint32_t(qm[i]);
        }
        for (int i = 0; i < 4; ++i) {
            dx[i] = dx[i + 1];
            dl[i] = dl[i + 1];
        }
        dx[4] = (dl[4] >> 30) | 1;
        dx[5] = ((dl[5] >> 30) | 2) & ~1;
        dx[6] = ((dl[6] >> 30) | 2) & ~1;
        dx[7] = ((dl[7] >> 30) | 4) & ~3;
        error = value;
        value = Wrap(int64_t(value) + (int32_t(sum) >> shift));
        dl[4] = Wrap(-int64_t(dl[5]));
        dl[5] = Wrap(-int64_t(dl[6]));
        dl[6] = Wrap(int64_t(value) - dl[7]);
        dl[7] = value;
        dl[5] = Wrap(int64_t(dl[5]) + dl[6]);
        dl[4] = Wrap(int64_t(dl[4]) + dl[5]);
    }
};

struct ChannelState {
    int32_t predictor = 0;
    Filter filter;
    Rice rice;
    explicit ChannelState(int32_t shift) : filter(shift) {}
};

// The filter's shift and the predictor's for samples of `bytes` bytes.
int32_t FilterShift(int bytes) {
    return bytes == 2 ? 9 : 10;
}
int PredictorShift(int bytes) {
    return bytes == 1 ? 4 : 5;
}

// Whether every sample fits in `bytes` bytes: one that does not was never PCM of that width.
bool FitWidth(const std::vector<int32_t>& samples, int bytes) {
    const int32_t highest = int32_t((1u << (8 * bytes - 1)) - 1), lowest = -highest - 1;
    return std::all_of(samples.begin(), samples.end(),
                       [&](int32_t v) { return v >= lowest && v <= highest; });
}

// Decodes one frame of `frames` sample frames into `out` (interleaved, 32-bit).
FrameFault DecodeFrame(const uint8_t* data, size_t size, int channels, int bytes, uint32_t frames,
                       std::vector<int32_t>& out) {
    // Every code takes a bit at least: a frame too short for its samples is not decoded into a
    // buffer its size does not warrant.
    if (uint64_t(frames) * uint64_t(channels) > uint64_t(size) * 8)
        return FrameFault::BitsRunOut;
    std::vector<ChannelState> state(size_t(channels), ChannelState(FilterShift(bytes)));
    BitReader bits(data, size);
    out.assign(size_t(frames) * size_t(channels), 0);
    const int k = PredictorShift(bytes);
    for (uint32_t f = 0; f < frames; ++f) {
        int32_t* sample = &out[size_t(f) * size_t(channels)];
        for (int c = 0; c < channels; ++c) {
            ChannelState& s = state[size_t(c)];
            uint32_t code = 0;
            if (const FrameFault fault = s.rice.Next(bits, code); fault != FrameFault::None)
                return fault;
            int32_t value = int32_t(1u + ((code >> 1) ^ ((code & 1) - 1u)));
            s.filter.Undo(value);
            const uint64_t p = uint64_t(int64_t(s.predictor));
            value = Filter::Wrap(int64_t(value) + int32_t(uint32_t(((p << k) - p) >> k)));
            s.predictor = value;
            sample[c] = value;
        }
        // The channels were coded as differences from their neighbours.
        if (channels > 1) {
            sample[channels - 1] =
                Filter::Wrap(int64_t(sample[channels - 1]) + sample[channels - 2] / 2);
            for (int c = channels - 2; c >= 0; --c)
                sample[c] = Filter::Wrap(int64_t(sample[c + 1]) - sample[c]);
        }
    }
    return FitWidth(out, bytes) ? FrameFault::None : FrameFault::SampleOutOfRange;
}

// Why frame `index` (from 0) failed, in words.
std::string FrameFaultText(FrameFault fault, uint32_t index, int bytes) {
    std::string text = "the audio is damaged in frame " + std::to_string(index + 1);
    switch (fault) {
    case FrameFault::CodeOutOfRange:
        return text + ": a value coded out of range";
    case FrameFault::BitsRunOut:
        return text + ": it ends before its last sample";
    case FrameFault::SampleOutOfRange:
        return text + ": samples wider than " + std::to_string(8 * bytes) + " bits";
    case FrameFault::None:
        break;
    }
    return text;
}

void PutSamples(const std::vector<int32_t>& samples, int bytes, std::vector<char>& out) {
    out.clear();
    for (int32_t v : samples) {
        uint32_t u = uint32_t(v);
        if (bytes == 1)
            u += 0x80; // WAV's 8-bit samples are unsigned
        for (int b = 0; b < bytes; ++b)
            out.push_back(char((u >> (8 * b)) & 0xFF));
    }
}

} // namespace

namespace {

// Reads the header of the TTA stream of `in` into `h`, past an ID3v2 tag; false where none is.
bool ReadHeaderBytes(std::ifstream& in, std::array<uint8_t, kHeaderSize>& h, uint64_t& start) {
    start = Id3v2Size(in);
    in.clear();
    in.seekg(std::streamoff(start));
    return in.read(reinterpret_cast<char*>(h.data()), std::streamsize(h.size())) &&
           std::memcmp(h.data(), "TTA1", 4) == 0;
}

} // namespace

std::optional<int> ReadTtaChannels(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<uint8_t, kHeaderSize> h;
    uint64_t start = 0;
    if (!ReadHeaderBytes(in, h, start))
        return std::nullopt;
    return Le16(&h[6]);
}

std::string DecodeTtaToWav(const std::string& input, const std::string& outputWav,
                           const std::atomic<bool>& stop) {
    std::ifstream in(input, std::ios::binary);
    if (!in)
        return "cannot open \"" + input + "\"";
    std::array<uint8_t, kHeaderSize> h;
    uint64_t start = 0;
    if (!ReadHeaderBytes(in, h, start))
        return "the input holds no TTA stream";
    if (Crc32(h.data(), 18) != Le32(&h[18]))
        return "the TTA header fails its checksum";
    const int channels = Le16(&h[6]), bits = Le16(&h[8]);
    const uint32_t rate = Le32(&h[10]), samples = Le32(&h[14]);
    const int bytes = (bits + 7) / 8;
    if (Le16(&h[4]) != kFormatPlain || channels == 0 || channels > kMostChannels || bytes < 1 ||
        bytes > 3 || rate < 245 || rate > kHighestRate)
        return "the TTA stream is of a kind this decoder does not read";
    const uint32_t frameLength = 256 * rate / 245;
    const uint32_t frames = samples / frameLength + (samples % frameLength ? 1 : 0);
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0)
        return "cannot read \"" + input + "\"";
    const uint64_t fileSize = uint64_t(end);
    // Read before anything is made of it: the seek table must lie in the file.
    const uint64_t tableStart = start + kHeaderSize, tableSize = uint64_t(frames) * 4 + 4;
    if (tableStart + tableSize > fileSize)
        return "the TTA seek table is cut or fails its checksum";
    in.seekg(std::streamoff(tableStart));
    std::vector<uint8_t> table(tableSize);
    if (!in.read(reinterpret_cast<char*>(table.data()), std::streamsize(table.size())) ||
        Crc32(table.data(), table.size() - 4) != Le32(&table[table.size() - 4]))
        return "the TTA seek table is cut or fails its checksum";

    std::ofstream out(outputWav, std::ios::binary | std::ios::trunc);
    if (!out)
        return "cannot write \"" + outputWav + "\"";
    const uint32_t mask = uint32_t(Speakers::Standard(channels));
    const uint64_t dataBytes = uint64_t(samples) * uint64_t(channels) * uint64_t(bytes);
    out << PcmWavHeader(channels, int(rate), bytes * 8, mask,
                        uint32_t(std::min<uint64_t>(dataBytes, UINT32_MAX - 64)));
    std::vector<uint8_t> frame;
    std::vector<int32_t> decoded;
    std::vector<char> packed;
    uint64_t at = tableStart + tableSize;
    for (uint32_t i = 0; i < frames; ++i) {
        if (stop)
            return "stopped";
        const uint32_t size = Le32(&table[size_t(i) * 4]);
        // What a frame states of its size is read only where the file holds it.
        if (size < 4 || size > fileSize - at)
            return "the TTA file is cut short in frame " + std::to_string(i + 1);
        frame.resize(size);
        if (!in.read(reinterpret_cast<char*>(frame.data()), size))
            return "the TTA file is cut short in frame " + std::to_string(i + 1);
        at += size;
        if (Crc32(frame.data(), size - 4) != Le32(&frame[size - 4]))
            return "the audio is damaged or fails the file's checksum";
        const uint32_t length =
            i + 1 == frames && samples % frameLength ? samples % frameLength : frameLength;
        const FrameFault fault =
            DecodeFrame(frame.data(), size - 4, channels, bytes, length, decoded);
        if (fault != FrameFault::None)
            return FrameFaultText(fault, i, bytes);
        PutSamples(decoded, bytes, packed);
        out.write(packed.data(), std::streamsize(packed.size()));
    }
    if (dataBytes & 1)
        out.put('\0');
    out.close();
    return out ? std::string() : "cannot write \"" + outputWav + "\"";
}
