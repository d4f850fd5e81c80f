#pragma once

// TTA files put together in the test: the checksums every header, seek table and frame ends in,
// and frames of chosen Rice codes. The decoder's test and its fuzz target share them. Plain C++.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ttaframes {

// CRC-32 as zlib computes it.
inline std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void PutLe(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t GetLe(std::string_view s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(std::uint8_t(s[at + std::size_t(i)])) << (8 * i);
    return v;
}

// Overwrites the 4 bytes after the `size` bytes at `at` with their checksum, where they all lie
// in `file`.
inline void SetCrc(std::string& file, std::uint64_t at, std::uint64_t size) {
    if (at + size + 4 > file.size())
        return;
    const std::uint32_t crc = Crc32(std::string_view(file).substr(at, size));
    for (int i = 0; i < 4; ++i)
        file[at + size + std::size_t(i)] = char((crc >> (8 * i)) & 0xFF);
}

struct Header {
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    std::uint32_t rate = 44100;
    std::uint32_t samples = 0; // of one channel
};

// The sample frames of one TTA frame at `rate`.
inline std::uint64_t FrameLength(std::uint32_t rate) {
    return 256 * std::uint64_t(rate) / 245;
}

// A whole file: the header, a seek table of the frames' sizes and the frames, each part ending in
// its checksum.
inline std::string File(const Header& h, const std::vector<std::string>& frames) {
    std::string file = "TTA1";
    PutLe(file, 1, 2);
    PutLe(file, h.channels, 2);
    PutLe(file, h.bits, 2);
    PutLe(file, h.rate, 4);
    PutLe(file, h.samples, 4);
    PutLe(file, Crc32(file), 4);
    std::string table;
    for (const std::string& frame : frames)
        PutLe(table, std::uint32_t(frame.size() + 4), 4);
    PutLe(table, Crc32(table), 4);
    file += table;
    for (const std::string& frame : frames) {
        file += frame;
        PutLe(file, Crc32(frame), 4);
    }
    return file;
}

// Gives every part of the TTA file `file` (behind any ID3v2 tag) the checksum of its bytes, so
// that damage reaches the decoding of the frames. Parts not wholly in the file stay as they are.
inline void FixChecksums(std::string& file) {
    std::uint64_t start = 0;
    if (file.size() >= 10 && file.compare(0, 3, "ID3") == 0)
        start = 10 +
                (std::uint64_t(file[6] & 0x7F) << 21 | std::uint64_t(file[7] & 0x7F) << 14 |
                 std::uint64_t(file[8] & 0x7F) << 7 | std::uint64_t(file[9] & 0x7F)) +
                (file[5] & 0x10 ? 10 : 0);
    if (start + 22 > file.size())
        return;
    SetCrc(file, start, 18);
    const std::uint32_t rate = GetLe(file, start + 10, 4), samples = GetLe(file, start + 14, 4);
    if (rate < 245)
        return;
    const std::uint64_t length = FrameLength(rate);
    const std::uint64_t frames = (samples + length - 1) / length;
    const std::uint64_t table = start + 22;
    if (table + frames * 4 + 4 > file.size())
        return;
    SetCrc(file, table, frames * 4);
    std::uint64_t at = table + frames * 4 + 4;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint32_t size = GetLe(file, table + i * 4, 4);
        if (size < 4 || at + size > file.size())
            return;
        SetCrc(file, at, size - 4);
        at += size;
    }
}

// The bits of one frame's Rice codes, the lowest of each byte first, with the adaptive
// parameters of each channel followed as a decoder follows them.
class FrameWriter {
public:
    explicit FrameWriter(int channels) : rice_(std::size_t(channels)) {}

    // A code of `ones` ones and a zero, then the remainder `rest` in as many bits as the
    // decoder's parameter for it gives.
    void Raw(int channel, std::uint32_t ones, std::uint32_t rest) {
        Rice& r = rice_[std::size_t(channel)];
        const bool second = ones > 0;
        const std::uint32_t k = second ? r.k1 : r.k0;
        for (std::uint32_t i = 0; i < ones; ++i)
            Put(1);
        Put(0);
        for (std::uint32_t i = 0; i < k && i < 32; ++i)
            Put((rest >> i) & 1);
        std::uint32_t value = second && k < 32 ? ((ones - 1) << k) + rest : rest;
        if (second) {
            Adapt(r.sum1, r.k1, value);
            value += Shift(r.k0);
        }
        Adapt(r.sum0, r.k0, value);
    }

    // `value` as the reference encoder codes it.
    void Value(int channel, std::uint32_t value) {
        const Rice& r = rice_[std::size_t(channel)];
        if (value < Shift(r.k0))
            return Raw(channel, 0, value);
        const std::uint32_t rest = value - Shift(r.k0);
        const std::uint32_t k1 = r.k1 < 32 ? r.k1 : 31;
        Raw(channel, 1 + (rest >> k1), rest & ((1u << k1) - 1));
    }

    const std::string& Bytes() const { return bytes_; }

private:
    struct Rice {
        std::uint32_t k0 = 10, k1 = 10, sum0 = 1u << 14, sum1 = 1u << 14;
    };

    static std::uint32_t Shift(std::uint32_t k) { return k < 32 ? 1u << k : 0x80000000u; }
    static void Adapt(std::uint32_t& sum, std::uint32_t& k, std::uint32_t value) {
        sum += value - (sum >> 4);
        if (k > 0 && sum < Shift(k + 4))
            --k;
        else if (sum > Shift(k + 5))
            ++k;
    }
    void Put(std::uint32_t bit) {
        if (count_ % 8 == 0)
            bytes_ += '\0';
        bytes_.back() = char(bytes_.back() | (bit << (count_ % 8)));
        ++count_;
    }

    std::vector<Rice> rice_;
    std::string bytes_;
    std::size_t count_ = 0;
};

// A 16-bit file whose first channel's codes raise k0 past 31 while k1 stays readable (at most
// 25), found by a greedy search over the decoder's adaptation; the last one adds 2^k0 to its
// value. The other channels' codes are zeros.
inline std::string RiceParameterPast31(int channels) {
    struct Code {
        std::uint32_t ones, rest;
    };
    std::vector<Code> codes = {{25, 0}, {15, 0}, {17, 0}};
    codes.insert(codes.end(), 13, {33, 0});
    codes.insert(codes.end(), 10, {1, 4096});
    for (int i = 0; i < 5; ++i)
        codes.insert(codes.end(), {{65, 0}, {97, 0}});
    codes.push_back({65, 0});
    codes.insert(codes.end(), 7, {1, 4096});
    codes.push_back({1, 0});
    FrameWriter frame(channels);
    for (const Code& code : codes) {
        frame.Raw(0, code.ones, code.rest);
        for (int c = 1; c < channels; ++c)
            frame.Value(c, 0);
    }
    return File({std::uint16_t(channels), 16, 44100, std::uint32_t(codes.size())}, {frame.Bytes()});
}

// An 8-bit file whose first samples are 2^31 - 1 in every channel (the first samples of a frame
// pass the filter and the predictor as they are): the channels' decorrelation and the offset of
// 8-bit samples reach past 32 bits.
inline std::string ValuesAtTheLimits(int channels) {
    FrameWriter frame(channels);
    for (int c = 0; c < channels; ++c)
        frame.Value(c, 0xFFFFFFFDu); // the code of 2^31 - 1
    return File({std::uint16_t(channels), 8, 8000, 1}, {frame.Bytes()});
}

} // namespace ttaframes
