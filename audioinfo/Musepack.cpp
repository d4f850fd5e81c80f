/*
 * Identifies a Musepack stream after the leading ID3v2 tag and fills its fields. "MPCK" leads to a
 * walk over the version 8 packets; any other start leads to the version guess and the 32-byte
 * header decoder of versions 4 to 7.1. FileSize and TagBytes are stored only for a recognised
 * stream. The getters derive bit rate, duration, ratio and names from the fields afterwards,
 * counting frames of 1,152 samples before version 8 and a sample count in it.
 */
#include "audioinfo/Musepack.h"

#include "audioinfo/Bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::array<std::int32_t, 4> kSampleRates{44100, 48000, 37800, 32000};
constexpr std::uint8_t kMono = 3;
constexpr std::size_t kPacketSearch = 4096;

// Two "MP+" signatures name 7 and 7.1. Otherwise bits 1 to 4 of the second byte decide: 0x16 &
// 0x1F = 22, shifted right once = 11, gives version 6. Any other value gives 0, no Musepack
// header.
std::uint8_t MpcStreamVersion(const unsigned char* h) {
    if (h[0] == 'M' && h[1] == 'P' && h[2] == '+' && h[3] == 0x07)
        return 7;
    if (h[0] == 'M' && h[1] == 'P' && h[2] == '+' && h[3] == 0x17)
        return 71;
    switch ((h[1] & 0x1F) >> 1) {
    case 3:
        return 4;
    case 7:
        return 5;
    case 11:
        return 6;
    default:
        return 0;
    }
}

// Maps the upper nibble of header byte 10 to an index into MPP_PROFILE, e.g. 0xA0 to 3, Standard.
// Nibbles 0x00 and 0x20 to 0x40 give 0, Unknown.
std::uint8_t MpcProfile(unsigned char byte10) {
    switch (byte10 & 0xF0) {
    case 0x10:
        return 12;
    case 0x50:
        return 9;
    case 0x60:
        return 10;
    case 0x70:
        return 11;
    case 0x80:
        return 1;
    case 0x90:
        return 2;
    case 0xA0:
        return 3;
    case 0xB0:
        return 4;
    case 0xC0:
        return 5;
    case 0xD0:
        return 6;
    case 0xE0:
        return 7;
    case 0xF0:
        return 8;
    default:
        return 0;
    }
}

std::string MpcEncoderText(unsigned e) {
    if (e == 0)
        return {};
    char text[32];
    if (e % 10 == 0)
        std::snprintf(text, sizeof text, "%u.%u Release", e / 100, (e / 10) % 10);
    else if (e % 2 == 0)
        std::snprintf(text, sizeof text, "%u.%.2u Beta", e / 100, e % 100);
    else
        std::snprintf(text, sizeof text, "%u.%.2u --Alpha--", e / 100, e % 100);
    return text;
}

// Stream version 8 numbers: seven bits a byte, the high bit telling that another follows.
bool ReadVarint(std::string_view data, std::size_t& pos, std::uint64_t& value) {
    // Nine bytes hold at most 63 bits, so no bits are shifted out: 0x81 0x05 reads as (1 << 7) | 5
    // = 133. A number still continuing after nine bytes, or at the end of data, gives false.
    value = 0;
    for (int i = 0; i < 9 && pos < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data[pos++]);
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

} // namespace

const std::array<std::string_view, 4> MPP_MODE{"Unknown", "Stereo", "Joint Stereo", "Mono"};
const std::array<std::string_view, 13> MPP_PROFILE{
    "Unknown",     "Thumb",     "Radio",       "Standard",     "Xtreme",
    "Insane",      "BrainDead", "--quality 9", "--quality 10", "--quality 0",
    "--quality 1", "Telephone", "Experimental"};

void TMPEGplus::FResetData() {
    Valid = false;
    ChannelModeID = 0;
    FileSize = 0;
    FrameCount = 0;
    Samples = 0;
    SampleRate = 0;
    BitRate = 0;
    StreamVersion = 0;
    ProfileID = 0;
    Encoder.clear();
    TagBytes = TTagSpans{};
    ID3v1Tag.ResetData();
    ID3v2Tag.ResetData();
    APEv2Tag.ResetData();
}

