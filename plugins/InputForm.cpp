/*
 * Decides whether an encoder reads a source as it is and, where it does not, which plain PCM WAV
 * it gets, then writes that WAV. TakesAsIs checks the parsed WAV format against the InputNeeds.
 * ToolWavFor picks the width and rate. WriteToolWav probes the source, decodes it at that width
 * and rate, packs 24-bit samples, and writes the header twice: first with no data length, then
 * with the real one once all samples are out. The light build has no decoder, so its WriteToolWav
 * only reports that FFmpeg is needed.
 */
#include "plugins/InputForm.h"

#include "platform/audiocodec/Speakers.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

bool Holds(std::span<const int> values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The WAV's speakers are a layout the encoder names: those of its channel mask, or the standard
// ones of a WAV without one. Channels that no speakers name go on as they are.
bool LayoutHeld(const InputNeeds& needs, const WavFormat& format) {
    // An encoder that names no layouts, and any mono or stereo source, always pass this check.
    if (needs.layouts.empty() || format.channels <= 2)
        return true;
    const uint64_t mask =
        format.extensible ? format.channelMask : Speakers::Standard(format.channels);
    return !Speakers::Names(mask, format.channels) ||
           Speakers::FitLayout(mask, needs.layouts).kind == Speakers::Fit::Kind::Same;
}

} // namespace

bool TakesAsIs(const InputNeeds& needs, const WavInput& input) {
    const std::optional<WavFormat>& format = input.format;
    // A file recognised as WAV whose format could not be read is never taken as it is.
    if (input.isWav && !format)
        return false;
    if (format &&
        (!PlainLayout(*format) || ((format->cut || format->partialFrame) && !needs.readsCut) ||
         !LayoutHeld(needs, *format)))
        return false;
    // Empty bits means the encoder reads anything, so a source with no WAV format at all passes
    // here.
    if (needs.bits.empty())
        return true;
    // From here a readable format is required, so a non-WAV source is always converted for an
    // encoder that lists widths.
    if (!format || (needs.plainHeader && (format->extensible || format->chunkBeforeFormat)) ||
        (needs.maxChannels > 0 && format->channels > needs.maxChannels))
        return false;
    // Float is read as 32 bits only.
    const bool samplesRead =
        format->isFloat ? needs.floats && format->bits == 32 : Holds(needs.bits, format->bits);
    return samplesRead && (needs.rates.empty() || Holds(needs.rates, format->sampleRate));
}

ToolWav ToolWavFor(const InputNeeds& needs, const SampleLayout& layout) {
    ToolWav wav{layout.bits, layout.sampleRate};
    // Example with bits {16, 24}: a 32-bit integer source gets upper_bound at the end, so prev
    // gives 24. An 8-bit source gets upper_bound at the start, so it falls back to the narrowest,
    // 16. Float is always converted to an integer width.
    if (!needs.bits.empty() && (layout.isFloat || !Holds(needs.bits, layout.bits))) {
        std::vector<int> widths(needs.bits.begin(), needs.bits.end());
        std::sort(widths.begin(), widths.end());
        // Float keeps 24 bits: what its mantissa holds.
        const int width = layout.isFloat ? 24 : layout.bits;
        const auto above = std::upper_bound(widths.begin(), widths.end(), width);
        wav.bits = above != widths.begin() ? *std::prev(above) : widths.front();
    }
    if (!needs.rates.empty() && !Holds(needs.rates, layout.sampleRate)) {
        std::vector<int> rates(needs.rates.begin(), needs.rates.end());
        std::sort(rates.begin(), rates.end());
        // Example with rates {44100, 48000}: 32000 becomes 44100, and 96000 finds no higher rate,
        // so it takes the highest, 48000.
        const auto above = std::lower_bound(rates.begin(), rates.end(), layout.sampleRate);
        wav.sampleRate = above != rates.end() ? *above : rates.back();
    }
    return wav;
}

#ifdef SONIVALE_PLUGINS_LIGHT

bool WriteToolWav(const std::string&, const std::string&, const InputNeeds&, bool,
                  const std::atomic<bool>&, std::string& error) {
    error = "converting the input needs FFmpeg";
    return false;
}

#else

