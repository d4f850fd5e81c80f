/*
 * Gives callers numbered handles to AudioCodec decoders and encoders, and records a numbered error
 * code for every call. Init must succeed first: each entry point goes through Ready, which records
 * ErrorInit until then. Decoding channels and encoders live in two maps. Their handles come from
 * one counter that starts at 1, so 0 is left free to mean failure. Every call leaves error_ and
 * detail_ describing its outcome: Fail stores a code and FFmpeg's message, and Succeed clears
 * them. Two switch functions turn codec Status values into these codes, one for opening and one
 * for encoding.
 */
#include "platform/AudioLibrary.h"

#include <algorithm>

namespace {

using AudioCodec::Status;

// Every WMA file the bit-rate choices name is 44.1 kHz stereo.
constexpr int kWmaRate = 44100;
constexpr int kWmaChannels = 2;

// Maps a decoder's open failure to an error code. Both a format FFmpeg doesn't recognise and a
// decode failure count as a bad file form, and any status not listed becomes ErrorUnknown.
int OpenErrorCode(Status status) {
    switch (status) {
    case Status::OpenInputFailed:
        return AudioLibrary::ErrorFileOpen;
    case Status::UnknownFormat:
    case Status::DecodeFailed:
        return AudioLibrary::ErrorFileForm;
    case Status::NoDecoder:
        return AudioLibrary::ErrorCodec;
    default:
        return AudioLibrary::ErrorUnknown;
    }
}

// Maps an encoder failure to an error code. BadSettings becomes ErrorNotAvailable, the code for a
// sample format and bit rate no codec supports, and statuses not listed become ErrorUnknown.
int EncoderErrorCode(Status status) {
    switch (status) {
    case Status::NoEncoder:
        return AudioLibrary::ErrorWm9;
    case Status::BadSettings:
        return AudioLibrary::ErrorNotAvailable;
    case Status::CreateOutputFailed:
    case Status::WriteFailed:
        return AudioLibrary::ErrorCreate;
    default:
        return AudioLibrary::ErrorUnknown;
    }
}

// SampleFloat is checked first, so Sample32Bits together with it gives Float32, and Sample64Bits
// counts only with SampleFloat. Among the integer flags, 8 beats 24 beats 32, and no flag means
// Signed16. For example, 0x104 gives Float32 and 0x6 gives Signed24.
AudioCodec::SampleType SampleTypeOf(uint32_t flags) {
    using T = AudioCodec::SampleType;
    if (flags & AudioLibrary::SampleFloat) {
        if (flags & AudioLibrary::Sample64Bits)
            return T::Float64;
        return T::Float32;
    }
    if (flags & AudioLibrary::Sample8Bits)
        return T::Unsigned8;
    if (flags & AudioLibrary::Sample24Bits)
        return T::Signed24;
    if (flags & AudioLibrary::Sample32Bits)
        return T::Signed32;
    return T::Signed16;
}

} // namespace

AudioLibrary::AudioLibrary() = default;

// Free is skipped when not initialised; otherwise its Ready check would record ErrorInit during
// destruction.
AudioLibrary::~AudioLibrary() {
    if (initialised_)
        Free();
}

// Returns false so callers can write `return Fail(code), 0;`, where the comma operator discards it
// and returns the handle 0 or NoLength instead.
bool AudioLibrary::Fail(int code, std::string detail) {
    error_ = code;
    detail_ = std::move(detail);
    return false;
}

bool AudioLibrary::Succeed() {
    error_ = ErrorOk;
    detail_.clear();
    return true;
}

// Short-circuits: an initialised library returns true without touching error_, and otherwise
// ErrorInit is recorded.
bool AudioLibrary::Ready() {
    return initialised_ || Fail(ErrorInit);
}

// The flags are ignored and freq is only checked for being nonzero, never stored. A second Init
// without Free fails with ErrorAlready and changes nothing.
bool AudioLibrary::Init(int device, uint32_t freq, uint32_t /*flags*/) {
    if (initialised_)
        return Fail(ErrorAlready);
    if (device != 0)
        return Fail(ErrorDevice);
    if (freq == 0)
        return Fail(ErrorFormat);
    initialised_ = true;
    return Succeed();
}

