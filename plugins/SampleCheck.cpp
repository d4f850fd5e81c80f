/*
 * Checks that a written file decodes to exactly the samples of its source. The light build returns
 * the FFmpeg message for every call. The full build opens both files as 32-bit PCM, requires equal
 * channels and sample rate, then compares them in 64 KiB blocks until the input ends. It returns
 * an empty string on a match, otherwise the first reason found, and polls the stop flag before
 * each block.
 */
#include "plugins/SampleCheck.h"

#ifdef SONIVALE_PLUGINS_LIGHT

std::string SampleMismatch(const std::string&, const std::string&, const std::atomic<bool>&) {
    return "checking the output needs FFmpeg";
}

#else

#include "platform/audiocodec/AudioCodec.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Samples as 32-bit integers: every width up to 32 bits converts exactly.
constexpr int kBits = 32;

std::string OpenFailure(const std::string& what, const AudioCodec::Result& r) {
    return "cannot decode the " + what + ": " + AudioCodec::StatusText(r.status) +
           (r.message.empty() ? "" : " (" + r.message + ")");
}

} // namespace

std::string SampleMismatch(const std::string& input, const std::string& output,
                           const std::atomic<bool>& stop) {
    AudioCodec::PcmDecoder in, out;
    if (AudioCodec::Result r = in.Open(input, kBits); !r)
        return OpenFailure("input", r);
    if (AudioCodec::Result r = out.Open(output, kBits, 0, true); !r)
        return OpenFailure("output", r);
    if (in.Channels() != out.Channels() || in.SampleRate() != out.SampleRate())
        return "the output's channels or sample rate differ";
    std::vector<uint8_t> a(size_t(1) << 16), b(a.size());
    for (;;) {
        if (stop)
            return "stopped";
        const int64_t n = in.Read(a.data(), int64_t(a.size()));
        if (n < 0)
            return "cannot decode the input: " + in.Error().message;
        // The output is read up to as many bytes, in as many reads as it takes.
        int64_t m = 0, got = 1;
        // got starts at 1 so that an empty input block skips this loop without being taken for an
        // output failure.
        while (m < n && (got = out.Read(b.data() + m, n - m)) > 0)
            m += got;
        if (got < 0)
            return "the output fails: " + out.Error().message;
        if (m < n)
            return "the output holds fewer samples than the input";
        // A zero-byte input read ends the comparison; output left over is caught after the loop.
        if (n == 0)
            break;
        if (!std::equal(a.begin(), a.begin() + n, b.begin()))
            return "the output decodes to other samples than the input";
    }
    uint8_t rest = 0;
    // Any byte still readable past the input's end means the output is longer.
    const int64_t extra = out.Read(&rest, 1);
    if (extra < 0)
        return "the output fails: " + out.Error().message;
    return extra > 0 ? "the output holds more samples than the input" : "";
}

#endif
