// The sound of a source as it reaches the outputs, through the real tools with the converter's
// command lines: each channel of a surround source in its place in every output that holds
// surround, the mix-downs to stereo taking centre and surrounds from the right channels and the
// LFE left out, every output at its source's level, and lossless outputs that FFmpeg (which
// players use) reads.

#include "common/OutputFormat.h"
#include "convert/AudioMeasure.h"
#include "convert/FormatNotes.h"
#include "convert/OutputCheck.h"
#include "convert/TagTransfer.h"
#include "platform/audiocodec/Speakers.h"
#include "support/TestSupport.h"

#include "PlannedPasses.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

namespace {

// The tone of each channel of the surround source, in WAV order: FL FR FC LFE BL BR.
constexpr double kTones[] = {200, 300, 400, 80, 600, 700};
constexpr int kFL = 0, kFR = 1, kFC = 2, kLFE = 3, kBL = 4, kBR = 5;
constexpr int kSurroundChannels = 6;
// The speakers of 5.1 as a WAV channel mask, with back or side surrounds.
constexpr quint32 kBackSurround = 0x3F, kSideSurround = 0x60F;

// How far below the loudest tone of a channel a tone counts as not there.
constexpr double kAbsentDb = 25;
// How far below it a tone mixed in may lie: the surrounds and centre come in 3 dB down.
constexpr double kMixedInDb = 6;
// How far an output's level may lie from its source's; for an LFE, which lossy encoders code
// coarsely.
constexpr double kLevelDb = 1;
constexpr double kLfeLevelDb = 3;

QString Convert(const QString& source, int format, const QString& output) {
    return ConvertWithPlannedPasses(source, format, output, SwitchesAsTheyCome());
}

// A file as FFmpeg decodes it: the speakers it names and its samples, each as a fraction of full
// scale.
struct Decoded {
    int channels = 0;
    int sampleRate = 0;
    quint32 channelMask = 0; // FFmpeg's layout as a WAV channel mask; 0 where it knows none
    QVector<float> samples;  // interleaved

    qsizetype Frames() const { return channels ? samples.size() / channels : 0; }
    // The samples of one channel from the first fifth to the last, away from the edges where
    // encoders fade in and out.
    QVector<double> Middle(int channel) const {
        QVector<double> out;
        for (qsizetype f = Frames() / 5; f < Frames() * 4 / 5; ++f)
            out << samples[f * channels + channel];
        return out;
    }
};

quint32 Le(const QByteArray& bytes, qsizetype at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// FFmpeg writes the WAV it decodes to: its header names the speakers (WAVE_FORMAT_EXTENSIBLE for
// more than two channels), the samples 32-bit float.
Decoded Decode(const QString& path) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", "file:" + path, "-c:a", "pcm_f32le", "-f", "wav", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QByteArray wav = p.readAllStandardOutput();
    Decoded d;
    for (qsizetype at = 12; at + 8 <= wav.size(); at += 8 + Le(wav, at + 4, 4)) {
        if (wav.mid(at, 4) == "fmt ") {
            d.channels = int(Le(wav, at + 10, 2));
            d.sampleRate = int(Le(wav, at + 12, 4));
            if (Le(wav, at + 8, 2) == 0xFFFE)
                d.channelMask = Le(wav, at + 28, 4);
        } else if (wav.mid(at, 4) == "data") { // streamed: to the end
            const QByteArray data = wav.mid(at + 8);
            d.samples.resize(data.size() / qsizetype(sizeof(float)));
            std::memcpy(d.samples.data(), data.constData(), size_t(d.samples.size()) * 4);
            break;
        }
    }
    return d;
}

double Db(double amplitude) {
    return 20 * std::log10(std::max(amplitude, 1e-9));
}

// The peak amplitude of the tone of `frequency` in `x` (Goertzel), in dB of full scale.
double ToneDb(const QVector<double>& x, double frequency, int sampleRate) {
    const double w = 2 * std::numbers::pi * frequency / sampleRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0);
    return Db(2 * std::sqrt(power) / double(x.size()));
}

double RmsDb(const QVector<double>& x) {
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return Db(std::sqrt(sum / double(std::max<qsizetype>(x.size(), 1))));
}

// Which of the surround source's tones a channel holds, each in dB below the loudest of them;
// for a message.
QString ToneText(const QVector<double>& levels) {
    const double loudest = *std::max_element(levels.begin(), levels.end());
    QStringList parts;
    for (int t = 0; t < kSurroundChannels; ++t)
        parts << QString("%1 Hz %2").arg(kTones[t]).arg(levels[t] - loudest, 0, 'f', 0);
    return parts.join(", ");
}

// The level of each of `tones` (by default those of the surround source) in one channel of `d`,
// in dB of full scale.
QVector<double> TonesIn(const Decoded& d, int channel, std::span<const double> tones = kTones) {
    const QVector<double> x = d.Middle(channel);
    QVector<double> levels;
    for (double tone : tones)
        levels << ToneDb(x, tone, d.sampleRate);
    return levels;
}

