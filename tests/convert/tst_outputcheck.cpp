// The check of a finished output: what a file holds, found from its bytes, and which outputs
// stay, which warn and which go.
#include "convert/OutputCheck.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Registering both types as metatypes lets QTest::addColumn and QFETCH carry them through the data
// rows of verdicts and samples.
Q_DECLARE_METATYPE(OutputVerdict)
Q_DECLARE_METATYPE(AudioFacts)

namespace {

// Maps the rows' "-1 means unknown" convention onto an empty optional. Zero stays a real length,
// so Seconds(0) holds 0 while Seconds(-1) holds nothing.
std::optional<double> Seconds(double s) {
    return s < 0 ? std::nullopt : std::optional<double>(s);
}

// A source its reader took: `held` seconds of the `stated` its header states (-1: none).
AudioFacts Source(double held, double stated = -1) {
    // A negative `held` leaves the source unrecognised with no length, as "no audio in the source"
    // needs. It also has no depth, no edge allowance and no counted frames unless a caller sets
    // them.
    AudioFacts f;
    f.content = TContentKind::RIFF;
    f.recognised = held >= 0;
    f.seconds = Seconds(held);
    f.statedSeconds = Seconds(stated);
    return f;
}

// A source that states no length, whose stream breaks off after `held` seconds.
AudioFacts BrokenOff(double held) {
    // Since Source is called without `stated`, the stream states no length; the last-frame row
    // adds one afterwards.
    AudioFacts f = Source(held);
    f.content = TContentKind::Ogg;
    f.breaksOff = true;
    return f;
}

// The output side of every verdict row: it has a length only, with no stated length or depth.
// Output(-1) is unrecognised and has no seconds.
AudioFacts Output(double held) {
    AudioFacts f;
    f.content = TContentKind::FLAC;
    f.recognised = held >= 0;
    f.seconds = Seconds(held);
    return f;
}

// An MP3 as lame writes it: its priming and padding may add up to three frames.
constexpr double kMp3Edges = 3 * 1152 / 44100.0;

// A source of a lossy format whose frames were counted: `held` seconds of the `stated`.
AudioFacts LossySource(double held, double stated = -1) {
    // The allowance is three MP3 frames of 1152 samples at 44.1 kHz, 3456 / 44100 ≈ 0.0784 s.
    // `counted` marks the held length as a frame count that can be set against the header's.
    AudioFacts f = Source(held, stated);
    f.content = TContentKind::MPEG;
    f.counted = true;
    f.edgeSeconds = kMp3Edges;
    return f;
}

// Fixtures live under the folder named by SONIVALE_BUILD_DIR, so the tests that read fixtures
// depend on that variable.
QString Fixture(const QString& name) {
    return qEnvironmentVariable("SONIVALE_BUILD_DIR") + QStringLiteral("/fixtures/") + name;
}

// True only when the tool ran to a normal exit with code 0 within 60 seconds, so a missing or
// failing sox, flac or wavpack fails the QVERIFY that wraps it.
bool Make(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The first `share` of the bytes of `from`, written to `to`.
bool CopyCut(const QString& from, const QString& to, double share) {
    // Reads the whole file into memory and keeps a prefix. With share 0.5, a 1000-byte file gives
    // 500 bytes; the qsizetype cast drops any fraction, and share 1.0 copies every byte.
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    return out.write(bytes.left(qsizetype(bytes.size() * share))) >= 0;
}

} // namespace

// `tmp` lives as long as the test object, so every test function and row writes into the same
// folder. That is why several tests remove a path before writing to it.
class TestOutputCheck : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    // Lengths in seconds; -1 for one a reader cannot tell.
    void verdicts_data() {
        // `output` is only a length: verdicts wraps it with Output, so each row varies the
        // source's facts against a bare FLAC output.
        QTest::addColumn<AudioFacts>("source");
        QTest::addColumn<double>("output");
        QTest::addColumn<OutputVerdict>("verdict");
        QTest::addColumn<QString>("reason");
        QTest::newRow("alike") << Source(30) << 30.0 << OutputVerdict::Good << "";
        QTest::newRow("whole as stated") << Source(20, 20) << 20.0 << OutputVerdict::Good << "";
        // A lossless output holds its source's length to the sample; a lossy source's decoding
        // lies within its codec's priming and padding.
        QTest::newRow("a lossless output 10 ms short")
            << Source(30) << 29.99 << OutputVerdict::LengthDiffers
            << "shorter than the source (29.99 s of 30 s)";
        // 10.031 s against 10.0 s is 0.031 s short, within the 0.0784 s three-frame allowance, so
        // the output counts as whole.
        QTest::newRow("an MP3 decoded, without its priming")
            << LossySource(10.031, 10.031) << 10.0 << OutputVerdict::Good << "";
        // Four frames are 4608 / 44100 ≈ 0.1045 s, giving 9.9265 s of output, which is beyond the
        // three-frame allowance and so differs. The reason shows the figures rounded.
        QTest::newRow("an MP3 decoded, a frame beyond its edges")
            << LossySource(10.031, 10.031) << 10.031 - 4 * 1152 / 44100.0
            << OutputVerdict::LengthDiffers << "shorter than the source (9.9 s of 10 s)";
        // 12 s short is 2 % of 600 s, and a long file still gets no share-based slack, so this is
        // a length difference.
        QTest::newRow("2 % of a long file") << Source(600) << 588.0 << OutputVerdict::LengthDiffers
                                            << "shorter than the source (588 s of 600 s)";
        QTest::newRow("cut short") << Source(30.04) << 9.81 << OutputVerdict::LengthDiffers
                                   << "shorter than the source (9.8 s of 30 s)";
        QTest::newRow("longer") << Source(3) << 5.2 << OutputVerdict::LengthDiffers
                                << "longer than the source (5.2 s of 3 s)";
        QTest::newRow("a short source's output shorter still")
            << Source(0.5) << 0.2 << OutputVerdict::LengthDiffers
            << "shorter than the source (0.2 s of 0.5 s)";
        // The output matches what the source held, but the header stated 20 s, so the fault lies
        // with the source rather than the conversion.
        QTest::newRow("a cut source") << Source(10, 20) << 10.0 << OutputVerdict::SourceCut
                                      << "the source is cut: 10 s of 20 s";
        QTest::newRow("a source cut to 2 %") << Source(0.4, 20) << 0.4 << OutputVerdict::SourceCut
                                             << "the source is cut: 0.4 s of 20 s";
        QTest::newRow("a source cut to 2 % of 9 s")
            << Source(0.18, 9.04) << 0.2 << OutputVerdict::SourceCut
            << "the source is cut: 0.2 s of 9 s";
        // Frames counted against the header's count: one missing is a cut, and the figures
        // never read as the whole or as nothing.
        QTest::newRow("a source missing its last frame")
            << LossySource(10.031 - 1152 / 44100.0, 10.031) << 10.0 << OutputVerdict::SourceCut
            << "the source is cut: 10 s of 10.03 s";
        // Only 0.04 s is missing, under the 0.0784 s frame allowance, yet counted frames set
        // against the header still make this a cut source.
        QTest::newRow("a source missing 40 ms of 10 s")
            << LossySource(9.96, 10) << 9.96 << OutputVerdict::SourceCut
            << "the source is cut: 9.96 s of 10 s";
        // The figures come out as 0.02 s rather than rounding to nothing.
        QTest::newRow("a source holding 20 ms of 10 s")
            << LossySource(0.02, 10) << 0.02 << OutputVerdict::SourceCut
            << "the source is cut: 0.02 s of 10 s";
        // No length is stated, so the reason names where the stream stops instead of an "x of y"
        // pair. Here 5.04 s reads as 5 s.
        QTest::newRow("a stream that breaks off")
            << BrokenOff(5.04) << 5.0 << OutputVerdict::SourceCut
            << "the source is cut: it breaks off after 5 s";
        // 0.26 s reads as 0.3 s here; the shown figure is not rounded down to nothing.
        QTest::newRow("a stream that breaks off at once")
            << BrokenOff(0.26) << 0.3 << OutputVerdict::SourceCut
            << "the source is cut: it breaks off after 0.3 s";
        // A stated length a frame's rounding off does not tell that the file is cut.
        QTest::newRow("a stated stream that breaks off in its last frame") << [] {
            // A stated 20 s that is only 0.02 s more than what was held would not show a cut on
            // its own. The break-off still makes the source cut, and the reason takes the "breaks
            // off" form.
            AudioFacts f = BrokenOff(19.98);
            f.statedSeconds = 20.0;
            return f;
        }() << 19.98 << OutputVerdict::SourceCut << "the source is cut: it breaks off after 20 s";
        // A zero-length output is the one case verdicts expects Keeps() to reject, even though the
        // source is whole.
        QTest::newRow("no samples out")
            << Source(3) << 0.0 << OutputVerdict::NotAudio << "the output holds no audio";
        // When both faults hold, the row expects both reasons joined by "; ", with the output's
        // reason first.
        QTest::newRow("a header without samples in, none out")
            << Source(0, 3) << 0.0 << OutputVerdict::NotAudio
            << "the output holds no audio; the source is cut: 0 s of 3 s";
        // An unrecognised source with a short output yields NotAudio with its own reason, not
        // Unverified.
        QTest::newRow("no audio in the source, a scrap out")
            << Source(-1) << 0.3 << OutputVerdict::NotAudio << "does not look like audio";
        // Almost nothing never vouches for almost nothing.
        QTest::newRow("a scrap in, a scrap out")
            << Source(0.001) << 0.11 << OutputVerdict::Unverified << "";
        // Output(-1) gives no length to compare, so the output is kept but, being Unverified,
        // replaces no older output.
        QTest::newRow("output length unknown")
            << Source(3) << -1.0 << OutputVerdict::Unverified << "";
        QTest::newRow("source length unknown")
            << Source(-1) << 3.0 << OutputVerdict::Unverified << "";
    }
    // One row checks five things at once: the verdict and reason, Keeps() for all but NotAudio,
    // Replaces() only for Good, and a source-kept reason for everything but Good.
    void verdicts() {
        QFETCH(AudioFacts, source);
        QFETCH(double, output);
        QFETCH(OutputVerdict, verdict);
        QFETCH(QString, reason);
        const OutputCheck check = CheckOutput(source, Output(output));
        QCOMPARE(check.verdict, verdict);
        QCOMPARE(check.Keeps(), verdict != OutputVerdict::NotAudio);
        QCOMPARE(check.Reason(), reason);
        // Only an output holding all of its source's audio replaces an older one.
        QCOMPARE(check.Replaces(), verdict == OutputVerdict::Good);
        QCOMPARE(check.SourceKeptBecause().isEmpty(), verdict == OutputVerdict::Good);
    }

