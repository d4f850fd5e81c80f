#include "platform/MP4File.h"

#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mp4properties.h>

#include <cstdint>
#include <optional>

namespace {

// Reads the bits of a byte run from the most significant one on; past the end it gives 0.
class BitReader {
public:
    explicit BitReader(const TagLib::ByteVector& data, unsigned start)
        : data_(data), bit_(std::size_t(start) * 8) {}

    unsigned Read(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            const std::size_t byte = bit_ / 8;
            const unsigned b = byte < data_.size() ? std::uint8_t(data_[byte]) : 0;
            value = (value << 1) | ((b >> (7 - bit_ % 8)) & 1);
        }
        return value;
    }

private:
    const TagLib::ByteVector& data_;
    std::size_t bit_;
};

// The length of an MPEG-4 descriptor: up to four bytes of seven bits each.
unsigned DescriptorLength(const TagLib::ByteVector& data, unsigned& pos) {
    unsigned length = 0;
    for (int i = 0; i < 4 && pos < data.size(); ++i) {
        const std::uint8_t b = std::uint8_t(data[pos++]);
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    return length;
}

// The channel count of the AAC stream's decoder configuration. The sample entry's own count
// says 2 for every AAC stream in an MP4 file, mono ones too.
std::optional<int> AacChannels(TagLib::MP4::File& file) {
    TagLib::MP4::Atoms atoms(&file);
    TagLib::MP4::Atom* minf = atoms.find("moov", "trak", "mdia", "minf");
    TagLib::MP4::Atom* stsd = minf ? minf->find("stbl", "stsd") : nullptr;
    if (!stsd || stsd->length > (1 << 20))
        return std::nullopt;
    file.seek(stsd->offset);
    const TagLib::ByteVector data = file.readBlock(stsd->length);
    const int esds = data.find("esds");
    if (esds < 0)
        return std::nullopt;
    unsigned pos = unsigned(esds) + 8; // name, version and flags
    if (pos >= data.size() || std::uint8_t(data[pos]) != 0x03)
        return std::nullopt;
    ++pos;
    DescriptorLength(data, pos);
    if (pos + 3 > data.size())
        return std::nullopt;
    const std::uint8_t flags = std::uint8_t(data[pos + 2]);
    pos += 3;
    if (flags & 0x80)
        pos += 2;
    if ((flags & 0x40) && pos < data.size())
        pos += 1 + std::uint8_t(data[pos]);
    if (flags & 0x20)
        pos += 2;
    if (pos >= data.size() || std::uint8_t(data[pos]) != 0x04)
        return std::nullopt;
    ++pos;
    DescriptorLength(data, pos);
    pos += 13;
    if (pos >= data.size() || std::uint8_t(data[pos]) != 0x05)
        return std::nullopt;
    ++pos;
    DescriptorLength(data, pos);
    BitReader config(data, pos);
    if (config.Read(5) == 31)
        config.Read(6);
    if (config.Read(4) == 15)
        config.Read(24);
    const unsigned channels = config.Read(4);
    // 7 is 7.1; 0 leaves the count to the stream itself.
    if (channels == 0 || channels > 7)
        return std::nullopt;
    return channels == 7 ? 8 : int(channels);
}

} // namespace

bool ReadMP4StreamInfo(const std::filesystem::path& fileName, TMP4StreamInfo& info) {
    TagLib::MP4::File file(fileName.c_str(), true, TagLib::AudioProperties::Accurate);
    const TagLib::MP4::Properties* properties = file.isValid() ? file.audioProperties() : nullptr;
    if (!properties || properties->sampleRate() <= 0)
        return false;
    info.Duration = properties->lengthInMilliseconds() / 1000.0;
    info.BitRate = properties->bitrate();
    info.SampleRate = properties->sampleRate();
    info.Channels = properties->channels();
    if (properties->codec() == TagLib::MP4::Properties::AAC)
        if (const std::optional<int> channels = AacChannels(file))
            info.Channels = *channels;
    return true;
}
