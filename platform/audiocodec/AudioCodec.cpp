#include "platform/audiocodec/AudioCodec.h"
#include "platform/audiocodec/FFmpegHandles.h"
#include "platform/audiocodec/Speakers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace AudioCodec {
namespace {

struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// Samples handed to a codec that takes any frame size (PCM).
constexpr int kChunkSamples = 4096;

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

Result Fail(Status status, int error = 0) {
    return {status, error ? ErrorText(error) : std::string()};
}

bool IsFloat(AVSampleFormat format) {
    format = av_get_packed_sample_fmt(format);
    return format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_DBL;
}

// The WAV sample codec that keeps what the decoder delivers.
const char* WavCodecFor(const AVCodecContext& decoder) {
    switch (av_get_packed_sample_fmt(decoder.sample_fmt)) {
    case AV_SAMPLE_FMT_U8:
        return "pcm_u8";
    case AV_SAMPLE_FMT_S32:
        if (decoder.bits_per_raw_sample > 0 && decoder.bits_per_raw_sample <= 16)
            return "pcm_s16le";
        return decoder.bits_per_raw_sample == 24 ? "pcm_s24le" : "pcm_s32le";
    default:
        return "pcm_s16le";
    }
}

bool Supports(const AVCodec& codec, AVSampleFormat format) {
    for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == format)
            return true;
    return false;
}

// The decoder's own format when the encoder takes it, else the closest the encoder has.
AVSampleFormat ChooseSampleFormat(const AVCodec& codec, AVSampleFormat wanted) {
    if (!codec.sample_fmts)
        return wanted;
    std::vector<AVSampleFormat> preferred = {wanted, av_get_packed_sample_fmt(wanted),
                                             av_get_planar_sample_fmt(wanted)};
    // Float into an integer-only encoder keeps 24 bits where it takes 32-bit samples.
    if (IsFloat(wanted))
        preferred.insert(preferred.end(), {AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_S16,
                                           AV_SAMPLE_FMT_S16P});
    for (AVSampleFormat f : preferred)
        if (Supports(codec, f))
            return f;
    for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (av_get_bytes_per_sample(*f) == av_get_bytes_per_sample(wanted))
            return *f;
    return codec.sample_fmts[0];
}