// The tones of a source of up to eight channels, in WAV order; the fourth, the LFE of 6.1 and
// 7.1, low enough for the encoders to keep it there.
constexpr double kWidthTones[] = {200, 300, 400, 80, 600, 700, 800, 900};

// Which of kWidthTones channel `channel` of `d` holds loudest.
double DominantTone(const Decoded& d, int channel) {
    const QVector<double> x = d.Middle(channel);
    double best = 0, bestDb = -INFINITY;
    for (double tone : kWidthTones)
        if (const double db = ToneDb(x, tone, d.sampleRate); db > bestDb) {
            best = tone;
            bestDb = db;
        }
    return best;
}

// The channels of the surround source that stereo output channel `side` must hold, and those it
// must not.
struct MixDown {
    QList<int> in, out;
};
const MixDown kLeft = {{kFL, kFC, kBL}, {kFR, kBR, kLFE}};
const MixDown kRight = {{kFR, kFC, kBR}, {kFL, kBL, kLFE}};

struct Source {
    const char* name;
    QStringList make; // the program, then its arguments; %1 the WAV source, %2 the file made
};

// The surround source in every format that holds it, made by the tools users have. FFmpeg writes
// no multichannel WMA (WMA Pro): an ASF file of PCM samples takes the same in-process decoder.
const Source kSurroundSources[] = {
    {"six.ogg", {"oggenc", "-Q", "-q", "4", "-o", "%2", "%1"}},
    {"six.flac", {"flac", "-s", "-f", "-o", "%2", "%1"}},
    {"six.wv", {"wavpack", "-q", "-y", "%1", "-o", "%2"}},
    {"six.tta", {"ffmpeg", "-v", "error", "-i", "%1", "-c:a", "tta", "%2"}},
    {"six.m4a", {"ffmpeg", "-v", "error", "-i", "%1", "-c:a", "aac", "-b:a", "384k", "%2"}},
    {"six.wma", {"ffmpeg", "-v", "error", "-i", "%1", "-c:a", "pcm_s16le", "-f", "asf", "%2"}},
};

const QList<QPair<int, QString>> kSurroundOutputs = {
    {fmtWAV, "wav"}, {fmtOGG, "ogg"}, {fmtFLAC, "flac"},
    {fmtTTA, "tta"}, {fmtWV, "wv"},   {fmtAAC, "aac"},
};
const QList<QPair<int, QString>> kStereoOutputs = {{fmtMPC, "mpc"}, {fmtWMA, "wma"}};

const QList<QPair<int, QString>> kLossyOutputs = {
    {fmtMP3, "mp3"}, {fmtOGG, "ogg"}, {fmtMPC, "mpc"},
    {fmtSPX, "spx"}, {fmtAAC, "aac"}, {fmtWMA, "wma"},
};
const QList<QPair<int, QString>> kAllOutputs = kLossyOutputs + QList<QPair<int, QString>>{
                                                                   {fmtFLAC, "flac"},
                                                                   {fmtAPE, "ape"},
                                                                   {fmtTTA, "tta"},
                                                                   {fmtWV, "wv"},
                                                               };

// The speakers of a channel mask, one a channel in WAV order.
QList<quint64> SpeakersIn(quint64 mask) {
    QList<quint64> speakers;
    for (quint64 bit = 1; bit != 0 && bit <= mask; bit <<= 1)
        if (mask & bit)
            speakers << bit;
    return speakers;
}

// A speaker of the layout `mask`, named back where it is of the lone pair of surrounds.
quint64 FoldedSpeaker(quint64 speaker, quint64 mask) {
    const bool lonePair = !(mask & (Speakers::BL | Speakers::BR));
    if (lonePair && speaker == Speakers::SL)
        return Speakers::BL;
    if (lonePair && speaker == Speakers::SR)
        return Speakers::BR;
    return speaker;
}

// The channel of `d` that plays `speaker` of the layout `mask`, a lone pair of surrounds side or
// back alike; -1 where none does.
int ChannelOf(const Decoded& d, quint64 speaker, quint64 mask) {
    const QList<quint64> speakers = SpeakersIn(d.channelMask);
    for (int c = 0; c < speakers.size(); ++c)
        if (FoldedSpeaker(speakers[c], d.channelMask) == FoldedSpeaker(speaker, mask))
            return c;
    return -1;
}

// Puts `mask` into the WAVE_FORMAT_EXTENSIBLE header of the WAV `path`.
bool WriteChannelMask(const QString& path, quint32 mask) {
    constexpr qsizetype kMaskAt = 8 + 20; // in the format chunk, past its id and size
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qsizetype format = file.peek(256).indexOf("fmt ");
    const char bytes[] = {char(mask), char(mask >> 8), char(mask >> 16), char(mask >> 24)};
    return format > 0 && file.seek(format + kMaskAt) && file.write(bytes, 4) == 4;
}

// How an output holds its source's speakers, as a row says it.
enum class Held { Same, Padded, Mixed, Refused };

