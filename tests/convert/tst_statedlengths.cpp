// Sources whose headers state their length, made by the real encoders and run through the
// Plugins tools over an older output of 20 s, with Overwrite and "delete the source" on: a
// source that holds less than it states stays, with the older output, and its row says "the
// source is cut"; the same files whole are converted and deleted. So with chained Ogg files:
// all of their parts are converted, or the row says what was left out and the source stays.
#include "DriveRun.h"
#include "common/Shared.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "convert/NewFileName.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool Make(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Hash(const QString& path) {
    return QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256);
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The seconds FFmpeg (which players use) decodes from a file.
double DecodedSeconds(const QString& path) {
    QProcess p;
    p.start("ffmpeg",
            {"-v", "error", "-i", "file:" + path, "-ac", "1", "-ar", "44100", "-f", "s16le", "-"});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().size() / 2 / 44100.0;
}

// Where the last audio frame (a packet, as FFmpeg reads it) begins in the file.
qint64 LastFrameStart(const QString& path) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pos",
                        "-of", "csv=p=0", "file:" + path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    // One line a packet: its position, and for some a comma after it.
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return lines.last().split(',').first().trimmed().toLongLong();
}

// Two tones in CD audio: sox makes the same at every run.
bool MakeTone(const QString& wav, int seconds, int channels = 2, int rate = 44100) {
    return Make("sox", {"-n", "-r", QString::number(rate), "-c", QString::number(channels), "-b",
                        "16", wav, "synth", QString::number(seconds), "sine", "440", "sine", "554",
                        "gain", "-3"});
}

// A source of `seconds` as the Debian tools (FFmpeg for M4A and WMA) write it: the M4A with
// its "moov" box in front, as players stream it; the MP3 as lame writes it by default, at a
// constant bit rate with an "Info" header that states its frames.
bool MakeSource(const QString& extension, int seconds, const QString& path) {
    const QString wav = path + ".wav";
    if (!MakeTone(wav, seconds))
        return false;
    const QHash<QString, QStringList> encoders = {
        {"m4a",
         {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "aac", "-movflags", "+faststart", "-f", "mp4",
          path}},
        {"wma", {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "wmav2", "-f", "asf", path}},
        {"mp3", {"lame", "--quiet", wav, path}},
    };
    const QStringList command = encoders.value(extension);
    return !command.isEmpty() && Make(command[0], command.mid(1)) && QFile::remove(wav);
}

struct Outcome {
    QList<int> succeeded, warned, failed;
    RunReport rows;
};

// To WAV in `outDir`, with Overwrite and "delete the source" on.
Outcome Convert(const QString& source, const QString& outDir, int format = fmtWAV) {
    ConversionJob job;
    job.outFormat = format;
    job.outDirText = outDir;
    job.options.outputExists = oePolicyOverwrite;
    job.options.deleteSource = true;
    ConversionItem item;
    item.source = source;
    item.row = 0;
    job.items = {item};
    Outcome o;
    job.takeReport = [&](const RunReport& rows) { o.rows = rows; };
    ConversionRun run(nullptr);
    QObject::connect(&run, &ConversionRun::RowSucceeded, [&](int row) { o.succeeded << row; });
    QObject::connect(&run, &ConversionRun::RowFailed, [&](int row) { o.failed << row; });
    QObject::connect(&run, &ConversionRun::RowConvertedWithWarning,
                     [&](int row) { o.warned << row; });
    run.Start(std::move(job));
    DriveRun(run, {});
    return o;
}

} // namespace

class TestStatedLengths : public QObject {
    Q_OBJECT

    QTemporaryDir made_; // whole sources, made once
    std::unique_ptr<QTemporaryDir> tmp;
    QString dir; // ends in "/"
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<NameDialogForTests> nameDialog;

    // A whole source of that kind and length, made once for the test run.
    QString Whole(const QString& extension, int seconds) {
        const QString path = made_.path() + QStringLiteral("/%1s.%2").arg(seconds).arg(extension);
        if (!QFileInfo::exists(path) && !MakeSource(extension, seconds, path))
            return {};
        return path;
    }

