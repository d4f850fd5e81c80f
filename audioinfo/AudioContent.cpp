#include "audioinfo/AudioContent.h"

#include "audioinfo/AACfile.h"
#include "audioinfo/Bytes.h"
#include "audioinfo/FLACfile.h"
#include "audioinfo/MP4Samples.h"
#include "audioinfo/MPEGaudio.h"
#include "audioinfo/Monkey.h"
#include "audioinfo/Musepack.h"
#include "audioinfo/OggPage.h"
#include "audioinfo/OggVorbis.h"
#include "audioinfo/Speex.h"
#include "audioinfo/StreamFile.h"
#include "audioinfo/TTA.h"
#include "audioinfo/WAVPackFile.h"
#include "audioinfo/WAVfile.h"
#include "audioinfo/WMAfile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr unsigned char kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

unsigned char Byte(const std::string& s, std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// An MPEG audio frame header: sync, a layer, a bit rate and a sample rate that exist.
bool IsMpegHeader(const std::string& h) {
    return Byte(h, 0) == 0xFF && (Byte(h, 1) & 0xE0) == 0xE0 && (Byte(h, 1) & 0x06) != 0 &&
           (Byte(h, 1) & 0x18) != 0x08 && (Byte(h, 2) >> 4) != 0x0F && (Byte(h, 2) & 0x0C) != 0x0C;
}

// An ADTS header: the sync and layer 0, which no MPEG audio frame has.
bool IsAdtsHeader(const std::string& h) {
    return Byte(h, 0) == 0xFF && (Byte(h, 1) & 0xF6) == 0xF0;
}

// Seconds to samples, for the readers that give a time.
std::int64_t SamplesOf(double seconds, std::uint32_t rate) {
    return std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * rate) : 0;
}

constexpr TSampleDepth kLossy{16, false, false};

// The frames of each codec that its encoders' priming and padding may add to a stream's length
// or its decoders take from it, measured with the Debian tools (FFmpeg for AAC and WMA).
struct TEdgeFrames {
    std::int64_t Mpeg, Aac, Wma, Vorbis, Speex, Musepack;
};
constexpr TEdgeFrames kEdgeFrames{3, 3, 3, 1, 2, 2};
constexpr std::int64_t kAacFrame = 1024;
constexpr std::int64_t kVorbisLongBlock = 2048;
// Speex codes 20 ms a frame: 160 samples at 8 kHz.
constexpr std::int64_t kSpeexFrame = 160;
constexpr std::int64_t kSpeexFrameRate = 8000;
constexpr std::int64_t kMusepackFrame = 1152;

// WMA frames hold 2048 samples from 32 kHz up, 1024 from 16 kHz and 512 below.
std::int64_t WmaFrameSamples(std::uint32_t rate) {
    return rate >= 32000 ? 2048 : rate >= 16000 ? 1024 : 512;
}

// ---- FLAC: the last frame header tells how far the frames reach. ----

std::uint8_t Crc8(const unsigned char* p, std::size_t n) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The first sample after the frame whose header starts at `p` (with `n` bytes from there), or
// -1 when no valid frame header starts there. `fixedBlock` is the stream's block size.
std::int64_t FlacFrameEnd(const unsigned char* p, std::size_t n, std::uint32_t fixedBlock) {
    if (n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8 || (p[3] & 1) != 0)
        return -1;
    const unsigned blockCode = p[2] >> 4, rateCode = p[2] & 0xF;
    const unsigned channels = p[3] >> 4, sizeCode = (p[3] >> 1) & 7;
    if (blockCode == 0 || rateCode == 0xF || channels > 10 || sizeCode == 3)
        return -1;
    // The frame or sample number, coded as UTF-8 is (up to 36 bits).
    std::size_t pos = 4;
    int extra = 0;
    std::uint64_t number = p[pos];
    if (number >= 0xFE)
        extra = 6, number = 0;
    else if (number >= 0xFC)
        extra = 5, number &= 0x01;
    else if (number >= 0xF8)
        extra = 4, number &= 0x03;
    else if (number >= 0xF0)
        extra = 3, number &= 0x07;
    else if (number >= 0xE0)
        extra = 2, number &= 0x0F;
    else if (number >= 0xC0)
        extra = 1, number &= 0x1F;
    else if (number >= 0x80)
        return -1;
    ++pos;
    for (int i = 0; i < extra; ++i, ++pos) {
        if (pos >= n || (p[pos] & 0xC0) != 0x80)
            return -1;
        number = number << 6 | (p[pos] & 0x3F);
    }
    std::uint32_t block = 0;
    if (blockCode == 1)
        block = 192;
    else if (blockCode <= 5)
        block = 576u << (blockCode - 2);
    else if (blockCode == 6 && pos < n)
        block = p[pos++] + 1u;
    else if (blockCode == 7 && pos + 1 < n)
        block = (p[pos] << 8 | p[pos + 1]) + 1u, pos += 2;
    else if (blockCode >= 8)
        block = 256u << (blockCode - 8);
    if (block == 0)
        return -1;
    pos += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (pos >= n || Crc8(p, pos) != p[pos])
        return -1;
    const bool variable = p[1] & 1;
    const std::uint64_t first = variable ? number : number * fixedBlock;
    return static_cast<std::int64_t>(first + block);
}

