// WMA decoded and encoded in process: real WMA files made by FFmpeg, the outputs checked by
// FFmpeg's own tools.

#include "convert/InProcessWma.h"
#include "platform/AudioLibrary.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

constexpr double kSeconds = 3.0;

// Returns true only when the program exits normally with status 0 within 60 seconds. Standard
// output is copied into `output` only then, so a caller's buffer stays empty after any failure.
bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

// Asks for a single entry of the first audio stream, printed without keys or section wrappers, so
// the result is a bare value such as "wmav2" or "44100". When ffprobe fails, `out` stays empty and
// the result is an empty string.
QString Probe(const QString& file, const QString& entry) {
    QByteArray out;
    Run("ffprobe",
        {"-v", "error", "-select_streams", "a:0", "-show_entries", entry, "-of",
         "default=noprint_wrappers=1:nokey=1", file},
        &out);
    return QString::fromUtf8(out).trimmed();
}

// The file decoded by FFmpeg to 44.1 kHz mono: its length in seconds and the frequency of its
// tone, from the zero crossings.
struct Sound {
    double seconds = -1;
    double frequency = 0;
};

// FFmpeg writes the decoded file to standard output as raw 16-bit mono at 44.1 kHz. If it fails,
// the default Sound comes back with seconds at -1, so every length check against kSeconds fails.
Sound Listen(const QString& file) {
    QByteArray pcm;
    if (!Run("ffmpeg", {"-v", "error", "-i", file, "-ac", "1", "-ar", "44100", "-f", "s16le", "-"},
             &pcm))
        return {};
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    // Two bytes per sample; an odd trailing byte is dropped.
    const qsizetype count = pcm.size() / 2;
    int crossings = 0;
    // A crossing is counted wherever two neighbouring samples differ in sign. A sine crosses zero
    // twice per cycle, so a 3 s tone at 440 Hz gives about 2640 crossings, and 2640 / 2 / 3 = 440.
    for (qsizetype i = 1; i < count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    Sound s;
    s.seconds = count / 44100.0;
    // An empty decode leaves seconds at 0, and the frequency stays 0 rather than dividing by zero.
    s.frequency = s.seconds > 0 ? crossings / 2.0 / s.seconds : 0;
    return s;
}

// Reads an unsigned little-endian header field at byte offset `at`, whatever the host's byte
// order.
quint32 Le32(const QByteArray& data, int at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint16 Le16(const QByteArray& data, int at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

// Gives an empty array when the file cannot be opened, so header checks then fail on their
// comparisons.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The run state a progress window holds, and what the passes showed in it.
struct FakeWindow {
    // The pass reads these through pointers; tests set them from onPump to act as a Stop or Skip
    // click arriving mid-pass.
    bool stop = false;
    bool skip = false;
    bool failed = false;
    QString failure; // what the run's report says of it
    // The encode test starts this at 100, standing for a finished decode pass. An encode then adds
    // its own 100, reaching the 200 of totalUnits.
    int doneUnits = 0;
    int totalUnits = 200;
    int phasePercent = 0;
    // Each size text and bar value the pass showed, in order, so tests can check the last one and
    // whether the values grew.
    QStringList sizes;
    QList<int> fileBar;
    QList<int> totalBar;
    // Incremented before onPump runs, so the callback sees the count including the current pump.
    int pumps = 0;
    std::function<void(FakeWindow&)> onPump;

    // The hooks point into this object and capture `this`. The FakeWindow must therefore outlive
    // them and must not be copied or moved once they are handed out. If it were, the pass would
    // write into the old object.
    WmaPassWindow Hooks() {
        WmaPassWindow w;
        w.stopRequested = &stop;
        w.skipRequested = &skip;
        w.currentFileFailed = &failed;
        w.failure = &failure;
        w.setOutputSize = [this](const QString& text) { sizes << text; };
        w.setFileBar = [this](int value) { fileBar << value; };
        w.setTotalBar = [this](int value) { totalBar << value; };
        w.doneUnits = &doneUnits;
        w.totalUnits = &totalUnits;
        w.phasePercent = &phasePercent;
        w.pumpEvents = [this] {
            ++pumps;
            if (onPump)
                onPump(*this);
        };
        return w;
    }
};

} // namespace

// Every test reads the sources that initTestCase makes once in dir_. Outputs also go there, and
// some tests reuse names such as layout.wma from row to row.
class TestInProcessWma : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesToWav_data();
    void decodesToWav();
    void decodesQuietly();
    void encodesAtEachBitRate_data();
    void encodesAtEachBitRate();
    void encodesWhatTheWavHeaderSays_data();
    void encodesWhatTheWavHeaderSays();
    void monoWmaToWmaKeepsTheSound();
    void stopAndSkipEndThePass_data();
    void stopAndSkipEndThePass();
    void failuresLeaveNoOutput_data();
    void failuresLeaveNoOutput();
    void wavHeader();
    void libraryErrorCodes();

private:
    QString Path(const QString& name) const { return dir_.path() + "/" + name; }
    QTemporaryDir dir_;
};

// Builds every input once with FFmpeg: two WMA sources, WAVs of several sample layouts, and WAVs
// whose lengths or format tags are altered by hand. It also makes three WMA-named files that are
// damaged, not audio, or MP3. Any FFmpeg failure stops the whole test case here.
void TestInProcessWma::initTestCase() {
    QVERIFY(dir_.isValid());
    const QString length = QString::number(kSeconds);
    // A loud tone, so that even 8-bit samples cross zero only with the tone.
    const QString tone = "aevalsrc=0.8*sin(440*2*PI*t):d=" + length;
    // WMA sources as the program meets them.
    QVERIFY(Run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", tone, "-ac", "2", "-ar", "44100",
                           "-c:a", "wmav2", "-b:a", "128k", "-y", Path("stereo.wma")}));
    // A second source differing in channel count, rate and bit rate, so the decoder's output
    // header must follow the source rather than fixed values.
    QVERIFY(Run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", tone, "-ac", "1", "-ar", "22050",
                           "-c:a", "wmav2", "-b:a", "32k", "-y", Path("mono.wma")}));
    // WAV sources of every layout the encoder must read.
    const QList<std::tuple<QString, QStringList>> wavs = {
        {"16.wav", {"-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le"}},
        {"mono22.wav", {"-ac", "1", "-ar", "22050", "-c:a", "pcm_s16le"}},
        {"8.wav", {"-ac", "2", "-ar", "44100", "-c:a", "pcm_u8"}},
        {"24.wav", {"-ac", "2", "-ar", "48000", "-c:a", "pcm_s24le"}},
        {"float.wav", {"-ac", "2", "-ar", "44100", "-c:a", "pcm_f32le"}},
        {"list.wav", {"-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le", "-metadata", "title=x"}},
        // Samples the encoder cannot take as they stand.
        {"mulaw.wav", {"-ac", "2", "-ar", "44100", "-c:a", "pcm_mulaw"}},
    };
    // Each WAV is the same tone, with its layout options placed between the input and the output
    // path.
    for (const auto& [name, options] : wavs)
        QVERIFY(Run("ffmpeg", QStringList{"-v", "error", "-f", "lavfi", "-i", tone} + options +
                                  QStringList{"-y", Path(name)}));
    // Confirms FFmpeg really wrote a LIST chunk; otherwise the "LIST chunk before the data" row
    // would test nothing.
    QVERIFY(ReadAll(Path("list.wav")).contains("LIST"));
    // Data lengths a writer leaves when it was cut off, or when the data outgrew the field.
    for (const auto& [name, length] : {std::pair{"unfinished.wav", 0u}, {"huge.wav", ~0u}}) {
        // Starts from the plain 16-bit WAV and rewrites only the 32-bit length that follows the
        // first "data" tag. That length becomes 0 for unfinished.wav and 0xFFFFFFFF for huge.wav.
        QByteArray wav = ReadAll(Path("16.wav"));
        const qsizetype data = wav.indexOf("data");
        QVERIFY(data > 0);
        qToLittleEndian<quint32>(length, wav.data() + data + 4);
        QFile f(Path(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size());
    }

    // A WAV whose format tag no decoder knows.
    QByteArray unknown = ReadAll(Path("16.wav"));
    // In the canonical WAV layout the 16-bit format tag sits at byte 20. Overwriting it keeps the
    // rest of the file valid.
    qToLittleEndian<quint16>(0x1234, unknown.data() + 20);
    QFile u(Path("unknown.wav"));
    QVERIFY(u.open(QIODevice::WriteOnly) && u.write(unknown) == unknown.size());
    u.close();

    // A WMA file whose header is whole but whose packets are noise.
    QByteArray damaged = ReadAll(Path("stereo.wma"));
    // A fixed seed makes damaged.wma the same bytes on every run, so a failure can be reproduced.
    std::srand(7);
    // Everything up to 50 bytes past the first match of this byte sequence is kept. Every later
    // byte is replaced with random values.
    const qsizetype dataObject = damaged.indexOf("\x36\x26\xb2\x75\x8e\x66\xcf\x11");
    QVERIFY(dataObject > 0);
    for (qsizetype i = dataObject + 50; i < damaged.size(); ++i)
        damaged[i] = char(std::rand());
    QFile d(Path("damaged.wma"));
    QVERIFY(d.open(QIODevice::WriteOnly) && d.write(damaged) == damaged.size());
    d.close();
    QFile t(Path("text.wma"));
    // Plain text with no audio header at all.
    QVERIFY(t.open(QIODevice::WriteOnly) && t.write(QByteArray(5000, 't')) == 5000);
    t.close();
    // A real MP3 stream given a .wma name, so the format must be recognised by content, not by
    // extension.
    QVERIFY(Run("ffmpeg",
                {"-v", "error", "-f", "lavfi", "-i", tone, "-f", "mp3", "-y", Path("mp3.wma")}));
}

