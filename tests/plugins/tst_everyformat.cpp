// Every kind of source to every output format the Plugins tools write, through the real tools
// with the command lines the converter builds: each output decodes to its source's length, and
// the lossless outputs keep the source's samples where their format can hold them, as the
// converter and FFmpeg read them.

#include "common/OutputFormat.h"
#include "common/Tags.h"
#include "convert/Commands.h"
#include "convert/TagTransfer.h"
#include "support/TestSupport.h"

#include "DecodedAudio.h"
#include "PlannedPasses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// One bit of a 24-bit sample, as a fraction of full scale: what float loses in a format that
// holds integers only.
constexpr double k24BitStep = 1.0 / (1 << 23);

CommandOptions Options(const QString& apeLevel = "3000") {
    return SwitchesAsTheyCome(apeLevel);
}

QString Convert(const QString& source, int format, const QString& output,
                const CommandOptions& options = Options()) {
    return ConvertWithPlannedPasses(source, format, output, options);
}

// The samples of a file as FFmpeg decodes them, each as a fraction of full scale (exact for
// integers up to 32 bits and for float).
QVector<double> Samples(const QString& path) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", "file:" + path, "-f", "f64le", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QByteArray bytes = p.readAllStandardOutput();
    QVector<double> samples(bytes.size() / qsizetype(sizeof(double)));
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * sizeof(double));
    return samples;
}

// How far apart two decodings lie: the largest difference of a sample, or infinity when their
// lengths differ.
double Distance(const QVector<double>& a, const QVector<double>& b) {
    if (a.size() != b.size() || a.isEmpty())
        return INFINITY;
    double most = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

struct Source {
    const char* name;
    QStringList sox; // sox's arguments before and after the output name
};

// Sources sox makes: 1.2 s each, the Java encoder being slow.
const Source kWavSources[] = {
    {"8-bit.wav", {"-r", "44100", "-c", "2", "-b", "8"}},
    {"16-bit-22k-mono.wav", {"-r", "22050", "-c", "1", "-b", "16"}},
    {"24-bit-96k.wav", {"-r", "96000", "-c", "2", "-b", "24"}},
    {"float.wav", {"-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32"}},
    {"speech-16k.wav", {"-r", "16000", "-c", "1", "-b", "16"}},
    {"32-bit-24k.wav", {"-r", "24000", "-c", "1", "-b", "32"}},
};

const QStringList kTone = {"synth", "1.2", "sine", "440", "sine", "661", "gain", "-4"};
// Noise shaped like speech: the voice band, rising and falling a few times a second.
const QStringList kSpeech = {"synth",   "1.2", "pinknoise", "sinc", "300-3400",
                             "tremolo", "4",   "90",        "gain", "-6"};

const QList<QPair<int, QString>> kOutputs = {
    {fmtMP3, "mp3"}, {fmtOGG, "ogg"}, {fmtFLAC, "flac"}, {fmtAPE, "ape"}, {fmtMPC, "mpc"},
    {fmtSPX, "spx"}, {fmtTTA, "tta"}, {fmtWV, "wv"},     {fmtAAC, "aac"},
};

bool Lossless(int format) {
    return format == fmtFLAC || format == fmtAPE || format == fmtTTA || format == fmtWV ||
           format == fmtWAV;
}

} // namespace

class TestEveryFormat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void toEveryFormat_data();
    void toEveryFormat();
    void apeToApe_data();
    void apeToApe();

private:
    // Converts and checks the output's length and, for a lossless output, its samples: equal to
    // the source's, or within `tolerance` of them.
    void CheckConversion(const QString& source, int format, const QString& ext, double tolerance,
                         const CommandOptions& options = Options());

    QTemporaryDir folder_;
    QString dir_;
};