// Looks backwards from the end of the file for the last frame header; -1 when none is found in
// the last megabyte.
std::int64_t FlacPresentSamples(const BinaryFile& file, const TFLACfile& flac) {
    const auto* info = reinterpret_cast<const unsigned char*>(flac.StreamHeader.data());
    const std::uint32_t fixedBlock = info[10] << 8 | info[11]; // the largest block size
    const std::uint64_t size = file.Size();
    const auto audioStart = static_cast<std::uint64_t>(flac.AudioStart);
    if (size <= audioStart)
        return 0;
    for (const std::uint64_t reach : {std::uint64_t(64 * 1024), std::uint64_t(1024 * 1024)}) {
        const std::uint64_t from = std::max(audioStart, size > reach ? size - reach : 0);
        const std::string tail = file.ReadUpTo(from, static_cast<std::size_t>(size - from));
        const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
        for (std::size_t at = tail.size(); at-- > 0;) {
            if (bytes[at] != 0xFF)
                continue;
            const std::int64_t end = FlacFrameEnd(bytes + at, tail.size() - at, fixedBlock);
            // A header's bytes may turn up inside the audio: a frame past the stated end is
            // not taken.
            if (end > 0 && (flac.Samples <= 0 || end <= flac.Samples + fixedBlock))
                return flac.Samples > 0 ? std::min(end, flac.Samples) : end;
        }
        if (from == audioStart)
            return 0;
    }
    return -1;
}

std::optional<TStreamLength> MeasureFLAC(const std::filesystem::path& fileName) {
    TFLACfile r;
    r.GetInfo(fileName, false, false);
    if (!r.StreamHeader.starts_with("fLaC") || r.SampleRate <= 0 || r.Channels == 0)
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = static_cast<std::uint32_t>(r.SampleRate);
    s.Channels = r.Channels;
    // A stream written to a pipe states 0 samples: its length is unknown.
    s.Stated = r.Samples > 0 ? r.Samples : -1;
    s.Present = FlacPresentSamples(OpenStreamFile(fileName), r);
    s.Depth = TSampleDepth{r.BitsPerSample, false, true};
    return s;
}

std::optional<TStreamLength> MeasureRIFF(const std::filesystem::path& fileName) {
    TWAVfile r;
    if (!r.ReadFromFile(fileName) || !r.Valid || r.SampleRate == 0)
        return std::nullopt;
    constexpr std::uint16_t kPcm = 1, kFloat = 3;
    const bool plain = r.SubFormatID == kPcm || r.SubFormatID == kFloat;
    TStreamLength s;
    s.SampleRate = r.SampleRate;
    s.Channels = r.Channels;
    s.Stated = r.StatedSamples;
    s.Present = r.Samples;
    if (plain) {
        // A float file's "fact" chunk may count samples that are not there.
        s.Present = std::min(r.Samples, (r.FileSize - r.HeaderSize) / r.BlockAlign);
        s.Depth = TSampleDepth{r.BitsPerSample, r.SubFormatID == kFloat, true};
    }
    return s;
}

std::optional<TStreamLength> MeasureMAC(const std::filesystem::path& fileName) {
    TMonkey r;
    if (!r.ReadFromFile(fileName))
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = r.SampleRate;
    s.Channels = r.Channels;
    s.Stated = r.Samples;
    if (r.FrameDataBytes > 0) {
        // The frames compress alike enough for their bytes to measure the part that is there.
        const std::int64_t end = r.FileSize - std::int64_t(r.TagBytes.EndSize());
        const std::int64_t bytes =
            std::clamp<std::int64_t>(end - r.FrameDataStart, 0, r.FrameDataBytes);
        s.Present = bytes == r.FrameDataBytes
                        ? r.Samples
                        : std::int64_t(double(r.Samples) * double(bytes) / r.FrameDataBytes);
    }
    s.Depth = TSampleDepth{int(r.BitsPerSample), false, true};
    return s;
}