int ChooseSampleRate(const AVCodec& codec, int wanted) {
    if (!codec.supported_samplerates)
        return wanted;
    int best = codec.supported_samplerates[0];
    for (const int* r = codec.supported_samplerates; *r; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

// FFmpeg's matrix puts mono into stereo 3 dB down in each channel (a centre speaker's share):
// a mono source keeps its own level in both instead.
int KeepMonoLevel(SwrContext* swr, const AVChannelLayout& in, const AVChannelLayout& out) {
    if (in.nb_channels != 1 || out.nb_channels != 2)
        return 0;
    const double bothAtFullLevel[] = {1.0, 1.0};
    return swr_set_matrix(swr, bothAtFullLevel, 1);
}

// A layout that names no speakers gets the standard ones of its channel count (never FFmpeg's
// guess, which takes the third of three channels for an LFE); others stay.
void NameSpeakers(AVChannelLayout& layout) {
    if (layout.order != AV_CHANNEL_ORDER_UNSPEC)
        return;
    const int channels = layout.nb_channels;
    av_channel_layout_uninit(&layout);
    if (const uint64_t mask = Speakers::Standard(channels); mask != 0)
        av_channel_layout_from_mask(&layout, mask);
    else
        av_channel_layout_default(&layout, channels);
}

// The layout of `channels` channels whose speakers `mask` names in WAV order, else the standard
// one of that many channels.
void LayoutOf(AVChannelLayout& layout, int channels, uint64_t mask) {
    if (Speakers::Names(mask, channels) && av_channel_layout_from_mask(&layout, mask) == 0)
        return;
    layout.order = AV_CHANNEL_ORDER_UNSPEC;
    layout.nb_channels = channels;
    NameSpeakers(layout);
}

// The speakers of a native layout as a WAV channel mask; 0 for a layout of another order.
uint64_t MaskOf(const AVChannelLayout& layout) {
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

// The layout of `in` that an output holding only `held` takes (empty: any): a layout of more
// than two speakers named is fitted, others stay.
void FittedLayout(AVChannelLayout& out, const AVChannelLayout& in, std::span<const uint64_t> held) {
    const uint64_t mask = MaskOf(in);
    if (held.empty() || in.nb_channels <= 2 || !Speakers::Names(mask, in.nb_channels) ||
        av_channel_layout_from_mask(&out, Speakers::FitLayout(mask, held).mask) < 0)
        av_channel_layout_copy(&out, &in);
}

// Every mix of channels into others, to stereo or to another layout, is scaled so that no
// output sample exceeds the loudest input sample: the same for integer and float samples
// (FFmpeg scales only mixes into integers unless told).
int KeepMixWithinFullScale(SwrContext* swr) {
    return av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
}

// swr_build_matrix2 scales a square of this side, whatever the layouts.
constexpr size_t kMatrixSide = 64;

// The coefficients of each speaker of `from` in each channel of a layout of `outCount`, a row a
// channel: those of the speaker it is mixed as in `built`, FFmpeg's matrix from the layout `as`.
// Scaled as FFmpeg scales its own, so that no channel's coefficients add up beyond full scale.
std::vector<double> MatrixFor(uint64_t from, uint64_t as, const std::vector<double>& built,
                              size_t outCount) {
    const size_t inCount = size_t(std::popcount(from));
    std::vector<double> matrix(outCount * inCount);
    size_t c = 0;
    for (uint64_t bit = 1; bit != 0 && c < inCount; bit <<= 1) {
        if (!(from & bit))
            continue;
        const size_t column = size_t(std::popcount(as & (Speakers::FloorOf(bit) - 1)));
        for (size_t o = 0; o < outCount; ++o)
            matrix[o * inCount + c] = built[o * kMatrixSide + column];
        ++c;
    }
    double loudest = 0;
    for (size_t o = 0; o < outCount; ++o) {
        double sum = 0;
        for (size_t i = 0; i < inCount; ++i)
            sum += std::abs(matrix[o * inCount + i]);
        loudest = std::max(loudest, sum);
    }
    if (loudest > 1)
        for (double& m : matrix)
            m /= loudest;
    return matrix;
}

// The speakers of `in` mixed into `out` by FFmpeg's matrix for the layout they are mixed as
// (Speakers::MixedAs), where FFmpeg's own would refuse them or leave a speaker overhead out.
// Empty, or why they cannot be mixed.
std::string SetMixMatrix(SwrContext* swr, const AVChannelLayout& in, const AVChannelLayout& out) {
    const uint64_t from = MaskOf(in), to = MaskOf(out);
    if (in.nb_channels < 2 || from == 0 || to == 0 || from == to ||
        (Speakers::Mixable(from) && Speakers::MixedAs(from) == from))
        return {};
    const std::string cannot =
        "the source's speakers (" + LayoutName(from) + ") cannot be mixed into " + LayoutName(to);
    if (!Speakers::Mixable(from))
        return cannot + ", as some have no known place";
    AVChannelLayout as = {};
    av_channel_layout_from_mask(&as, Speakers::MixedAs(from));
    std::vector<double> built(kMatrixSide * kMatrixSide);
    const int error =
        swr_build_matrix2(&as, &out, M_SQRT1_2, M_SQRT1_2, 0, INT_MAX, 1, built.data(), kMatrixSide,
                          AV_MATRIX_ENCODING_NONE, nullptr);
    av_channel_layout_uninit(&as);
    if (error < 0)
        return cannot + " (" + ErrorText(error) + ")";
    const std::vector<double> matrix =
        MatrixFor(from, Speakers::MixedAs(from), built, size_t(out.nb_channels));
    return swr_set_matrix(swr, matrix.data(), in.nb_channels) < 0 ? cannot : std::string();
}

// TTA stores no speakers: FFmpeg 5.1's decoder guesses them (2.1 for three channels, none at
// all for five, which then decodes to nothing). Its streams are taken to name none.
bool StoresNoSpeakers(const AVCodecParameters& codec) {
    return codec.codec_id == AV_CODEC_ID_TTA;
}

// The channel count a TTA stream's header states (its extradata is the header).
int TtaHeaderChannels(const AVCodecParameters& codec) {
    constexpr int kChannelsAt = 6;
    if (codec.extradata_size < kChannelsAt + 2)
        return 0;
    return codec.extradata[kChannelsAt] | codec.extradata[kChannelsAt + 1] << 8;
}

// Reads the first audio stream of a file and decodes it frame by frame.
class Source {
public:
    explicit Source(const Control& control) : control_(control) {}

    // Called for every packet of the audio stream, before it is decoded.
    std::function<void(const AVPacket&)> onPacket;

    Result Open(const std::string& input) {
        AVFormatContext* in = nullptr;
        int error = avformat_open_input(&in, FileUrl(input).c_str(), nullptr, nullptr);
        if (error < 0)
            return Fail(error == AVERROR_INVALIDDATA ? Status::UnknownFormat
                                                     : Status::OpenInputFailed,
                        error);
        in_.reset(in);
        if ((error = avformat_find_stream_info(in, nullptr)) < 0)
            return Fail(Status::UnknownFormat, error);
        if (Result r = RefuseUndecodable(); !r)
            return r;
        const AVCodec* codec = nullptr;
        streamIndex_ = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex_ == AVERROR_DECODER_NOT_FOUND)
            return Fail(Status::NoDecoder);
        if (streamIndex_ < 0)
            return Fail(Status::UnknownFormat, streamIndex_);
        decoder_.reset(avcodec_alloc_context3(codec));
        packet_.reset(av_packet_alloc());
        if (!decoder_ || !packet_)
            return Fail(Status::DecodeFailed, AVERROR(ENOMEM));
        avcodec_parameters_to_context(decoder_.get(), in->streams[streamIndex_]->codecpar);
        // Without "explode" a failed check is only logged.
        if (control_.verifyChecksums)
            decoder_->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
        if ((error = avcodec_open2(decoder_.get(), codec, nullptr)) < 0)
            return Fail(Status::NoDecoder, error);
        if (decoder_->ch_layout.nb_channels <= 0 || decoder_->sample_rate <= 0)
            return Fail(Status::UnknownFormat);
        namesNone_ = StoresNoSpeakers(*in->streams[streamIndex_]->codecpar);
        if (namesNone_)
            decoder_->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        NameSpeakers(decoder_->ch_layout);
        return {};
    }

    // The next decoded frame into `frame`; `got` stays false at the end of the stream.
    Result Next(AVFrame* frame, bool& got) {
        got = false;
        for (;;) {
            int error = avcodec_receive_frame(decoder_.get(), frame);
            if (error == 0) {
                samplesDecoded_ += frame->nb_samples;
                got = true;
                // Some decoders learn the speakers only from the frames (AAC's from a channel
                // element); those of a stream that names none are named as at the start.
                if (namesNone_)
                    frame->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
                NameSpeakers(frame->ch_layout);
                return {};
            }
            if (error == AVERROR_EOF)
                return {};
            if (error == AVERROR_INVALIDDATA && !control_.verifyChecksums)
                continue;
            if (error == AVERROR_INVALIDDATA)
                return ChecksumFailure();
            if (error != AVERROR(EAGAIN))
                return Fail(Status::DecodeFailed, error);
            if (draining_)
                return {};
            if (Result r = Feed(); !r)
                return r;
        }
    }

    const AVCodecContext& Decoder() const { return *decoder_; }
    const AVFormatContext& Format() const { return *in_; }
    const AVStream& Stream() const { return *in_->streams[streamIndex_]; }
    int64_t SamplesDecoded() const { return samplesDecoded_; }

    // 0..1 of the input read, judged by `packet`.
    double Fraction(const AVPacket& packet) const {
        const AVStream& s = Stream();
        double fraction = 0;
        if (packet.pts != AV_NOPTS_VALUE && s.duration > 0) {
            int64_t start = s.start_time == AV_NOPTS_VALUE ? 0 : s.start_time;
            fraction = double(packet.pts - start) / double(s.duration);
        } else if (int64_t size = avio_size(in_->pb); size > 0) {
            fraction = double(avio_tell(in_->pb)) / double(size);
        }
        return std::clamp(fraction, 0.0, 1.0);
    }

private:
    // FFmpeg 5.1 decodes no TTA stream of five channels: its decoder names no speakers for them
    // and gives frames of no channels.
    Result RefuseUndecodable() const {
        for (unsigned i = 0; i < in_->nb_streams; ++i) {
            const AVCodecParameters& codec = *in_->streams[i]->codecpar;
            if (codec.codec_id == AV_CODEC_ID_TTA && TtaHeaderChannels(codec) == 5)
                return {Status::NoDecoder, "FFmpeg 5.1 decodes no TTA file of 5 channels"};
        }
        return {};
    }

    static Result ChecksumFailure() {
        return {Status::DecodeFailed, "the audio is damaged or fails the file's checksum"};
    }

    // Hands the decoder its next packet, or the end of the input.
    Result Feed() {
        for (;;) {
            if (control_.cancel && control_.cancel->load())
                return Fail(Status::Cancelled);
            int error = av_read_frame(in_.get(), packet_.get());
            if (error < 0) {
                // Like FFmpeg's own tool, a damaged tail ends the input instead of failing it.
                if (error != AVERROR_EOF && samplesDecoded_ == 0)
                    return Fail(Status::DecodeFailed, error);
                draining_ = true;
                error = avcodec_send_packet(decoder_.get(), nullptr);
                if (error < 0 && error != AVERROR_EOF)
                    return Fail(Status::DecodeFailed, error);
                return {};
            }
            if (packet_->stream_index != streamIndex_) {
                av_packet_unref(packet_.get());
                continue;
            }
            if (onPacket)
                onPacket(*packet_);
            error = avcodec_send_packet(decoder_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (error == AVERROR_INVALIDDATA && !control_.verifyChecksums)
                continue; // one damaged packet: go on with the next
            if (error == AVERROR_INVALIDDATA)
                return ChecksumFailure();
            if (error < 0)
                return Fail(Status::DecodeFailed, error);
            return {};
        }
    }

    const Control& control_;
    std::unique_ptr<AVFormatContext, InputDeleter> in_;
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    int streamIndex_ = -1;
    int64_t samplesDecoded_ = 0;
    bool draining_ = false;
    bool namesNone_ = false; // the stream stores no speakers: the decoder's are a guess
};

// The format of the samples a Sink is given.
struct InputFormat {
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int sampleRate = 0;
    const AVChannelLayout* layout = nullptr;
    int bitsPerRawSample = 0;
};

// Converts samples into an encoder's format, encodes them and writes the output file.
class Sink {
public:
    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    // An output not finished is removed.
    ~Sink() { Abandon(); }

    Result Open(const std::string& output, const EncodeSettings& settings,
                const InputFormat& input) {
        const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec.c_str());
        if (!codec || codec->type != AVMEDIA_TYPE_AUDIO)
            return Fail(Status::NoEncoder);
        path_ = output;
        const std::string url = FileUrl(output);
        AVFormatContext* out = nullptr;
        int error =
            avformat_alloc_output_context2(&out, nullptr, settings.container.c_str(), url.c_str());
        if (error < 0 || !out)
            return Fail(Status::NoEncoder, error);
        out_.reset(out);
        // No encoder signature in WAV files (some readers expect the data chunk right after
        // "fmt "), nor in TTA files (it becomes an APE tag that hides a copied ID3v2 tag).
        if (settings.container == "wav" || settings.container == "tta")
            out->flags |= AVFMT_FLAG_BITEXACT;
        if (Result r = OpenEncoder(settings, *codec, input); !r)
            return r;
        stream_ = avformat_new_stream(out, nullptr);
        if (!stream_)
            return Fail(Status::EncodeFailed, AVERROR(ENOMEM));
        avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
        stream_->time_base = encoder_->time_base;

        if (Result r = ConfigureResampler(input.format, input.sampleRate, *input.layout); !r)
            return r;
        fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels,
                                        frameSamples_));
        if (!fifo_)
            return Fail(Status::EncodeFailed, AVERROR(ENOMEM));

        if ((error = avio_open(&out->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0)
            return Fail(Status::CreateOutputFailed, error);
        created_ = true;
        if ((error = avformat_write_header(out, nullptr)) < 0)
            return Fail(Status::WriteFailed, error);
        return {};
    }

    // Takes decoded samples; their format may differ from the one the sink was opened with.
    Result Write(const AVFrame& decoded) {
        // Some decoders learn the true format only from the first frames (HE-AAC, for one).
        if (decoded.format != inFormat_ || decoded.sample_rate != inRate_ ||
            av_channel_layout_compare(&decoded.ch_layout, &inLayout_) != 0)
            if (Result r = ConfigureResampler(AVSampleFormat(decoded.format), decoded.sample_rate,
                                              decoded.ch_layout);
                !r)
                return r;
        return Convert(const_cast<const uint8_t**>(decoded.extended_data), decoded.nb_samples);
    }

    // Takes interleaved samples in the format the sink was opened with.
    Result Write(const uint8_t* interleaved, int samples) {
        const uint8_t* planes[] = {interleaved};
        return Convert(planes, samples);
    }

    // Encodes what is left, writes the trailer and closes the file.
    Result Finish() {
        if (Result r = Convert(nullptr, 0); !r)
            return r;
        if (Result r = EncodeQueued(true); !r)
            return r;
        if (Result r = EncodeFrame(nullptr); !r)
            return r;
        if (int error = av_write_trailer(out_.get()); error < 0)
            return Fail(Status::WriteFailed, error);
        if (int error = avio_closep(&out_->pb); error < 0)
            return Fail(Status::WriteFailed, error);
        created_ = false;
        return {};
    }

    // Closes and removes an output that was not finished.
    void Abandon() {
        av_channel_layout_uninit(&inLayout_);
        out_.reset();
        if (created_)
            std::remove(path_.c_str());
        created_ = false;
    }

    int64_t BytesWritten() const { return out_ && out_->pb ? avio_tell(out_->pb) : 0; }

private:
    Result OpenEncoder(const EncodeSettings& settings, const AVCodec& codec,
                       const InputFormat& input) {
        encoder_.reset(avcodec_alloc_context3(&codec));
        if (!encoder_)
            return Fail(Status::EncodeFailed, AVERROR(ENOMEM));
        AVCodecContext& e = *encoder_;
        e.sample_fmt = ChooseSampleFormat(codec, input.format);
        e.sample_rate =
            ChooseSampleRate(codec, settings.sampleRate ? settings.sampleRate : input.sampleRate);
        if (settings.channels && settings.channels != input.layout->nb_channels)
            av_channel_layout_default(&e.ch_layout, settings.channels);
        else
            FittedLayout(e.ch_layout, *input.layout, settings.layouts);
        e.time_base = {1, e.sample_rate};
        if (e.sample_fmt == input.format)
            e.bits_per_raw_sample = input.bitsPerRawSample;
        else if (IsFloat(input.format) && av_get_bytes_per_sample(e.sample_fmt) == 4)
            e.bits_per_raw_sample = 24;
        if (settings.bitRate > 0)
            e.bit_rate = settings.bitRate;
        else if (settings.bitRatePerChannel > 0)
            e.bit_rate = settings.bitRatePerChannel * e.ch_layout.nb_channels;
        if (settings.cutoffHz > 0)
            e.cutoff = settings.cutoffHz;
        if (out_->oformat->flags & AVFMT_GLOBALHEADER)
            e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int error = avcodec_open2(&e, &codec, nullptr); error < 0)
            return Fail(Status::BadSettings, error);
        frameSamples_ = e.frame_size;
        const bool fixedFrames =
            frameSamples_ > 0 && !(codec.capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        padLastFrame_ = fixedFrames && !(codec.capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        if (!fixedFrames)
            frameSamples_ = kChunkSamples;
        return {};
    }

    Result ConfigureResampler(AVSampleFormat format, int rate, const AVChannelLayout& layout) {
        AVChannelLayout in = {};
        av_channel_layout_copy(&in, &layout);
        NameSpeakers(in);
        SwrContext* swr = nullptr;
        int error = swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt,
                                        encoder_->sample_rate, &in, format, rate, 0, nullptr);
        resampler_.reset(swr);
        av_channel_layout_uninit(&inLayout_);
        inLayout_ = in;
        if (error >= 0)
            error = KeepMixWithinFullScale(swr);
        if (error >= 0)
            error = KeepMonoLevel(swr, in, encoder_->ch_layout);
        if (const std::string unmixed =
                error < 0 ? std::string() : SetMixMatrix(swr, in, encoder_->ch_layout);
            !unmixed.empty())
            return {Status::EncodeFailed, unmixed};
        if (error < 0 || (error = swr_init(swr)) < 0)
            return Fail(Status::BadSettings, error);
        inFormat_ = format;
        inRate_ = rate;
        return {};
    }

    // Converts samples into the encoder's format, queues them and encodes whole frames; null
    // input flushes the resampler.
    Result Convert(const uint8_t** in, int inSamples) {
        FramePtr converted(av_frame_alloc());
        converted->format = encoder_->sample_fmt;
        converted->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&converted->ch_layout, &encoder_->ch_layout);
        converted->nb_samples = swr_get_out_samples(resampler_.get(), inSamples);
        if (converted->nb_samples <= 0)
            return {};
        if (int error = av_frame_get_buffer(converted.get(), 0); error < 0)
            return Fail(Status::EncodeFailed, error);
        const int made = swr_convert(resampler_.get(), converted->extended_data,
                                     converted->nb_samples, in, inSamples);
        if (made < 0)
            return Fail(Status::EncodeFailed, made);
        if (made > 0 &&
            av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->extended_data),
                                made) < made)
            return Fail(Status::EncodeFailed, AVERROR(ENOMEM));
        return in ? EncodeQueued(false) : Result{};
    }

    Result EncodeQueued(bool last) {
        while (av_audio_fifo_size(fifo_.get()) >= frameSamples_ ||
               (last && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int samples = std::min(frameSamples_, av_audio_fifo_size(fifo_.get()));
            FramePtr frame(av_frame_alloc());
            frame->nb_samples = padLastFrame_ ? frameSamples_ : samples;
            frame->format = encoder_->sample_fmt;
            frame->sample_rate = encoder_->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
            if (int error = av_frame_get_buffer(frame.get(), 0); error < 0)
                return Fail(Status::EncodeFailed, error);
            if (frame->nb_samples > samples)
                av_samples_set_silence(frame->extended_data, samples, frame->nb_samples - samples,
                                       frame->ch_layout.nb_channels, encoder_->sample_fmt);
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data),
                               samples);
            frame->pts = nextPts_;
            nextPts_ += frame->nb_samples;
            if (Result r = EncodeFrame(frame.get()); !r)
                return r;
        }
        return {};
    }

    // A null frame drains the encoder.
    Result EncodeFrame(const AVFrame* frame) {
        int error = avcodec_send_frame(encoder_.get(), frame);
        if (error < 0)
            return Fail(Status::EncodeFailed, error);
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        for (;;) {
            error = avcodec_receive_packet(encoder_.get(), packet.get());
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
                return {};
            if (error < 0)
                return Fail(Status::EncodeFailed, error);
            av_packet_rescale_ts(packet.get(), encoder_->time_base, stream_->time_base);
            packet->stream_index = stream_->index;
            if ((error = av_interleaved_write_frame(out_.get(), packet.get())) < 0)
                return Fail(Status::WriteFailed, error);
        }
    }

    std::string path_;
    bool created_ = false;
    std::unique_ptr<AVFormatContext, OutputDeleter> out_;
    AVStream* stream_ = nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder_;
    std::unique_ptr<SwrContext, SwrDeleter> resampler_;
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE; // what the resampler takes
    int inRate_ = 0;
    AVChannelLayout inLayout_ = {};
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo_;
    int frameSamples_ = kChunkSamples;
    bool padLastFrame_ = false;
    int64_t nextPts_ = 0;
};

