#include "convert/WavLayout.h"

#include "platform/AudioLibrary.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr qint64 kMaxField = 0xFFFFFFFF;

// Bytes past the end read as 0, so a short chunk can never be read beyond.
uint16_t Le16(const QByteArray& data, int at) {
    return at + 2 <= data.size() ? qFromLittleEndian<uint16_t>(data.constData() + at) : 0;
}

uint32_t Le32(const QByteArray& data, int at) {
    return at + 4 <= data.size() ? qFromLittleEndian<uint32_t>(data.constData() + at) : 0;
}

// The library's sample flags for a WAV format chunk; empty when the samples are not plain PCM.
std::optional<uint32_t> SampleFlags(const QByteArray& fmt) {
    constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
    uint16_t tag = Le16(fmt, 0);
    const int channels = Le16(fmt, 2);
    const int blockAlign = Le16(fmt, 12);
    if (tag == kExtensible && fmt.size() >= 26)
        tag = Le16(fmt, 24); // the sub-format's first two bytes
    if (channels == 0 || blockAlign % channels != 0)
        return std::nullopt;
    const int bytes = blockAlign / channels;
    if (tag == kFloat)
        return bytes == 4 ? std::optional<uint32_t>(AudioLibrary::SampleFloat)
               : bytes == 8
                   ? std::optional<uint32_t>(AudioLibrary::SampleFloat | AudioLibrary::Sample64Bits)
                   : std::nullopt;
    if (tag != kPcm)
        return std::nullopt;
    switch (bytes) {
    case 1:
        return AudioLibrary::Sample8Bits;
    case 2:
        return 0;
    case 3:
        return AudioLibrary::Sample24Bits;
    case 4:
        return AudioLibrary::Sample32Bits;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<WavLayout> ReadWavLayout(QFile& file) {
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavLayout layout;
    bool haveFormat = false;
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return std::nullopt;
        const qint64 size = Le32(head, 4);
        const qint64 start = file.pos();
        if (head.startsWith("fmt ")) {
            const QByteArray fmt = file.read(std::min<qint64>(size, 40));
            if (fmt.size() < 16)
                return std::nullopt;
            const std::optional<uint32_t> flags = SampleFlags(fmt);
            if (!flags)
                return std::nullopt;
            layout.channels = Le16(fmt, 2);
            layout.sampleRate = int(Le32(fmt, 4));
            layout.flags = *flags;
            haveFormat = layout.sampleRate > 0;
        } else if (head.startsWith("data")) {
            if (!haveFormat)
                return std::nullopt;
            layout.dataStart = start;
            const bool toTheEnd = size == 0 || size == kMaxField || start + size > file.size();
            layout.dataEnd = toTheEnd ? file.size() : start + size;
            return layout;
        }
        if (!file.seek(start + size + (size & 1)))
            return std::nullopt;
    }
}