// How an output format holds a surround source: MP3, Speex and APE refuse it, MPC and WMA mix it
// down to stereo, FLAC, WavPack and WAV keep any layout; the others hold it as `fitted`.
Held HeldIn(int format, Held fitted) {
    if (format == fmtMP3 || format == fmtSPX || format == fmtAPE)
        return Held::Refused;
    if (format == fmtMPC || format == fmtWMA)
        return Held::Mixed;
    if (format == fmtFLAC || format == fmtWV || format == fmtWAV)
        return Held::Same;
    return fitted;
}

// 1.5 s of a 1 kHz tone, the right channel 10 dB below the left, as sox makes it: long enough
// for the output check to vouch for the output.
QStringList StereoTone(const QStringList& encoding, const QString& path) {
    return QStringList{"-n", "-r", "44100", "-c", "2"} + encoding +
           QStringList{path,   "synth", "1.5",   "sine",  "1000",
                       "sine", "1000",  "remix", "1v0.3", "2v0.1"};
}

} // namespace

class TestSoundKept : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void surroundKeepsEachChannel_data();
    void surroundKeepsEachChannel();
    void surroundMixesDownToStereo_data();
    void surroundMixesDownToStereo();
    void everyWidthToWav_data();
    void everyWidthToWav();
    void levelsKept_data();
    void levelsKept();
    void wideIntegersToFlacReadByFFmpeg_data();
    void wideIntegersToFlacReadByFFmpeg();
    void eachSpeakerInItsPlace_data();
    void eachSpeakerInItsPlace();
    void fiveChannelTtaSource_data();
    void fiveChannelTtaSource();
    void mixDownWithinFullScale_data();
    void mixDownWithinFullScale();

private:
    void AddSurroundRows(const QList<QPair<int, QString>>& outputs);
    // Converts the row's source into the row's format; the decoded output, or nothing.
    Decoded ConvertRow(const QString& source, int format, const QString& ext);

    // Makes `name` in the folder, a WAV, TTA or WavPack file of `seconds`: a tone of kWidthTones
    // in each speaker of `layout` (FFmpeg's name), the WAV's header "named", "plain" (no channel
    // mask) or "mask 0" (WAVE_FORMAT_EXTENSIBLE naming none, as sox writes three and five
    // channels).
    bool MakeLayout(const QString& name, const QString& layout, int channels, const QString& header,
                    double seconds = 1);

    QTemporaryDir folder_;
    QString dir_;
    QHash<QString, Decoded> decodedSources_;
};

void TestSoundKept::initTestCase() {
    QVERIFY(folder_.isValid());
    dir_ = folder_.path() + "/";
    SetPluginsDir(BuildDir() + "/Plugins/");
    // sox names the speakers of six channels FL FR FC LFE BL BR.
    const QString six = dir_ + "six.wav";
    QStringList synth = {"-n", "-r", "48000", "-c", "6", "-b", "16", six, "synth", "1"};
    for (double tone : kTones)
        synth << "sine" << QString::number(tone);
    QVERIFY(RunProgram("sox", synth + QStringList{"gain", "-10"}));
    for (const Source& s : kSurroundSources) {
        QStringList args = s.make;
        const QString program = args.takeFirst();
        args.replaceInStrings("%1", six).replaceInStrings("%2", dir_ + s.name);
        QString printed;
        QVERIFY2(RunProgram(program, args, &printed), qPrintable(s.name + (": " + printed)));
    }
    QVERIFY(
        RunProgram("sox", StereoTone({"-e", "floating-point", "-b", "32"}, dir_ + "float.wav")));
    QVERIFY(RunProgram("sox", StereoTone({"-b", "32"}, dir_ + "int32.wav")));
    QVERIFY(RunProgram("sox", {"-n", "-r", "44100", "-c", "1", "-b", "16", dir_ + "mono.wav",
                               "synth", "1", "sine", "1000", "gain", "-10"}));
    // 24-bit audio in 32-bit samples, as a widening copy holds it: the low byte always 0.
    QVERIFY(RunProgram("sox", StereoTone({"-b", "24"}, dir_ + "int24.wav")));
    QVERIFY(RunProgram("sox", {dir_ + "int24.wav", "-b", "32", dir_ + "int24in32.wav"}));
}

