#include "app/StreamInfo.h"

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

// The readers of audioinfo/, one per format. Each names the class and the values it takes.
// A reader that is not connected reads nothing, so its cells stay empty.

// TMPEGaudio: FGetDuration, FGetBitRate, FGetSampleRate, FGetChannelMode.
bool ReadMPEGaudio(const std::string&, ReaderValues&) {
    return false;
}

// TWAVfile: FGetDuration; bytes per second * 8 / 1000 with its fraction; sample rate;
// FGetChannelMode. A block alignment of 0 throws.
bool ReadWAVfile(const std::string&, ReaderValues&) {
    return false;
}

// TWMAfile: duration, bit rate (whole kbit/s), sample rate, FGetChannelMode.
bool ReadWMAfile(const std::string&, ReaderValues&) {
    return false;
}

// TOggVorbis: FGetDuration, FGetBitRate, sample rate, FGetChannelMode.
bool ReadOggVorbis(const std::string&, ReaderValues&) {
    return false;
}

// TFLACfile: FGetDuration, bit rate, sample rate, FGetChannelMode.
bool ReadFLACfile(const std::string&, ReaderValues&) {
    return false;
}

// TMonkey: duration; bit rate (thousandths of kbit/s) / 1000, whole part; sample rate;
// MonkeyChannelText(channels).
bool ReadMonkey(const std::string&, ReaderValues&) {
    return false;
}

// TMPEGplus: FGetDuration, FGetBitRate, sample rate, FGetChannelMode.
bool ReadMPEGplus(const std::string&, ReaderValues&) {
    return false;
}

// TSpeex: Duration, BitRate, SampleRate, ChannelMode.
bool ReadSpeex(const std::string&, ReaderValues&) {
    return false;
}

// TTTA: duration, bit rate whole part, sample rate, MonoStereoText(channels).
bool ReadTTA(const std::string&, ReaderValues&) {
    return false;
}

// TWAVPackfile: duration, bit rate whole part, sample rate, FGetChannelMode.
bool ReadWAVPackfile(const std::string&, ReaderValues&) {
    return false;
}

// TAACfile: FGetDuration; bit rate (bit/s) / 1000, whole part; sample rate;
// MonoStereoText(channels).
bool ReadAACfile(const std::string&, ReaderValues&) {
    return false;
}

struct ReaderEntry {
    const char* extension; // lower case, without the dot
    ReadFunction read;
};

constexpr ReaderEntry kReaders[] = {
    {"mp3", ReadMPEGaudio}, {"wav", ReadWAVfile},  {"wma", ReadWMAfile},    {"ogg", ReadOggVorbis},
    {"flac", ReadFLACfile}, {"fla", ReadFLACfile}, {"ape", ReadMonkey},     {"mpc", ReadMPEGplus},
    {"spx", ReadSpeex},     {"tta", ReadTTA},      {"wv", ReadWAVPackfile}, {"aac", ReadAACfile},
    {"m4a", ReadAACfile},   {"m4b", ReadAACfile},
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
