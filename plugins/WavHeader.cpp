#include "plugins/WavHeader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint32_t Le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
uint16_t Le16(const char* p) {
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// The sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE that stand for a format tag: the tag in their
// first two bytes, then these.
constexpr char kSubFormatTail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
constexpr size_t kSubFormatTailSize = sizeof kSubFormatTail - 1;

// WAVE_FORMAT_EXTENSIBLE: 16 bytes of WAVEFORMAT, cbSize, valid bits, channel mask, then the
// sub-format GUID whose first two bytes are the format tag. A GUID of another family names no
// samples an encoder knows.
std::optional<WavFormat> ReadFormatChunk(const std::vector<char>& chunk) {
    if (chunk.size() < 16)
        return std::nullopt;
    uint16_t tag = Le16(chunk.data());
    WavFormat format;
    if (tag == kFormatExtensible) {
        if (chunk.size() < 40 ||
            std::memcmp(chunk.data() + 26, kSubFormatTail, kSubFormatTailSize) != 0)
            return std::nullopt;
        format.extensible = true;
        tag = Le16(chunk.data() + 24);
    }
    if (tag != kFormatPcm && tag != kFormatFloat)
        return std::nullopt;
    format.isFloat = tag == kFormatFloat;
    format.channels = Le16(chunk.data() + 2);
    format.sampleRate = int(std::min<uint32_t>(Le32(chunk.data() + 4), INT32_MAX));
    format.bits = Le16(chunk.data() + 14);
    if (format.extensible)
        format.channelMask = Le32(chunk.data() + 20);
    // 12 bits in 2 bytes and the like are read right by FFmpeg alone; float samples are 32 or
    // 64 bits, and lame read others as 16-bit integers.
    const bool width = format.isFloat ? format.bits == 32 || format.bits == 64
                                      : format.bits > 0 && format.bits % 8 == 0;
    if (format.channels == 0 || format.sampleRate == 0 || !width)
        return std::nullopt;
    return format;
}

bool IsRiffWave(std::ifstream& in) {
    char head[12];
    return in.read(head, 12) && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

// The format of the WAV whose chunks follow in `in`, just past its RIFF header; `tag` gets the
// format tag of its format chunk.
std::optional<WavFormat> ReadChunks(std::ifstream& in, uint16_t& tag) {
    std::optional<WavFormat> format;
    bool chunkBeforeFormat = false;
    bool oddChunk = false;
    char chunk[8];
    while (in.read(chunk, 8)) {
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format)
                return std::nullopt;
            const std::streamoff start = in.tellg();
            format->dataStart = uint64_t(start);
            in.seekg(0, std::ios::end);
            // A streamed file may carry no true size (0 or all ones): take what the file holds.
            const uint64_t held = uint64_t(in.tellg() - start);
            format->dataBytes = size == 0 ? held : std::min<uint64_t>(size, held);
            format->cut = size > held || (size == 0 && held > 0);
            const uint64_t frame = uint64_t(format->channels) * uint64_t((format->bits + 7) / 8);
            format->partialFrame = format->dataBytes % frame != 0;
            format->chunkBeforeFormat = chunkBeforeFormat;
            format->oddChunk = oddChunk;
            return format;
        }
        oddChunk = oddChunk || (size & 1) != 0;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size < 1024) {
            std::vector<char> contents(size);
            if (!in.read(contents.data(), size))
                return std::nullopt;
            if (size >= 2)
                tag = Le16(contents.data());
            format = ReadFormatChunk(contents);
            if (!format)
                return std::nullopt;
            in.seekg(size & 1, std::ios::cur);
        } else {
            chunkBeforeFormat = chunkBeforeFormat || !format;
            in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<WavFormat> ReadWavFormat(const std::string& path) {
    return ReadWavInput(path).format;
}

WavInput ReadWavInput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    WavInput input;
    input.isWav = IsRiffWave(in);
    if (input.isWav)
        input.format = ReadChunks(in, input.formatTag);
    return input;
}

bool PlainLayout(const WavFormat& format) {
    const bool maskFits =
        !format.extensible || std::popcount(format.channelMask) == format.channels;
    return !format.oddChunk && maskFits;
}

namespace {

// A PCM WAV header; with a channel mask, WAVE_FORMAT_EXTENSIBLE.
std::string PcmHeader(int channels, int sampleRate, int bits, std::optional<uint32_t> mask,
                      uint32_t dataBytes) {
    const uint32_t align = uint32_t(channels) * uint32_t(bits / 8);
    const uint32_t formatSize = mask ? 40 : 16;
    std::string header = "RIFF";
    // RIFF size: "WAVE", the format chunk, the data chunk's header, the data and its pad byte.
    PutLe(header, 4 + 8 + formatSize + 8 + dataBytes + (dataBytes & 1), 4);
    header += "WAVEfmt ";
    PutLe(header, formatSize, 4);
    PutLe(header, mask ? kFormatExtensible : kFormatPcm, 2);
    PutLe(header, uint32_t(channels), 2);
    PutLe(header, uint32_t(sampleRate), 4);
    PutLe(header, uint32_t(sampleRate) * align, 4);
    PutLe(header, align, 2);
    PutLe(header, uint32_t(bits), 2);
    if (mask) {
        PutLe(header, 22, 2);             // cbSize
        PutLe(header, uint32_t(bits), 2); // valid bits
        PutLe(header, *mask, 4);
        PutLe(header, kFormatPcm, 2);
        header.append(kSubFormatTail, kSubFormatTailSize);
    }
    header += "data";
    PutLe(header, dataBytes, 4);
    return header;
}

} // namespace

std::string PlainWavHeader(int channels, int sampleRate, int bits, uint32_t dataBytes) {
    return PcmHeader(channels, sampleRate, bits, std::nullopt, dataBytes);
}

std::string PcmWavHeader(int channels, int sampleRate, int bits, uint32_t channelMask,
                         uint32_t dataBytes) {
    const bool named = channels > 2 && std::popcount(channelMask) == channels;
    return PcmHeader(channels, sampleRate, bits,
                     named ? std::optional<uint32_t>(channelMask) : std::nullopt, dataBytes);
}