bool TestSoundKept::MakeLayout(const QString& name, const QString& layout, int channels,
                               const QString& header, double seconds) {
    QStringList tones;
    for (int c = 0; c < channels; ++c)
        tones << QString("0.3*sin(2*PI*%1*t)").arg(kWidthTones[c]);
    const QString synth =
        "aevalsrc=" + tones.join('|') + ":c=" + layout + ":s=48000:d=" + QString::number(seconds);
    const QString wav = dir_ + QFileInfo(name).completeBaseName() + ".wav";
    const QString named = header == "named" ? wav : wav + ".named.wav";
    if (!RunProgram("ffmpeg",
                    {"-v", "error", "-f", "lavfi", "-i", synth, "-c:a", "pcm_s16le", "-y", named}))
        return false;
    if (header.startsWith("mask 0x")) // a mask FFmpeg writes no WAV of
        return WriteChannelMask(named, header.mid(5).toUInt(nullptr, 16)) &&
               QFile::rename(named, wav);
    // FFmpeg names the speakers of every WAV of more than two channels; sox writes none.
    if (header != "named" &&
        !(RunProgram("sox", QStringList{named} +
                                (header == "plain" ? QStringList{"-t", "wavpcm"} : QStringList{}) +
                                QStringList{wav}) &&
          QFile::remove(named)))
        return false;
    if (name.endsWith(".wav"))
        return true;
    // wavpack keeps the WAV's header, and names the speakers of one that names none by a default
    // of its own: the first of WAV order (3.1 for four channels).
    if (name.endsWith(".wv"))
        return RunProgram("wavpack", {"-q", "-y", wav, "-o", dir_ + name});
    return RunProgram("ffmpeg", {"-v", "error", "-i", wav, "-c:a", "tta", "-y", dir_ + name});
}

void TestSoundKept::AddSurroundRows(const QList<QPair<int, QString>>& outputs) {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ext");
    QStringList sources = {"six.wav"};
    for (const Source& s : kSurroundSources)
        sources << s.name;
    for (const QString& source : sources)
        for (const auto& [format, ext] : outputs)
            if (!(source.endsWith(".wav") && format == fmtWAV)) // a WAV is not made again
                QTest::addRow("%s to %s", qPrintable(source), qPrintable(ext))
                    << source << format << ext;
}

Decoded TestSoundKept::ConvertRow(const QString& source, int format, const QString& ext) {
    const QString output = dir_ + QFileInfo(source).completeBaseName() + "-out." + ext;
    QFile::remove(output);
    const QString failure = Convert(dir_ + source, format, output);
    if (!failure.isEmpty()) {
        qWarning("%s", qPrintable(failure));
        return {};
    }
    Decoded decoded = Decode(output);
    QFile::remove(output);
    return decoded;
}

void TestSoundKept::surroundKeepsEachChannel_data() {
    AddSurroundRows(kSurroundOutputs);
}

// Each tone stays in its channel, under a layout that names the speakers.
void TestSoundKept::surroundKeepsEachChannel() {
    QFETCH(QString, source);
    QFETCH(int, format);
    QFETCH(QString, ext);
    const Decoded d = ConvertRow(source, format, ext);
    QCOMPARE(d.channels, kSurroundChannels);
    // Back or side surrounds: both come after the LFE.
    QVERIFY2(d.channelMask == kBackSurround || d.channelMask == kSideSurround,
             qPrintable(QString::number(d.channelMask, 16)));
    for (int c = 0; c < kSurroundChannels; ++c) {
        const QVector<double> levels = TonesIn(d, c);
        const QString text = QString("channel %1: %2").arg(c).arg(ToneText(levels));
        QVERIFY2(levels[c] > -20, qPrintable(text));
        for (int other = 0; other < kSurroundChannels; ++other)
            if (other != c)
                QVERIFY2(levels[other] < levels[c] - kAbsentDb, qPrintable(text));
    }
}

void TestSoundKept::surroundMixesDownToStereo_data() {
    AddSurroundRows(kStereoOutputs);
}

// Each side holds its front, the centre and its surround; neither holds the other side's
// channels or the LFE.
void TestSoundKept::surroundMixesDownToStereo() {
    QFETCH(QString, source);
    QFETCH(int, format);
    QFETCH(QString, ext);
    const Decoded d = ConvertRow(source, format, ext);
    QCOMPARE(d.channels, 2);
    for (int side = 0; side < 2; ++side) {
        const MixDown& want = side == 0 ? kLeft : kRight;
        const QVector<double> levels = TonesIn(d, side);
        const double loudest = *std::max_element(levels.begin(), levels.end());
        const QString text = QString("side %1: %2").arg(side).arg(ToneText(levels));
        for (int channel : want.in)
            QVERIFY2(levels[channel] > loudest - kMixedInDb, qPrintable(text));
        for (int channel : want.out)
            QVERIFY2(levels[channel] < loudest - kAbsentDb, qPrintable(text));
    }
}

void TestSoundKept::everyWidthToWav_data() {
    QTest::addColumn<QString>("layout"); // FFmpeg's name of the source's speakers
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("ext");
    const QList<QPair<const char*, int>> layouts = {
        {"3.0", 3}, {"quad", 4}, {"5.0", 5}, {"6.1", 7}, {"7.1", 8}};
    for (const auto& [layout, channels] : layouts) {
        QTest::addRow("%s OGG", layout) << layout << channels << "ogg";
        QTest::addRow("%s M4A", layout) << layout << channels << "m4a";
    }
}

