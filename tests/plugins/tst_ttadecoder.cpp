// The Plugins tools' own TTA decoder: FFmpeg's TTA files decode to their very samples, and
// crafted files (Rice parameters driven out of range, values at the limits of 32 bits, cut
// frames, absurd headers) fail with words, without undefined behaviour (the sanitizer build runs
// this test).

#include "TtaFrames.h"

#include "plugins/TtaDecoder.h"
#include "plugins/WavHeader.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <iterator>

namespace {

using namespace ttaframes;

std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const QString& path, const std::string& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The samples of a PCM WAV file, as its data chunk holds them.
std::string WavSamples(const QString& path) {
    const std::optional<WavFormat> format = ReadWavFormat(path.toStdString());
    if (!format)
        return {};
    return ReadAll(path).substr(format->dataStart, format->dataBytes);
}

bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A mono 8-bit file of `samples` samples whose one frame is `frame`.
std::string OneFrame(std::uint32_t samples, const std::string& frame) {
    return File({1, 8, 8000, samples}, {frame});
}

std::string WithHeader(const Header& h) {
    return File(h, {std::string(16, '\0')});
}

// A file whose seek table names a frame of `size` bytes, after which come only 20 bytes.
std::string StatedFrameSize(std::uint32_t size) {
    std::string file = File({1, 16, 44100, 100}, {std::string(16, '\0')});
    for (int i = 0; i < 4; ++i)
        file[22 + std::size_t(i)] = char((size >> (8 * i)) & 0xFF);
    FixChecksums(file);
    return file;
}

} // namespace

class TestTtaDecoder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void validFilesDecodeExactly_data();
    void validFilesDecodeExactly();
    void craftedFilesFail_data();
    void craftedFilesFail();
    void cutFileFails();
    void keptFuzzInputs_data();
    void keptFuzzInputs();

private:
    QString Decode(const std::string& bytes, const QString& name);

    QTemporaryDir dir_;
    const std::atomic<bool> stop_{false};
};

void TestTtaDecoder::initTestCase() {
    QVERIFY(dir_.isValid());
}

QString TestTtaDecoder::Decode(const std::string& bytes, const QString& name) {
    const QString input = dir_.filePath(name + ".tta");
    WriteAll(input, bytes);
    return QString::fromStdString(
        DecodeTtaToWav(input.toStdString(), dir_.filePath(name + ".wav").toStdString(), stop_));
}

void TestTtaDecoder::validFilesDecodeExactly_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("source"); // an FFmpeg audio source filter
    const QString tone = "sine=f=440:d=0.2", loud = "anoisesrc=a=1:d=0.2,volume=4";
    QTest::newRow("mono 8-bit") << 1 << "pcm_u8" << tone;
    QTest::newRow("stereo 16-bit") << 2 << "pcm_s16le" << tone;
    QTest::newRow("five 24-bit") << 5 << "pcm_s24le" << tone;
    // Clipped noise: samples at both ends of their width, in every width.
    QTest::newRow("stereo 8-bit at the limits") << 2 << "pcm_u8" << loud;
    QTest::newRow("five 16-bit at the limits") << 5 << "pcm_s16le" << loud;
    QTest::newRow("stereo 24-bit at the limits") << 2 << "pcm_s24le" << loud;
}