std::optional<TStreamLength> MeasureWavPack(const std::filesystem::path& fileName) {
    TWAVPackfile r;
    if (!r.ReadFromFile(fileName) || r.SampleRate == 0)
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = r.SampleRate;
    if (r.Version >= 4) {
        const BinaryFile file = OpenStreamFile(fileName);
        s.Present = SamplesFromLastBlock(file, std::uint64_t(r.FileSize - r.TagSize));
        s.Stated = r.Samples > 0 ? r.Samples : -1;
        s.Channels = r.Channels;
        s.Depth = TSampleDepth{int(r.BitsPerSample), r.FloatData, true};
    }
    return s;
}

// A TTA frame lasts 256/245 s: at any rate from 4 kHz up, the 32-bit sample count of the
// header fills fewer frames than this, whose seek table takes 4 MiB.
constexpr std::int64_t kMostTtaFrames = std::int64_t(1) << 20;

// The seek table after the header gives each frame's bytes: the frames whose bytes are all
// there hold the samples present.
std::optional<TStreamLength> MeasureTTA(const std::filesystem::path& fileName) {
    TTTA r;
    if (!r.ReadFromFile(fileName) || r.SampleRate == 0)
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = r.SampleRate;
    s.Channels = r.Channels;
    s.Stated = r.Samples;
    s.Depth = TSampleDepth{int(r.BitsPerSample), false, true};
    const std::int64_t frameSamples = std::int64_t(r.SampleRate) * 256 / 245;
    const std::int64_t frames = (r.Samples + frameSamples - 1) / frameSamples;
    const std::uint64_t tableStart = r.TagBytes.ID3v2Size + 22;
    const auto tableBytes = static_cast<std::uint64_t>(frames) * 4;
    const BinaryFile file = OpenStreamFile(fileName);
    // A table longer than the file, or than any real stream has, is no table.
    const std::string table =
        frames > 0 && frames <= kMostTtaFrames && tableBytes <= std::uint64_t(r.FileSize)
            ? file.ReadUpTo(tableStart, tableBytes)
            : std::string();
    if (table.size() != tableBytes) {
        s.Present = 0;
        return s;
    }
    const std::int64_t end = r.FileSize - std::int64_t(r.TagBytes.EndSize());
    std::int64_t pos = std::int64_t(tableStart + tableBytes + 4);
    std::int64_t whole = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        pos += ReadLE32(table.data() + i * 4);
        if (pos > end)
            break;
        ++whole;
    }
    s.Present = std::min(r.Samples, whole * frameSamples);
    return s;
}

// A Xing, VBRI or Info header states the frames and bytes of the whole stream, and the whole
// frames the file holds are counted against it. Without one the length is what the bytes present
// give, and only a last frame cut short shows the file is cut.
std::optional<TStreamLength> MeasureMPEG(const std::filesystem::path& fileName) {
    TMPEGaudio r;
    if (!r.ReadFromFile(fileName) || !r.Frame.Found || r.FGetSampleRate() == 0)
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = r.FGetSampleRate();
    s.Depth = kLossy;
    const std::int64_t perFrame = r.SamplesPerFrame();
    s.Edges = kEdgeFrames.Mpeg * perFrame;
    const BinaryFile file = OpenStreamFile(fileName);
    const VBRData& header = r.VBR.Found ? r.VBR : r.Info;
    if (header.Found && header.Frames > 0) {
        s.Stated = header.Frames * perFrame;
        const TMPEGaudio::FrameCount count = r.CountFrames(file);
        // The header's own frame holds no audio; its bytes are counted with the stream's.
        const bool allBytes = header.Bytes > 0 && count.Bytes >= header.Bytes;
        s.Present =
            allBytes ? s.Stated
                     : std::min(s.Stated, std::max<std::int64_t>(count.Frames - 1, 0) * perFrame);
    } else {
        s.Present = SamplesOf(r.FGetDuration(), s.SampleRate);
    }
    s.BreaksOff = r.LastFrameCut(file);
    return s;
}