Result Transcode(const std::string& input, const std::string& output, EncodeSettings settings,
                 bool wavOutput, const Control& control) {
    Source source(control);
    if (Result r = source.Open(input); !r)
        return r;
    const AVCodecContext& decoder = source.Decoder();
    if (wavOutput)
        settings.codec = WavCodecFor(decoder);
    Sink sink;
    if (control.onProgress)
        source.onPacket = [&](const AVPacket& packet) {
            control.onProgress({source.Fraction(packet), sink.BytesWritten()});
        };
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return Fail(Status::DecodeFailed, AVERROR(ENOMEM));
    bool got = false;
    if (Result r = source.Next(frame.get(), got); !r)
        return r;
    // The output is laid out for the speakers of the first frame: some streams name them only
    // there (AAC's program configuration).
    if (Result r =
            sink.Open(output, settings,
                      {decoder.sample_fmt, decoder.sample_rate,
                       got ? &frame->ch_layout : &decoder.ch_layout, decoder.bits_per_raw_sample});
        !r)
        return r;
    while (got) {
        Result r = sink.Write(*frame);
        av_frame_unref(frame.get());
        if (!r)
            return r;
        if (r = source.Next(frame.get(), got); !r)
            return r;
    }
    if (source.SamplesDecoded() == 0)
        return {Status::DecodeFailed, "no audio could be decoded"};
    return sink.Finish();
}

} // namespace

