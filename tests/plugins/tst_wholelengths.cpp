// Whole files of every format, made by the real encoders through the converter's command lines
// from sources of awkward lengths, rates and channel counts: no output is called cut or shorter
// than its source, and none of them, taken as a source and decoded again, is either.

#include "common/OutputFormat.h"
#include "convert/AudioMeasure.h"
#include "convert/OutputCheck.h"
#include "support/TestSupport.h"

#include "PlannedPasses.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Shape {
    const char* name;
    int rate, channels, bits;
    int samples; // of each channel
};

// Lengths in samples, odd ones where a codec's frames would round them.
const Shape kShapes[] = {
    {"1 sample", 44100, 2, 16, 1},          {"3 s and one sample", 44100, 2, 16, 132301},
    {"8 kHz mono", 8000, 1, 16, 24007},     {"96 kHz 24-bit", 96000, 2, 24, 192001},
    {"5.1 at 48 kHz", 48000, 6, 16, 96001}, {"200 s", 44100, 2, 16, 8820000},
};

// AAC both as an ADTS stream and in an MP4 container (".m4a").
const QList<QPair<int, QString>> kOutputs = {
    {fmtMP3, "mp3"}, {fmtWMA, "wma"}, {fmtOGG, "ogg"}, {fmtFLAC, "flac"},
    {fmtAPE, "ape"}, {fmtMPC, "mpc"}, {fmtSPX, "spx"}, {fmtTTA, "tta"},
    {fmtWV, "wv"},   {fmtAAC, "aac"}, {fmtAAC, "m4a"},
};

// Samples of a WMA frame at 44.1 kHz, the rate of every WMA file written.
constexpr int kWmaFrame = 2048;

// The encoders of these hold two channels at most and refuse more.
bool RefusesSurround(int format) {
    return format == fmtMP3 || format == fmtAPE || format == fmtSPX;
}

// What the check says of an output of a whole source: every verdict but these.
bool CallsCutOrShort(const OutputCheck& check) {
    return check.verdict == OutputVerdict::SourceCut ||
           check.verdict == OutputVerdict::LengthDiffers ||
           check.verdict == OutputVerdict::NotAudio;
}

QString Described(const OutputCheck& check) {
    return QStringLiteral("%1 (source %2 s stated %3 s, output %4 s)")
        .arg(check.Reason())
        .arg(check.source.seconds.value_or(-1), 0, 'f', 4)
        .arg(check.source.statedSeconds.value_or(-1), 0, 'f', 4)
        .arg(check.output.seconds.value_or(-1), 0, 'f', 4);
}

} // namespace

class TestWholeLengths : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString dir_;

    QString SourceOf(const Shape& shape) {
        const QString wav = dir_ + QString(shape.name).replace(' ', '-') + ".wav";
        const QString rate = QString::number(shape.rate);
        if (!QFileInfo::exists(wav) &&
            !RunProgram("sox", {"-r", rate, "-n", "-c", QString::number(shape.channels), "-b",
                                QString::number(shape.bits), wav, "synth",
                                QString::number(shape.samples) + "s", "sine", "440", "sine", "661",
                                "gain", "-4"}))
            return {};
        return wav;
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        dir_ = folder_.path() + "/";
        SetPluginsDir(BuildDir() + "/Plugins/");
    }

    void wholeFilesAreWhole_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("ext");
        for (int shape = 0; shape < int(std::size(kShapes)); ++shape)
            for (const auto& [format, ext] : kOutputs)
                if (kShapes[shape].channels <= 2 || !RefusesSurround(format))
                    QTest::addRow("%s to %s", kShapes[shape].name, qPrintable(ext))
                        << shape << format << ext;
    }

    // The output of a whole WAV holds its length, and decoded again, the output as a source
    // gives all of it back.
    void wholeFilesAreWhole() {
        QFETCH(int, shape);
        QFETCH(int, format);
        QFETCH(QString, ext);
        const QString source = SourceOf(kShapes[shape]);
        QVERIFY(!source.isEmpty());
        const QString output = dir_ + "whole." + ext;
        const QString decoded = dir_ + "decoded.wav";
        QFile::remove(output);
        QFile::remove(decoded);
        const QString failure =
            ConvertWithPlannedPasses(source, format, output, SwitchesAsTheyCome());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const AudioFacts made = MeasureAudio(output, true);
        QVERIFY(made.recognised);
        QVERIFY2(!made.Cut(), qPrintable(Described(CheckOutput(made, made))));
        const OutputCheck encoded = CheckOutput(MeasureAudio(source, true), made);
        QVERIFY2(!CallsCutOrShort(encoded), qPrintable(Described(encoded)));

        const QString decoding =
            ConvertWithPlannedPasses(output, fmtWAV, decoded, SwitchesAsTheyCome());
        if (format == fmtWMA && kShapes[shape].samples < kWmaFrame) {
            // Less than a frame: FFmpeg, which decodes WMA, finds no audio in the file.
            QVERIFY2(decoding.contains("not recognised"), qPrintable(decoding));
            return;
        }
        QCOMPARE(decoding, QString());
        const OutputCheck back = CheckOutput(made, MeasureAudio(decoded, true));
        QVERIFY2(!CallsCutOrShort(back), qPrintable(Described(back)));
    }
};

QTEST_GUILESS_MAIN(TestWholeLengths)
#include "tst_wholelengths.moc"
