// The FFmpeg layer shared by the Plugins tools and the in-process WMA work.

#include "platform/audiocodec/AudioCodec.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

// Fields start at zero and seconds at -1, so a file ReadWav cannot parse, or one without a data
// chunk, fails every comparison instead of matching by chance.
struct WavFormat {
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    double seconds = -1;
};

// Builds the value from the last byte down, so the first byte is the lowest; e.g. bytes 44 AC 00
// 00 (hex) give 0xAC44 = 44100. The caller keeps at + bytes within data.
quint32 Le(const QByteArray& data, int at, int bytes) {
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(data[at + i]);
    return v;
}

// The format chunk and the length of the data chunk of a WAV file.
WavFormat ReadWav(const QString& path) {
    QFile file(path);
    // An unreadable file gives the default WavFormat.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The offsets read below hold only when "fmt " is the first chunk after the 12-byte RIFF
    // header.
    if (!data.startsWith("RIFF") || data.mid(12, 4) != "fmt ")
        return {};
    // Channel count at byte 22, sample rate at 24 and bits per sample at 34, counted from the
    // start of the file.
    WavFormat f{int(Le(data, 22, 2)), int(Le(data, 24, 4)), int(Le(data, 34, 2))};
    // Each chunk is a 4-byte name, a 4-byte length and its body, so the next starts 8 + length
    // further on; a 16-byte fmt chunk at 12 puts the next at 36. The walk stops once fewer than 8
    // bytes remain.
    for (int at = 12; at + 8 <= data.size(); at += 8 + int(Le(data, at + 4, 4))) {
        // The data length over bytes per second gives the duration: 352800 bytes of 44100 Hz
        // stereo 16-bit audio over 176400 bytes a second is 2.0 s.
        if (data.mid(at, 4) == "data")
            f.seconds = Le(data, at + 4, 4) / double(f.sampleRate * f.channels * f.bits / 8);
    }
    return f;
}

} // namespace

// Every slot works on the tones initTestCase writes into dir_, and writes its own outputs there
// too.
class TestAudioCodec : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void decodeKeepsTheSampleFormat_data();
    void decodeKeepsTheSampleFormat();
    void encodesToContainers_data();
    void encodesToContainers();
    void reportsProgress();
    void cancelRemovesTheOutput();
    void failures_data();
    void failures();

private:
    QString Path(const QString& name) const { return dir_.path() + "/" + name; }
    // Lives as long as the test object, so the tones made once serve every slot.
    QTemporaryDir dir_;
};

// Makes three 2-second 440 Hz sine tones with the sox tool, one for each sample format checked;
// without sox on the PATH the verify fails here.
void TestAudioCodec::initTestCase() {
    QVERIFY(dir_.isValid());
    // "a:b" would be a URL of protocol "a" to FFmpeg.
    const QList<std::tuple<QString, int, int, int>> tones = {
        {"a:b 16.wav", 44100, 2, 16}, {"24.wav", 48000, 2, 24}, {"8.wav", 22050, 1, 8}};
    for (const auto& [name, rate, channels, bits] : tones) {
        QProcess sox;
        // "-n" gives sox no input file, and "synth 2 sine 440" makes the 2 seconds of tone.
        sox.start("sox", {"-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b",
                          QString::number(bits), Path(name), "synth", "2", "sine", "440"});
        QVERIFY(sox.waitForFinished() && sox.exitCode() == 0);
    }
}

void TestAudioCodec::decodeKeepsTheSampleFormat_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("bits");
    // The colon in the name checks that a local path is never taken for a protocol.
    QTest::newRow("16-bit stereo") << "a:b 16.wav" << 2 << 44100 << 16;
    QTest::newRow("24-bit") << "24.wav" << 2 << 48000 << 24;
    QTest::newRow("8-bit mono") << "8.wav" << 1 << 22050 << 8;
}

void TestAudioCodec::decodeKeepsTheSampleFormat() {
    QFETCH(QString, source);
    QFETCH(int, channels);
    QFETCH(int, sampleRate);
    QFETCH(int, bits);
    // Each row writes the same decoded.wav, over the previous row's.
    const QString out = Path("decoded.wav");
    const AudioCodec::Result r =
        AudioCodec::DecodeToWav(Path(source).toStdString(), out.toStdString());
    // A Result tests true on success; its message is shown when it does not.
    QVERIFY2(r, r.message.c_str());
    const WavFormat f = ReadWav(out);
    QCOMPARE(f.channels, channels);
    QCOMPARE(f.sampleRate, sampleRate);
    QCOMPARE(f.bits, bits);
    // Within a millisecond of 2 s, so the decode neither drops nor pads samples.
    QVERIFY(qAbs(f.seconds - 2.0) < 0.001);
}

void TestAudioCodec::encodesToContainers_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("sampleRate"); // asked for, 0 keeps the source's
    QTest::addColumn<int>("channels");
    // What a decode of the encoded file reports; 8.wav is 22050 Hz mono, which the rows asking for
    // 0 expect to keep.
    QTest::addColumn<int>("expectedRate");
    QTest::addColumn<int>("expectedChannels");
    // The WMA encoder's settings: 44.1 kHz stereo whatever the source.
    QTest::newRow("wmav2 in asf from 8-bit mono") << "wmav2"
                                                  << "asf" << 44100 << 2 << 44100 << 2;
    QTest::newRow("aac in adts") << "aac"
                                 << "adts" << 0 << 0 << 22050 << 1;
    QTest::newRow("aac in mp4") << "aac"
                                << "mp4" << 0 << 0 << 22050 << 1;
    QTest::newRow("tta") << "tta"
                         << "tta" << 0 << 0 << 22050 << 1;
}