void TMPEGplus::ReadClassicHeader(const unsigned char* h) {
    const std::uint32_t w0 = ReadLE32(reinterpret_cast<const char*>(h));
    const std::uint32_t w1 = ReadLE32(reinterpret_cast<const char*>(h + 4));
    SampleRate = kSampleRates[h[10] & 3];
    if (StreamVersion == 7 || StreamVersion == 71)
        ChannelModeID = (h[11] & 0x7F) >= 0x40 ? 2 : 1;
    else
        ChannelModeID = (h[2] & 0x7F) == 0 ? 1 : 2;
    // Version 4 keeps the frame count in the upper 16 bits of the second word.
    FrameCount = StreamVersion == 4 ? (w1 >> 16) : w1;
    // The top 9 bits of the first word, so a stored rate is at most 511 kbit/s.
    BitRate = StreamVersion == 4 || StreamVersion == 5 ? static_cast<std::uint16_t>(w0 >> 23) : 0;
    ProfileID = StreamVersion == 7 || StreamVersion == 71 ? MpcProfile(h[10]) : 0;
    Encoder = MpcEncoderText(h[27]);
}

// Walks the packets after "MPCK" (a two-letter key and a size that counts the key and itself)
// for the stream header "SH" and the encoder information "EI".
bool TMPEGplus::ReadStreamVersion8(const BinaryFile& file, std::uint64_t start) {
    const std::string data = file.ReadUpTo(start, kPacketSearch);
    bool found = false;
    std::size_t pos = 4;
    // Starts past "MPCK". At least the two key bytes and one size byte must be left.
    while (pos + 3 <= data.size()) {
        const std::string_view key(data.data() + pos, 2);
        std::size_t at = pos + 2;
        std::uint64_t size = 0;
        // A size smaller than the key and size bytes themselves would not move forward, so the
        // walk stops.
        if (!ReadVarint(data, at, size) || size < at - pos)
            break;
        // A packet cut off by the 4,096-byte window yields a shorter body.
        const std::string_view body = std::string_view(data).substr(
            at, std::min<std::uint64_t>(size - (at - pos), data.size()));
        if (key == "SH" && body.size() >= 5) {
            std::size_t b = 5; // CRC and version
            std::uint64_t samples = 0, silence = 0;
            if (!ReadVarint(body, b, samples) || !ReadVarint(body, b, silence) ||
                b + 2 > body.size())
                break;
            const auto rates = static_cast<unsigned char>(body[b]);
            const auto channels = static_cast<unsigned char>(body[b + 1]);
            // Leading silence is taken off the sample count, never going below 0.
            Samples = static_cast<std::int64_t>(samples > silence ? samples - silence : 0);
            SampleRate = kSampleRates[(rates >> 5) & 3];
            // Only three-bit values 0 to 3 name a rate; 4 to 7 leave it 0, and so the duration is
            // 0 as well.
            if ((rates >> 5) > 3)
                SampleRate = 0;
            // The upper nibble holds channels minus one. One channel gives Mono; more channels
            // give Joint Stereo when bit 0x08 is set, else Stereo.
            const unsigned count = (channels >> 4) + 1u;
            ChannelModeID = count == 1 ? kMono : (channels & 0x08) ? 2 : 1;
            found = true;
        } else if (key == "EI" && body.size() >= 4) {
            Encoder = std::to_string(static_cast<unsigned char>(body[1])) + "." +
                      std::to_string(static_cast<unsigned char>(body[2])) + "." +
                      std::to_string(static_cast<unsigned char>(body[3]));
        } else if (key == "AP" || key == "SE") {
            break; // audio or the end: the headers are over
        }
        if (size == 0)
            break;
        // Capping the step at data.size() ends the loop on huge sizes without overflowing pos.
        pos += static_cast<std::size_t>(std::min<std::uint64_t>(size, data.size()));
    }
    return found;
}