namespace {

SampleLayout LayoutOf(const AudioCodec::PcmFormat& format) {
    using T = AudioCodec::SampleType;
    const bool isFloat = format.type == T::Float32 || format.type == T::Float64;
    // Signed24 counts as 24 bits and both float types as 32; every other type is its byte size
    // times 8.
    const int bits = format.type == T::Signed24 ? 24 : isFloat ? 32 : format.BytesPerSample() * 8;
    return {bits, isFloat, format.sampleRate};
}

// 32-bit samples into the packed little-endian form of `bits`.
size_t Pack(const uint8_t* in, size_t bytes, int bits, std::vector<char>& out) {
    // Only 24 is packed; 8, 16 and 32 bits were decoded at their own width and are copied
    // unchanged.
    if (bits != 24) {
        out.assign(in, in + bytes);
        return bytes;
    }
    out.clear();
    // Keeps bytes 1 to 3 of each little-endian 32-bit sample, which drops the low byte. A trailing
    // group shorter than 4 bytes is dropped.
    for (size_t i = 0; i + 4 <= bytes; i += 4)
        out.insert(out.end(), {char(in[i + 1]), char(in[i + 2]), char(in[i + 3])});
    return out.size();
}

} // namespace

std::string DecodeFailure(const std::string& input, const AudioCodec::Result& result) {
    // A WAV whose sample format no decoder knows gets its own message. Any other failure gives the
    // status text, plus the codec's message in parentheses when it has one.
    if (result.status == AudioCodec::Status::NoDecoder && ReadWavInput(input).isWav)
        return "the WAV file's samples cannot be decoded";
    return std::string(AudioCodec::StatusText(result.status)) +
           (result.message.empty() ? "" : " (" + result.message + ")");
}

bool WriteToolWav(const std::string& input, const std::string& output, const InputNeeds& needs,
                  bool verifyChecksums, const std::atomic<bool>& stop, std::string& error) {
    AudioCodec::PcmFormat source;
    AudioCodec::PcmDecoder decoder;
    AudioCodec::Result r = AudioCodec::ProbeFormat(input, source);
    const ToolWav wav = ToolWavFor(needs, LayoutOf(source));
    // 24-bit output is decoded as 32-bit samples and packed by Pack.
    const int decodedBits = wav.bits == 8 ? 8 : wav.bits == 16 ? 16 : 32; // 24 packed below
    // The decoder is opened only when probing succeeded, so r holds whichever step failed first.
    if (r)
        r = decoder.Open(input, decodedBits, wav.sampleRate, verifyChecksums, needs.maxChannels,
                         needs.layouts);
    if (!r) {
        error = DecodeFailure(input, r);
        return false;
    }
    const int channels = decoder.Channels();
    // The samples come in WAV order: a header names their speakers, save for the encoders that
    // read plain headers alone (and take no more than two channels).
    const uint32_t mask = needs.plainHeader ? 0 : uint32_t(decoder.ChannelMask());
    const auto header = [&](uint32_t dataBytes) {
        return PcmWavHeader(channels, wav.sampleRate, wav.bits, mask, dataBytes);
    };
    // A tool told to stop meanwhile makes no file anew where its own was removed.
    if (stop) {
        error = "stopped";
        return false;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    // A placeholder header with no data length; it is rewritten at offset 0 once the length is
    // known.
    out << header(0);
    // One read holds up to 65536 frames of 4 bytes per channel.
    std::vector<uint8_t> block(size_t(1 << 16) * 4 * size_t(channels));
    std::vector<char> packed;
    uint64_t data = 0;
    for (;;) {
        if (stop) {
            error = "stopped";
            return false;
        }
        const int64_t n = decoder.Read(block.data(), int64_t(block.size()));
        if (n < 0) {
            error = std::string("decoding failed (") + decoder.Error().message + ")";
            return false;
        }
        if (n == 0)
            break;
        data += Pack(block.data(), size_t(n), wav.bits, packed);
        out.write(packed.data(), std::streamsize(packed.size()));
    }
    // The header's sizes are 32-bit fields, so the data length is capped a little below
    // UINT32_MAX.
    const uint32_t size = uint32_t(std::min<uint64_t>(data, UINT32_MAX - 64));
    // An odd data length gets a pad byte, since RIFF chunks are even-sized.
    if (data & 1)
        out.put('\0');
    out.seekp(0);
    out << header(size);
    out.close();
    // The stream is checked only after close, so a failed write anywhere shows up here. A source
    // that yields no samples fails too.
    if (!out)
        error = "cannot write \"" + output + "\"";
    else if (data == 0)
        error = "no audio could be decoded";
    return bool(out) && data > 0;
}

#endif
