/*
 * Converts one audio file into another with FFmpeg. The input is demuxed, its best audio stream
 * decoded, resampled into the encoder's format and rate, queued in a FIFO and cut into frames the
 * encoder accepts, then encoded and muxed. A Transcoder holds every context for one run; Run opens
 * the input, then the output, then pumps packets, and each step starts only when the one before
 * succeeded. When a run fails after the output file was created, the partial file is deleted.
 * DecodeToWav and Encode each build a fresh Transcoder.
 */
#include "platform/AudioCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace AudioCodec {
namespace {

// Each deleter releases an FFmpeg object with its matching free call; functions that take a
// pointer to a pointer null only the deleter's local copy.
struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        // The IO context is a field of the format context, so it is closed before the context is
        // freed.
        avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Samples handed to a codec that takes any frame size (PCM).
constexpr int kChunkSamples = 4096;

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// An error of 0 means there is no library code, so the message stays empty.
Result Fail(Status status, int error = 0) {
    return {status, error ? ErrorText(error) : std::string()};
}

// The "file:" protocol keeps FFmpeg from reading "a:b.wav" as a URL of protocol "a".
std::string FileUrl(const std::string& path) {
    return "file:" + path;
}

bool IsFloat(AVSampleFormat format) {
    // Packing first makes planar float and double count as float too.
    format = av_get_packed_sample_fmt(format);
    return format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_DBL;
}

// The WAV sample codec that keeps what the decoder delivers.
const char* WavCodecFor(const AVCodecContext& decoder) {
    // Planar formats are folded into packed ones first. S32 keeps the decoder's stated depth: 1 to
    // 16 bits gives pcm_s16le, 24 gives pcm_s24le, and 0 or 32 gives pcm_s32le. Any other format,
    // float included, is written as 16-bit, and the resampler converts to it.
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
    // The list ends with AV_SAMPLE_FMT_NONE; the caller must check that the list exists.
    for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == format)
            return true;
    return false;
}

// The decoder's own format when the encoder takes it, else the closest the encoder has.
AVSampleFormat ChooseSampleFormat(const AVCodec& codec, AVSampleFormat wanted) {
    // An encoder that declares no formats is handed the decoder's format unchanged.
    if (!codec.sample_fmts)
        return wanted;
    // Tried in order: the exact format, then its packed and planar forms. For example, wanted FLTP
    // with an encoder that takes only FLT gives FLT.
    std::vector<AVSampleFormat> preferred = {wanted, av_get_packed_sample_fmt(wanted),
                                             av_get_planar_sample_fmt(wanted)};
    if (IsFloat(wanted))
        preferred.insert(preferred.end(), {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P});
    for (AVSampleFormat f : preferred)
        if (Supports(codec, f))
            return f;
    // Next comes any format of the same sample width: wanted S32 with an encoder that takes only
    // FLT gives FLT, since both are 4 bytes.
    for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (av_get_bytes_per_sample(*f) == av_get_bytes_per_sample(wanted))
            return *f;
    return codec.sample_fmts[0];
}