// Decoded to WAV, each channel holds the tone FFmpeg hears in it in the source, and the WAV names
// the speakers FFmpeg names in the source.
void TestSoundKept::everyWidthToWav() {
    QFETCH(QString, layout);
    QFETCH(int, channels);
    QFETCH(QString, ext);
    const QString name = dir_ + "width-" + QString(layout).replace('.', '_');
    const QString wav = name + ".wav", source = name + "." + ext, output = name + "-out.wav";
    QStringList tones;
    for (int c = 0; c < channels; ++c)
        tones << QString("0.3*sin(2*PI*%1*t)").arg(kWidthTones[c]);
    const QString synth = "aevalsrc=" + tones.join('|') + ":c=" + layout + ":s=48000:d=1";
    QVERIFY(RunProgram(
        "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", synth, "-c:a", "pcm_s16le", "-y", wav}));
    const QStringList make = ext == "ogg"
                                 ? QStringList{"oggenc", "-Q", "-o", source, wav}
                                 : QStringList{"ffmpeg", "-v",   "error", "-i", wav,   "-c:a",
                                               "aac",    "-b:a", "512k",  "-y", source};
    QVERIFY(RunProgram(make[0], make.mid(1)));
    QCOMPARE(Convert(source, fmtWAV, output), QString());
    const Decoded in = Decode(source);
    const Decoded out = Decode(output);
    // FFmpeg names no speakers in a 7-channel AAC file it writes (the WAV then names the usual
    // ones for seven): there the tones alone tell.
    if (in.channelMask != 0 || ext != "m4a" || channels != 7)
        QCOMPARE(out.channelMask, in.channelMask);
    QCOMPARE(out.channels, in.channels);
    for (int c = 0; c < in.channels; ++c)
        QCOMPARE(DominantTone(out, c), DominantTone(in, c));
}

void TestSoundKept::levelsKept_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("channels"); // the output's
    for (const char* source : {"float.wav", "int32.wav"})
        for (const auto& [format, ext] : kLossyOutputs)
            QTest::addRow("%s to %s", source, qPrintable(ext)) << source << format << ext << 2;
    // WMA files are always stereo: a mono source goes into both at its level.
    for (const auto& [format, ext] : kAllOutputs)
        QTest::addRow("mono.wav to %s", qPrintable(ext))
            << "mono.wav" << format << ext << (format == fmtWMA ? 2 : 1);
}

// Each channel of the output at the level of the source's channel.
void TestSoundKept::levelsKept() {
    QFETCH(QString, source);
    QFETCH(int, format);
    QFETCH(QString, ext);
    QFETCH(int, channels);
    if (!decodedSources_.contains(source))
        decodedSources_[source] = Decode(dir_ + source);
    const Decoded& in = decodedSources_[source];
    const Decoded out = ConvertRow(source, format, ext);
    QCOMPARE(out.channels, channels);
    for (int c = 0; c < out.channels; ++c) {
        const double want = RmsDb(in.Middle(std::min(c, in.channels - 1)));
        const double got = RmsDb(out.Middle(c));
        QVERIFY2(
            std::abs(got - want) <= kLevelDb,
            qPrintable(QString("channel %1: %2 dB, the source %3 dB").arg(c).arg(got).arg(want)));
    }
}

void TestSoundKept::wideIntegersToFlacReadByFFmpeg_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("exact"); // the source's samples fit 24 bits
    QTest::newRow("24-bit audio in 32-bit samples") << "int24in32.wav" << true;
    QTest::newRow("32-bit samples") << "int32.wav" << false;
}

// FFmpeg 5.1 reads no FLAC of 32-bit samples: the output holds 24, exactly the source's where
// they fit, else the nearest, and the row says why it lost the rest.
void TestSoundKept::wideIntegersToFlacReadByFFmpeg() {
    QFETCH(QString, source);
    QFETCH(bool, exact);
    const QString output = dir_ + "wide.flac";
    QFile::remove(output);
    QCOMPARE(Convert(dir_ + source, fmtFLAC, output), QString());
    const Decoded in = Decode(dir_ + source);
    const Decoded out = Decode(output);
    QCOMPARE(out.samples.size(), in.samples.size());
    QVERIFY(!in.samples.isEmpty());
    double most = 0;
    for (qsizetype i = 0; i < in.samples.size(); ++i)
        most = std::max(most, double(std::abs(in.samples[i] - out.samples[i])));
    QVERIFY2(exact ? most == 0 : most <= 1.0 / (1 << 23), qPrintable(QString::number(most)));

    const OutputCheck check =
        CheckOutput(MeasureAudio(dir_ + source, true), MeasureAudio(output, true));
    QCOMPARE(check.verdict, exact ? OutputVerdict::Good : OutputVerdict::SamplesLost);
    const QString note = FormatNote(dir_ + source, output, check, SwitchesAsTheyCome());
    QCOMPARE(note.isEmpty(), exact);
    if (!exact)
        QVERIFY2(note.contains("FFmpeg"), qPrintable(note));
}