// Clearing the maps destroys every decoder and encoder. nextHandle_ is not reset, so handles
// issued after a new Init keep counting up.
bool AudioLibrary::Free() {
    if (!Ready())
        return false;
    channels_.clear();
    encoders_.clear();
    initialised_ = false;
    return Succeed();
}

AudioLibrary::Handle AudioLibrary::WmaStreamCreateFile(const std::string& file, uint64_t offset,
                                                       uint64_t length, uint32_t flags) {
    if (!Ready())
        return 0;
    // Only whole-file reads are supported, so any offset or length other than 0 is rejected.
    if (offset != 0 || length != 0)
        return Fail(ErrorIllegalParam), 0;
    return CreateStream(file, flags, {"asf"}, "not a WMA file");
}

AudioLibrary::Handle AudioLibrary::WavStreamCreateFile(const std::string& file, uint32_t flags) {
    if (!Ready())
        return 0;
    // RF64 is read by the same demuxer; Sony Wave64 by its own.
    return CreateStream(file, flags, {"wav", "w64"}, "not a WAV file");
}

AudioLibrary::Handle AudioLibrary::CreateStream(const std::string& file, uint32_t flags,
                                                std::initializer_list<std::string_view> containers,
                                                const char* otherContainer) {
    // Of the flags, only Sample8Bits matters here: it picks 8-bit output, and anything else gives
    // 16-bit.
    auto decoder = std::make_unique<AudioCodec::PcmDecoder>();
    if (AudioCodec::Result r = decoder->Open(file, flags & Sample8Bits ? 8 : 16); !r)
        return Fail(OpenErrorCode(r.status), r.message), 0;
    // A file FFmpeg opens but whose container isn't in the list, such as an MP3 passed to
    // WmaStreamCreateFile, fails with otherContainer as the detail. The decoder is then destroyed,
    // and no handle is used up.
    if (std::find(containers.begin(), containers.end(), decoder->ContainerName()) ==
        containers.end())
        return Fail(ErrorFileForm, otherContainer), 0;
    const Handle handle = nextHandle_++;
    channels_[handle] = std::move(decoder);
    Succeed();
    return handle;
}

// Shared lookup for the channel calls. It calls Succeed on a hit, so callers that return straight
// after it leave ErrorOk behind.
AudioCodec::PcmDecoder* AudioLibrary::Channel(Handle channel) {
    if (!Ready())
        return nullptr;
    auto found = channels_.find(channel);
    if (found == channels_.end())
        return Fail(ErrorHandle), nullptr;
    Succeed();
    return found->second.get();
}

uint64_t AudioLibrary::ChannelGetLength(Handle channel, int mode) {
    AudioCodec::PcmDecoder* decoder = Channel(channel);
    if (!decoder)
        return NoLength;
    const int64_t length = decoder->LengthBytes();
    // Only byte mode is supported. A negative LengthBytes, meaning the decoder doesn't know the
    // length, is reported as ErrorNotAvailable.
    if (mode != PosByte || length < 0)
        return Fail(ErrorNotAvailable), NoLength;
    return uint64_t(length);
}

double AudioLibrary::ChannelBytes2Seconds(Handle channel, uint64_t bytes) {
    AudioCodec::PcmDecoder* decoder = Channel(channel);
    if (!decoder)
        return -1;
    // Divides the byte count by bytes per second (frame size times rate). For 16-bit stereo at
    // 44100 Hz the frame size is 4, giving 176400 bytes/s, so 352800 bytes is 2.0 s.
    return double(bytes) / (double(decoder->BlockAlign()) * decoder->SampleRate());
}