    // Both lengths are 3 s in samples, so only the sample depths decide between Good and
    // SamplesLost.
    void samples_data() {
        QTest::addColumn<int>("sourceBits");
        QTest::addColumn<bool>("sourceFloat");
        QTest::addColumn<int>("outputBits");
        QTest::addColumn<bool>("outputFloat");
        QTest::addColumn<bool>("outputLossless");
        QTest::addColumn<bool>("kept");
        QTest::newRow("16 into 16") << 16 << false << 16 << false << true << true;
        // Widening integers keeps every sample exactly, so 8 into 16 is kept.
        QTest::newRow("8 into 16") << 8 << false << 16 << false << true << true;
        QTest::newRow("24 into 24") << 24 << false << 24 << false << true << true;
        QTest::newRow("24 into 16") << 24 << false << 16 << false << true << false;
        QTest::newRow("float into float") << 32 << true << 32 << true << true << true;
        QTest::newRow("float into 24") << 32 << true << 24 << false << true << false;
        // A 32-bit float carries a 24-bit significand, so 24-bit integers fit exactly, while
        // 32-bit integers in the next row do not.
        QTest::newRow("24 into float") << 24 << false << 32 << true << true << true;
        QTest::newRow("32 into float") << 32 << false << 32 << true << true << false;
        // A lossy output is expected to keep its samples whatever the bits, since its depth is
        // marked not lossless.
        QTest::newRow("24 into a lossy format") << 24 << false << 16 << false << false << true;
    }
    void samples() {
        QFETCH(int, sourceBits);
        QFETCH(bool, sourceFloat);
        QFETCH(int, outputBits);
        QFETCH(bool, outputFloat);
        QFETCH(bool, outputLossless);
        QFETCH(bool, kept);
        AudioFacts source = Source(3);
        AudioFacts output = Output(3);
        // The source's depth is always marked lossless; only the output's flag varies between
        // rows.
        source.depth = SampleDepth{sourceBits, sourceFloat, true};
        output.depth = SampleDepth{outputBits, outputFloat, outputLossless};
        // The row expects the bare KeepsSamples call and CheckOutput's verdict to agree.
        QCOMPARE(KeepsSamples(*source.depth, *output.depth), kept);
        const OutputCheck check = CheckOutput(source, output);
        // SamplesLost only warns: Keeps() is not asserted here, and Replaces() is still required
        // below.
        QCOMPARE(check.verdict, kept ? OutputVerdict::Good : OutputVerdict::SamplesLost);
        QCOMPARE(check.Warns(), !kept);
        // A format's limit of depth is no reason to keep an older output.
        QVERIFY(check.Replaces());
    }
    // The reason names both depths, with float marked for the source and plain bits for the
    // integer output.
    void samplesLostReason() {
        AudioFacts source = Source(3);
        AudioFacts output = Output(3);
        source.depth = SampleDepth{32, true, true};
        output.depth = SampleDepth{24, false, true};
        QCOMPARE(CheckOutput(source, output).Reason(),
                 QString("the output format cannot hold the source's samples "
                         "exactly (32-bit float into 24-bit)"));
    }