// Musepack headers state the length; what is there is only found by decoding.
std::optional<TStreamLength> MeasureMusepack(const std::filesystem::path& fileName) {
    TMPEGplus r;
    if (!r.ReadFromFile(fileName) || !r.Valid || r.SampleRate <= 0)
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = static_cast<std::uint32_t>(r.SampleRate);
    s.Stated = SamplesOf(r.FGetDuration(), s.SampleRate);
    s.Edges = kEdgeFrames.Musepack * kMusepackFrame;
    s.Depth = kLossy;
    return s;
}

// The granule position of each chain's last page: the samples present. A chained file holds
// the samples of every chain, at the rate of each. A whole stream ends on a page marked as its
// last.
std::optional<TStreamLength> MeasureOgg(const std::filesystem::path& fileName) {
    TStreamLength s;
    TOggVorbis vorbis;
    TSpeex speex;
    double seconds = 0;
    if (vorbis.ReadFromFile(fileName) && vorbis.SampleRate > 0 && vorbis.FGetDuration() > 0) {
        s.SampleRate = static_cast<std::uint32_t>(vorbis.SampleRate);
        seconds = vorbis.FGetDuration();
        s.Edges = kEdgeFrames.Vorbis * kVorbisLongBlock;
    } else if (speex.ReadFromFile(fileName) && speex.SampleRate() > 0 && speex.Duration() > 0) {
        s.SampleRate = static_cast<std::uint32_t>(speex.SampleRate());
        seconds = speex.Duration();
        s.Edges = kEdgeFrames.Speex * kSpeexFrame * s.SampleRate / kSpeexFrameRate;
    } else {
        return std::nullopt;
    }
    const BinaryFile file = OpenStreamFile(fileName);
    const std::uint64_t start = LeadingID3v2Size(file);
    const OggEnd end = ReadOggEnd(file, start);
    const std::vector<OggChain> chains = ReadOggChains(file, start);
    // Samples of a chain at the first one's rate. In floating point, as OggSamples counts them:
    // the granule positions of a damaged file can be anything.
    const auto atFirstRate = [&](std::int64_t samples, const OggChain& chain) {
        const std::uint32_t rate = OggStreamRate(chain.Head);
        return rate > 0 ? std::floor(double(samples) * s.SampleRate / rate) : double(samples);
    };
    s.Present = SamplesOf(seconds, s.SampleRate); // of every chain, as the reader counts them
    if (end.Granule >= 0) {
        double present =
            chains.empty() ? double(end.Granule) : atFirstRate(end.Granule, chains.back());
        for (std::size_t i = 0; i + 1 < chains.size(); ++i)
            present += atFirstRate(std::max<std::int64_t>(chains[i].Granule, 0), chains[i]);
        s.Present =
            std::int64_t(std::min(present, double(std::numeric_limits<std::int64_t>::max() / 2)));
    }
    s.BreaksOff = !end.Ended;
    s.Depth = kLossy;
    return s;
}

// The play duration the file properties state, and the share of the bytes of their data packets
// the file holds: one missing is a packet, and its frames, cut short.
std::optional<TStreamLength> MeasureASF(const std::filesystem::path& fileName) {
    TWMAfile r;
    if (!r.ReadFromFile(fileName) || r.SampleRate <= 0 || r.Duration <= 0)
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = static_cast<std::uint32_t>(r.SampleRate);
    s.Present = SamplesOf(r.Duration, s.SampleRate);
    s.Edges = kEdgeFrames.Wma * WmaFrameSamples(s.SampleRate);
    if (r.StatedPacketBytes > 0) {
        s.Stated = s.Present;
        s.Present = std::int64_t(double(s.Stated) * double(r.HeldPacketBytes) /
                                 double(r.StatedPacketBytes));
    }
    return s;
}

// The length the media header of the audio track states, and the share of it whose samples
// lie in the file.
std::optional<TStreamLength> MeasureMP4(const std::filesystem::path& fileName) {
    const std::optional<TMP4Lengths> lengths = ReadMP4Lengths(OpenStreamFile(fileName));
    if (!lengths || lengths->Stated <= 0)
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = lengths->TimeScale;
    s.Stated = lengths->Stated;
    s.Present = lengths->Present;
    s.Edges = kEdgeFrames.Aac * std::int64_t(lengths->FrameDuration);
    return s;
}