void TestInProcessWma::decodesToWav_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::newRow("stereo 44.1 kHz") << "stereo.wma" << 2 << 44100;
    QTest::newRow("mono 22.05 kHz") << "mono.wma" << 1 << 22050;
}

void TestInProcessWma::decodesToWav() {
    QFETCH(QString, source);
    QFETCH(int, channels);
    QFETCH(int, rate);
    MessageBoxRecorder boxes;
    FakeWindow window;
    WmaPassWindow hooks = window.Hooks();
    const QString wav = Path("decoded.wav");
    DecodeWmaToWav(hooks, false, Path(source), wav);
    QVERIFY(!window.failed);
    QVERIFY2(boxes.boxes.empty(), qPrintable(boxes.Texts().join('|')));

    // The checks below require the canonical 44-byte PCM header with data right after it. For
    // stereo at 44100 Hz the byte rate must be 44100 × 2 × 2 = 176400 and the block align 4. The
    // RIFF size must be the file size minus 8, and the data length the file size minus 44.
    const QByteArray data = ReadAll(wav);
    QCOMPARE(data.left(4), QByteArray("RIFF"));
    QCOMPARE(Le32(data, 4), quint32(data.size() - 8));
    QCOMPARE(Le16(data, 20), quint16(1));
    QCOMPARE(Le16(data, 22), quint16(channels));
    QCOMPARE(Le32(data, 24), quint32(rate));
    QCOMPARE(Le32(data, 28), quint32(rate * channels * 2));
    QCOMPARE(Le16(data, 32), quint16(channels * 2));
    QCOMPARE(Le16(data, 34), quint16(16));
    QCOMPARE(data.mid(36, 4), QByteArray("data"));
    QCOMPARE(Le32(data, 40), quint32(data.size() - 44));

    const Sound sound = Listen(wav);
    QVERIFY2(std::abs(sound.seconds - kSeconds) < 0.1, qPrintable(QString::number(sound.seconds)));
    QVERIFY2(std::abs(sound.frequency - 440) < 10, qPrintable(QString::number(sound.frequency)));
    // The final size is always shown, in the "0.00 MB" form.
    QVERIFY(!window.sizes.isEmpty());
    QCOMPARE(window.sizes.last(), OutputSizeText(data.size() - 44));
    // More than one pump shows that the pass served the window's events while it worked, not only
    // once.
    QVERIFY(window.pumps > 1);
}

