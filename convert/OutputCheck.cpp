#include "convert/OutputCheck.h"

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

#include <QFile>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using SecondsOf = double (*)(const std::string& path); // 0 when there is no audio

template <class Reader, class Get> double Read(const std::string& path, Get get) {
    Reader r;
    if (!r.ReadFromFile(path))
        return 0;
    return get(r);
}

double Mp3(const std::string& p) {
    return Read<TMPEGaudio>(p, [](TMPEGaudio& r) { return r.FGetDuration(); });
}
double Wav(const std::string& p) {
    return Read<TWAVfile>(p, [](TWAVfile& r) { return r.FGetDuration(); });
}
double Wma(const std::string& p) {
    return Read<TWMAfile>(p, [](TWMAfile& r) { return r.Valid ? r.Duration : 0; });
}
double Ogg(const std::string& p) {
    return Read<TOggVorbis>(p, [](TOggVorbis& r) { return r.FGetDuration(); });
}
double Flac(const std::string& p) {
    return Read<TFLACfile>(p, [](TFLACfile& r) { return r.FGetDuration(); });
}
double Ape(const std::string& p) {
    return Read<TMonkey>(p, [](TMonkey& r) { return r.Valid ? r.Duration : 0; });
}
double Mpc(const std::string& p) {
    return Read<TMPEGplus>(p, [](TMPEGplus& r) { return r.FGetDuration(); });
}
double Spx(const std::string& p) {
    return Read<TSpeex>(p, [](TSpeex& r) { return r.FIsValid() ? r.Duration() : 0; });
}
double Tta(const std::string& p) {
    return Read<TTTA>(p, [](TTTA& r) { return r.Valid ? r.Duration : 0; });
}
double Wv(const std::string& p) {
    return Read<TWAVPackfile>(p, [](TWAVPackfile& r) { return r.Valid ? r.Duration : 0; });
}
double Aac(const std::string& p) {
    return Read<TAACfile>(p, [](TAACfile& r) { return r.FIsValid() ? r.FGetDuration() : 0; });
}

struct Entry {
    const char* extension;
    SecondsOf read;
};
constexpr Entry kReaders[] = {
    {".mp3", Mp3},  {".wav", Wav}, {".wma", Wma}, {".ogg", Ogg}, {".flac", Flac},
    {".fla", Flac}, {".ape", Ape}, {".mpc", Mpc}, {".spx", Spx}, {".tta", Tta},
    {".wv", Wv},    {".aac", Aac}, {".m4a", Aac}, {".m4b", Aac}, {".mp4", Aac},
};

QString SecondsText(double s) {
    return QString::number(s, 'f', 2) + QStringLiteral(" s");
}

} // namespace

std::optional<double> StreamSeconds(const QString& path) {
    const QString ext = LowerExtension(path);
    for (const Entry& e : kReaders) {
        if (ext != QLatin1String(e.extension))
            continue;
        try {
            const double s = e.read(QFile::encodeName(path).toStdString());
            if (std::isfinite(s) && s > 0)
                return s;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    return std::nullopt;
}

OutputCheck CheckLengths(std::optional<double> sourceSeconds, std::optional<double> outputSeconds) {
    OutputCheck c{OutputVerdict::Unverified, sourceSeconds, outputSeconds};
    if (sourceSeconds) {
        const double tolerance = std::max(1.0, *sourceSeconds * 0.02);
        c.verdict = outputSeconds && std::abs(*outputSeconds - *sourceSeconds) <= tolerance
                        ? OutputVerdict::Good
                        : OutputVerdict::TooShort;
    } else if (outputSeconds && *outputSeconds < 1.0) {
        c.verdict = OutputVerdict::NotAudio;
    }
    return c;
}

QString OutputCheck::Reason() const {
    switch (verdict) {
    case OutputVerdict::NotAudio:
        return QStringLiteral("does not look like audio");
    case OutputVerdict::TooShort:
        return QStringLiteral("the output is ") +
               (outputSeconds ? SecondsText(*outputSeconds) + QStringLiteral(" long")
                              : QStringLiteral("not readable audio")) +
               QStringLiteral(", the source ") + SecondsText(sourceSeconds.value_or(0));
    default:
        return {};
    }
}

FileIdentity IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size,
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

bool NoSpaceLeftIn(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0 || fs.f_blocks == 0)
        return false;
    // The blocks kept back for root are free to root.
    return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}
