/*
 * Maps a file's extension to a function that runs one format's reader and repacks its results into
 * TStreamValues, and also drives any reader through every getter it has. StreamReaderFor
 * lower-cases the extension and scans kStreamReaders in order. The Read function it returns makes
 * a fresh reader, reads the file and converts that reader's fields into one shared set of units
 * and channel texts. ExerciseStreamReader ignores whether the read succeeded, so every getter also
 * runs on whatever a failed or partial read left behind.
 */
#pragma once

// The stream readers by extension, each giving the values the file list shows: duration,
// bit rate (kbit/s), sample rate and channel text. Plain C++, shared by the stream reader
// tests, the robustness sweep and the benchmark.

#include "audioinfo/AACfile.h"
#include "audioinfo/MPEGaudio.h"
#include "audioinfo/Monkey.h"
#include "audioinfo/Musepack.h"
#include "audioinfo/TTA.h"
#include "audioinfo/WAVPackFile.h"
#include "audioinfo/WAVfile.h"
#include "audioinfo/WMAfile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The Read functions fill these by position in a brace list, so the member order here must match
// the order of the values each of them returns.
struct TStreamValues {
    bool Read = false;
    double Duration = 0;
    double BitRate = 0; // kbit/s
    std::int64_t SampleRate = 0;
    std::string Channels;
    std::int64_t FileSize = 0;
};

inline TStreamValues ReadMPEG(const std::filesystem::path& file) {
    TMPEGaudio r;
    // Elements of a brace list are evaluated left to right, so ReadFromFile runs before the
    // getters look at its results; the other functions store the read result first to the same
    // end.
    return {r.ReadFromFile(file), r.FGetDuration(),    double(r.FGetBitRate()),
            r.FGetSampleRate(),   r.FGetChannelMode(), r.FileSize};
}
inline TStreamValues ReadWAV(const std::filesystem::path& file) {
    TWAVfile r;
    return {r.ReadFromFile(file), r.FGetDuration(),    r.BitRate,
            r.SampleRate,         r.FGetChannelMode(), r.FileSize};
}
inline TStreamValues ReadMonkey(const std::filesystem::path& file) {
    TMonkey r;
    const bool read = r.ReadFromFile(file);
    // The bit rate is scaled by 1e-6 and cut toward zero before it becomes a double: 2,500,000
    // gives 2.
    return {read,         r.Duration,          double(std::int64_t(r.BitRate * 1e-6)),
            r.SampleRate, r.FGetChannelMode(), r.FileSize};
}
inline TStreamValues ReadTTA(const std::filesystem::path& file) {
    TTTA r;
    const bool read = r.ReadFromFile(file);
    return {read,
            r.Duration,
            double(std::int64_t(r.BitRate)),
            r.SampleRate,
            r.Channels == 1 ? "Mono" : "Stereo",
            r.FileSize};
}
inline TStreamValues ReadWavPack(const std::filesystem::path& file) {
    TWAVPackfile r;
    const bool read = r.ReadFromFile(file);
    return {read,         r.Duration,          double(std::int64_t(r.BitRate)),
            r.SampleRate, r.FGetChannelMode(), r.FileSize};
}
inline TStreamValues ReadMusepack(const std::filesystem::path& file) {
    TMPEGplus r;
    const bool read = r.ReadFromFile(file);
    return {read,         r.FGetDuration(),    double(r.FGetBitRate()),
            r.SampleRate, r.FGetChannelMode(), r.FileSize};
}
inline TStreamValues ReadAAC(const std::filesystem::path& file) {
    TAACfile r;
    const bool read = r.ReadFromFile(file);
    // As in ReadTTA, only one channel gives Mono; any other count, 0 included, gives Stereo.
    return {read,
            r.FGetDuration(),
            double(r.BitRate / 1000),
            r.SampleRate,
            r.Channels == 1 ? "Mono" : "Stereo",
            r.FileSize};
}
inline TStreamValues ReadWMA(const std::filesystem::path& file) {
    TWMAfile r;
    const bool read = r.ReadFromFile(file);
    return {read, r.Duration, double(r.BitRate), r.SampleRate, r.FGetChannelMode(), r.FileSize};
}

// One row per extension; several rows may share a Read function, as .aac, .m4a and .m4b all use
// ReadAAC.
struct TStreamReaderEntry {
    std::string_view Extension; // lower case, with the dot
    TStreamValues (*Read)(const std::filesystem::path&);
};

// The stream readers of this module, one per extension the file list hands them.
inline constexpr std::array<TStreamReaderEntry, 10> kStreamReaders{{
    {".mp3", ReadMPEG},
    {".wav", ReadWAV},
    {".ape", ReadMonkey},
    {".tta", ReadTTA},
    {".wv", ReadWavPack},
    {".mpc", ReadMusepack},
    {".aac", ReadAAC},
    {".m4a", ReadAAC},
    {".m4b", ReadAAC},
    {".wma", ReadWMA},
}};

inline const TStreamReaderEntry* StreamReaderFor(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // Only ASCII A to Z are lowered, so ".MP3" matches ".mp3" while every other byte passes
    // unchanged.
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const TStreamReaderEntry& entry : kStreamReaders)
        if (entry.Extension == ext)
            return &entry;
    // A name with no extension gives an empty string, which matches no row and ends here like any
    // unknown extension.
    return nullptr;
}

// Reads the file with one reader and asks it for every value it computes, for the robustness
// sweep and the fuzz targets: a getter that divides or indexes a table must cope with whatever
// the read left behind.
template <typename Reader> void ExerciseStreamReader(const std::filesystem::path& file) {
    Reader r;
    r.ReadFromFile(file);
    // Writing each result to a volatile keeps the compiler from dropping calls whose values are
    // otherwise unused.
    volatile double sink = 0;
    // Each requires check holds only when Reader has that getter, so one template serves readers
    // with different members.
    if constexpr (requires { r.FGetDuration(); })
        sink = r.FGetDuration();
    if constexpr (requires { r.FGetBitRate(); })
        sink = r.FGetBitRate();
    if constexpr (requires { r.FGetRatio(); })
        sink = r.FGetRatio();
    if constexpr (requires { r.FGetChannelMode(); })
        sink = double(r.FGetChannelMode().size());
    if constexpr (requires { r.FGetEncoder(); })
        sink = double(r.FGetEncoder().size() + r.FGetVersion().size() + r.FGetLayer().size() +
                      r.FGetEmphasis().size() + std::size_t(r.FGetSamples()) +
                      std::size_t(r.FGetValid()));
    if constexpr (requires { r.FGetProfile(); })
        sink = double(r.FGetProfile().size());
    if constexpr (requires { r.FIsCorrupted(); })
        sink = double(r.FIsCorrupted() + r.FGetStreamStreamVersionString().size());
    if constexpr (requires { r.FGetHeaderType(); })
        sink = double(r.FGetHeaderType().size() + r.FGetMPEGVersion().size() +
                      r.FGetBitRateType().size() + r.FIsValid());
    if constexpr (requires { r.FGetFormat(); })
        sink = double(r.FGetFormat().size());
    (void)sink;
}
