#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

// What an audio file holds, told by its bytes rather than by its name, and how much of the
// stream its header states is really there.

enum class TContentKind {
    Unknown,
    FLAC,
    Ogg,
    RIFF,
    MAC,
    WavPack,
    TTA,
    Musepack,
    ASF,
    MP4,
    MPEG, // MPEG audio frames
    ADTS, // a bare AAC stream
    // MPEG audio (MP3, MP2) in a RIFF WAVE wrapper: format tag 0x55 or 0x50. The tools that read
    // WAV files take it as compressed samples, those that read MP3 files as MP3.
    WavMPEG,
};

// The kind of stream at the start of the file (behind any ID3v2 tag); Unknown when the first
// bytes are none of them, or the file cannot be read.
TContentKind RecogniseContent(const std::filesystem::path& fileName);

// The name of a kind as users know it: "FLAC", "Ogg", "WAV", "Monkey's Audio", ...
std::string_view ContentName(TContentKind kind);

// How the samples of a stream are stored.
struct TSampleDepth {
    int Bits = 0;
    bool Float = false;
    bool Lossless = false;
};

// The stream the reader of a kind found, in samples of one channel.
struct TStreamLength {
    std::uint32_t SampleRate = 0;
    std::uint32_t Channels = 0; // 0 when the reader does not tell
    // The length the header states; -1 when it states none.
    std::int64_t Stated = -1;
    // The length the file holds, counted in the whole frames or packets it holds, so that it
    // falls short of `Stated` only when the file does; -1 when the reader cannot tell without
    // decoding.
    std::int64_t Present = -1;
    // How far the length may lie from that of the audio the stream was made from: its codec's
    // priming and padding, a frame or two. 0 for a format that holds the samples themselves.
    std::int64_t Edges = 0;
    std::optional<TSampleDepth> Depth; // when the header tells it
    // The stream breaks off where no whole stream ends: inside a frame, or an Ogg stream
    // without its last page. Told where no stated length can show the file is cut.
    bool BreaksOff = false;
};

// The edges of an AAC stream of 1024-sample frames (see TStreamLength::Edges), in samples.
std::int64_t AacEdges();

// Reads the file as a stream of `kind`; empty when that reader does not take it. Lossy
// streams are given as 16-bit and not lossless: they have no samples to keep.
std::optional<TStreamLength> MeasureStream(const std::filesystem::path& fileName,
                                           TContentKind kind);