void TestSoundKept::eachSpeakerInItsPlace_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("layout"); // FFmpeg's name of the source's speakers
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("header"); // of the WAV, or the WAV the source is made of
    QTest::addColumn<double>("seconds"); // of the source
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("anew");      // the row says the channels were named anew
    QTest::addColumn<QString>("reason"); // what a refusal says; empty: the tool's words
    const auto row = [](const char* source, const char* layout, int channels, const char* header,
                        double seconds, int format, Held held, bool anew = false,
                        const char* reason = "") {
        const QString ext = OutputExtension(format, 0).mid(1);
        QTest::addRow("%s to %s", source, qPrintable(ext))
            << source << layout << channels << header << seconds << format << ext << int(held)
            << anew << reason;
    };
    const QList<int> allFormats = {fmtMP3,  fmtOGG, fmtMPC, fmtSPX, fmtAAC, fmtWMA,
                                   fmtFLAC, fmtAPE, fmtTTA, fmtWV,  fmtWAV};
    // Unnamed, the standard speakers: FL FR FC, FL FR BL BR, FL FR FC BL BR. TTA stores none, and
    // FFmpeg, which players use, names no 3.0 nor 5.0 in it, nor any layout in MPC and WMA.
    const QList<std::tuple<const char*, const char*, int, const char*>> unnamed = {
        {"unnamed3.wav", "3.0", 3, "mask 0"},
        {"unnamed4.wav", "quad", 4, "plain"},
        {"unnamed5.wav", "5.0", 5, "mask 0"},
        {"unnamed3.tta", "3.0", 3, "mask 0"},
        {"unnamed4.tta", "quad", 4, "plain"}};
    for (const auto& [source, layout, channels, header] : unnamed)
        for (int format : allFormats)
            if (!(QString(source).endsWith(".wav") && format == fmtWAV))
                row(source, layout, channels, header, 1, format,
                    HeldIn(format, format == fmtTTA && channels != 4 ? Held::Padded : Held::Same));
    // Layouts Vorbis and TTA have no place for: the centre of 4.0 once came out of a rear
    // speaker of Ogg Vorbis, FL FR FLC FRC as quad. FLAC names any.
    const QList<std::tuple<const char*, const char*, int, Held>> named = {
        {"centre40.wav", "4.0", fmtOGG, Held::Padded},
        {"centre40.wav", "4.0", fmtTTA, Held::Mixed},
        {"centre40.wav", "4.0", fmtFLAC, Held::Same},
        {"wide4.wav", "FL+FR+FLC+FRC", fmtOGG, Held::Mixed},
        {"wide4.wav", "FL+FR+FLC+FRC", fmtTTA, Held::Mixed},
        {"wide4.wav", "FL+FR+FLC+FRC", fmtFLAC, Held::Same},
        {"wide4.wav", "FL+FR+FLC+FRC", fmtWV, Held::Same},
    };
    for (const auto& [source, layout, format, held] : named)
        row(source, layout, 4, "named", 1, format, held);
    // A speaker of no known place (a bit of the mask no speaker has) cannot be mixed: once left
    // out unsaid.
    for (const int format : {fmtOGG, fmtTTA})
        row("unplaced.wav", "4.0", 4, "mask 0x40007", 0.5, format, Held::Refused, false,
            "no known place");
    // FL FR FC LFE BL, a back left without its right (as WavPack names five channels), from a
    // WAV that names it and from WavPack: FFmpeg's matrix refused it, and Ogg Vorbis, TTA and AAC
    // failed in FFmpeg's words. Each output holds it padded, mixed or as it is, or refuses it.
    for (const char* source : {"lone-back.wav", "lone-back.wv"})
        for (int format : allFormats) {
            // From WavPack, decoded by wvunpack: the formats that failed, and those that name any.
            const bool shown =
                QString(source).endsWith(".wav")
                    ? format != fmtWAV
                    : QList<int>{fmtOGG, fmtTTA, fmtAAC, fmtFLAC, fmtWV}.contains(format);
            if (shown)
                row(source, "FL+FR+FC+LFE+BL", 5, "named", 0.5, format,
                    HeldIn(format, Held::Padded));
        }
    // Other layouts FFmpeg's own matrix refused (one side of a pair, no front speaker) or mixed
    // short of a speaker overhead, its tone lost under a row that said "mixed". Ogg Vorbis and
    // MPC outputs are mixed as the WAV their encoders take is made, TTA and AAC ones as FFmpeg
    // encodes them.
    const QList<std::tuple<const char*, const char*, int, int, Held>> odd = {
        {"lone-side.wav", "FL+FR+FC+SL", 4, fmtOGG, Held::Padded},
        {"lone-side.wav", "FL+FR+FC+SL", 4, fmtTTA, Held::Padded},
        {"lone-back3.wav", "FL+FR+BL", 3, fmtAAC, Held::Padded},
        {"lone-back3.wav", "FL+FR+BL", 3, fmtMPC, Held::Mixed},
        {"no-front.wav", "BL+BR+SL+SR", 4, fmtOGG, Held::Padded},
        {"no-front.wav", "BL+BR+SL+SR", 4, fmtTTA, Held::Mixed},
        {"overhead.wav", "FL+FR+FC+TFL", 4, fmtOGG, Held::Mixed},
        {"overhead.wav", "FL+FR+FC+TFL", 4, fmtMPC, Held::Mixed},
    };
    for (const auto& [source, layout, channels, format, held] : odd)
        row(source, layout, channels, "named", 0.5, format, held);
    // WavPack files from WAVs that name no speakers carry WavPack's default names (3.1 for four
    // channels, FL FR FC LFE BL for five); the conversion takes the standard speakers, as the WAV
    // meant, and the row says the channels were named anew.
    const QList<std::tuple<const char*, const char*, int>> defaults = {{"default4.wv", "quad", 4},
                                                                       {"default5.wv", "5.0", 5},
                                                                       {"default7.wv", "6.1", 7},
                                                                       {"default8.wv", "7.1", 8}};
    for (const auto& [source, layout, channels] : defaults)
        for (int format : {fmtFLAC, fmtWV})
            row(source, layout, channels, "plain", 0.5, format, Held::Same, true);
    row("default5.wv", "5.0", 5, "plain", 0.5, fmtTTA, Held::Padded, true);
    row("default5.wv", "5.0", 5, "plain", 0.5, fmtMPC, Held::Mixed, true);
}