Result DecodeToWav(const std::string& input, const std::string& outputWav, const Control& control) {
    EncodeSettings settings;
    settings.container = "wav";
    return Transcode(input, outputWav, settings, true, control);
}

Result Encode(const std::string& input, const std::string& output, const EncodeSettings& settings,
              const Control& control) {
    return Transcode(input, output, settings, false, control);
}

struct PcmDecoder::Impl {
    Control control; // nothing to report, nothing to cancel; checksums checked when asked
    Source source{control};
    FramePtr frame{av_frame_alloc()};
    std::unique_ptr<SwrContext, SwrDeleter> resampler;
    AVSampleFormat outFormat = AV_SAMPLE_FMT_S16;
    AVChannelLayout outLayout = {};
    int outRate = 0;
    int wantedRate = 0;            // 0: the file's own
    int maxChannels = 0;           // 0: the file's own
    std::vector<uint64_t> layouts; // those the output holds; empty: any
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    int inRate = 0;
    int inChannels = 0;
    std::vector<uint8_t> pending; // decoded bytes not yet read, from `pendingAt` on
    size_t pendingAt = 0;
    bool ended = false;
    bool errorReported = false;
    int64_t position = 0;
    Result error;

    ~Impl() { av_channel_layout_uninit(&outLayout); }

