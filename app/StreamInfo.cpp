#include "app/StreamInfo.h"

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
#include "platform/MP4File.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <optional>
#include <string>

namespace {

// What a reader gave. A value it does not give stays unset and its cell empty.
struct ReaderValues {
    std::optional<double> duration;   // seconds
    std::optional<double> bitRate;    // kbit/s
    std::optional<double> sampleRate; // Hz
    std::optional<QString> channel;
};

// Reads one file; false when the file could not be read as that format.
using ReadFunction = bool (*)(const std::string& path, ReaderValues& values);

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

double WholePart(double value) {
    return std::isfinite(value) ? std::trunc(value) : 0.0;
}

// The readers of audioinfo/, one per format, with the values the list takes from each.

bool ReadMPEGaudio(const std::string& path, ReaderValues& v) {
    TMPEGaudio r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.FGetBitRate()), double(r.FGetSampleRate()),
         Text(r.FGetChannelMode())};
    return true;
}

bool ReadWAVfile(const std::string& path, ReaderValues& v) {
    TWAVfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), r.BitRate, double(r.SampleRate), Text(r.FGetChannelMode())};
    return true;
}

bool ReadWMAfile(const std::string& path, ReaderValues& v) {
    TWMAfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.Duration, double(r.BitRate), double(r.SampleRate), Text(r.FGetChannelMode())};
    return true;
}

bool ReadOggVorbis(const std::string& path, ReaderValues& v) {
    TOggVorbis r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.FGetBitRate()), double(r.SampleRate),
         Text(r.FGetChannelMode())};
    return true;
}

bool ReadFLACfile(const std::string& path, ReaderValues& v) {
    TFLACfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.BitRate), double(r.SampleRate), Text(r.FGetChannelMode())};
    return true;
}

bool ReadMonkey(const std::string& path, ReaderValues& v) {
    TMonkey r;
    if (!r.ReadFromFile(path))
        return false;
    // The reader's bit rate is in thousandths of a bit per second.
    v = {r.Duration, WholePart(r.BitRate / 1e6), double(r.SampleRate),
         MonkeyChannelText(int(r.Channels))};
    return true;
}

bool ReadMPEGplus(const std::string& path, ReaderValues& v) {
    TMPEGplus r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.FGetBitRate()), double(r.SampleRate),
         Text(r.FGetChannelMode())};
    return true;
}

bool ReadSpeex(const std::string& path, ReaderValues& v) {
    TSpeex r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.Duration(), double(r.BitRate()), double(r.SampleRate()), Text(r.ChannelMode())};
    return true;
}

bool ReadTTA(const std::string& path, ReaderValues& v) {
    TTTA r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.Duration, WholePart(r.BitRate), double(r.SampleRate), MonoStereoText(int(r.Channels))};
    return true;
}

bool ReadWAVPackfile(const std::string& path, ReaderValues& v) {
    TWAVPackfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.Duration, WholePart(r.BitRate), double(r.SampleRate), Text(r.FGetChannelMode())};
    return true;
}

bool ReadAACfile(const std::string& path, ReaderValues& v) {
    TAACfile r;
    if (!r.ReadFromFile(path))
        return false;
    v = {r.FGetDuration(), double(r.BitRate / 1000), double(r.SampleRate),
         MonoStereoText(int(r.Channels))};
    return true;
}

// MP4 files are read through TagLib; a file of that name that holds a bare AAC stream is read
// as one.
bool ReadMP4file(const std::string& path, ReaderValues& v) {
    TMP4StreamInfo r;
    if (!ReadMP4StreamInfo(path, r))
        return ReadAACfile(path, v);
    v = {r.Duration, double(r.BitRate), double(r.SampleRate), MonoStereoText(r.Channels)};
    return true;
}

struct ReaderEntry {
    const char* extension; // lower case, without the dot
    ReadFunction read;
};

constexpr ReaderEntry kReaders[] = {
    {"mp3", ReadMPEGaudio}, {"wav", ReadWAVfile},  {"wma", ReadWMAfile},    {"ogg", ReadOggVorbis},
    {"flac", ReadFLACfile}, {"fla", ReadFLACfile}, {"ape", ReadMonkey},     {"mpc", ReadMPEGplus},
    {"spx", ReadSpeex},     {"tta", ReadTTA},      {"wv", ReadWAVPackfile}, {"aac", ReadAACfile},
    {"m4a", ReadMP4file},   {"m4b", ReadMP4file},  {"mp4", ReadMP4file},
};

ReadFunction ReaderFor(const QString& extension) {
    for (const ReaderEntry& entry : kReaders)
        if (extension == QLatin1String(entry.extension))
            return entry.read;
    return nullptr;
}

QLocale CellLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

StreamInfo ReadStreamInfo(const QString& path) {
    StreamInfo info;
    const QFileInfo file(path);
    info.size = SizeText(file.size());

    const ReadFunction read = ReaderFor(file.suffix().toLower());
    if (!read)
        return info;
    ReaderValues values;
    try {
        if (!read(QFile::encodeName(path).toStdString(), values))
            return info;
    } catch (...) {
        // A damaged file is listed without its stream information.
        return info;
    }
    if (values.duration)
        info.duration = DurationText(*values.duration);
    if (values.bitRate)
        info.bitRate = GeneralNumberText(*values.bitRate);
    if (values.sampleRate)
        info.sampleRate = GeneralNumberText(*values.sampleRate);
    if (values.channel)
        info.channel = *values.channel;
    return info;
}

QString DurationText(double seconds) {
    if (!std::isfinite(seconds))
        return QString();
    // The default rounding mode sends halves to the even neighbour.
    const long long total = std::llabs(std::llrint(seconds));
    const long long rest = total % 60;
    return QString::number(total / 60) + ':' + (rest < 10 ? "0" : "") + QString::number(rest);
}

QString SizeText(qint64 bytes) {
    return CellLocale().toString(double(bytes) / 1048576.0, 'f', 2);
}

QString GeneralNumberText(double value) {
    return CellLocale().toString(value, 'g', 15);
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
    return channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
}

double CellNumber(const QString& text, bool* ok) {
    bool read = false;
    double value = CellLocale().toDouble(text, &read);
    if (!read)
        value = QLocale::c().toDouble(text, &read);
    if (ok)
        *ok = read;
    return read ? value : 0.0;
}