void TestInProcessWma::decodesQuietly() {
    FakeWindow window;
    WmaPassWindow hooks = window.Hooks();
    // The quiet flag suppresses size display: no size text may be shown at all.
    DecodeWmaToWav(hooks, true, Path("stereo.wma"), Path("quiet.wav"));
    QVERIFY(!window.failed);
    QVERIFY(window.sizes.isEmpty());
    QVERIFY(QFile::exists(Path("quiet.wav")));
}

void TestInProcessWma::encodesAtEachBitRate_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kbps");
    // Index i selects the i-th rate; row 4, for example, expects WmaBitRate(4) to be 128.
    const int rates[] = {48, 64, 80, 96, 128, 192, 256, 320};
    for (int i = 0; i < 8; ++i)
        QTest::addRow("%d kbps", rates[i]) << i << rates[i];
}

void TestInProcessWma::encodesAtEachBitRate() {
    QFETCH(int, index);
    QFETCH(int, kbps);
    QCOMPARE(WmaBitRate(index), kbps);
    MessageBoxRecorder boxes;
    FakeWindow window;
    window.doneUnits = 100; // the decode pass before counted its 100
    WmaPassWindow hooks = window.Hooks();
    const QString wma = Path(QString("rate%1.wma").arg(kbps));
    // Encodes the same 16-bit stereo source at the row's index. Probe then checks the stream's bit
    // rate in bits per second, so 128 kbps must read "128000".
    EncodeWavToWma(hooks, Path("16.wav"), wma, index);
    QVERIFY(!window.failed);
    QVERIFY2(boxes.boxes.empty(), qPrintable(boxes.Texts().join('|')));
    QCOMPARE(Probe(wma, "stream=codec_name"), QString("wmav2"));
    QCOMPARE(Probe(wma, "stream=bit_rate"), QString::number(kbps * 1000));
    QCOMPARE(Probe(wma, "stream=sample_rate"), QString("44100"));
    QCOMPARE(Probe(wma, "stream=channels"), QString("2"));
    const Sound sound = Listen(wma);
    QVERIFY2(std::abs(sound.seconds - kSeconds) < 0.1, qPrintable(QString::number(sound.seconds)));

    // The file bar climbs to 100 and the run's units follow it.
    QVERIFY(!window.fileBar.isEmpty());
    QCOMPARE(window.fileBar.last(), 100);
    // Non-decreasing: the bar never steps back during one pass.
    QVERIFY(std::is_sorted(window.fileBar.begin(), window.fileBar.end()));
    QCOMPARE(window.phasePercent, 100);
    // 100 from the decode plus 100 from this encode gives 200 of 200, which is why the total bar
    // must read 100.
    QCOMPARE(window.doneUnits, 200);
    QCOMPARE(window.totalBar.last(), 100);

    // The output size grows while the encoder writes and ends at the file's size.
    QVERIFY(window.sizes.size() > 1);
    // The first and last sizes differ only if a size was shown before writing ended.
    QVERIFY2(window.sizes.front() != window.sizes.back(), qPrintable(window.sizes.join('|')));
    QCOMPARE(window.sizes.back(), OutputSizeText(QFileInfo(wma).size()));
}

