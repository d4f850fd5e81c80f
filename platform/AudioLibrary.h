#pragma once

// The audio library the in-process WMA work and the rip job call: WMA files decoded through a
// channel the caller pulls PCM from, and WMA files encoded from PCM handed over in blocks. Built
// on the FFmpeg layer; failures leave a numbered error code, as the callers' messages expect.

#include "platform/audiocodec/AudioCodec.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class AudioLibrary {
public:
    // Error codes of ErrorGetCode.
    enum ErrorCode : int {
        ErrorOk = 0,
        ErrorMemory = 1,
        ErrorFileOpen = 2,
        ErrorDriver = 3,
        ErrorHandle = 5,
        ErrorFormat = 6,
        ErrorInit = 8,
        ErrorAlready = 14,
        ErrorIllegalParam = 20,
        Error3D = 21,
        ErrorDevice = 23,
        ErrorCreate = 33,
        ErrorNotAvailable = 37, // no codec for the sample format and bit rate asked for
        ErrorFileForm = 41,
        ErrorCodec = 44,
        ErrorWmaLicense = 1000, // the file is protected
        ErrorWm9 = 1001,        // no WMA codec at all
        ErrorUnknown = -1,
    };

    using Handle = uint32_t; // 0 is no handle

    // Channel flags.
    static constexpr uint32_t Sample8Bits = 0x1; // 8-bit unsigned samples instead of 16-bit
    static constexpr uint32_t SampleFloat = 0x100;
    static constexpr uint32_t Sample24Bits = 0x2; // packed 24-bit integer samples
    static constexpr uint32_t Sample32Bits = 0x4; // 32-bit integer samples, or with SampleFloat
    static constexpr uint32_t Sample64Bits = 0x8; // with SampleFloat: 64-bit float samples
    static constexpr uint32_t StreamDecode = 0x200000; // decode only, no playback
    static constexpr int PosByte = 0;                  // lengths and positions in bytes
    static constexpr uint64_t NoLength = ~uint64_t(0);

    struct ChannelInfo {
        uint32_t freq = 0;  // sample rate in Hz
        uint32_t chans = 0; // channel count
        uint32_t flags = 0; // Sample8Bits when the samples are 8-bit
        // The speakers of the channels, as a WAV channel mask; the samples come in WAV order.
        uint32_t channelMask = 0;
    };

    AudioLibrary();
    ~AudioLibrary(); // frees the library when it is still initialised
    AudioLibrary(const AudioLibrary&) = delete;
    AudioLibrary& operator=(const AudioLibrary&) = delete;

    // Only device 0, the no-sound device, exists: nothing is ever played.
    bool Init(int device, uint32_t freq, uint32_t flags);
    // Releases every channel and encoder; an encoder not closed removes its file.
    bool Free();
    int ErrorGetCode() const { return error_; }
    // FFmpeg's explanation of the last failure, when it gave one.
    const std::string& ErrorDetail() const { return detail_; }

    // Opens a WMA file (offset and length 0: the whole file) as a decoding channel. Its samples
    // come at the file's own rate and channel count, 16-bit unless Sample8Bits is asked for.
    Handle WmaStreamCreateFile(const std::string& file, uint64_t offset, uint64_t length,
                               uint32_t flags);
    // Opens a WAV file of any sample format FFmpeg decodes (mu-law, A-law, ADPCM, GSM...) as a
    // decoding channel, as WmaStreamCreateFile does a WMA file.
    Handle WavStreamCreateFile(const std::string& file, uint32_t flags);
    uint64_t ChannelGetLength(Handle channel, int mode);
    double ChannelBytes2Seconds(Handle channel, uint64_t bytes);
    bool ChannelGetInfo(Handle channel, ChannelInfo& info);
    bool ChannelIsActive(Handle channel); // true while decoded data remains
    // Up to `length` bytes of PCM into `buffer`; -1 on failure.
    int32_t ChannelGetData(Handle channel, void* buffer, uint32_t length);
    uint64_t ChannelGetPosition(Handle channel, int mode);

    // Opens a WMA file encoder taking PCM at `freq` Hz with `chans` channels (16-bit unless the
    // flags name another sample format), the speakers of `channelMask` in WAV order (0: the
    // usual ones of that many channels). The file is always 44.1 kHz stereo at `bitrate` bit/s:
    // more channels are mixed down, mono goes into both at its own level.
    Handle WmaEncodeOpenFile(uint32_t freq, uint32_t chans, uint32_t flags, uint32_t bitrate,
                             const std::string& file, uint32_t channelMask = 0);
    bool WmaEncodeWrite(Handle encoder, const void* buffer, uint32_t length);
    // Finishes and closes the file.
    bool WmaEncodeClose(Handle encoder);

private:
    bool Fail(int code, std::string detail = {});
    // A decoding channel of the file, which must be of one of FFmpeg's demuxers `containers`.
    Handle CreateStream(const std::string& file, uint32_t flags,
                        std::initializer_list<std::string_view> containers,
                        const char* otherContainer);
    bool Succeed();
    bool Ready();
    AudioCodec::PcmDecoder* Channel(Handle channel);

    bool initialised_ = false;
    int error_ = ErrorOk;
    std::string detail_;
    Handle nextHandle_ = 1;
    std::map<Handle, std::unique_ptr<AudioCodec::PcmDecoder>> channels_;
    std::map<Handle, std::unique_ptr<AudioCodec::PcmEncoder>> encoders_;
};
