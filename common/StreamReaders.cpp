/*
 * Picks one of the audioinfo readers by a file's lower-case extension and turns what that reader
 * reports into StreamValues. ReadStreamValues looks the reader up in kReaders, passes it the path
 * in the local file-name encoding, and turns a false return or any exception into an empty result.
 * Each reader function fills all four values, scaling the bit rate for the APE and AAC readers,
 * and the MP4 names fall back to the bare AAC reader.
 */
#include "common/StreamReaders.h"

#include "audioinfo/AACfile.h"
#include "audioinfo/FLACfile.h"
#include "audioinfo/MPEGaudio.h"
#include "audioinfo/Monkey.h"
#include "audioinfo/Musepack.h"
#include "audioinfo/OggVorbis.h"
#include "audioinfo/Speex.h"
#include "audioinfo/TTA.h"
#include "audioinfo/WAVPackFile.h"
#include "audioinfo/WAVfile.h"
#include "audioinfo/WMAfile.h"
#include "common/FileNames.h"
#include "platform/MP4File.h"

#include <QFile>
#include <cmath>
#include <string>

namespace {

// Reads one file; false when the file could not be read as that format.
using ReadFunction = bool (*)(const std::string& path, StreamValues& values);

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A non-finite value becomes 0, so it never reaches the list; a finite one loses its fraction,
// 191.7 giving 191.
double WholePart(double value) {
    return std::isfinite(value) ? std::trunc(value) : 0.0;
}

// The readers of audioinfo/, one per format, with the values the list takes from each.

bool ReadMPEGaudio(const std::string& path, StreamValues& v) {
    TMPEGaudio r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.FGetBitRate()), double(r.FGetSampleRate()),
         Text(r.FGetChannelMode())};
    return true;
}

bool ReadWAVfile(const std::string& path, StreamValues& v) {
    TWAVfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), r.BitRate, double(r.SampleRate), Text(r.FGetChannelMode())};
    return true;
}

bool ReadWMAfile(const std::string& path, StreamValues& v) {
    TWMAfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.Duration, double(r.BitRate), double(r.SampleRate), Text(r.FGetChannelMode())};
    return true;
}

bool ReadOggVorbis(const std::string& path, StreamValues& v) {
    TOggVorbis r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.FGetBitRate()), double(r.SampleRate),
         Text(r.FGetChannelMode())};
    return true;
}

bool ReadFLACfile(const std::string& path, StreamValues& v) {
    TFLACfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.BitRate), double(r.SampleRate), Text(r.FGetChannelMode())};
    return true;
}

bool ReadMonkey(const std::string& path, StreamValues& v) {
    TMonkey r;
    if (!r.ReadFromFile(path))
        return false;
    // The reader's bit rate is in thousandths of a bit per second.
    v = {r.Duration, WholePart(r.BitRate / 1e6), double(r.SampleRate),
         MonkeyChannelText(int(r.Channels))};
    return true;
}

bool ReadMPEGplus(const std::string& path, StreamValues& v) {
    TMPEGplus r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.FGetBitRate()), double(r.SampleRate),
         Text(r.FGetChannelMode())};
    return true;
}

bool ReadSpeex(const std::string& path, StreamValues& v) {
    TSpeex r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.Duration(), double(r.BitRate()), double(r.SampleRate()), Text(r.ChannelMode())};
    return true;
}

bool ReadTTA(const std::string& path, StreamValues& v) {
    TTTA r;
    if (!r.ReadFromFile(path))
        return false;
    // The TTA and WavPack bit rates go through WholePart, so a non-finite one becomes 0 instead of
    // being shown.
    v = {r.Duration, WholePart(r.BitRate), double(r.SampleRate), MonoStereoText(int(r.Channels))};
    return true;
}

bool ReadWAVPackfile(const std::string& path, StreamValues& v) {
    TWAVPackfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.Duration, WholePart(r.BitRate), double(r.SampleRate), Text(r.FGetChannelMode())};
    return true;
}

bool ReadAACfile(const std::string& path, StreamValues& v) {
    TAACfile r;
    if (!r.ReadFromFile(path))
        return false;
    // Divided by 1000 to give kbit/s, so 128000 becomes 128.
    v = {r.FGetDuration(), double(r.BitRate / 1000), double(r.SampleRate),
         MonoStereoText(int(r.Channels))};
    return true;
}

// MP4 files are read through TagLib; a file of that name that holds a bare AAC stream is read
// as one.
bool ReadMP4file(const std::string& path, StreamValues& v) {
    TMP4StreamInfo r;
    // When TagLib cannot read the file as MP4, the bare-AAC reader decides, and its false becomes
    // the result.
    if (!ReadMP4StreamInfo(path, r))
        return ReadAACfile(path, v);
    v = {r.Duration, double(r.BitRate), double(r.SampleRate), MonoStereoText(r.Channels)};
    return true;
}

struct ReaderEntry {
    const char* extension; // lower case, without the dot
    ReadFunction read;
};

// Several extensions may share one reader (flac and fla); ReaderFor searches in order and the
// first match wins.
constexpr ReaderEntry kReaders[] = {
    {"mp3", ReadMPEGaudio}, {"wav", ReadWAVfile},  {"wma", ReadWMAfile},    {"ogg", ReadOggVorbis},
    {"flac", ReadFLACfile}, {"fla", ReadFLACfile}, {"ape", ReadMonkey},     {"mpc", ReadMPEGplus},
    {"spx", ReadSpeex},     {"tta", ReadTTA},      {"wv", ReadWAVPackfile}, {"aac", ReadAACfile},
    {"m4a", ReadMP4file},   {"m4b", ReadMP4file},  {"mp4", ReadMP4file},
};

// The comparison is exact, so the caller passes the extension already lower-cased and without its
// dot; an empty extension matches no entry.
ReadFunction ReaderFor(const QString& extension) {
    for (const ReaderEntry& entry : kReaders)
        if (extension == QLatin1String(entry.extension))
            return entry.read;
    return nullptr;
}

} // namespace

std::optional<StreamValues> ReadStreamValues(const QString& path) {
    // LowerExtension gives ".flac" for "/m/a.FLAC" and mid(1) drops the dot, giving "flac"; a name
    // without a dot gives an empty extension and therefore no reader.
    const ReadFunction read = ReaderFor(LowerExtension(path).mid(1));
    if (!read)
        return std::nullopt;
    StreamValues values;
    try {
        // QFile::encodeName turns the path into the local 8-bit file-name encoding that the
        // std::string-based readers open.
        if (!read(QFile::encodeName(path).toStdString(), values))
            return std::nullopt;
    } catch (...) {
        // A damaged file gives no values.
        return std::nullopt;
    }
    return values;
}

QString MonkeyChannelText(int channels) {
    switch (channels) {
    case 0:
        return QStringLiteral("Unknown");
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return QString::number(channels);
    }
}

QString MonoStereoText(int channels) {
    // Every count other than 1, 0 included, reads as "Stereo".
    return channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
}