void TestInProcessWma::encodesWhatTheWavHeaderSays_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("mono 22.05 kHz") << "mono22.wav";
    QTest::newRow("8-bit") << "8.wav";
    QTest::newRow("24-bit 48 kHz") << "24.wav";
    QTest::newRow("32-bit float") << "float.wav";
    QTest::newRow("LIST chunk before the data") << "list.wav";
    QTest::newRow("data length 0") << "unfinished.wav";
    QTest::newRow("data length all ones") << "huge.wav";
    QTest::newRow("mu-law") << "mulaw.wav";
}

void TestInProcessWma::encodesWhatTheWavHeaderSays() {
    QFETCH(QString, source);
    MessageBoxRecorder boxes;
    FakeWindow window;
    WmaPassWindow hooks = window.Hooks();
    const QString wma = Path("layout.wma");
    // Index 4 is 128 kbps. Whatever the source's rate, width or channel count, the output is
    // expected to be 44.1 kHz stereo.
    EncodeWavToWma(hooks, Path(source), wma, 4);
    QVERIFY(!window.failed);
    QVERIFY2(boxes.boxes.empty(), qPrintable(boxes.Texts().join('|')));
    QCOMPARE(Probe(wma, "stream=sample_rate"), QString("44100"));
    QCOMPARE(Probe(wma, "stream=channels"), QString("2"));
    const Sound sound = Listen(wma);
    QVERIFY2(std::abs(sound.seconds - kSeconds) < 0.1, qPrintable(QString::number(sound.seconds)));
    QVERIFY2(std::abs(sound.frequency - 440) < 10, qPrintable(QString::number(sound.frequency)));
}