// Decoded by FFmpeg, as players decode it, each speaker of the source plays its tone where the
// output names that speaker, at the source's level unless mixed, and else is heard mixed into
// another (the LFE, as in every mix-down, left out); speakers the output adds are silent; and the
// row says when the output names other speakers than the source. A source refused fails in
// words of its own, never in FFmpeg's log lines.
void TestSoundKept::eachSpeakerInItsPlace() {
    QFETCH(QString, source);
    QFETCH(QString, layout);
    QFETCH(int, channels);
    QFETCH(QString, header);
    QFETCH(double, seconds);
    QFETCH(int, format);
    QFETCH(QString, ext);
    QFETCH(int, held);
    QFETCH(bool, anew);
    QFETCH(QString, reason);
    if (!QFileInfo::exists(dir_ + source))
        QVERIFY(MakeLayout(source, layout, channels, header, seconds));
    const QString output = dir_ + "placed." + ext;
    QFile::remove(output);
    const QString failure = Convert(dir_ + source, format, output);
    QVERIFY2(!failure.contains(" @ 0x"), qPrintable(failure)); // "[SWR @ 0x5598...] ..."
    if (Held(held) == Held::Refused) {
        QVERIFY(!failure.isEmpty());
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    if (format == fmtFLAC) { // the tags written keep the speakers flac names in a comment
        TagSet tags;
        tags.Tags.Title = "placed";
        QVERIFY(WriteTargetTags(output, tags));
    }
    const Decoded out = Decode(output);
    QVERIFY(out.channels > 0);
    // Unnamed, the standard speakers of that many channels.
    const quint64 mask =
        header == "named" ? Decode(dir_ + source).channelMask : Speakers::Standard(channels);
    const QList<quint64> in = SpeakersIn(mask);
    QCOMPARE(in.size(), channels);
    QList<int> placed; // the output channels that play a speaker of the source
    for (int c = 0; c < channels; ++c) {
        const int at = ChannelOf(out, in[c], mask);
        if (at < 0) {
            QCOMPARE(Held(held), Held::Mixed); // a speaker the output has no place for
            if (in[c] == Speakers::LFE)
                continue;
            double heard = -INFINITY; // how far below the loudest tone of a channel it is
            for (int o = 0; o < out.channels; ++o) {
                const QVector<double> levels = TonesIn(out, o, kWidthTones);
                heard =
                    std::max(heard, levels[c] - *std::max_element(levels.begin(), levels.end()));
            }
            QVERIFY2(heard > -kMixedInDb,
                     qPrintable(
                         QString("speaker %1 mixed in %2 dB below").arg(in[c], 0, 16).arg(heard)));
            continue;
        }
        placed << at;
        const QVector<double> levels = TonesIn(out, at, kWidthTones);
        const QString text = QString("speaker %1 in channel %2 of mask %3: %4 dB")
                                 .arg(in[c], 0, 16)
                                 .arg(at)
                                 .arg(out.channelMask, 0, 16)
                                 .arg(levels[c]);
        // Mixed, other speakers' tones may come in as loud.
        if (Held(held) == Held::Mixed) {
            const double loudest = *std::max_element(levels.begin(), levels.end());
            QVERIFY2(levels[c] > loudest - kMixedInDb, qPrintable(text));
            continue;
        }
        QCOMPARE(DominantTone(out, at), kWidthTones[c]);
        // Vorbis codes an LFE coarsely.
        const double within = in[c] == Speakers::LFE ? kLfeLevelDb : kLevelDb;
        QVERIFY2(std::abs(levels[c] - Db(0.3)) <= within, qPrintable(text));
    }
    for (int c = 0; c < out.channels; ++c)
        if (!placed.contains(c) && Held(held) == Held::Padded) {
            const QVector<double> levels = TonesIn(out, c, kWidthTones);
            QVERIFY2(*std::max_element(levels.begin(), levels.end()) < Db(0.3) - kAbsentDb,
                     qPrintable(QString("added channel %1 is not silent").arg(c)));
        }
    const OutputCheck check =
        CheckOutput(MeasureAudio(dir_ + source, true), MeasureAudio(output, true));
    const QString note = FormatNote(dir_ + source, output, check, SwitchesAsTheyCome());
    const QHash<int, QString> said = {{int(Held::Same), ""},
                                      {int(Held::Padded), "the speakers it adds silent"},
                                      {int(Held::Mixed), "mixed"}};
    QStringList wanted = {said[held]};
    if (anew)
        wanted << "named anew as " + layout;
    wanted.removeAll(QString());
    if (wanted.isEmpty())
        QCOMPARE(note, QString());
    for (const QString& part : wanted)
        QVERIFY2(note.contains(part), qPrintable(note));
    if (Held(held) == Held::Same)
        QVERIFY2(!note.contains("mixed") && !note.contains("silent"), qPrintable(note));
}

void TestSoundKept::fiveChannelTtaSource_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("damaged"); // a byte of its audio changed
    for (const auto& [format, ext] : QList<QPair<int, QString>>{
             {fmtWAV, "wav"}, {fmtFLAC, "flac"}, {fmtTTA, "tta"}, {fmtOGG, "ogg"}})
        QTest::newRow(qPrintable(ext)) << format << ext << false;
    QTest::newRow("damaged, to flac") << int(fmtFLAC) << "flac" << true;
}