    int BlockAlign() const { return outLayout.nb_channels * av_get_bytes_per_sample(outFormat); }
    size_t Available() const { return pending.size() - pendingAt; }

    // Follows the decoder's format; the output keeps the rate and channels of the first frame.
    Result Configure(const AVFrame& decoded) {
        if (resampler)
            if (Result r = Convert(nullptr, 0); !r)
                return r;
        AVChannelLayout in = {};
        av_channel_layout_copy(&in, &decoded.ch_layout);
        NameSpeakers(in);
        if (!outLayout.nb_channels) {
            const bool mixDown = maxChannels > 0 && in.nb_channels > maxChannels;
            // Without named speakers there is no matrix to mix by.
            if (mixDown && in.order == AV_CHANNEL_ORDER_UNSPEC) {
                const int channels = in.nb_channels;
                av_channel_layout_uninit(&in);
                return {Status::DecodeFailed, std::to_string(channels) +
                                                  " channels in no known speaker layout cannot "
                                                  "be mixed down to " +
                                                  std::to_string(maxChannels)};
            }
            // FFmpeg's matrix for fewer channels keeps integer samples from clipping.
            if (mixDown)
                av_channel_layout_default(&outLayout, maxChannels);
            else
                FittedLayout(outLayout, in, layouts);
            outRate = wantedRate ? wantedRate : decoded.sample_rate;
        }
        SwrContext* swr = nullptr;
        int e =
            swr_alloc_set_opts2(&swr, &outLayout, outFormat, outRate, &in,
                                AVSampleFormat(decoded.format), decoded.sample_rate, 0, nullptr);
        resampler.reset(swr);
        const std::string unmixed = e < 0 ? std::string() : SetMixMatrix(swr, in, outLayout);
        av_channel_layout_uninit(&in);
        if (!unmixed.empty())
            return {Status::DecodeFailed, unmixed};
        if (e >= 0)
            e = KeepMixWithinFullScale(swr);
        if (e < 0 || (e = swr_init(swr)) < 0)
            return Fail(Status::DecodeFailed, e);
        inFormat = AVSampleFormat(decoded.format);
        inRate = decoded.sample_rate;
        inChannels = decoded.ch_layout.nb_channels;
        return {};
    }

