#pragma once

// Decoding and encoding of whole audio files through the FFmpeg libraries. Plain C++, no Qt:
// the Plugins tools and the in-process WMA work share it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace AudioCodec {

enum class Status {
    Ok,
    Cancelled,          // the cancel flag was raised
    OpenInputFailed,    // the input file cannot be opened or read
    UnknownFormat,      // the input holds no audio stream FFmpeg recognises
    NoDecoder,          // FFmpeg has no decoder for the input's codec
    NoEncoder,          // FFmpeg has no encoder or muxer of the name asked for
    BadSettings,        // the encoder refused the sample format, rate or bit rate
    CreateOutputFailed, // the output file cannot be created
    DecodeFailed,
    EncodeFailed,
    WriteFailed,
};

struct Progress {
    double fraction = 0;      // 0..1 of the input read so far
    int64_t bytesWritten = 0; // size of the output so far
};

struct Control {
    std::function<void(const Progress&)> onProgress; // called once per input packet; may be empty
    const std::atomic<bool>* cancel = nullptr;       // checked once per input packet
    // The decoder checks the checksums the format carries (Monkey's Audio's frame CRCs), and
    // samples that fail them fail the decoding instead of being passed on.
    bool verifyChecksums = false;
};

struct Result {
    Status status = Status::Ok;
    std::string message; // FFmpeg's own explanation, when it gave one
    explicit operator bool() const { return status == Status::Ok; }
};

struct EncodeSettings {
    std::string codec;             // FFmpeg encoder name: "tta", "aac", "wmav2", "pcm_s16le"...
    std::string container;         // FFmpeg muxer name: "tta", "adts", "mp4", "asf", "wav"...
    int64_t bitRate = 0;           // bit/s; 0 leaves the encoder's default
    int64_t bitRatePerChannel = 0; // bit/s for each output channel, used when bitRate is 0
    int cutoffHz = 0;              // encoder bandwidth; 0 leaves the encoder's default
    int sampleRate = 0;            // 0 keeps the input's
    int channels = 0;              // 0 keeps the input's
    // The speaker layouts (WAV channel masks) the output names; empty: any. A source of more
    // than two speakers in another layout goes into the one Speakers::FitLayout picks.
    std::vector<uint64_t> layouts;
};

// Every decoding names the speakers of a stream that names none (a WAV without a channel mask,
// TTA, which stores none) as FLAC and Vorbis do for that many channels (Speakers::Standard).

// Decodes the first audio stream of any file FFmpeg reads into a PCM WAV file: 8-bit input stays
// 8-bit, 24-bit and 32-bit integer input keep their width, everything else becomes 16-bit.
Result DecodeToWav(const std::string& input, const std::string& outputWav,
                   const Control& control = {});

// Decodes the input as DecodeToWav does and encodes it with the settings' codec and container.
Result Encode(const std::string& input, const std::string& output, const EncodeSettings& settings,
              const Control& control = {});

// Decodes a file block by block into interleaved PCM at the file's own rate and channel count:
// the caller pulls the bytes.
class PcmDecoder {
public:
    PcmDecoder();
    ~PcmDecoder();
    PcmDecoder(const PcmDecoder&) = delete;
    PcmDecoder& operator=(const PcmDecoder&) = delete;

    // Opens the file and decodes its first block, so that a file with no decodable audio fails
    // here. `bits` is 8 (unsigned samples), 16 or 32; a `sampleRate` other than 0 resamples; a
    // file of more channels than `maxChannels` (when not 0) is mixed down to that many, the
    // centre and surrounds into both sides; one of more than two speakers in a layout other
    // than `layouts` (when given) goes into the one Speakers::FitLayout picks. No mix takes a
    // sample beyond full scale.
    Result Open(const std::string& input, int bits = 16, int sampleRate = 0,
                bool verifyChecksums = false, int maxChannels = 0,
                std::span<const uint64_t> layouts = {});

    std::string ContainerName() const; // FFmpeg's demuxer name: "asf", "wav"...
    int Channels() const;
    // The speakers of the channels as a WAV channel mask: the samples come in WAV order, the
    // order of the mask's bits. 0 when the file names none FFmpeg knows.
    uint64_t ChannelMask() const;
    int SampleRate() const;
    int Bits() const;
    int BlockAlign() const { return Channels() * Bits() / 8; }
    // The decoded length in bytes as the file's header gives it; -1 when it gives none.
    int64_t LengthBytes() const;
    int64_t PositionBytes() const; // bytes delivered so far
    // True while decoded bytes remain; may decode ahead to find out.
    bool Active();
    // Moves up to `size` bytes into `buffer`; 0 at the end, -1 when decoding failed (Error()).
    int64_t Read(uint8_t* buffer, int64_t size);
    const Result& Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The layout of interleaved PCM samples.
enum class SampleType { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

struct PcmFormat {
    int sampleRate = 44100;
    int channels = 2;
    SampleType type = SampleType::Signed16;
    // The speakers of the channels, in WAV order; 0 (or a mask of another channel count): the
    // usual speakers of that many channels.
    uint64_t channelMask = 0;
    int BytesPerSample() const;
};

// The samples of the first audio stream of a file as its decoder delivers them (24-bit samples
// as Signed24), and the speakers decoding names (0 for a stream of none); fails as
// PcmDecoder::Open does.
Result ProbeFormat(const std::string& input, PcmFormat& format);

// FFmpeg's name of a layout of speakers given as a WAV channel mask: "5.1", "quad",
// "4 channels (FL+FR+FLC+FRC)".
std::string LayoutName(uint64_t mask);

// Encodes interleaved PCM handed over in blocks of any size into a file. Fewer channels than the
// input's are mixed down by FFmpeg's matrix (centre and surrounds into both sides, the LFE left
// out), scaled so that no sample goes beyond full scale; mono into stereo goes into both
// channels at its own level.
class PcmEncoder {
public:
    PcmEncoder();
    // An encoder not finished removes its output.
    ~PcmEncoder();
    PcmEncoder(const PcmEncoder&) = delete;
    PcmEncoder& operator=(const PcmEncoder&) = delete;

    Result Open(const std::string& output, const EncodeSettings& settings, const PcmFormat& input);
    // Blocks need not end on a whole sample frame: the rest waits for the next block.
    Result Write(const uint8_t* data, size_t bytes);
    // Encodes what is left, finishes the file and closes it.
    Result Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A short English description of a status, for messages.
const char* StatusText(Status status);

} // namespace AudioCodec

// Both functions take plain paths (never URLs: "a:b.wav" is a file), write the output file
// directly and remove it again when they fail or are cancelled.