// Lossless: what FFmpeg encoded comes back sample for sample.
void TestTtaDecoder::validFilesDecodeExactly() {
    QFETCH(int, channels);
    QFETCH(QString, codec);
    QFETCH(QString, source);
    const QString wav = dir_.filePath("source.wav"), tta = dir_.filePath("source.tta");
    const QString output = dir_.filePath("decoded.wav");
    const QString format = codec == "pcm_u8" ? "u8" : codec == "pcm_s16le" ? "s16" : "s32";
    QVERIFY(Run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                           source + ",aformat=sample_fmts=" + format, "-ac",
                           QString::number(channels), "-c:a", codec, wav}));
    QVERIFY(Run("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "tta", tta}));
    QCOMPARE(ReadTtaChannels(tta.toStdString()), std::optional<int>(channels));
    QCOMPARE(DecodeTtaToWav(tta.toStdString(), output.toStdString(), stop_), std::string());
    const std::string want = WavSamples(wav);
    QVERIFY(!want.empty());
    QVERIFY(WavSamples(output) == want);
}

void TestTtaDecoder::craftedFilesFail_data() {
    QTest::addColumn<std::string>("file");
    QTest::addColumn<QString>("error");
    const QString damaged = "the audio is damaged in frame 1: ";
    QTest::newRow("Rice parameter past 31")
        << RiceParameterPast31(1) << damaged + "a value coded out of range";
    QTest::newRow("values at the limits of 32 bits")
        << ValuesAtTheLimits(2) << damaged + "samples wider than 8 bits";
    // Every code ends in a zero: a frame of ones holds none.
    QTest::newRow("code without its end")
        << OneFrame(8, std::string(4, '\xFF')) << damaged + "it ends before its last sample";
    QTest::newRow("frame far shorter than its samples")
        << OneFrame(8000, std::string(2, '\0')) << damaged + "it ends before its last sample";
    QTest::newRow("frame size past the file")
        << StatedFrameSize(0xFFFFFFF0u) << "the TTA file is cut short in frame 1";
    QTest::newRow("frame size below its checksum")
        << StatedFrameSize(3) << "the TTA file is cut short in frame 1";
    // A seek table of 2^32 / 256 frames is not looked for in a file of 60 bytes.
    QTest::newRow("4 billion samples") << WithHeader({1, 16, 245, 0xFFFFFFFFu})
                                       << "the TTA seek table is cut or fails its checksum";
    const QString kind = "the TTA stream is of a kind this decoder does not read";
    QTest::newRow("65535 channels") << WithHeader({0xFFFF, 16, 44100, 10}) << kind;
    QTest::newRow("no channels") << WithHeader({0, 16, 44100, 10}) << kind;
    QTest::newRow("0 bits") << WithHeader({1, 0, 44100, 10}) << kind;
    QTest::newRow("32 bits") << WithHeader({1, 32, 44100, 10}) << kind;
    QTest::newRow("rate 0") << WithHeader({1, 16, 0, 10}) << kind;
    QTest::newRow("rate 4 GHz") << WithHeader({1, 16, 0xFFFFFFFFu, 10}) << kind;
    QTest::newRow("ID3v2 tag past the end")
        << std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + WithHeader({1, 16, 44100, 10})
        << "the input holds no TTA stream";
}

void TestTtaDecoder::craftedFilesFail() {
    QFETCH(std::string, file);
    QFETCH(QString, error);
    QCOMPARE(Decode(file, "crafted"), error);
}

// A real file cut inside its last frame (FFmpeg puts an APE tag after it).
void TestTtaDecoder::cutFileFails() {
    const QString tta = dir_.filePath("long.tta");
    QVERIFY(Run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=2.5:r=8000", "-c:a",
                           "tta", tta}));
    const std::string whole = ReadAll(tta);
    QCOMPARE(Decode(whole, "whole"), QString());
    QCOMPARE(Decode(whole.substr(0, whole.size() - 1000), "cut"),
             QString("the TTA file is cut short in frame 3"));
}

void TestTtaDecoder::keptFuzzInputs_data() {
    QTest::addColumn<QString>("path");
    const QDir kept(qEnvironmentVariable("SONIVALE_SOURCE_DIR") +
                    "/tests/data/fuzz/fuzz_TtaDecoder");
    QVERIFY(kept.exists());
    for (const QString& name : kept.entryList(QDir::Files))
        QTest::newRow(qPrintable(name)) << kept.filePath(name);
}

// The fuzz target's inputs, their checksums made to hold as the target makes them: its seeds
// decode, and an input that once made the decoder fault fails in words.
void TestTtaDecoder::keptFuzzInputs() {
    QFETCH(QString, path);
    std::string file = ReadAll(path);
    FixChecksums(file);
    const QString error = Decode(file, "kept");
    if (QFileInfo(path).fileName().startsWith("crash-"))
        QVERIFY(!error.isEmpty());
    else
        QCOMPARE(error, QString());
}

QTEST_GUILESS_MAIN(TestTtaDecoder)
#include "tst_ttadecoder.moc"