void TestInProcessWma::monoWmaToWmaKeepsTheSound() {
    FakeWindow window;
    WmaPassWindow hooks = window.Hooks();
    // Decodes quietly and then encodes at index 0 (48 kbps), reusing one set of hooks across both
    // passes as a run does.
    DecodeWmaToWav(hooks, true, Path("mono.wma"), Path("mono-step.wav"));
    EncodeWavToWma(hooks, Path("mono-step.wav"), Path("mono-again.wma"), 0);
    QVERIFY(!window.failed);
    const Sound sound = Listen(Path("mono-again.wma"));
    QVERIFY2(std::abs(sound.seconds - kSeconds) < 0.1, qPrintable(QString::number(sound.seconds)));
    QVERIFY2(std::abs(sound.frequency - 440) < 10, qPrintable(QString::number(sound.frequency)));
}

void TestInProcessWma::stopAndSkipEndThePass_data() {
    QTest::addColumn<bool>("encode");
    QTest::addColumn<bool>("stop");
    QTest::newRow("stop during a decode") << false << true;
    QTest::newRow("skip during a decode") << false << false;
    QTest::newRow("stop during an encode") << true << true;
    QTest::newRow("skip during an encode") << true << false;
}

void TestInProcessWma::stopAndSkipEndThePass() {
    QFETCH(bool, encode);
    QFETCH(bool, stop);
    MessageBoxRecorder boxes;
    FakeWindow window;
    // A click taken while the pass serves the window's events.
    window.onPump = [stop](FakeWindow& w) {
        if (w.pumps == 4)
            (stop ? w.stop : w.skip) = true;
    };
    WmaPassWindow hooks = window.Hooks();
    const QString output = Path(encode ? "partial.wma" : "partial.wav");
    if (encode)
        EncodeWavToWma(hooks, Path("16.wav"), output, 4);
    else
        DecodeWmaToWav(hooks, false, Path("stereo.wma"), output);
    QCOMPARE(window.pumps, 4); // no block after the click
    QVERIFY(!window.failed);
    QVERIFY(boxes.boxes.empty());
    // The part done stays, well formed.
    const Sound sound = Listen(output);
    // Under one second of the 3 s tone shows the pass ended early, and a positive length shows the
    // partial file still decodes.
    QVERIFY2(sound.seconds > 0 && sound.seconds < 1, qPrintable(QString::number(sound.seconds)));
    if (!encode) {
        const QByteArray data = ReadAll(output);
        // After an early end, both length fields must still match the bytes actually written.
        QCOMPARE(Le32(data, 4), quint32(data.size() - 8));
        QCOMPARE(Le32(data, 40), quint32(data.size() - 44));
    }
}