// FFmpeg 5.1 decodes no TTA file of five channels (it names no speakers for them, and its frames
// hold none): such a source once failed as "not recognised". Its samples reach the output
// exactly, FL FR FC BL BR, each channel of which FFmpeg decodes.
void TestSoundKept::fiveChannelTtaSource() {
    QFETCH(int, format);
    QFETCH(QString, ext);
    QFETCH(bool, damaged);
    if (!QFileInfo::exists(dir_ + "unnamed5.tta"))
        QVERIFY(MakeLayout("unnamed5.tta", "5.0", 5, "mask 0"));
    const QString output = dir_ + "five." + ext;
    QFile::remove(output);
    if (damaged) { // fails its frame's checksum, and nothing is written
        const QString source = dir_ + "damaged5.tta";
        QFile::remove(source);
        QVERIFY(QFile::copy(dir_ + "unnamed5.tta", source));
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(file.size() / 2));
        const char byte = file.peek(1).at(0);
        QVERIFY(file.putChar(char(byte ^ 0x55)));
        file.close();
        QVERIFY(
            Convert(source, format, output)
                .contains("decoding failed (the audio is damaged or fails the file's checksum)"));
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QCOMPARE(Convert(dir_ + "unnamed5.tta", format, output), QString());
    const Decoded in = Decode(dir_ + "unnamed5.wav");
    const Decoded out = Decode(output);
    const QList<quint64> speakers = SpeakersIn(Speakers::Standard(5));
    QVERIFY(out.Frames() > 0);
    for (int c = 0; c < 5; ++c) {
        const int at = ChannelOf(out, speakers[c], Speakers::Standard(5));
        QVERIFY(at >= 0);
        if (format == fmtOGG) { // lossy: the tone in its place
            QCOMPARE(DominantTone(out, at), kWidthTones[c]);
            continue;
        }
        QCOMPARE(out.Frames(), in.Frames());
        for (qsizetype f = 0; f < in.Frames(); ++f)
            QCOMPARE(out.samples[f * out.channels + at], in.samples[f * in.channels + c]);
    }
}

void TestSoundKept::mixDownWithinFullScale_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ext");
    for (const auto& [format, ext] : kStereoOutputs)
        QTest::newRow(qPrintable(ext)) << format << ext;
}

// One tone in phase at -4 dBFS in every channel of 5.1: a mix-down that adds the centre and the
// surrounds to each side at their matrix's levels went to 1.5 times full scale (WMA); every one
// is scaled to keep its peak within full scale, at the level of its loudest input.
void TestSoundKept::mixDownWithinFullScale() {
    QFETCH(int, format);
    QFETCH(QString, ext);
    const QString source = dir_ + "loud.wav";
    if (!QFileInfo::exists(source))
        QVERIFY(RunProgram("sox", {"-n", "-r", "44100", "-c", "6", "-b", "16", source, "synth",
                                   "1.5", "sine", "1000", "gain", "-4"}));
    const QString output = dir_ + "loud." + ext;
    QFile::remove(output);
    QCOMPARE(Convert(source, format, output), QString());
    const Decoded out = Decode(output);
    QCOMPARE(out.channels, 2);
    float peak = 0;
    for (float v : out.samples)
        peak = std::max(peak, std::abs(v));
    QVERIFY2(peak <= 1.0f && Db(peak) > -4 - kLevelDb - 1, qPrintable(QString::number(Db(peak))));
}

// CTest runs the test functions in parts, side by side: SONIVALE_TEST_FUNCTIONS names those of
// one part.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestSoundKept test;
    QStringList args = app.arguments();
    args += qEnvironmentVariable("SONIVALE_TEST_FUNCTIONS").split(' ', Qt::SkipEmptyParts);
    return QTest::qExec(&test, args);
}

#include "tst_soundkept.moc"