std::optional<TStreamLength> MeasureADTS(const std::filesystem::path& fileName) {
    TAACfile r;
    if (!r.ReadFromFile(fileName) || r.SampleRate <= 0 || r.FGetDuration() <= 0)
        return std::nullopt;
    TStreamLength s;
    s.SampleRate = static_cast<std::uint32_t>(r.SampleRate);
    const BinaryFile file = OpenStreamFile(fileName);
    const std::int64_t counted = r.CountSamples(file);
    s.Present = counted > 0 ? counted : SamplesOf(r.FGetDuration(), s.SampleRate);
    s.Edges = AacEdges();
    s.BreaksOff = r.LastFrameCut(file);
    s.Depth = kLossy;
    return s;
}

// A WAVE file whose format chunk names MPEG audio.
bool HoldsMpegAudio(const std::filesystem::path& fileName) {
    constexpr std::uint16_t kMpeg = 0x50, kMpegLayer3 = 0x55;
    TWAVfile r;
    return r.ReadFromFile(fileName) && r.Valid &&
           (r.SubFormatID == kMpeg || r.SubFormatID == kMpegLayer3);
}

} // namespace

TContentKind RecogniseContent(const std::filesystem::path& fileName) {
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        return TContentKind::Unknown;
    // Padded, so that every field looked at is there.
    std::string h = file.ReadUpTo(LeadingID3v2Size(file), 16);
    h.resize(16, '\0');
    const std::string_view v(h);
    if (v.starts_with("fLaC"))
        return TContentKind::FLAC;
    if (v.starts_with("OggS"))
        return TContentKind::Ogg;
    if (v.starts_with("RIFF") && v.substr(8, 4) == "WAVE")
        return HoldsMpegAudio(fileName) ? TContentKind::WavMPEG : TContentKind::RIFF;
    if (v.starts_with("MAC "))
        return TContentKind::MAC;
    if (v.starts_with("wvpk"))
        return TContentKind::WavPack;
    if (v.starts_with("TTA1"))
        return TContentKind::TTA;
    if (v.starts_with("MPCK") || v.starts_with("MP+"))
        return TContentKind::Musepack;
    if (std::equal(std::begin(kAsfHeaderGuid), std::end(kAsfHeaderGuid),
                   reinterpret_cast<const unsigned char*>(h.data())))
        return TContentKind::ASF;
    if (v.substr(4, 4) == "ftyp")
        return TContentKind::MP4;
    if (IsAdtsHeader(h))
        return TContentKind::ADTS;
    if (IsMpegHeader(h))
        return TContentKind::MPEG;
    return TContentKind::Unknown;
}

std::string_view ContentName(TContentKind kind) {
    switch (kind) {
    case TContentKind::FLAC:
        return "FLAC";
    case TContentKind::Ogg:
        return "Ogg";
    case TContentKind::RIFF:
    case TContentKind::WavMPEG:
        return "WAV";
    case TContentKind::MAC:
        return "Monkey's Audio";
    case TContentKind::WavPack:
        return "WavPack";
    case TContentKind::TTA:
        return "TTA";
    case TContentKind::Musepack:
        return "Musepack";
    case TContentKind::ASF:
        return "WMA";
    case TContentKind::MP4:
        return "MP4";
    case TContentKind::MPEG:
        return "MPEG audio";
    case TContentKind::ADTS:
        return "AAC";
    case TContentKind::Unknown:
        break;
    }
    return "unknown";
}

std::int64_t AacEdges() {
    return kEdgeFrames.Aac * kAacFrame;
}

std::optional<TStreamLength> MeasureStream(const std::filesystem::path& fileName,
                                           TContentKind kind) {
    try {
        switch (kind) {
        case TContentKind::FLAC:
            return MeasureFLAC(fileName);
        case TContentKind::RIFF:
            return MeasureRIFF(fileName);
        case TContentKind::MAC:
            return MeasureMAC(fileName);
        case TContentKind::WavPack:
            return MeasureWavPack(fileName);
        case TContentKind::TTA:
            return MeasureTTA(fileName);
        case TContentKind::MPEG:
        case TContentKind::WavMPEG: // its frames, as the tools that decode it read them
            return MeasureMPEG(fileName);
        case TContentKind::Musepack:
            return MeasureMusepack(fileName);
        case TContentKind::Ogg:
            return MeasureOgg(fileName);
        case TContentKind::ASF:
            return MeasureASF(fileName);
        case TContentKind::ADTS:
            return MeasureADTS(fileName);
        case TContentKind::MP4:
            return MeasureMP4(fileName);
        case TContentKind::Unknown:
            break;
        }
    } catch (...) {
        // A file that cannot be read gives nothing.
    }
    return std::nullopt;
}