void TestInProcessWma::failuresLeaveNoOutput_data() {
    QTest::addColumn<bool>("encode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message"); // how the box begins
    // Each expected message is a prefix of the box text. Those ending in "\n" require the first
    // line to be exactly that text.
    const QString unknown = "The file's format is not recognised/supported";
    const QString unopened = "The input file could not be opened";
    QTest::newRow("decode: noise after the header") << false << "damaged.wma"
                                                    << "1.wav" << unknown;
    QTest::newRow("decode: not audio") << false << "text.wma"
                                       << "2.wav" << unknown;
    QTest::newRow("decode: MP3 named .wma") << false << "mp3.wma"
                                            << "3.wav" << unknown;
    QTest::newRow("decode: missing") << false << "none.wma"
                                     << "4.wav" << unopened;
    // Path(".") names the temporary folder itself, which exists but is not a file.
    QTest::newRow("decode: a folder") << false << "."
                                      << "5.wav" << unopened;
    QTest::newRow("decode: output folder missing") << false << "stereo.wma"
                                                   << "none/6.wav"
                                                   << "Cannot convert file to WAV\n";
    QTest::newRow("encode: output folder missing")
        << true << "16.wav"
        << "none/7.wma"
        << "Could not create the file to write the WMA stream";
    QTest::newRow("encode: source missing") << true << "none.wav"
                                            << "8.wma"
                                            << "Cannot convert file to WMA\n";
    QTest::newRow("encode: source not a WAV") << true << "text.wma"
                                              << "9.wma"
                                              << "Cannot convert file to WMA\n";
    // Only a WAV's samples are decoded for the encoder, not any file FFmpeg reads.
    QTest::newRow("encode: an MP3") << true << "mp3.wma"
                                    << "10.wma"
                                    << "Cannot convert file to WMA\n";
    QTest::newRow("encode: WAV of an unknown format tag") << true << "unknown.wav"
                                                          << "11.wma"
                                                          << "Cannot convert file to WMA\n";
}

void TestInProcessWma::failuresLeaveNoOutput() {
    QFETCH(bool, encode);
    QFETCH(QString, source);
    QFETCH(QString, output);
    QFETCH(QString, message);
    MessageBoxRecorder boxes;
    FakeWindow window;
    WmaPassWindow hooks = window.Hooks();
    if (encode)
        EncodeWavToWma(hooks, Path(source), Path(output), 4);
    else
        DecodeWmaToWav(hooks, false, Path(source), Path(output));
    // A failed pass sets the failed flag and shows exactly one error box. It also removes any
    // output it had begun.
    QVERIFY(window.failed);
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QVERIFY2(boxes.Texts()[0].startsWith(message), qPrintable(boxes.Texts()[0]));
    QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
    QVERIFY(!QFile::exists(Path(output)));
    // The report's row says what the box says, less the file's path.
    for (const QString& line : boxes.Texts()[0].split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('/'))
            QVERIFY2(window.failure.contains(line), qPrintable(window.failure));
}

void TestInProcessWma::wavHeader() {
    // 8-bit stereo at 22050 Hz gives a block align of 2 × 1 = 2 and a byte rate of 22050 × 2 =
    // 44100. The RIFF size is 1000 + 44 - 8 = 1036.
    const QByteArray eight = WavHeader(2, 22050, true, 1000);
    QCOMPARE(eight.size(), 44);
    QCOMPARE(Le16(eight, 32), quint16(2)); // block align: the channel count
    QCOMPARE(Le16(eight, 34), quint16(8));
    QCOMPARE(Le32(eight, 28), quint32(44100));
    QCOMPARE(Le32(eight, 4), quint32(1036));
    // More than two channels: WAVE_FORMAT_EXTENSIBLE naming their speakers, the data length
    // last.
    const QByteArray six = WavHeader(6, 48000, false, 1200, 0x3F);
    // The extensible header is 68 bytes, with the data tag at 60 and its length at 64. The RIFF
    // size is 1200 + 68 - 8 = 1260.
    QCOMPARE(six.size(), 68);
    QCOMPARE(Le16(six, 20), quint16(0xFFFE));
    QCOMPARE(Le16(six, 22), quint16(6));
    QCOMPARE(Le16(six, 34), quint16(16));
    QCOMPARE(Le32(six, 40), quint32(0x3F));
    QCOMPARE(Le16(six, 44), quint16(1)); // the PCM sub-format
    QCOMPARE(six.mid(60, 4), QByteArray("data"));
    QCOMPARE(Le32(six, 64), quint32(1200));
    QCOMPARE(Le32(six, 4), quint32(1200 + 68 - 8));
    // Past 4 GiB the fields hold all ones instead of wrapping to a small length.
    const QByteArray huge = WavHeader(2, 44100, false, (qint64(1) << 32) + 100);
    QCOMPARE(Le32(huge, 4), quint32(0xFFFFFFFF));
    QCOMPARE(Le32(huge, 40), quint32(0xFFFFFFFF));
}