    // Appends converted samples to `pending`; null input flushes the resampler.
    Result Convert(const uint8_t** in, int inSamples) {
        const int room = swr_get_out_samples(resampler.get(), inSamples);
        if (room <= 0)
            return {};
        pending.erase(pending.begin(), pending.begin() + ptrdiff_t(pendingAt));
        pendingAt = 0;
        const size_t before = pending.size();
        pending.resize(before + size_t(room) * BlockAlign());
        uint8_t* out = pending.data() + before;
        const int made = swr_convert(resampler.get(), &out, room, in, inSamples);
        pending.resize(before + size_t(std::max(made, 0)) * BlockAlign());
        return made < 0 ? Fail(Status::DecodeFailed, made) : Result{};
    }

    // Decodes one more frame into `pending`, or finds the end.
    Result DecodeMore() {
        bool got = false;
        Result r = source.Next(frame.get(), got);
        if (r && !got) {
            ended = true;
            return resampler ? Convert(nullptr, 0) : Result{};
        }
        if (r && (!resampler || frame->format != inFormat || frame->sample_rate != inRate ||
                  frame->ch_layout.nb_channels != inChannels))
            r = Configure(*frame);
        if (r)
            r = Convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        av_frame_unref(frame.get());
        return r;
    }
};

PcmDecoder::PcmDecoder() : impl_(std::make_unique<Impl>()) {}
PcmDecoder::~PcmDecoder() = default;

