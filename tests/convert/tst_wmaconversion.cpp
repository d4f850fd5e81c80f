// Whole runs with WMA on either side: the in-process passes inside the engine, with the real
// Plugins tools for the other formats.
#include "EngineTestSupport.h"
#include "app/AppTestSupport.h"
#include "app/Main.h"
#include "convert/Commands.h"
#include "convert/Progress.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "plugins/ToolAgreement.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <unistd.h>

// Each test names only the run settings it changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const QColor kConverting(255, 255, 223);
const QColor kConverted(225, 255, 225);
const QColor kFailed(255, 220, 230);

QString Fixture(const QString& name) {
    return BuildDir() + QStringLiteral("/fixtures/") + name;
}

// The length of the audio in `file` as FFmpeg decodes it; negative when it does not decode.
double DecodedSeconds(const QString& file) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-i", file, "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return -1;
    return ffmpeg.readAllStandardOutput().size() / 2 / 8000.0;
}

QString StreamBitRate(const QString& file) {
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-show_entries", "stream=bit_rate", "-of", "csv=p=0", file});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

} // namespace

class TestWmaConversion : public EngineTest {
    Q_OBJECT

    void Copy(const QString& fixture, const QString& name) {
        QVERIFY2(QFile::copy(Fixture(fixture), dir + name), qPrintable(fixture));
    }

    // A WMA file long enough for a click to land while its pass works.
    void MakeLongWma(const QString& name) {
        QCOMPARE(QProcess::execute("ffmpeg",
                                   {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=120", "-ac",
                                    "2", "-c:a", "wmav2", "-b:a", "128k", "-y", dir + name}),
                 0);
    }

private slots:
    void initTestCase() { StartProgram(BuildDir() + QStringLiteral("/Plugins/")); }
    void cleanupTestCase() { EndProgram(); }
    void init() { QVERIFY(StartScratch()); }
    void cleanup() { EndScratch(); }

    // Each row converted to its source's length, at the chosen WMA bit rate, and nothing but
    // the sources and outputs left.
    void convertsWma_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("wmaIndex");
        QTest::newRow("stereo WMA to MP3") << "wma-stereo-44k.wma" << int(fmtMP3) << ".mp3" << 4;
        QTest::newRow("mono WMA to FLAC") << "wma-mono-22k.wma" << int(fmtFLAC) << ".flac" << 4;
        QTest::newRow("stereo WMA to WAV") << "wma-stereo-44k.wma" << int(fmtWAV) << ".wav" << 4;
        QTest::newRow("MP3 to WMA 48 kbps")
            << "mp3-cbr-stereo-44k.mp3" << int(fmtWMA) << ".wma" << 0;
        QTest::newRow("FLAC to WMA 320 kbps")
            << "flac-stereo-44k.flac" << int(fmtWMA) << ".wma" << 7;
        QTest::newRow("WAV to WMA 192 kbps") << "wav-stereo-44k.wav" << int(fmtWMA) << ".wma" << 5;
        QTest::newRow("mono WMA to WMA 64 kbps")
            << "wma-mono-22k.wma" << int(fmtWMA) << ".wma" << 1;
    }
    void convertsWma() {
        QFETCH(QString, fixture);
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(int, wmaIndex);
        const QString source = "src" + fixture.mid(fixture.lastIndexOf('.'));
        Copy(fixture, source);
        FillList({{dir, source, true}});
        frmOptions->cbWmaAttributes->setCurrentIndex(wmaIndex);
        ApplyRunSetup({.outFormat = format});
        QVERIFY(RunConversion());
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        QCOMPARE(RowTopColour(0), kConverted);
        const QString output = dir + "src" + (source.endsWith(extension) ? "[2]" : "") + extension;
        const double expected = DecodedSeconds(dir + source);
        const double seconds = DecodedSeconds(output);
        QVERIFY2(std::abs(seconds - expected) < 0.1,
                 qPrintable(QString("%1 against %2").arg(seconds).arg(expected)));
        if (format == fmtWMA)
            QCOMPARE(StreamBitRate(output), QString::number(WmaBitRate(wmaIndex) * 1000));
        QStringList expectedFiles = {source, QFileInfo(output).fileName()};
        expectedFiles.sort();
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), expectedFiles);
    }

    // A WMA source that does not decode fails its row with the library's message; the next
    // row is still converted.
    void damagedWmaFailsItsRow() {
        QFile damaged(dir + "bad.wma");
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4000, 'x'));
        damaged.close();
        Copy("wma-mono-22k.wma", "good.wma");
        FillList({{dir, "bad.wma", true}, {dir, "good.wma", true}});
        ApplyRunSetup({.outFormat = fmtFLAC});
        QVERIFY(RunConversion());
        QCOMPARE(boxes->Texts(), QStringList{"The file's format is not recognised/supported"});
        QCOMPARE(reports->Rows().size(), std::size_t(1));
        QCOMPARE(ReportRowOf(dir + "bad.wma").reason,
                 "the WMA conversion failed: The file's format is not recognised/supported");
        QCOMPARE(RowTopColour(0), kFailed);
        QCOMPARE(RowTopColour(1), kConverted);
        QCOMPARE(frmProgress->ConvertedRows, QList<int>{1});
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name),
                 QStringList({"bad.wma", "good.flac", "good.wma"}));
    }

    // The window's buttons, clicked while an in-process pass works on a long file.
    void stopAndSkipDuringWmaPass_data() {
        QTest::addColumn<bool>("encode"); // else the decode of a WMA source
        QTest::addColumn<bool>("stop");
        QTest::newRow("skip during a decode") << false << false;
        QTest::newRow("stop during a decode") << false << true;
        QTest::newRow("skip during an encode") << true << false;
        QTest::newRow("stop during an encode") << true << true;
    }
    void stopAndSkipDuringWmaPass() {
        QFETCH(bool, encode);
        QFETCH(bool, stop);
        MakeLongWma("long.wma");
        Copy("wma-mono-22k.wma", "next.wma");
        FillList({{dir, "long.wma", true}, {dir, "next.wma", true}});
        // Encoding: WMA to WMA, clicked in its second pass.
        ApplyRunSetup({.outFormat = encode ? int(fmtWMA) : int(fmtMP3)});
        // An encode writes the output under its hidden name until it has been checked, a decode
        // into the intermediate WAV made for it.
        const QString written = encode ? dir + QString::fromStdString(HiddenFileName(
                                                   ::getpid(), "long[2].wma", ".wma", ""))
                                       : dir + "long1.wav";
        bool clicked = false;
        QVERIFY(RunConversion([&] {
            if (!frmProgress->PassRunning() || frmProgress->Run()->EncodePending == encode ||
                QFileInfo(written).size() < 100000)
                return false;
            clicked = true;
            (stop ? frmProgress->btnStop : frmProgress->btnSkip)->click();
            return true;
        }));
        QVERIFY(clicked);
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        QCOMPARE(RowTopColour(0), kConverting);
        QVERIFY(!frmProgress->ConvertedRows.contains(0));
        // Skip goes on with the next row; Stop ends the run.
        QCOMPARE(RowTopColour(1) == kConverted, !stop);
        QVERIFY(!QFile::exists(dir + "long1.wav")); // the intermediate is gone either way
        QVERIFY(!QFile::exists(dir + "long.mp3"));
        // Nothing half-written is left.
        QVERIFY(!QFile::exists(dir + "long[2].wma"));
        QVERIFY(!QFile::exists(written));
    }
};

QTEST_MAIN(TestWmaConversion)
#include "tst_wmaconversion.moc"
