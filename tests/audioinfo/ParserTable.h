#pragma once

// Every parser and tag writer of audioinfo/ in one place. The robustness sweep (tst_sweep) and
// the fuzz targets (fuzz/) feed each entry damaged files; a new reader adds one line here (and
// its name to the list in fuzz/CMakeLists.txt). Plain C++: the fuzz targets include it too.

#include "StreamReaderTable.h"
#include "audioinfo/APETag.h"
#include "audioinfo/AudioContent.h"
#include "audioinfo/FLACfile.h"
#include "audioinfo/ID3v1.h"
#include "audioinfo/ID3v2.h"
#include "audioinfo/OggVorbis.h"
#include "audioinfo/Speex.h"

#include <filesystem>
#include <string_view>

struct ParserEntry {
    std::string_view name;
    // Reads the file; must return (with any result) for every input, quickly.
    void (*read)(const std::filesystem::path& file);
};

inline const ParserEntry kParsers[] = {
    {"TID3v1", [](const std::filesystem::path& f) { TID3v1().ReadFromFile(f); }},
    {"TID3v2", [](const std::filesystem::path& f) { TID3v2().ReadFromFile(f); }},
    {"TAPETag", [](const std::filesystem::path& f) { TAPETag().ReadFromFile(f); }},
    {"TSpeex", [](const std::filesystem::path& f) { TSpeex().ReadFromFile(f); }},
    {"TOggVorbis", [](const std::filesystem::path& f) { TOggVorbis().ReadFromFile(f); }},
    {"TFLACfile", [](const std::filesystem::path& f) { TFLACfile().ReadFromFile(f); }},
    // Stream readers: each reads the file and computes every value it offers.
    {"TMPEGaudio", [](const std::filesystem::path& f) { ExerciseStreamReader<TMPEGaudio>(f); }},
    {"TWAVfile", [](const std::filesystem::path& f) { ExerciseStreamReader<TWAVfile>(f); }},
    {"TMonkey", [](const std::filesystem::path& f) { ExerciseStreamReader<TMonkey>(f); }},
    {"TTTA", [](const std::filesystem::path& f) { ExerciseStreamReader<TTTA>(f); }},
    {"TWAVPackfile",
     [](const std::filesystem::path& f) {
         ExerciseStreamReader<TWAVPackfile>(f);
         StoredWavChannelMask(f);
     }},
    {"TMPEGplus", [](const std::filesystem::path& f) { ExerciseStreamReader<TMPEGplus>(f); }},
    {"TAACfile", [](const std::filesystem::path& f) { ExerciseStreamReader<TAACfile>(f); }},
    {"TWMAfile", [](const std::filesystem::path& f) { ExerciseStreamReader<TWMAfile>(f); }},
    // What the bytes show, and the length each reader finds when the file is taken as its kind.
    {"MeasureStream",
     [](const std::filesystem::path& f) {
         RecogniseContent(f);
         for (int kind = 0; kind <= int(TContentKind::WavMPEG); ++kind)
             MeasureStream(f, TContentKind(kind));
     }},
};

struct WriterEntry {
    std::string_view name;
    // Writes into the file; true when the write says it succeeded.
    bool (*write)(const std::filesystem::path& file);
};

// Writers change the file they are given (a scratch copy).
inline const WriterEntry kWriters[] = {
    {"TID3v1",
     [](const std::filesystem::path& f) -> bool {
         TID3v1 tag;
         tag.ReadFromFile(f);
         tag.FSetTitle(std::string(40, 't'));
         tag.Lyrics = "la";
         return tag.SaveToFile(f);
     }},
    {"TID3v2",
     [](const std::filesystem::path& f) -> bool {
         TID3v2 tag;
         tag.ReadFromFile(f);
         tag.FSetTitle("Caf\xC3\xA9");
         return tag.SaveToFile(f);
     }},
    {"TAPETag",
     [](const std::filesystem::path& f) -> bool {
         TAPETag tag;
         tag.ReadFromFile(f);
         tag.AppendField("Title", "t");
         return tag.WriteTagInFile(f);
     }},
    {"TOggVorbis",
     [](const std::filesystem::path& f) -> bool {
         TOggVorbis ogg;
         ogg.ReadFromFile(f);
         ogg.Title = "Caf\xC3\xA9";
         return ogg.SaveTag(f);
     }},
    {"TFLACfile",
     [](const std::filesystem::path& f) -> bool {
         TFLACfile flac;
         flac.ReadFromFile(f);
         flac.Title = "Caf\xC3\xA9";
         flac.OtherFields.emplace_back("X", std::string(5000, 'x')); // past the padding
         return flac.SaveToFile(f);
     }},
};

inline const ParserEntry* FindParser(std::string_view name) {
    for (const ParserEntry& entry : kParsers) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}
