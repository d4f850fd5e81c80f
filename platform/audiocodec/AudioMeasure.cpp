/*
 * Measures audio files with FFmpeg, using each file's first audio stream. OpenAudio opens the
 * file, reads its stream information and picks the best audio stream. It returns that stream
 * together with the owning input, so the stream pointer stays valid only as long as that input is
 * held. DecodedLengthSeconds decodes every packet and counts the samples, while SampleDepthOf only
 * reads codec parameters and descriptor properties. UsedBits reads four-byte samples from a
 * PcmDecoder opened with 32 bits, and KeepsSamples compares two depths without opening any file.
 */
#include "platform/audiocodec/AudioMeasure.h"
#include "platform/audiocodec/AudioCodec.h"
#include "platform/audiocodec/FFmpegHandles.h"

#include <bit>
#include <cstring>
#include <vector>

namespace AudioCodec {

namespace {

// The file opened with its stream information read, and its first audio stream.
struct OpenedAudio {
    InputPtr input;
    AVStream* stream = nullptr;
};

std::optional<OpenedAudio> OpenAudio(const std::string& path) {
    const std::string url = FileUrl(path);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Wrapping raw at once lets every early return below close the input.
    OpenedAudio opened{InputPtr(raw)};
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return std::nullopt;
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    opened.stream = raw->streams[index];
    return opened;
}

int BitsOf(const AVCodecParameters& p) {
    if (p.bits_per_raw_sample > 0)
        return p.bits_per_raw_sample;
    // bits_per_raw_sample wins when set; else the stored size, e.g. a 16-bit sample format gives 2
    // * 8 = 16; else the coded bits.
    const int stored = av_get_bytes_per_sample(AVSampleFormat(p.format)) * 8;
    return stored > 0 ? stored : p.bits_per_coded_sample;
}

} // namespace

std::optional<double> DecodedLengthSeconds(const std::string& path) {
    std::optional<OpenedAudio> opened = OpenAudio(path);
    if (!opened)
        return std::nullopt;
    const AVCodecParameters* par = opened->stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return std::nullopt;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), par) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    int64_t samples = 0;
    // The rate starts from the decoder and then follows the last frame that states one.
    int rate = decoder->sample_rate;
    const auto drain = [&] {
        // Receiving stops below zero, when the decoder needs more input or is fully drained.
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            samples += frame->nb_samples;
            if (frame->sample_rate > 0)
                rate = frame->sample_rate;
            av_frame_unref(frame.get());
        }
    };
    // A damaged packet counts nothing; what decodes after it still counts.
    while (av_read_frame(opened->input.get(), packet.get()) >= 0) {
        if (packet->stream_index == opened->stream->index &&
            avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into drain mode, so frames it still holds are counted too.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    // Example: 441000 samples at 44100 Hz give 10.0 seconds; without a rate, only zero samples
    // still give a length.
    if (rate <= 0)
        return samples == 0 ? std::optional<double>(0.0) : std::nullopt;
    return double(samples) / rate;
}

std::optional<SampleDepth> SampleDepthOf(const std::string& path) {
    const std::optional<OpenedAudio> opened = OpenAudio(path);
    if (!opened)
        return std::nullopt;
    const AVCodecParameters& par = *opened->stream->codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par.codec_id);
    // Taking the packed form lets planar float and double formats count as float as well.
    const AVSampleFormat format = av_get_packed_sample_fmt(AVSampleFormat(par.format));
    SampleDepth depth;
    depth.isFloat = format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_DBL;
    depth.bits = BitsOf(par);
    // WavPack is marked lossy too, for its hybrid mode.
    depth.lossless = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
    return depth;
}

std::optional<int> UsedBits(const std::string& path) {
    constexpr int kBits = 32;
    PcmDecoder decoder;
    if (!decoder.Open(path, kBits))
        return std::nullopt;
    std::vector<uint8_t> block(size_t(1) << 16);
    uint32_t used = 0; // every bit some sample sets
    int64_t n = 0;
    // A sample that sets the lowest bit uses them all: no need to read further.
    while ((used & 1) == 0 && (n = decoder.Read(block.data(), int64_t(block.size()))) > 0)
        for (int64_t i = 0; i + 4 <= n; i += 4) {
            uint32_t sample;
            std::memcpy(&sample, block.data() + i, 4);
            used |= sample;
        }
    if (n < 0)
        return std::nullopt;
    // Silence fits any width.
    return used == 0 ? 8 : kBits - std::countr_zero(used);
}

bool KeepsSamples(const SampleDepth& source, const SampleDepth& output) {
    if (!source.lossless || !output.lossless)
        return true;
    if (source.isFloat)
        return output.isFloat && output.bits >= source.bits;
    // An integer source fits a float output only up to 24 bits, which a 32-bit float holds
    // exactly; an integer output needs at least the source's bits.
    return output.isFloat ? source.bits <= 24 : output.bits >= source.bits;
}

} // namespace AudioCodec
