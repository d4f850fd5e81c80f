// The check of a finished output: which outputs stay, which warn and which go.
#include "convert/OutputCheck.h"

#include <QtTest>

Q_DECLARE_METATYPE(OutputVerdict)

namespace {

std::optional<double> Seconds(double s) {
    return s < 0 ? std::nullopt : std::optional<double>(s);
}

} // namespace

class TestOutputCheck : public QObject {
    Q_OBJECT

private slots:
    // Lengths in seconds; -1 for one a reader cannot tell.
    void lengths_data() {
        QTest::addColumn<double>("source");
        QTest::addColumn<double>("output");
        QTest::addColumn<OutputVerdict>("verdict");
        QTest::addColumn<QString>("reason");
        QTest::newRow("alike") << 30.0 << 29.5 << OutputVerdict::Good << "";
        QTest::newRow("2 % of a long file") << 600.0 << 589.0 << OutputVerdict::Good << "";
        QTest::newRow("cut short") << 30.04 << 9.81 << OutputVerdict::LengthDiffers
                                   << "shorter than the source (10 s of 30 s)";
        QTest::newRow("longer") << 3.0 << 5.2 << OutputVerdict::LengthDiffers
                                << "longer than the source (5 s of 3 s)";
        QTest::newRow("header without samples")
            << 3.0 << 0.0 << OutputVerdict::NotAudio << "does not look like audio";
        QTest::newRow("no audio in the source, a scrap out")
            << -1.0 << 0.3 << OutputVerdict::NotAudio << "does not look like audio";
        QTest::newRow("output length unknown") << 3.0 << -1.0 << OutputVerdict::Unverified << "";
        QTest::newRow("source length unknown") << -1.0 << 3.0 << OutputVerdict::Unverified << "";
    }
    void lengths() {
        QFETCH(double, source);
        QFETCH(double, output);
        QFETCH(OutputVerdict, verdict);
        QFETCH(QString, reason);
        const OutputCheck check = CheckLengths(Seconds(source), Seconds(output));
        QCOMPARE(check.verdict, verdict);
        QCOMPARE(check.Keeps(), verdict != OutputVerdict::NotAudio);
        QCOMPARE(check.Reason(), reason);
    }

    void samples_data() {
        QTest::addColumn<int>("sourceBits");
        QTest::addColumn<bool>("sourceFloat");
        QTest::addColumn<int>("outputBits");
        QTest::addColumn<bool>("outputFloat");
        QTest::addColumn<bool>("outputLossless");
        QTest::addColumn<bool>("kept");
        QTest::newRow("16 into 16") << 16 << false << 16 << false << true << true;
        QTest::newRow("8 into 16") << 8 << false << 16 << false << true << true;
        QTest::newRow("24 into 24") << 24 << false << 24 << false << true << true;
        QTest::newRow("24 into 16") << 24 << false << 16 << false << true << false;
        QTest::newRow("float into float") << 32 << true << 32 << true << true << true;
        QTest::newRow("float into 24") << 32 << true << 24 << false << true << false;
        QTest::newRow("24 into float") << 24 << false << 32 << true << true << true;
        QTest::newRow("32 into float") << 32 << false << 32 << true << true << false;
        QTest::newRow("24 into a lossy format") << 24 << false << 16 << false << false << true;
    }
    void samples() {
        QFETCH(int, sourceBits);
        QFETCH(bool, sourceFloat);
        QFETCH(int, outputBits);
        QFETCH(bool, outputFloat);
        QFETCH(bool, outputLossless);
        QFETCH(bool, kept);
        const SampleDepth source{sourceBits, sourceFloat, true};
        const SampleDepth output{outputBits, outputFloat, outputLossless};
        QCOMPARE(KeepsSamples(source, output), kept);
        const OutputCheck check = CheckOutput(3.0, 3.0, source, output);
        QCOMPARE(check.verdict, kept ? OutputVerdict::Good : OutputVerdict::SamplesLost);
        QCOMPARE(check.Warns(), !kept);
    }
    void samplesLostReason() {
        const OutputCheck check =
            CheckOutput(3.0, 3.0, SampleDepth{32, true, true}, SampleDepth{24, false, true});
        QCOMPARE(check.Reason(), QString("the output format cannot hold the source's samples "
                                         "exactly (32-bit float into 24-bit)"));
    }
};

QTEST_MAIN(TestOutputCheck)
#include "tst_outputcheck.moc"