Result PcmDecoder::Open(const std::string& input, int bits, int sampleRate, bool verifyChecksums,
                        int maxChannels, std::span<const uint64_t> layouts) {
    Impl& d = *impl_;
    d.control.verifyChecksums = verifyChecksums;
    d.maxChannels = maxChannels;
    d.layouts.assign(layouts.begin(), layouts.end());
    d.outFormat = bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 32 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
    d.wantedRate = std::max(sampleRate, 0);
    if (!d.frame)
        return d.error = Fail(Status::DecodeFailed, AVERROR(ENOMEM));
    if (Result r = d.source.Open(input); !r)
        return d.error = r;
    while (!d.ended && d.source.SamplesDecoded() == 0)
        if (Result r = d.DecodeMore(); !r)
            return d.error = r;
    if (d.source.SamplesDecoded() == 0)
        return d.error = {Status::DecodeFailed, "no audio could be decoded"};
    return {};
}

std::string PcmDecoder::ContainerName() const {
    const AVInputFormat* format = impl_->source.Format().iformat;
    return format && format->name ? format->name : "";
}

int PcmDecoder::Channels() const {
    return impl_->outLayout.nb_channels;
}

uint64_t PcmDecoder::ChannelMask() const {
    return MaskOf(impl_->outLayout);
}

int PcmDecoder::SampleRate() const {
    return impl_->outRate;
}

int PcmDecoder::Bits() const {
    return av_get_bytes_per_sample(impl_->outFormat) * 8;
}

int64_t PcmDecoder::LengthBytes() const {
    const AVStream& s = impl_->source.Stream();
    double seconds = -1;
    if (s.duration > 0 && s.duration != AV_NOPTS_VALUE)
        seconds = double(s.duration) * av_q2d(s.time_base);
    else if (int64_t d = impl_->source.Format().duration; d > 0 && d != AV_NOPTS_VALUE)
        seconds = double(d) / AV_TIME_BASE;
    if (seconds < 0)
        return -1;
    return std::llround(seconds * SampleRate()) * BlockAlign();
}

int64_t PcmDecoder::PositionBytes() const {
    return impl_->position;
}

bool PcmDecoder::Active() {
    Impl& d = *impl_;
    while (d.Available() == 0 && !d.ended && d.error)
        if (Result r = d.DecodeMore(); !r)
            d.error = r;
    return d.Available() > 0 || (!d.error && !d.errorReported);
}

int64_t PcmDecoder::Read(uint8_t* buffer, int64_t size) {
    Impl& d = *impl_;
    while (int64_t(d.Available()) < size && !d.ended && d.error)
        if (Result r = d.DecodeMore(); !r)
            d.error = r;
    const int64_t n = std::min<int64_t>(size, int64_t(d.Available()));
    if (n == 0 && !d.error) {
        d.errorReported = true;
        return -1;
    }
    std::copy_n(d.pending.data() + d.pendingAt, n, buffer);
    d.pendingAt += size_t(n);
    d.position += n;
    return n;
}

const Result& PcmDecoder::Error() const {
    return impl_->error;
}

Result ProbeFormat(const std::string& input, PcmFormat& format) {
    Control control;
    Source source(control);
    if (Result r = source.Open(input); !r)
        return r;
    const AVCodecContext& decoder = source.Decoder();
    format.sampleRate = decoder.sample_rate;
    format.channels = decoder.ch_layout.nb_channels;
    format.channelMask = MaskOf(decoder.ch_layout);
    // The first frame names the speakers where the stream's header does not (AAC's program
    // configuration).
    FramePtr frame(av_frame_alloc());
    bool got = false;
    if (frame && source.Next(frame.get(), got) && got &&
        frame->ch_layout.nb_channels == format.channels)
        format.channelMask = MaskOf(frame->ch_layout);
    switch (av_get_packed_sample_fmt(decoder.sample_fmt)) {
    case AV_SAMPLE_FMT_U8:
        format.type = SampleType::Unsigned8;
        break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64: {
        const int raw = decoder.bits_per_raw_sample;
        format.type = raw > 0 && raw <= 16    ? SampleType::Signed16
                      : raw > 16 && raw <= 24 ? SampleType::Signed24
                                              : SampleType::Signed32;
        break;
    }
    case AV_SAMPLE_FMT_FLT:
        format.type = SampleType::Float32;
        break;
    case AV_SAMPLE_FMT_DBL:
        format.type = SampleType::Float64;
        break;
    default:
        format.type = SampleType::Signed16;
    }
    return {};
}