    // The older output: 20 s of another tone.
    QString OlderOutput(const QString& outDir) {
        const QString old = outDir + "song.wav";
        return QDir().mkpath(outDir) && Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16",
                                                     old, "synth", "20", "sine", "330"})
                   ? old
                   : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(made_.isValid());
        SetPluginsDir(BuildDir() + QStringLiteral("/Plugins/"));
        QVERIFY(QFileInfo(PluginsDir() + "faad").isExecutable());
        nameDialog = std::make_unique<NameDialogForTests>();
    }
    void cleanupTestCase() { nameDialog.reset(); }
    void init() {
        boxes = std::make_unique<MessageBoxRecorder>();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        dir = tmp->path() + '/';
    }
    void cleanup() {
        boxes.reset();
        tmp.reset();
    }

    void cutOrWhole_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("damage"); // "": whole; "N %": its last N % gone; "last frame"
        for (const char* extension : {"m4a", "wma", "mp3"}) {
            const auto row = [&](int seconds, const char* damage) {
                QTest::addRow("%s of %d s, %s", extension, seconds, *damage ? damage : "whole")
                    << QString(extension) << seconds << QString(damage);
            };
            for (const char* damage : {"", "1 %", "3 %", "last frame"})
                row(10, damage);
            row(200, "");
            row(200, "1.5 %");
        }
    }
    // A source short of the length its header states is cut; a whole one goes with its output.
    void cutOrWhole() {
        QFETCH(QString, extension);
        QFETCH(int, seconds);
        QFETCH(QString, damage);
        const QString whole = Whole(extension, seconds);
        QVERIFY(!whole.isEmpty());
        const QString source = dir + "song." + extension;
        QByteArray bytes = ReadAll(whole);
        const qsizetype wholeSize = bytes.size();
        if (damage == "last frame") {
            const qint64 last = LastFrameStart(whole);
            QVERIFY(last > 0 && last < bytes.size());
            bytes.truncate(last);
        } else if (!damage.isEmpty()) {
            bytes.truncate(
                qsizetype(bytes.size() * (1 - damage.section(' ', 0, 0).toDouble() / 100)));
        }
        QVERIFY(Write(source, bytes));
        const QString old = OlderOutput(dir + "out/");
        QVERIFY(!old.isEmpty());
        const QByteArray oldHash = Hash(old);
        const QByteArray sourceHash = Hash(source);

        const Outcome o = Convert(source, dir + "out/");
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        if (damage.isEmpty()) {
            QVERIFY2(o.succeeded == QList<int>{0} && o.rows.empty(),
                     qPrintable(o.rows.empty() ? QString() : o.rows[0].reason));
            QVERIFY(!QFileInfo::exists(source));
            QVERIFY(Hash(old) != oldHash);
            // All of it, within the codec's priming and padding.
            const double decoded = DecodedSeconds(old);
            QVERIFY2(std::abs(decoded - seconds) < 0.1, qPrintable(QString::number(decoded)));
            return;
        }
        QCOMPARE(o.warned, QList<int>{0});
        QCOMPARE(Hash(source), sourceHash);
        QCOMPARE(Hash(old), oldHash);
        QCOMPARE(o.rows.size(), std::size_t(1));
        // "the source is cut: 9.7 s of 10 s": what it holds of what it states.
        static const QRegularExpression cut(
            QStringLiteral("the source is cut: ([0-9.]+) s of ([0-9.]+) s"));
        const QRegularExpressionMatch m = cut.match(o.rows[0].reason);
        QVERIFY2(m.hasMatch(), qPrintable(o.rows[0].reason));
        const double held = m.captured(1).toDouble(), stated = m.captured(2).toDouble();
        QVERIFY2(std::abs(stated - seconds) < 0.05, qPrintable(o.rows[0].reason));
        // About the share of the bytes that went: the frames (WMA packets) they leave whole.
        const double missing = seconds * double(wholeSize - bytes.size()) / double(wholeSize);
        QVERIFY2(held < stated && std::abs(stated - held - missing) < 0.15,
                 qPrintable(o.rows[0].reason));
    }

    void chainedOgg_data() {
        QTest::addColumn<int>("channels"); // of the second part
        QTest::addColumn<int>("rate");     // of the second part
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("reason"); // empty: converted
        for (int format : {int(fmtWAV), int(fmtFLAC)}) {
            const QString to = " to " + OutputExtension(format, 0);
            QTest::newRow(qPrintable("stereo then stereo" + to))
                << 2 << 44100 << format << QString();
            QTest::newRow(qPrintable("stereo then 5.1" + to))
                << 6 << 44100 << format
                << "the input file is a chained Ogg file whose part 2 (from 3 s on) has 6 "
                   "channels at 44100 Hz, unlike part 1 (2 channels at 44100 Hz): one output "
                   "cannot hold both";
        }
        QTest::newRow("stereo then stereo at 48 kHz")
            << 2 << 48000 << int(fmtMP3)
            << "part 2 (from 3 s on) has 2 channels at 48000 Hz, unlike part 1 (2 channels at "
               "44100 Hz)";
    }
    // Two Ogg Vorbis files of 3 s joined end to end, as oggenc writes them.
    void chainedOgg() {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, format);
        QFETCH(QString, reason);
        QByteArray joined;
        for (const auto& [partChannels, partRate] :
             {std::pair{2, 44100}, std::pair{channels, rate}}) {
            const QString wav = dir + "part.wav";
            const QString ogg = dir + "part.ogg";
            QVERIFY(MakeTone(wav, 3, partChannels, partRate));
            QVERIFY(Make("oggenc", {"-Q", wav, "-o", ogg}));
            joined += ReadAll(ogg);
            QVERIFY(QFile::remove(wav) && QFile::remove(ogg));
        }
        const QString source = dir + "song.ogg";
        QVERIFY(Write(source, joined));
        const QString old = OlderOutput(dir + "out/");
        const QString output = dir + "out/song" + OutputExtension(format, 0);
        if (format != fmtWAV)
            QVERIFY(QFile::rename(old, output));
        const QByteArray oldHash = Hash(output);

        const Outcome o = Convert(source, dir + "out/", format);
        if (reason.isEmpty()) {
            QVERIFY2(o.succeeded == QList<int>{0} && o.rows.empty(),
                     qPrintable(o.rows.empty() ? QString() : o.rows[0].reason));
            QVERIFY(!QFileInfo::exists(source));
            const double decoded = DecodedSeconds(output);
            QVERIFY2(std::abs(decoded - 6) < 0.05, qPrintable(QString::number(decoded)));
            return;
        }
        QCOMPARE(o.failed, QList<int>{0});
        QCOMPARE(ReadAll(source), joined);
        QCOMPARE(Hash(output), oldHash);
        QCOMPARE(o.rows.size(), std::size_t(1));
        QVERIFY2(o.rows[0].reason.contains(reason), qPrintable(o.rows[0].reason));
        QVERIFY(QDir(dir + "out").entryList(QDir::Files | QDir::Hidden).size() == 1);
    }
};

QTEST_MAIN(TestStatedLengths)
#include "tst_statedlengths.moc"