int ChooseSampleRate(const AVCodec& codec, int wanted) {
    if (!codec.supported_samplerates)
        return wanted;
    // Picks the listed rate nearest the wanted one, and the earlier rate on a tie. For 44100 from
    // a list of 48000 and 32000, the distances 3900 and 12100 give 48000. The list ends with 0.
    int best = codec.supported_samplerates[0];
    for (const int* r = codec.supported_samplerates; *r; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

// Used once per conversion: the object's fields carry the state that the open steps set up and
// that Pump, Decode, Convert, EncodeQueued and EncodeFrame share.
class Transcoder {
public:
    // Only a reference to control is kept, so the Control must outlive the Transcoder.
    explicit Transcoder(const Control& control) : control_(control) {}

    Result Run(const std::string& input, const std::string& output, EncodeSettings settings,
               bool wavOutput) {
        Result result = OpenInput(input);
        // For WAV output the codec can only be chosen once the decoder is open, because it follows
        // the decoder's sample format.
        if (result && wavOutput)
            settings.codec = WavCodecFor(*decoder_);
        if (result)
            result = OpenOutput(output, settings);
        if (result)
            result = Pump();
        // outputCreated_ is set only once avio_open succeeds. Releasing out_ closes the file
        // before std::remove deletes it; failures before that point leave no file behind.
        if (!result && outputCreated_) {
            out_.reset();
            std::remove(output.c_str());
        }
        return result;
    }

private:
    Result OpenInput(const std::string& input) {
        AVFormatContext* in = nullptr;
        int error = avformat_open_input(&in, FileUrl(input).c_str(), nullptr, nullptr);
        if (error < 0)
            return Fail(error == AVERROR_INVALIDDATA ? Status::UnknownFormat
                                                     : Status::OpenInputFailed,
                        error);
        // in_ takes ownership only after success, because avformat_open_input frees the context
        // itself when it fails.
        in_.reset(in);
        if ((error = avformat_find_stream_info(in, nullptr)) < 0)
            return Fail(Status::UnknownFormat, error);
        const AVCodec* codec = nullptr;
        streamIndex_ = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        // This code means an audio stream exists but no decoder for it does.
        if (streamIndex_ == AVERROR_DECODER_NOT_FOUND)
            return Fail(Status::NoDecoder);
        if (streamIndex_ < 0)
            return Fail(Status::UnknownFormat, streamIndex_);
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_)
            return Fail(Status::DecodeFailed, AVERROR(ENOMEM));
        avcodec_parameters_to_context(decoder_.get(), in->streams[streamIndex_]->codecpar);
        if ((error = avcodec_open2(decoder_.get(), codec, nullptr)) < 0)
            return Fail(Status::NoDecoder, error);
        // A stream with no channels or no rate cannot be resampled or encoded.
        if (decoder_->ch_layout.nb_channels <= 0 || decoder_->sample_rate <= 0)
            return Fail(Status::UnknownFormat);
        // An unspecified channel order is replaced by the default layout for that count, so the
        // resampler and encoder get a named layout: 2 channels become stereo.
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            int channels = decoder_->ch_layout.nb_channels;
            av_channel_layout_uninit(&decoder_->ch_layout);
            av_channel_layout_default(&decoder_->ch_layout, channels);
        }
        return {};
    }

    // Must run after OpenOutput has set out_, because it reads the container's flags.
    Result OpenEncoder(const EncodeSettings& settings, const AVCodec& codec) {
        encoder_.reset(avcodec_alloc_context3(&codec));
        if (!encoder_)
            return Fail(Status::EncodeFailed, AVERROR(ENOMEM));
        AVCodecContext& e = *encoder_;
        e.sample_fmt = ChooseSampleFormat(codec, decoder_->sample_fmt);
        // A sampleRate of 0 keeps the decoder's rate, which is then moved to the nearest rate the
        // encoder lists.
        e.sample_rate = ChooseSampleRate(codec, settings.sampleRate ? settings.sampleRate
                                                                    : decoder_->sample_rate);
        // A channel count of 0, or the decoder's own count, keeps the decoder's layout; any other
        // count gets that count's default layout and is remixed by the resampler.
        if (settings.channels && settings.channels != decoder_->ch_layout.nb_channels)
            av_channel_layout_default(&e.ch_layout, settings.channels);
        else
            av_channel_layout_copy(&e.ch_layout, &decoder_->ch_layout);
        // A time base of 1/rate makes a pts count samples, which is how nextPts_ advances.
        e.time_base = {1, e.sample_rate};
        // The raw depth carries over only while the sample format is unchanged.
        if (e.sample_fmt == decoder_->sample_fmt)
            e.bits_per_raw_sample = decoder_->bits_per_raw_sample;
        // A total bit rate wins over a per-channel one: 96000 per channel with 2 channels gives
        // 192000.
        if (settings.bitRate > 0)
            e.bit_rate = settings.bitRate;
        else if (settings.bitRatePerChannel > 0)
            e.bit_rate = settings.bitRatePerChannel * e.ch_layout.nb_channels;
        if (settings.cutoffHz > 0)
            e.cutoff = settings.cutoffHz;
        // Containers that keep codec headers globally get them as extradata rather than in each
        // packet.
        if (out_->oformat->flags & AVFMT_GLOBALHEADER)
            e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int error = avcodec_open2(&e, &codec, nullptr); error < 0)
            return Fail(Status::BadSettings, error);
        // frame_size is known only after the encoder is open. A codec with a fixed size gets
        // frames of exactly that size; if it also refuses a short last frame, the tail is padded.
        // Codecs with any frame size get 4096-sample chunks.
        frameSamples_ = e.frame_size;
        fixedFrames_ =
            frameSamples_ > 0 && !(codec.capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        padLastFrame_ = fixedFrames_ && !(codec.capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        if (!fixedFrames_)
            frameSamples_ = kChunkSamples;
        return {};
    }

    // Everything that can fail on settings runs before avio_open, so a bad setting never creates
    // the output file.
    Result OpenOutput(const std::string& output, const EncodeSettings& settings) {
        const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec.c_str());
        if (!codec || codec->type != AVMEDIA_TYPE_AUDIO)
            return Fail(Status::NoEncoder);
        const std::string url = FileUrl(output);
        AVFormatContext* out = nullptr;
        int error =
            avformat_alloc_output_context2(&out, nullptr, settings.container.c_str(), url.c_str());
        if (error < 0 || !out)
            return Fail(Status::NoEncoder, error);
        out_.reset(out);
        // No encoder signature in WAV files: some readers expect the data chunk right after "fmt ".
        if (settings.container == "wav")
            out->flags |= AVFMT_FLAG_BITEXACT;
        if (Result r = OpenEncoder(settings, *codec); !r)
            return r;
        stream_ = avformat_new_stream(out, nullptr);
        if (!stream_)
            return Fail(Status::EncodeFailed, AVERROR(ENOMEM));
        // Stream parameters come from the opened encoder, extradata included.
        avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
        stream_->time_base = encoder_->time_base;

        // Set up from the decoder's declared format; Convert rebuilds the resampler if frames turn
        // out different.
        if (Result r = ConfigureResampler(decoder_->sample_fmt, decoder_->sample_rate,
                                          decoder_->ch_layout.nb_channels);
            !r)
            return r;
        // The FIFO starts at one frame's capacity, and av_audio_fifo_write grows it as needed.
        fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels,
                                        frameSamples_));
        if (!fifo_)
            return Fail(Status::EncodeFailed, AVERROR(ENOMEM));

        if ((error = avio_open(&out->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0)
            return Fail(Status::CreateOutputFailed, error);
        // Set before the header is written, so a header failure also deletes the file.
        outputCreated_ = true;
        if ((error = avformat_write_header(out, nullptr)) < 0)
            return Fail(Status::WriteFailed, error);
        return {};
    }

    // The cancel flag is optional and is checked once per packet read.
    bool Cancelled() const { return control_.cancel && control_.cancel->load(); }

    void ReportProgress(const AVPacket& packet) {
        if (!control_.onProgress)
            return;
        const AVStream& s = *in_->streams[streamIndex_];
        double fraction = 0;
        // Progress is the packet's time past the stream start over the stream's duration, both in
        // the stream's time base: start 0, duration 1000 and pts 250 give 0.25. Without those, it
        // is the input's read position over its byte size; otherwise 0. The bytes written so far
        // go along with it.
        if (packet.pts != AV_NOPTS_VALUE && s.duration > 0) {
            int64_t start = s.start_time == AV_NOPTS_VALUE ? 0 : s.start_time;
            fraction = double(packet.pts - start) / double(s.duration);
        } else if (int64_t size = avio_size(in_->pb); size > 0) {
            fraction = double(avio_tell(in_->pb)) / double(size);
        }
        control_.onProgress({std::clamp(fraction, 0.0, 1.0), avio_tell(out_->pb)});
    }

    Result Pump() {
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        if (!packet)
            return Fail(Status::DecodeFailed, AVERROR(ENOMEM));
        // Packets of other streams are read and dropped. Once the input ends, each stage is
        // flushed in order: decoder, resampler, FIFO (short last frame included), encoder. Only
        // then are the trailer written and the file closed.
        for (;;) {
            if (Cancelled())
                return Fail(Status::Cancelled);
            int error = av_read_frame(in_.get(), packet.get());
            if (error < 0) {
                // Like FFmpeg's own tool, a damaged tail ends the input instead of failing it.
                if (error != AVERROR_EOF && samplesDecoded_ == 0)
                    return Fail(Status::DecodeFailed, error);
                break;
            }
            Result r;
            if (packet->stream_index == streamIndex_) {
                ReportProgress(*packet);
                r = Decode(packet.get());
            }
            // av_read_frame gives a new reference each time, so the packet is released before it
            // is reused, even on failure.
            av_packet_unref(packet.get());
            if (!r)
                return r;
        }
        if (Result r = Decode(nullptr); !r)
            return r;
        // For example, an input whose every packet was damaged.
        if (samplesDecoded_ == 0)
            return {Status::DecodeFailed, "no audio could be decoded"};
        // A null frame makes the resampler release the samples it still holds back.
        if (Result r = Convert(nullptr); !r)
            return r;
        if (Result r = EncodeQueued(true); !r)
            return r;
        if (Result r = EncodeFrame(nullptr); !r)
            return r;
        if (int error = av_write_trailer(out_.get()); error < 0)
            return Fail(Status::WriteFailed, error);
        // Closing here reports errors from the final flush; avio_closep also nulls pb, so the
        // deleter does not close it again.
        if (int error = avio_closep(&out_->pb); error < 0)
            return Fail(Status::WriteFailed, error);
        return {};
    }

    // A null packet drains the decoder.
    Result Decode(const AVPacket* packet) {
        int error = avcodec_send_packet(decoder_.get(), packet);
        // EOF on send means the decoder is already draining, so the remaining frames are still
        // collected.
        if (error == AVERROR_INVALIDDATA)
            return {}; // one damaged packet: go on with the next
        if (error < 0 && error != AVERROR_EOF)
            return Fail(Status::DecodeFailed, error);
        FramePtr frame(av_frame_alloc());
        for (;;) {
            // Collects every frame the decoder has ready; EAGAIN means it needs more input, and
            // EOF means it is fully drained.
            error = avcodec_receive_frame(decoder_.get(), frame.get());
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
                return {};
            if (error == AVERROR_INVALIDDATA)
                continue;
            if (error < 0)
                return Fail(Status::DecodeFailed, error);
            // Counts decoded samples before conversion; Pump uses the count to tell a damaged tail
            // from input that is bad as a whole.
            samplesDecoded_ += frame->nb_samples;
            Result r = Convert(frame.get());
            av_frame_unref(frame.get());
            // Whole frames are encoded after each decoded frame, so the FIFO holds less than one
            // frame between packets.
            if (r)
                r = EncodeQueued(false);
            if (!r)
                return r;
        }
    }

    // Converts decoded samples into the encoder's format and queues them; null flushes.
    Result ConfigureResampler(AVSampleFormat format, int rate, int channels) {
        AVChannelLayout layout = {};
        // The decoder's layout, with its channel order, is kept when the count matches; otherwise
        // that count's default layout is used.
        if (channels == decoder_->ch_layout.nb_channels)
            av_channel_layout_copy(&layout, &decoder_->ch_layout);
        else
            av_channel_layout_default(&layout, channels);
        SwrContext* swr = nullptr;
        // Builds a resampler from the given input to the encoder's layout, format and rate; it
        // remixes when the channel counts differ.
        int error = swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt,
                                        encoder_->sample_rate, &layout, format, rate, 0, nullptr);
        // swr_alloc_set_opts2 keeps its own copy, so the local layout is freed at once.
        av_channel_layout_uninit(&layout);
        // reset frees the previous resampler, if any.
        resampler_.reset(swr);
        // If allocation failed, swr_init is skipped by the short-circuit.
        if (error < 0 || (error = swr_init(swr)) < 0)
            return Fail(Status::BadSettings, error);
        // Remembered so that Convert can see when a frame's format, rate or channel count differs.
        inFormat_ = format;
        inRate_ = rate;
        inChannels_ = channels;
        return {};
    }

    Result Convert(const AVFrame* decoded) {
        // Some decoders learn the true format only from the first frames (HE-AAC, for one).
        if (decoded && (decoded->format != inFormat_ || decoded->sample_rate != inRate_ ||
                        decoded->ch_layout.nb_channels != inChannels_))
            if (Result r = ConfigureResampler(AVSampleFormat(decoded->format), decoded->sample_rate,
                                              decoded->ch_layout.nb_channels);
                !r)
                return r;
        // A null frame gives 0 input samples, which flushes. swr_get_out_samples gives an upper
        // bound covering the input plus buffered samples: 1024 samples from 44100 to 48000 Hz give
        // about 1115 plus what is held back.
        const int inSamples = decoded ? decoded->nb_samples : 0;
        FramePtr converted(av_frame_alloc());
        converted->format = encoder_->sample_fmt;
        converted->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&converted->ch_layout, &encoder_->ch_layout);
        converted->nb_samples = swr_get_out_samples(resampler_.get(), inSamples);
        // Nothing to output, as on a flush with an empty buffer.
        if (converted->nb_samples <= 0)
            return {};
        if (int error = av_frame_get_buffer(converted.get(), 0); error < 0)
            return Fail(Status::EncodeFailed, error);
        const int made = swr_convert(
            resampler_.get(), converted->extended_data, converted->nb_samples,
            decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, inSamples);
        if (made < 0)
            return Fail(Status::EncodeFailed, made);
        // The resampler may produce fewer samples than the bound.
        converted->nb_samples = made;
        // A short FIFO write means its buffer could not grow.
        if (converted->nb_samples > 0 &&
            av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->extended_data),
                                converted->nb_samples) < converted->nb_samples)
            return Fail(Status::EncodeFailed, AVERROR(ENOMEM));
        return {};
    }

    Result EncodeQueued(bool last) {
        // Takes whole frames while the FIFO holds one, and on the last call also the remainder.
        // With frames of 1024 and 2500 samples queued, two frames go out and 452 stay. The last
        // call sends those 452, padded with silence to 1024 when padLastFrame_ is set.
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
            // pts counts samples sent, padding included, matching the 1/rate time base.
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
            // Writes every packet the encoder has ready, rescaled from the encoder's time base to
            // the stream's, which writing the header may have changed.
            error = avcodec_receive_packet(encoder_.get(), packet.get());
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
                return {};
            if (error < 0)
                return Fail(Status::EncodeFailed, error);
            av_packet_rescale_ts(packet.get(), encoder_->time_base, stream_->time_base);
            packet->stream_index = stream_->index;
            // av_interleaved_write_frame takes the packet's data and blanks the packet, so it can
            // be received into again.
            if ((error = av_interleaved_write_frame(out_.get(), packet.get())) < 0)
                return Fail(Status::WriteFailed, error);
        }
    }

    const Control& control_;
    std::unique_ptr<AVFormatContext, InputDeleter> in_;
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder_;
    int streamIndex_ = -1;
    std::unique_ptr<AVFormatContext, OutputDeleter> out_;
    // Owned by out_ and freed with it.
    AVStream* stream_ = nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder_;
    std::unique_ptr<SwrContext, SwrDeleter> resampler_;
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE; // what the resampler takes
    int inRate_ = 0;
    int inChannels_ = 0;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo_;
    // Samples per encoded frame: the encoder's fixed size, or 4096 when it takes any size.
    int frameSamples_ = kChunkSamples;
    bool fixedFrames_ = false;
    bool padLastFrame_ = false;
    // Next frame's pts, in samples.
    int64_t nextPts_ = 0;
    int64_t samplesDecoded_ = 0;
    bool outputCreated_ = false;
};

} // namespace

// The codec stays unset here; Run takes it from the decoder's sample format.
Result DecodeToWav(const std::string& input, const std::string& outputWav, const Control& control) {
    EncodeSettings settings;
    settings.container = "wav";
    return Transcoder(control).Run(input, outputWav, settings, true);
}

// settings is passed by value, so Run may change its copy without touching the caller's.
Result Encode(const std::string& input, const std::string& output, const EncodeSettings& settings,
              const Control& control) {
    return Transcoder(control).Run(input, output, settings, false);
}

// Fixed English text per status; any value outside the listed ones gives "unknown error".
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