bool AudioLibrary::ChannelGetInfo(Handle channel, ChannelInfo& info) {
    AudioCodec::PcmDecoder* decoder = Channel(channel);
    if (!decoder)
        return false;
    info.freq = uint32_t(decoder->SampleRate());
    info.chans = uint32_t(decoder->Channels());
    // The decoder was opened at 8 or 16 bits, so Sample8Bits is the only flag that can apply.
    info.flags = decoder->Bits() == 8 ? Sample8Bits : 0;
    info.channelMask = uint32_t(decoder->ChannelMask());
    return true;
}

bool AudioLibrary::ChannelIsActive(Handle channel) {
    AudioCodec::PcmDecoder* decoder = Channel(channel);
    return decoder && decoder->Active();
}

int32_t AudioLibrary::ChannelGetData(Handle channel, void* buffer, uint32_t length) {
    AudioCodec::PcmDecoder* decoder = Channel(channel);
    if (!decoder)
        return -1;
    // The request is clamped to INT32_MAX so the count fits the int32_t result. For example, a
    // length of 0xFFFFFFFF asks for 2147483647 bytes.
    const int64_t n =
        decoder->Read(static_cast<uint8_t*>(buffer), std::min<int64_t>(length, INT32_MAX));
    if (n < 0)
        return Fail(ErrorUnknown, decoder->Error().message), -1;
    return int32_t(n);
}

uint64_t AudioLibrary::ChannelGetPosition(Handle channel, int mode) {
    AudioCodec::PcmDecoder* decoder = Channel(channel);
    if (!decoder)
        return NoLength;
    // Only byte positions are supported, as in ChannelGetLength.
    if (mode != PosByte)
        return Fail(ErrorNotAvailable), NoLength;
    return uint64_t(decoder->PositionBytes());
}

AudioLibrary::Handle AudioLibrary::WmaEncodeOpenFile(uint32_t freq, uint32_t chans, uint32_t flags,
                                                     uint32_t bitrate, const std::string& file,
                                                     uint32_t channelMask) {
    if (!Ready())
        return 0;
    // The input must have 1 to 8 channels, a nonzero rate and a nonzero bit rate. Other values are
    // reported as ErrorNotAvailable before any file is touched.
    if (freq == 0 || chans == 0 || chans > 8 || bitrate == 0)
        return Fail(ErrorNotAvailable), 0;
    AudioCodec::EncodeSettings settings;
    settings.codec = "wmav2";
    settings.container = "asf";
    settings.bitRate = bitrate;
    // The output format is fixed whatever the input is; only the input description below follows
    // the caller's arguments.
    settings.sampleRate = kWmaRate;
    settings.channels = kWmaChannels;
    AudioCodec::PcmFormat input;
    input.sampleRate = int(freq);
    input.channels = int(chans);
    input.type = SampleTypeOf(flags);
    input.channelMask = channelMask;
    auto encoder = std::make_unique<AudioCodec::PcmEncoder>();
    if (AudioCodec::Result r = encoder->Open(file, settings, input); !r)
        return Fail(EncoderErrorCode(r.status), r.message), 0;
    // Handles come from the same counter as channel handles.
    const Handle handle = nextHandle_++;
    encoders_[handle] = std::move(encoder);
    Succeed();
    return handle;
}

bool AudioLibrary::WmaEncodeWrite(Handle encoder, const void* buffer, uint32_t length) {
    if (!Ready())
        return false;
    auto found = encoders_.find(encoder);
    if (found == encoders_.end())
        return Fail(ErrorHandle);
    if (AudioCodec::Result r = found->second->Write(static_cast<const uint8_t*>(buffer), length);
        !r)
        return Fail(ErrorUnknown, r.message);
    return Succeed();
}

bool AudioLibrary::WmaEncodeClose(Handle encoder) {
    if (!Ready())
        return false;
    auto found = encoders_.find(encoder);
    if (found == encoders_.end())
        return Fail(ErrorHandle);
    // The result is taken before erasing, so the encoder leaves the map even when Finish fails,
    // and the handle is invalid afterwards either way.
    const AudioCodec::Result r = found->second->Finish();
    encoders_.erase(found); // a file not finished is removed here
    return r ? Succeed() : Fail(ErrorUnknown, r.message);
}