std::string LayoutName(uint64_t mask) {
    AVChannelLayout layout = {};
    char name[128] = {};
    if (av_channel_layout_from_mask(&layout, mask) < 0 ||
        av_channel_layout_describe(&layout, name, sizeof name) < 0)
        return std::to_string(std::popcount(mask)) + " channels";
    return name;
}

int PcmFormat::BytesPerSample() const {
    switch (type) {
    case SampleType::Unsigned8:
        return 1;
    case SampleType::Signed16:
        return 2;
    case SampleType::Signed24:
        return 3;
    case SampleType::Signed32:
    case SampleType::Float32:
        return 4;
    case SampleType::Float64:
        return 8;
    }
    return 0;
}

namespace {

// Packed 24-bit samples have no FFmpeg format: they travel as 32-bit ones.
AVSampleFormat SampleFormatOf(SampleType type) {
    switch (type) {
    case SampleType::Unsigned8:
        return AV_SAMPLE_FMT_U8;
    case SampleType::Signed16:
        return AV_SAMPLE_FMT_S16;
    case SampleType::Signed24:
    case SampleType::Signed32:
        return AV_SAMPLE_FMT_S32;
    case SampleType::Float32:
        return AV_SAMPLE_FMT_FLT;
    case SampleType::Float64:
        return AV_SAMPLE_FMT_DBL;
    }
    return AV_SAMPLE_FMT_NONE;
}

} // namespace

struct PcmEncoder::Impl {
    Sink sink;
    PcmFormat format;
    std::vector<uint8_t> pending; // bytes of a sample frame not complete yet
    std::vector<int32_t> widened; // 24-bit samples as 32-bit ones
    bool open = false;

    int FrameBytes() const { return format.channels * format.BytesPerSample(); }

    Result WriteFrames(const uint8_t* data, int frames) {
        if (format.type != SampleType::Signed24)
            return sink.Write(data, frames);
        widened.resize(size_t(frames) * format.channels);
        for (size_t i = 0; i < widened.size(); ++i, data += 3)
            widened[i] =
                int32_t(uint32_t(data[0]) << 8 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 24);
        return sink.Write(reinterpret_cast<const uint8_t*>(widened.data()), frames);
    }
};

PcmEncoder::PcmEncoder() : impl_(std::make_unique<Impl>()) {}
PcmEncoder::~PcmEncoder() = default;

Result PcmEncoder::Open(const std::string& output, const EncodeSettings& settings,
                        const PcmFormat& input) {
    Impl& e = *impl_;
    if (input.channels <= 0 || input.sampleRate <= 0 || input.BytesPerSample() == 0)
        return {Status::BadSettings, "unsupported sample format"};
    e.format = input;
    AVChannelLayout layout = {};
    LayoutOf(layout, input.channels, input.channelMask);
    Result r = e.sink.Open(output, settings,
                           {SampleFormatOf(input.type), input.sampleRate, &layout,
                            input.type == SampleType::Signed24 ? 24 : 0});
    av_channel_layout_uninit(&layout);
    e.open = bool(r);
    return r;
}

Result PcmEncoder::Write(const uint8_t* data, size_t bytes) {
    Impl& e = *impl_;
    if (!e.open)
        return {Status::EncodeFailed, "the encoder is not open"};
    const size_t frameBytes = size_t(e.FrameBytes());
    if (!e.pending.empty()) {
        const size_t take = std::min(bytes, frameBytes - e.pending.size());
        e.pending.insert(e.pending.end(), data, data + take);
        data += take;
        bytes -= take;
        if (e.pending.size() < frameBytes)
            return {};
        Result r = e.WriteFrames(e.pending.data(), 1);
        e.pending.clear();
        if (!r)
            return r;
    }
    const size_t frames = bytes / frameBytes;
    // In slices, so that a frame count always fits the library's int.
    for (size_t done = 0; done < frames;) {
        const int slice = int(std::min<size_t>(frames - done, 1 << 16));
        if (Result r = e.WriteFrames(data + done * frameBytes, slice); !r)
            return r;
        done += size_t(slice);
    }
    e.pending.assign(data + frames * frameBytes, data + bytes);
    return {};
}

Result PcmEncoder::Finish() {
    Impl& e = *impl_;
    if (!e.open)
        return {Status::EncodeFailed, "the encoder is not open"};
    e.open = false;
    return e.sink.Finish();
}

const char* StatusText(Status status) {
    switch (status) {
    case Status::Ok:
        return "done";
    case Status::Cancelled:
        return "stopped";
    case Status::OpenInputFailed:
        return "the input file could not be opened";
    case Status::UnknownFormat:
        return "the input file's format is not recognised";
    case Status::NoDecoder:
        return "no decoder for the input file's codec";
    case Status::NoEncoder:
        return "no such encoder or container";
    case Status::BadSettings:
        return "the encoder does not accept these settings";
    case Status::CreateOutputFailed:
        return "the output file could not be created";
    case Status::DecodeFailed:
        return "decoding failed";
    case Status::EncodeFailed:
        return "encoding failed";
    case Status::WriteFailed:
        return "writing the output file failed";
    }
    return "unknown error";
}

} // namespace AudioCodec