void TestEveryFormat::initTestCase() {
    QVERIFY(folder_.isValid());
    dir_ = folder_.path() + "/";
    SetPluginsDir(BuildDir() + "/Plugins/");
    for (const Source& s : kWavSources) {
        const bool speech = QString(s.name).startsWith("speech");
        QVERIFY2(RunProgram("sox", QStringList{"-n"} + s.sox + QStringList{dir_ + s.name} +
                                       (speech ? kSpeech : kTone)),
                 s.name);
    }
    // APE files as the converter writes them: one with the tags it copies, one at level 3000.
    const QString wav = dir_ + "ape-source.wav";
    QVERIFY(RunProgram("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1",
                               "sine", "440", "sine", "661", "gain", "-4"}));
    QCOMPARE(Convert(wav, fmtAPE, dir_ + "tagged.ape"), QString());
    const TagSet tags = ReadSourceTags(BuildDir() + "/fixtures/wv-stereo-44k.wv");
    QVERIFY(!tags.Tags.Title.empty());
    QVERIFY(WriteTargetTags(dir_ + "tagged.ape", tags));
    CommandOptions level3000 = Options();
    level3000.apeSwitches = " -c3000";
    QCOMPARE(Convert(wav, fmtAPE, dir_ + "level3000.ape", level3000), QString());
}

void TestEveryFormat::CheckConversion(const QString& source, int format, const QString& ext,
                                      double tolerance, const CommandOptions& options) {
    const QString output = dir_ + "out." + ext;
    QFile::remove(output);
    const QString failure = Convert(source, format, output, options);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A lossless output is decoded as the converter decodes its format.
    QString decoded = output;
    if (Lossless(format) && format != fmtWAV) {
        decoded = dir_ + "decoded.wav";
        QFile::remove(decoded);
        QCOMPARE(Convert(output, fmtWAV, decoded), QString());
    }
    const double want = DecodedSeconds(source);
    const double got = DecodedSeconds(decoded);
    QVERIFY2(want > 0.9 && std::abs(got - want) <= 0.1,
             qPrintable(QString("%1 s of %2 s").arg(got).arg(want)));
    if (Lossless(format)) {
        const QVector<double> samples = Samples(source);
        const double distance = Distance(samples, Samples(decoded));
        QVERIFY2(distance <= tolerance, qPrintable(QString("samples differ by %1").arg(distance)));
        // Players built on FFmpeg read the same samples.
        const double heard = Distance(samples, Samples(output));
        QVERIFY2(heard <= tolerance, qPrintable(QString("FFmpeg reads samples %1 off").arg(heard)));
    }
    if (decoded != output)
        QFile::remove(decoded);
    QFile::remove(output);
}

void TestEveryFormat::toEveryFormat_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<double>("tolerance"); // how far a lossless output's samples may differ

    for (const Source& s : kWavSources)
        for (const auto& [format, ext] : kOutputs) {
            // Float samples: only WavPack holds them; the others keep 24 bits. 32-bit integers:
            // FLAC (as players read it), TTA and APE keep 24 bits.
            const QString name = s.name;
            const bool toInteger = (name == "float.wav" && format != fmtWV) ||
                                   (name == "32-bit-24k.wav" &&
                                    (format == fmtFLAC || format == fmtTTA || format == fmtAPE));
            QTest::addRow("%s to %s", s.name, qPrintable(ext))
                << QString(s.name) << format << ext << (toInteger ? k24BitStep : 0.0);
        }
}

void TestEveryFormat::toEveryFormat() {
    QFETCH(QString, source);
    QFETCH(int, format);
    QFETCH(QString, ext);
    QFETCH(double, tolerance);
    CheckConversion(dir_ + source, format, ext, tolerance);
}

void TestEveryFormat::apeToApe_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("level");
    for (const char* source : {"tagged.ape", "level3000.ape"})
        for (const char* level : {"1000", "2000", "3000", "4000", "5000"})
            QTest::addRow("%s at %s", source, level) << QString(source) << QString(level);
}

// Re-encoding keeps the audio bit for bit, whatever tag or level the source has.
void TestEveryFormat::apeToApe() {
    QFETCH(QString, source);
    QFETCH(QString, level);
    CheckConversion(dir_ + source, fmtAPE, "ape", 0, Options(level));
    if (level == "3000")
        CheckConversion(dir_ + source, fmtWAV, "wav", 0);
}

QTEST_GUILESS_MAIN(TestEveryFormat)
#include "tst_everyformat.moc"
