#include "plugins/WavHeader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace {

constexpr uint16_t kFormatPcm = 1;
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

struct WavLayout {
    std::vector<char> format; // the format chunk's contents
    std::streamoff dataOffset = 0;
    uint32_t dataSize = 0;
};

std::optional<WavLayout> ReadLayout(std::ifstream& in) {
    char head[12];
    if (!in.read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavLayout layout;
    char chunk[8];
    while (in.read(chunk, 8)) {
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            layout.dataOffset = in.tellg();
            layout.dataSize = size;
            return layout.format.size() >= 16 ? std::optional(layout) : std::nullopt;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size < 1024) {
            layout.format.resize(size);
            if (!in.read(layout.format.data(), size))
                return std::nullopt;
            in.seekg(size & 1, std::ios::cur);
        } else {
            in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

// WAVE_FORMAT_EXTENSIBLE: 16 bytes of WAVEFORMAT, cbSize, valid bits, channel mask, then the
// sub-format GUID whose first two bytes are the format tag.
bool IsExtensiblePcm(const std::vector<char>& format) {
    return format.size() >= 40 && Le16(format.data()) == kFormatExtensible &&
           Le16(format.data() + 24) == kFormatPcm;
}

} // namespace

bool IsExtensiblePcmWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const auto layout = ReadLayout(in);
    return layout && IsExtensiblePcm(layout->format);
}

bool WritePlainPcmWav(const std::string& from, const std::string& to,
                      const std::atomic<bool>& stop) {
    std::ifstream in(from, std::ios::binary);
    const auto layout = ReadLayout(in);
    if (!layout || !IsExtensiblePcm(layout->format))
        return false;
    // A streamed file may carry no true size: take what the file holds.
    in.seekg(0, std::ios::end);
    const auto available = static_cast<uint64_t>(in.tellg() - layout->dataOffset);
    const uint32_t dataSize =
        static_cast<uint32_t>(std::min<uint64_t>({layout->dataSize, available, UINT32_MAX - 64}));
    in.seekg(layout->dataOffset);

    std::string header = "RIFF";
    PutLe(header, 36 + dataSize + (dataSize & 1), 4);
    header += "WAVEfmt ";
    PutLe(header, 16, 4);
    PutLe(header, kFormatPcm, 2);
    header.append(layout->format.data() + 2, 14); // channels, rate, byte rate, align, bits
    header += "data";
    PutLe(header, dataSize, 4);

    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(header.data(), std::streamsize(header.size()));
    std::vector<char> buffer(1 << 20);
    for (uint64_t left = dataSize; left > 0 && out;) {
        if (stop)
            return false;
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, buffer.size()));
        if (!in.read(buffer.data(), n))
            return false;
        out.write(buffer.data(), n);
        left -= uint64_t(n);
    }
    if (dataSize & 1)
        out.put('\0');
    out.close();
    return bool(out);
}