    // Files made by the real encoders, whole and cut to a share of their bytes: the length
    // each holds and the length its header states.
    void measure_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("cut");
        // Each of these formats is tested whole, at half its bytes and at 2 % of its bytes, and
        // each row gives the "cut" that Cut() must report.
        const QStringList stated = {
            "wav-stereo-44k.wav",     "flac-stereo-44k.flac", "ape-stereo-44k.ape",
            "wv-stereo-44k.wv",       "tta-stereo-44k.tta",   "mp3-vbr-stereo-44k.mp3",
            "mp3-cbr-stereo-44k.mp3", "mpc-stereo-44k.mpc",   "wma-stereo-44k.wma"};
        for (const QString& name : stated) {
            QTest::addRow("%s whole", qPrintable(name)) << name << 1.0 << false;
            QTest::addRow("%s cut to 50 %%", qPrintable(name)) << name << 0.5 << true;
            QTest::addRow("%s cut to 2 %%", qPrintable(name)) << name << 0.02 << true;
        }
        // These are checked whole only; cut copies of the ones without a stated length are listed
        // in the 45 % loop below.
        for (const char* name : {"ogg-stereo-44k.ogg", "spx-stereo-44k.spx", "m4a-stereo-44k.m4a",
                                 "aac-stereo-44k.aac"})
            QTest::addRow("%s whole", name) << QString(name) << 1.0 << false;
        // No length stated: the stream breaks off where it is cut.
        for (const char* name : {"ogg-stereo-44k.ogg", "spx-stereo-44k.spx", "aac-stereo-44k.aac",
                                 "mp3-cbr-stereo-44k.mp3", "mp3-cbr-noxing.mp3", "wav-mp3.wav"})
            QTest::addRow("%s cut to 45 %%", name) << QString(name) << 0.45 << true;
        // The MP3-in-WAV fixture has a whole row apart, as it appears in the 45 % list but not in
        // either whole list.
        QTest::newRow("wav-mp3.wav whole") << "wav-mp3.wav" << 1.0 << false;
    }
    // Each row copies a prefix of the fixture, measures it, and compares the measured facts with a
    // decoder's length and, for whole files, with SampleDepthOf.
    void measure() {
        QFETCH(QString, fixture);
        QFETCH(double, share);
        QFETCH(bool, cut);
        // Rows reuse the fixture's file name, so the earlier row's copy is removed first.
        const QString path = tmp.path() + '/' + fixture;
        QFile::remove(path);
        QVERIFY(CopyCut(Fixture(fixture), path, share));
        const AudioFacts facts = MeasureAudio(path, true);
        QVERIFY(facts.recognised);
        QCOMPARE(facts.Cut(), cut);
        QVERIFY(facts.seconds.has_value());
        // FFmpeg finds no stream at all in a file cut within its first frames.
        const double decoded = DecodedLengthSeconds(path).value_or(0);
        // Whole fixtures must measure within 0.1 s of 3 s. Bits and float are compared only when
        // the file is lossless, since lossy depth is compared just by its flag.
        if (!cut) {
            QVERIFY2(std::abs(*facts.seconds - 3.0) < 0.1,
                     qPrintable(QString::number(*facts.seconds)));
            // The readers' depth is FFmpeg's.
            const std::optional<SampleDepth> depth = SampleDepthOf(path);
            QVERIFY(facts.depth && depth);
            QCOMPARE(facts.depth->lossless, depth->lossless);
            if (depth->lossless) {
                QCOMPARE(facts.depth->bits, depth->bits);
                QCOMPARE(facts.depth->isFloat, depth->isFloat);
            }
        } else {
            // A cut file must either break off or still state the full 3 s. At half its bytes, the
            // held length must stay under 1.7 s and within 0.3 s of the decoded length.
            QVERIFY(facts.breaksOff ||
                    (facts.statedSeconds && std::abs(*facts.statedSeconds - 3.0) < 0.1));
            // About as much as a decoder finds.
            QVERIFY2(
                *facts.seconds < 3.0 * share + 0.2 && std::abs(*facts.seconds - decoded) < 0.3,
                qPrintable(QStringLiteral("%1 held, %2 decoded").arg(*facts.seconds).arg(decoded)));
        }
    }

    // Depths the fixtures lack, made by sox and the Debian encoders.
    void depthOfLosslessFiles_data() {
        // sox's options choose the WAV's encoding; an empty encoder means that WAV is measured
        // directly.
        QTest::addColumn<QStringList>("sox");
        QTest::addColumn<QString>("encoder");
        QTest::newRow("24-bit WAV") << QStringList{"-b", "24"} << "";
        QTest::newRow("float WAV") << QStringList{"-e", "floating-point", "-b", "32"} << "";
        QTest::newRow("24-bit FLAC") << QStringList{"-b", "24"} << "flac";
        QTest::newRow("float WV") << QStringList{"-e", "floating-point", "-b", "32"} << "wavpack";
        QTest::newRow("24-bit WV") << QStringList{"-b", "24"} << "wavpack";
    }
    // sox synthesises a 2 s, 440 Hz stereo sine at 48 kHz, and flac or wavpack then re-encodes it
    // when the row asks. The measured depth must match SampleDepthOf exactly, both must be
    // lossless, and the file must not be cut.
    void depthOfLosslessFiles() {
        QFETCH(QStringList, sox);
        QFETCH(QString, encoder);
        const QString wav = tmp.path() + "/depth.wav";
        QFile::remove(wav);
        QVERIFY(Make("sox", QStringList{"-n", "-r", "48000", "-c", "2"} + sox +
                                QStringList{wav, "synth", "2", "sine", "440"}));
        QString path = wav;
        if (encoder == "flac") {
            path = tmp.path() + "/depth.flac";
            QVERIFY(Make("flac", {"-s", "-f", wav, "-o", path}));
        } else if (encoder == "wavpack") {
            path = tmp.path() + "/depth.wv";
            QVERIFY(Make("wavpack", {"-q", "-y", wav, "-o", path}));
        }
        const AudioFacts facts = MeasureAudio(path, true);
        const std::optional<SampleDepth> depth = SampleDepthOf(path);
        QVERIFY(facts.depth && depth);
        QCOMPARE(facts.depth->bits, depth->bits);
        QCOMPARE(facts.depth->isFloat, depth->isFloat);
        QVERIFY(facts.depth->lossless && depth->lossless);
        QVERIFY(!facts.Cut());
    }

    // A file is what its bytes show, whatever its name.
    void contentAgainstName_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // Each row copies a fixture to a new name, and the expected reason gives the kind its
        // bytes show against the extension, or is empty when the two agree.
        QTest::newRow("FLAC named .mp3") << "flac-stereo-44k.flac"
                                         << "song.mp3"
                                         << "is a FLAC file named .mp3";
        QTest::newRow("OGG named .flac") << "ogg-stereo-44k.ogg"
                                         << "song.flac"
                                         << "is an Ogg file named .flac";
        QTest::newRow("WAV named .ape") << "wav-stereo-44k.wav"
                                        << "song.ape"
                                        << "is a WAV file named .ape";
        QTest::newRow("WV named .tta") << "wv-stereo-44k.wv"
                                       << "song.tta"
                                       << "is a WavPack file named .tta";
        QTest::newRow("MP3 named .wav") << "mp3-cbr-stereo-44k.mp3"
                                        << "song.wav"
                                        << "is an MPEG audio file named .wav";
        QTest::newRow("tagged MP3") << "mp3-lame-tags.mp3"
                                    << "song.mp3"
                                    << "";
        // ADTS AAC named .m4a is expected to pass without a mismatch reason.
        QTest::newRow("ADTS named .m4a") << "aac-stereo-44k.aac"
                                         << "song.m4a"
                                         << "";
        QTest::newRow("Speex") << "spx-stereo-44k.spx"
                               << "song.spx"
                               << "";
        QTest::newRow("WMA") << "wma-stereo-44k.wma"
                             << "song.wma"
                             << "";
        // An MP3 to the tools that read MP3 files, a WAV to those that read WAV files.
        QTest::newRow("MP3 in a WAV wrapper named .mp3") << "wav-mp3.wav"
                                                         << "song.mp3"
                                                         << "";
        QTest::newRow("MP3 in a WAV wrapper") << "wav-mp3.wav"
                                              << "song.wav"
                                              << "";
        // The wrapped MP3 is accepted under .mp3 or .wav, but any other extension is reported
        // against its WAV wrapper.
        QTest::newRow("MP3 in a WAV wrapper named .flac") << "wav-mp3.wav"
                                                          << "song.flac"
                                                          << "is a WAV file named .flac";
    }
    // Measures with false as the second argument, where the measuring tests pass true, and only
    // requires the file to be recognised before comparing the reason.
    void contentAgainstName() {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = tmp.path() + "/" + name;
        QFile::remove(path);
        QVERIFY(QFile::copy(Fixture(fixture), path));
        const AudioFacts facts = MeasureAudio(path, false);
        QVERIFY(facts.recognised);
        QCOMPARE(ContentNameMismatch(path, facts), reason);
    }

    // Bytes of no format are not taken for one: their name decides, and the check then
    // trusts no length of theirs.
    void unknownContent() {
        // 4096 copies of one byte value match no format, so the content is Unknown and
        // unrecognised. No mismatch is reported despite the .mp3 name.
        const QString path = tmp.path() + "/noise.mp3";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
        f.close();
        const AudioFacts facts = MeasureAudio(path, true);
        QCOMPARE(facts.content, TContentKind::Unknown);
        QVERIFY(!facts.recognised);
        QCOMPARE(ContentNameMismatch(path, facts), QString());
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestOutputCheck)
#include "tst_outputcheck.moc"