bool TMPEGplus::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        return false;
    const TTagSpans tagBytes = ReadStreamTags(file, &ID3v1Tag, &ID3v2Tag, &APEv2Tag);
    unsigned char h[32];
    if (!file.ReadExact(tagBytes.ID3v2Size, h, sizeof h))
        return false;
    const std::int64_t fileSize = static_cast<std::int64_t>(file.Size());
    if (h[0] == 'M' && h[1] == 'P' && h[2] == 'C' && h[3] == 'K') {
        StreamVersion = 8;
        // A version 8 file without a stream header still returns true, with every field reset and
        // Valid false.
        if (!ReadStreamVersion8(file, tagBytes.ID3v2Size)) {
            FResetData();
            return true;
        }
    } else {
        StreamVersion = MpcStreamVersion(h);
        // An unrecognised start returns true with Valid false. The tag objects keep what
        // ReadStreamTags read, while FileSize and TagBytes stay 0.
        if (StreamVersion == 0)
            return true;
        ReadClassicHeader(h);
    }
    Valid = true;
    FileSize = fileSize;
    TagBytes = tagBytes;
    return true;
}

std::uint16_t TMPEGplus::FGetBitRate() const {
    const double compressed = std::max<double>(double(FileSize) - double(TagBytes.Total()), 0);
    double kbps = BitRate;
    if (StreamVersion == 8) {
        const double seconds = FGetDuration();
        // Bytes left after the tags, over the duration: 2,000,000 bytes over 50 s give 320.
        kbps = seconds > 0 ? std::nearbyint(compressed * 8 / seconds / 1000) : 0;
    } else if (BitRate == 0 && FrameCount >= 1) {
        // Without a stored rate, versions 4 to 7.1 derive one: 4,000,000 bytes, 44,100 Hz and
        // 1,000 frames give 32,000,000 × 44.1 / 1,000 / 1,152 = 1,225.
        kbps = std::nearbyint(compressed * 8 * (SampleRate / 1000.0) / FrameCount / 1152);
    }
    return static_cast<std::uint16_t>(std::clamp(kbps, 0.0, 65535.0));
}

double TMPEGplus::FGetDuration() const {
    if (SampleRate <= 0)
        return 0;
    if (StreamVersion == 8)
        return double(Samples) / SampleRate;
    return double(FrameCount) * 1152 / SampleRate;
}

std::string TMPEGplus::FGetChannelMode() const {
    // IDs past the table take its last entry.
    return std::string(MPP_MODE[std::min<std::size_t>(ChannelModeID, MPP_MODE.size() - 1)]);
}

std::string TMPEGplus::FGetProfile() const {
    return std::string(MPP_PROFILE[std::min<std::size_t>(ProfileID, MPP_PROFILE.size() - 1)]);
}

std::string TMPEGplus::FGetStreamStreamVersionString() const {
    switch (StreamVersion) {
    case 4:
        return "4.0";
    case 5:
        return "5.0";
    case 6:
        return "6.0";
    case 7:
        return "7.0";
    case 71:
        return "7.1";
    case 8:
        return "8.0";
    default:
        return std::to_string(StreamVersion);
    }
}

bool TMPEGplus::FIsCorrupted() const {
    if (!Valid)
        return false;
    const std::uint16_t kbps = FGetBitRate();
    // Only rates of 3 to 480 kbit/s pass; a valid stream outside that range, 0 included, counts as
    // corrupted.
    return !(kbps > 2 && kbps <= 480);
}

double TMPEGplus::FGetRatio() const {
    // Only modes 1 and 2 get a ratio, at four bytes per sample plus 44.
    if (!Valid || ChannelModeID < 1 || ChannelModeID > 2)
        return 0;
    const double samples = StreamVersion == 8 ? double(Samples) : double(FrameCount) * 1152;
    return FileSize / (samples * 4 + 44) * 100;
}
