#include "plugins/VorbisOrder.h"

#include "audioinfo/OggPage.h"
#include "platform/audiocodec/Speakers.h"
#include "plugins/WavHeader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// For each channel in WAV order, its place in Vorbis order; the speakers are the standard ones.
using Mapping = std::array<uint8_t, 8>;

// Vorbis I fixes the speakers of 1 to 8 channels; more are in an order of the encoder's own.
constexpr std::array<Mapping, 8> kMappings = {{
    {0},
    {0, 1},
    {0, 2, 1},                // L C R
    {0, 1, 2, 3},             // FL FR BL BR
    {0, 2, 1, 3, 4},          // FL C FR BL BR
    {0, 2, 1, 5, 3, 4},       // FL C FR BL BR LFE
    {0, 2, 1, 6, 5, 3, 4},    // FL C FR SL SR BC LFE
    {0, 2, 1, 7, 5, 6, 3, 4}, // FL C FR SL SR BL BR LFE
}};

constexpr int kBytesPerSample = 2;
// The identification header: packet type 1, "vorbis", version 0, channels, rate.
constexpr char kIdentification[] = "\x01vorbis";
constexpr size_t kIdentificationSize = sizeof kIdentification - 1;
// Where the header is looked for: past an ID3v2 tag or a stream of another codec before it.
constexpr size_t kSearchBytes = 1 << 16;

uint32_t Le32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

} // namespace

std::optional<VorbisStream> ReadVorbisStream(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(kSearchBytes);
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    const char* const end = head.data() + head.size();
    for (const char* at = head.data();; ++at) {
        at = std::search(at, end, kIdentification, kIdentification + kIdentificationSize);
        if (end - at < ptrdiff_t(kIdentificationSize + 9))
            return std::nullopt;
        const char* fields = at + kIdentificationSize;
        const VorbisStream stream{uint8_t(fields[4]),
                                  int(std::min<uint32_t>(Le32(fields + 5), INT32_MAX))};
        if (Le32(fields) == 0 && stream.channels > 0 && stream.sampleRate > 0)
            return stream;
    }
}

namespace {

// The stream whose identification header begins `head`; empty for another codec.
std::optional<VorbisStream> VorbisHeader(std::string_view head) {
    if (head.size() < kIdentificationSize + 9 ||
        head.substr(0, kIdentificationSize) != std::string_view(kIdentification) ||
        Le32(head.data() + kIdentificationSize) != 0)
        return std::nullopt;
    const char* fields = head.data() + kIdentificationSize;
    return VorbisStream{uint8_t(fields[4]), int(std::min<uint32_t>(Le32(fields + 5), INT32_MAX))};
}

std::string Described(const VorbisStream& stream) {
    return std::to_string(stream.channels) + (stream.channels == 1 ? " channel" : " channels") +
           " at " + std::to_string(stream.sampleRate) + " Hz";
}

} // namespace

std::string ChainsOggdecLeavesOut(const std::string& path) {
    const BinaryFile file(path, BinaryFile::Mode::Read);
    const std::vector<OggChain> chains = ReadOggChains(file, 0);
    if (chains.size() < 2)
        return {};
    const std::optional<VorbisStream> first = VorbisHeader(chains[0].Head);
    double seconds = 0; // where the part looked at begins
    for (size_t i = 1; first && i < chains.size(); ++i) {
        const std::optional<VorbisStream> before = VorbisHeader(chains[i - 1].Head);
        if (before && before->sampleRate > 0 && chains[i - 1].Granule > 0)
            seconds += double(chains[i - 1].Granule) / before->sampleRate;
        const std::optional<VorbisStream> part = VorbisHeader(chains[i].Head);
        if (part && part->channels == first->channels && part->sampleRate == first->sampleRate)
            continue;
        const std::string which = "part " + std::to_string(i + 1) + " (from " +
                                  std::to_string(std::lround(seconds)) + " s on)";
        return "the input file is a chained Ogg file whose " + which +
               (part ? " has " + Described(*part) + ", unlike part 1 (" + Described(*first) +
                           "): one output cannot hold both"
                     : " is not Ogg Vorbis");
    }
    return {};
}

bool WavFromVorbisSamples(const std::string& raw, const VorbisStream& stream,
                          const std::string& wav, const std::atomic<bool>& stop,
                          std::string& error) {
    const int channels = stream.channels;
    const bool known = channels <= int(kMappings.size());
    const Mapping* mapping = known ? &kMappings[size_t(channels - 1)] : nullptr;
    const size_t frameBytes = size_t(channels) * kBytesPerSample;
    const auto header = [&](uint32_t dataBytes) {
        return PcmWavHeader(channels, stream.sampleRate, 8 * kBytesPerSample,
                            uint32_t(Speakers::Standard(channels)), dataBytes);
    };
    std::ifstream in(raw, std::ios::binary);
    std::ofstream out(wav, std::ios::binary | std::ios::trunc);
    out << header(0);
    std::vector<char> block(frameBytes * 4096), ordered(block.size());
    uint64_t data = 0;
    while (in && out) {
        if (stop) {
            error = "stopped";
            return false;
        }
        in.read(block.data(), std::streamsize(block.size()));
        const size_t frames = size_t(in.gcount()) / frameBytes; // a frame cut short is dropped
        for (size_t f = 0; f < frames && mapping; ++f)
            for (int c = 0; c < channels; ++c)
                std::memcpy(&ordered[f * frameBytes + size_t(c) * kBytesPerSample],
                            &block[f * frameBytes + (*mapping)[size_t(c)] * kBytesPerSample],
                            kBytesPerSample);
        out.write(mapping ? ordered.data() : block.data(), std::streamsize(frames * frameBytes));
        data += frames * frameBytes;
    }
    const uint32_t size = uint32_t(std::min<uint64_t>(data, UINT32_MAX - 128));
    out.seekp(0);
    out << header(size);
    out.close();
    if (!out)
        error = "cannot write \"" + wav + "\"";
    else if (in.bad())
        error = "cannot read what oggdec wrote";
    else if (data == 0)
        error = "oggdec decoded no audio";
    return bool(out) && !in.bad() && data > 0;
}
