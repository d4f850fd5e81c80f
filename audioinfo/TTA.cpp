/*
 * Reads a True Audio header that follows any ID3v2 tag and derives the duration and bit rate.
 * ReadStreamTags fills the three tag objects and measures the bytes they take.
 */
#include "audioinfo/TTA.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/StreamFile.h"

#include <algorithm>

void TTTA::FResetData() {
    Valid = false;
    AudioFormat = 0;
    Channels = 0;
    BitsPerSample = 0;
    SampleRate = 0;
    Samples = 0;
    BitRate = 0;
    Duration = 0;
    FileSize = 0;
    TagBytes = TTagSpans{};
    ID3v1Tag.ResetData();
    ID3v2Tag.ResetData();
    APEv2Tag.ResetData();
}

bool TTTA::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    const BinaryFile file = OpenStreamFile(fileName);
    const TTagSpans tagBytes = ReadStreamTags(file, &ID3v1Tag, &ID3v2Tag, &APEv2Tag);
    char h[22];
    // The 22-byte header starts right after the ID3v2 tag.
    if (!file.ReadExact(tagBytes.ID3v2Size, h, sizeof h) || std::string_view(h, 4) != "TTA1")
        return false;
    const std::uint16_t channels = ReadLE16(h + 6);
    const std::uint32_t sampleRate = ReadLE32(h + 10);
    // Returns false before any stream member is set, so Duration never divides by zero. The tag
    // objects keep what was read.
    if (channels == 0 || sampleRate == 0)
        return false;
    TagBytes = tagBytes;
    FileSize = static_cast<std::int64_t>(file.Size());
    Valid = true;
    AudioFormat = ReadLE16(h + 4);
    Channels = channels;
    BitsPerSample = ReadLE16(h + 8);
    SampleRate = sampleRate;
    Samples = ReadLE32(h + 14);
    Duration = double(Samples) / SampleRate;
    // The audio bytes exclude every tag and are clamped at 0. For example, 3000000 bytes over 60 s
    // give 400 kbit/s.
    const std::int64_t audioBytes =
        std::max<std::int64_t>(FileSize - std::int64_t(TagBytes.Total()), 0);
    if (Duration > 0)
        BitRate = double(audioBytes) * 8 / Duration / 1000;
    return true;
}

double TTTA::FGetRatio() const {
    if (!Valid)
        return 0;
    // Gives the file size as a percentage of the PCM size at BitsPerSample plus a 44-byte header.
    return FileSize / (double(Samples) * Channels * BitsPerSample / 8 + 44) * 100;
}