void TestAudioCodec::encodesToContainers() {
    QFETCH(QString, codec);
    QFETCH(QString, container);
    QFETCH(int, sampleRate);
    QFETCH(int, channels);
    QFETCH(int, expectedRate);
    QFETCH(int, expectedChannels);
    AudioCodec::EncodeSettings settings;
    settings.codec = codec.toStdString();
    settings.container = container.toStdString();
    settings.bitRate = 128000;
    settings.sampleRate = sampleRate;
    settings.channels = channels;
    // The name has no extension, so the container is the one given in settings.container.
    const std::string encoded = Path("encoded").toStdString();
    const AudioCodec::Result r = AudioCodec::Encode(Path("8.wav").toStdString(), encoded, settings);
    QVERIFY2(r, r.message.c_str());
    const QString decoded = Path("back.wav");
    // The encoded file is checked by decoding it back to WAV and reading that header.
    QVERIFY(AudioCodec::DecodeToWav(encoded, decoded.toStdString()));
    const WavFormat f = ReadWav(decoded);
    QCOMPARE(f.sampleRate, expectedRate);
    QCOMPARE(f.channels, expectedChannels);
    // Looser than the decode check, as encoders may add padding frames at either end.
    QVERIFY2(qAbs(f.seconds - 2.0) < 0.1, qPrintable(QString::number(f.seconds)));
}

void TestAudioCodec::reportsProgress() {
    std::vector<AudioCodec::Progress> seen;
    AudioCodec::Control control;
    // Keeps every report in the order the callbacks come.
    control.onProgress = [&](const AudioCodec::Progress& p) { seen.push_back(p); };
    QVERIFY(AudioCodec::DecodeToWav(Path("24.wav").toStdString(), Path("p.wav").toStdString(),
                                    control));
    // More than two reports, so the order checks below compare something.
    QVERIFY(seen.size() > 2);
    for (size_t i = 1; i < seen.size(); ++i) {
        QVERIFY(seen[i].fraction >= seen[i - 1].fraction);
        QVERIFY(seen[i].bytesWritten >= seen[i - 1].bytesWritten);
    }
    // The last report is near the whole and never past it.
    QVERIFY(seen.back().fraction > 0.9 && seen.back().fraction <= 1.0);
}

void TestAudioCodec::cancelRemovesTheOutput() {
    std::atomic<bool> cancel{false};
    int calls = 0;
    AudioCodec::Control control;
    control.cancel = &cancel;
    // The flag turns true on the third report only; calls still being 3 afterwards shows no report
    // came after the cancel.
    control.onProgress = [&](const AudioCodec::Progress&) { cancel = ++calls == 3; };
    const QString out = Path("cancelled.wav");
    const AudioCodec::Result r =
        AudioCodec::DecodeToWav(Path("a:b 16.wav").toStdString(), out.toStdString(), control);
    QCOMPARE(r.status, AudioCodec::Status::Cancelled);
    QCOMPARE(calls, 3);
    // A cancelled decode leaves no partial output behind.
    QVERIFY(!QFile::exists(out));
}

void TestAudioCodec::failures_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("status");
    using S = AudioCodec::Status;
    QTest::newRow("missing input") << "none.wav"
                                   << "tta"
                                   << "tta"
                                   << "o" << int(S::OpenInputFailed);
    // text.wav is 3000 bytes of 't', written by failures() before each row.
    QTest::newRow("not audio") << "text.wav"
                               << "tta"
                               << "tta"
                               << "o" << int(S::UnknownFormat);
    QTest::newRow("no such encoder") << "8.wav"
                                     << "nocodec"
                                     << "tta"
                                     << "o" << int(S::NoEncoder);
    // An unknown container reports NoEncoder too, not a status of its own.
    QTest::newRow("no such container") << "8.wav"
                                       << "tta"
                                       << "nomux"
                                       << "o" << int(S::NoEncoder);
    // The folder "none" is never made, so the output cannot be created.
    QTest::newRow("output folder missing") << "8.wav"
                                           << "tta"
                                           << "tta"
                                           << "none/o" << int(S::CreateOutputFailed);
}

void TestAudioCodec::failures() {
    QFETCH(QString, input);
    QFETCH(QString, codec);
    QFETCH(QString, container);
    QFETCH(QString, output);
    QFETCH(int, status);
    // Rewritten for every row, so each row finds the same file.
    QFile text(Path("text.wav"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(3000, 't'));
    text.close();
    AudioCodec::EncodeSettings settings;
    settings.codec = codec.toStdString();
    settings.container = container.toStdString();
    const AudioCodec::Result r =
        AudioCodec::Encode(Path(input).toStdString(), Path(output).toStdString(), settings);
    QCOMPARE(int(r.status), status);
    // No row leaves an output file, whatever stage failed.
    QVERIFY(!QFile::exists(Path(output)));
}

QTEST_GUILESS_MAIN(TestAudioCodec)
#include "tst_audiocodec.moc"