void TestInProcessWma::libraryErrorCodes() {
    // The order matters. A stream created before Init fails with ErrorInit, and Init on device 1
    // fails with ErrorDevice. Only device 0 succeeds, and a second Init reports ErrorAlready.
    AudioLibrary library;
    QCOMPARE(library.WmaStreamCreateFile(Path("stereo.wma").toStdString(), 0, 0,
                                         AudioLibrary::StreamDecode),
             AudioLibrary::Handle(0));
    QCOMPARE(library.ErrorGetCode(), int(AudioLibrary::ErrorInit));
    QVERIFY(!library.Init(1, 44100, 0));
    QCOMPARE(library.ErrorGetCode(), int(AudioLibrary::ErrorDevice));
    QVERIFY(library.Init(0, 44100, 0));
    QVERIFY(!library.Init(0, 44100, 0));
    QCOMPARE(library.ErrorGetCode(), int(AudioLibrary::ErrorAlready));

    const AudioLibrary::Handle channel = library.WmaStreamCreateFile(
        Path("mono.wma").toStdString(), 0, 0, AudioLibrary::StreamDecode);
    QVERIFY(channel);
    AudioLibrary::ChannelInfo info;
    QVERIFY(library.ChannelGetInfo(channel, info));
    QCOMPARE(info.freq, 22050u);
    QCOMPARE(info.chans, 1u);
    QCOMPARE(info.flags, 0u);
    const uint64_t length = library.ChannelGetLength(channel, AudioLibrary::PosByte);
    QVERIFY(std::abs(library.ChannelBytes2Seconds(channel, length) - kSeconds) < 0.1);
    char block[20000];
    uint64_t total = 0;
    // Reads until the channel is no longer active. After every block, the byte position must equal
    // the running total of bytes returned.
    while (library.ChannelIsActive(channel)) {
        const int32_t got = library.ChannelGetData(channel, block, sizeof block);
        QVERIFY(got >= 0);
        total += uint64_t(got);
        QCOMPARE(library.ChannelGetPosition(channel, AudioLibrary::PosByte), total);
    }
    // The bytes read may differ from the reported length by at most 4410 bytes (0.1 × 44100).
    QVERIFY(std::abs(double(total) - double(length)) < 0.1 * 44100);

    // A bit rate of 0 is refused with ErrorNotAvailable, and no handle is returned.
    QCOMPARE(library.WmaEncodeOpenFile(44100, 2, 0, 0, Path("zero.wma").toStdString()),
             AudioLibrary::Handle(0));
    QCOMPARE(library.ErrorGetCode(), int(AudioLibrary::ErrorNotAvailable));
    // An encoder left open when the library is freed takes its unfinished file with it.
    QVERIFY(library.WmaEncodeOpenFile(44100, 2, 0, 128000, Path("open.wma").toStdString()));
    QVERIFY(QFile::exists(Path("open.wma")));
    QVERIFY(library.Free());
    QVERIFY(!QFile::exists(Path("open.wma")));
}

QTEST_MAIN(TestInProcessWma)
#include "tst_inprocesswma.moc"
