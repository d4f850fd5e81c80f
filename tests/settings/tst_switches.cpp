/*
 * Checks the command-line switch text that Build makes for each encoder from a SwitchValues. Each
 * row holds an encoder, a Setup function that changes a default-built SwitchValues, and the exact
 * text expected, which begins with a space when it is not empty. The rows fix the defaults, the
 * bounds, which options hide others, the fixed order of switches, and what happens when a text
 * field is emptied. A separate test covers the Ogg rule that raises a low resample rate.
 */
#include "EncoderSwitchTable.h"

#include <QtTest>
#include <functional>

using Setup = std::function<void(SwitchValues&)>;
// Lets a QTest data column hold a Setup, which QFETCH then copies back out.
Q_DECLARE_METATYPE(Setup)

namespace {

// The encoder is stored as an int and cast back to Encoder in the test.
void AddRow(const char* name, Encoder e, Setup setup, const QString& expected) {
    QTest::newRow(name) << int(e) << setup << expected;
}

} // namespace

class TestSwitches : public QObject {
    Q_OBJECT

private slots:
    void switches_data() {
        QTest::addColumn<int>("encoder");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("expected");
        // Leaves every value at its default, so the row shows the encoder's default switches.
        auto none = [](SwitchValues&) {};
        using M = Mp3SwitchValues;

        // MP3
        AddRow("mp3 default", Mp3, none, " -b 128 -m j");
        AddRow(
            "mp3 lowest bitrate", Mp3, [](SwitchValues& v) { v.mp3.bitrate = 8; }, " -b 8 -m j");
        AddRow(
            "mp3 stereo", Mp3, [](SwitchValues& v) { v.mp3.mode = M::Stereo; }, " -b 128 -m s");
        AddRow(
            "mp3 forced joint", Mp3, [](SwitchValues& v) { v.mp3.mode = M::ForcedJointStereo; },
            " -b 128 -m f");
        AddRow(
            "mp3 mono", Mp3, [](SwitchValues& v) { v.mp3.mode = M::Mono; }, " -b 128 -m m");
        // DefaultMode leaves out the -m switch entirely.
        AddRow(
            "mp3 default mode", Mp3, [](SwitchValues& v) { v.mp3.mode = M::DefaultMode; },
            " -b 128");
        AddRow(
            "mp3 speed", Mp3, [](SwitchValues& v) { v.mp3.optimization = M::SpeedOptimization; },
            " -b 128 -m j -f");
        // With VBR on, -V 4 comes from the default quality and -B 320 from the default highest bit
        // rate.
        AddRow(
            "mp3 vbr", Mp3, [](SwitchValues& v) { v.mp3.vbr = true; }, " -b 128 -m j -V 4 -B 320");
        // ABR replaces the -V quality with --abr, while -B stays.
        AddRow(
            "mp3 abr", Mp3,
            [](SwitchValues& v) {
                v.mp3.vbr = true;
                v.mp3.useAbr = true;
            },
            " -b 128 -m j --abr 256 -B 320");
        // The ABR, enforce and tag options are ignored while VBR is off.
        AddRow(
            "mp3 vbr boxes without vbr", Mp3,
            [](SwitchValues& v) {
                v.mp3.useAbr = v.mp3.enforceBitrate = v.mp3.disableVbrTag = true;
            },
            " -b 128 -m j");
        AddRow(
            "mp3 vbr quality emptied", Mp3,
            [](SwitchValues& v) {
                // With the quality text emptied, -V is dropped but -B is kept.
                v.mp3.vbr = true;
                v.mp3.vbrQuality.clear();
            },
            " -b 128 -m j -B 320");
        AddRow(
            "mp3 q level 0", Mp3, [](SwitchValues& v) { v.mp3.qualityLevel = 0; },
            " -b 128 -m j -q 0");
        AddRow(
            "mp3 q level 9", Mp3, [](SwitchValues& v) { v.mp3.qualityLevel = 9; },
            " -b 128 -m j -q 9");
        AddRow(
            "mp3 44.1 kHz", Mp3, [](SwitchValues& v) { v.mp3.outputRate = "44.1"; },
            " -b 128 -m j --resample 44.1");
        AddRow(
            "mp3 ath only", Mp3, [](SwitchValues& v) { v.mp3.ath = M::AthOnly; },
            " -b 128 -m j --athonly");
        AddRow(
            "mp3 ath disabled", Mp3, [](SwitchValues& v) { v.mp3.ath = M::AthDisabled; },
            " -b 128 -m j --noath");
        // With highpassFreq left at its default, neither --highpass nor the width switch appears,
        // even though both boxes are on.
        AddRow(
            "mp3 highpass zero", Mp3,
            [](SwitchValues& v) {
                v.mp3.highpass = v.mp3.highpassWidthOn = true;
                v.mp3.highpassWidth = "3";
            },
            " -b 128 -m j");
        // The text "00" is not treated like the default value, so the switch is written exactly as
        // typed.
        AddRow(
            "mp3 highpass double zero", Mp3,
            [](SwitchValues& v) {
                v.mp3.highpass = true;
                v.mp3.highpassFreq = "00";
            },
            " -b 128 -m j --highpass 00");
        // An emptied frequency also suppresses the width switch.
        AddRow(
            "mp3 highpass emptied", Mp3,
            [](SwitchValues& v) {
                v.mp3.highpass = v.mp3.highpassWidthOn = true;
                v.mp3.highpassFreq.clear();
                v.mp3.highpassWidth = "3";
            },
            " -b 128 -m j");
        // The frequency is written, but the default width adds no --highpass-width.
        AddRow(
            "mp3 highpass width zero", Mp3,
            [](SwitchValues& v) {
                v.mp3.highpass = v.mp3.highpassWidthOn = true;
                v.mp3.highpassFreq = "5";
            },
            " -b 128 -m j --highpass 5");
        // A width without the highpass box gives no switch at all.
        AddRow(
            "mp3 width without highpass", Mp3,
            [](SwitchValues& v) {
                v.mp3.highpassWidthOn = true;
                v.mp3.highpassFreq = "5";
                v.mp3.highpassWidth = "3";
            },
            " -b 128 -m j");
        // Every option set at once fixes the order of the switches in the output.
        AddRow(
            "mp3 everything", Mp3,
            [](SwitchValues& v) {
                M& m = v.mp3;
                m.bitrate = 320;
                m.vbrBitrate = 192;
                m.mode = M::Stereo;
                m.optimization = M::QualityOptimization;
                m.crcCheck = m.copyFlag = m.copyrightFlag = m.vbr = m.useAbr = true;
                m.enforceBitrate = m.disableVbrTag = m.blockTypes = m.disableFiltering = true;
                m.disableReservoir = m.disableShortBlocks = m.isoMpeg = true;
                m.highpass = m.highpassWidthOn = m.lowpass = m.lowpassWidthOn = true;
                m.ath = M::AthShortBlocks;
                m.qualityLevel = 9;
                m.outputRate = "48";
                m.highpassFreq = "5";
                m.highpassWidth = "1";
                m.lowpassFreq = "18";
                m.lowpassWidth = "2";
            },
            " -b 320 -m s -h -p -o -c --abr 256 -B 192 -F -t -d -k --nores --noshort"
            " --strictly-enforce-ISO --athshort -q 9 --resample 48 --highpass 5"
            " --highpass-width 1 --lowpass 18 --lowpass-width 2");

        // OGG
        AddRow("ogg default", Ogg, none, "");
        // The Ogg quality follows -q with no space, so a negative quality reads "-q-1".
        AddRow(
            "ogg lowest quality", Ogg,
            [](SwitchValues& v) {
                v.ogg.qualityOn = true;
                v.ogg.quality = "-1";
            },
            " -q-1");
        // An active quality hides the minimum and maximum; the default quality prints as -q3.
        AddRow(
            "ogg quality hides min and max", Ogg,
            [](SwitchValues& v) { v.ogg.qualityOn = v.ogg.minimumOn = v.ogg.maximumOn = true; },
            " -q3");
        AddRow(
            "ogg min and max", Ogg,
            [](SwitchValues& v) { v.ogg.minimumOn = v.ogg.maximumOn = true; }, " -m64 -M256");
        // The rows show a low rate raised to 32000 when the nominal rate is above 180 (181, or the
        // default that prints as -b192), and kept when it is 180 or below.
        AddRow(
            "ogg resample raised", Ogg,
            [](SwitchValues& v) {
                v.ogg.resample = true;
                v.ogg.resampleRate = 22050;
            },
            " --resample 32000");
        AddRow(
            "ogg resample 48k", Ogg,
            [](SwitchValues& v) {
                v.ogg.resample = true;
                v.ogg.resampleRate = 48000;
            },
            " --resample 48000");
        AddRow(
            "ogg resample 8k at 180", Ogg,
            [](SwitchValues& v) {
                v.ogg.resample = true;
                v.ogg.resampleRate = 8000;
                v.ogg.nominal = "180";
            },
            " --resample 8000");
        AddRow(
            "ogg resample 24k at 181", Ogg,
            [](SwitchValues& v) {
                v.ogg.resample = true;
                v.ogg.resampleRate = 24000;
                v.ogg.nominal = "181";
            },
            " --resample 32000");
        // An empty nominal rate keeps the chosen rate as it is.
        AddRow(
            "ogg resample with nominal emptied", Ogg,
            [](SwitchValues& v) {
                v.ogg.resample = true;
                v.ogg.resampleRate = 22050;
                v.ogg.nominal.clear();
            },
            " --resample 22050");
        // A nominal box with empty text writes nothing.
        AddRow(
            "ogg nominal emptied", Ogg,
            [](SwitchValues& v) {
                v.ogg.nominalOn = true;
                v.ogg.nominal.clear();
            },
            "");
        AddRow(
            "ogg everything", Ogg,
            [](SwitchValues& v) {
                OggSwitchValues& o = v.ogg;
                o.minimumOn = o.maximumOn = o.nominalOn = o.managed = o.resample = true;
                o.downmix = true;
                o.resampleRate = 48000;
            },
            " -m64 -M256 -b192 --managed --resample 48000 --downmix");

        // FLAC
        AddRow("flac default", Flac, none, " -5");
        AddRow(
            "flac level 0", Flac, [](SwitchValues& v) { v.flac.defaultLevel = 0; }, " -0");
        AddRow(
            "flac level 8", Flac, [](SwitchValues& v) { v.flac.defaultLevel = 8; }, " -8");
        AddRow(
            "flac no level no expert", Flac, [](SwitchValues& v) { v.flac.defaultLevelOn = false; },
            "");
        // While a level is on, expert options such as -e and -M are not written.
        AddRow(
            "flac level beats expert", Flac,
            [](SwitchValues& v) { v.flac.exhaustive = v.flac.midSideAll = true; }, " -5");
        AddRow(
            "flac residual", Flac,
            [](SwitchValues& v) {
                v.flac.defaultLevelOn = false;
                v.flac.residualOn = true;
                v.flac.residualMin = "3";
                v.flac.residualMax = "5";
            },
            " -r 3,5");
        // The residual switch needs both its minimum and its maximum; with one emptied, nothing is
        // written.
        AddRow(
            "flac residual emptied", Flac,
            [](SwitchValues& v) {
                v.flac.defaultLevelOn = false;
                v.flac.residualOn = true;
                v.flac.residualMax.clear();
            },
            "");
        // An emptied LPC order drops -l, but -e stays.
        AddRow(
            "flac lpc emptied", Flac,
            [](SwitchValues& v) {
                v.flac.defaultLevelOn = false;
                v.flac.maxLpcOn = v.flac.exhaustive = true;
                v.flac.lpcOrder.clear();
            },
            " -e");
        AddRow(
            "flac blocksize 256", Flac,
            [](SwitchValues& v) {
                v.flac.defaultLevelOn = false;
                v.flac.blocksizeOn = true;
                v.flac.blocksize = 256;
            },
            " -b 256");
        AddRow(
            "flac everything", Flac,
            [](SwitchValues& v) {
                FlacSwitchValues& f = v.flac;
                f.defaultLevelOn = false;
                f.blocksizeOn = f.residualOn = f.midSideEach = f.midSideAll = true;
                f.exhaustive = f.maxLpcOn = true;
                f.blocksize = 4608;
                f.residualMin = "3";
                f.residualMax = "5";
                f.lpcOrder = "12";
            },
            " -b 4608 -r 3,5 -m -M -e -l 12");

        // APE, MPC
        AddRow("ape default", Ape, none, " -c4000");
        AddRow(
            "ape fast", Ape, [](SwitchValues& v) { v.ape.level = 1000; }, " -c1000");
        AddRow(
            "ape normal", Ape, [](SwitchValues& v) { v.ape.level = 2000; }, " -c2000");
        AddRow(
            "ape high", Ape, [](SwitchValues& v) { v.ape.level = 3000; }, " -c3000");
        AddRow(
            "ape insane", Ape, [](SwitchValues& v) { v.ape.level = 5000; }, " -c5000");
        AddRow(
            "ape none checked", Ape, [](SwitchValues& v) { v.ape.level = 0; }, "previous");
        AddRow("mpc default", Mpc, none, " --standard");
        AddRow(
            "mpc thumb", Mpc, [](SwitchValues& v) { v.mpc.quality = MpcSwitchValues::Thumb; },
            " --thumb");
        AddRow(
            "mpc radio", Mpc, [](SwitchValues& v) { v.mpc.quality = MpcSwitchValues::Radio; },
            " --radio");
        AddRow(
            "mpc xtreme", Mpc, [](SwitchValues& v) { v.mpc.quality = MpcSwitchValues::Xtreme; },
            " --xtreme");
        // With no quality chosen, MPC gets no switch.
        AddRow(
            "mpc none checked", Mpc,
            [](SwitchValues& v) { v.mpc.quality = MpcSwitchValues::NoQuality; }, "");

        // SPX
        AddRow("spx default", Spx, none, " --quality 8 --comp 3 --nframes 1");
        // An emptied quality drops only --quality; the other switches stay.
        AddRow(
            "spx quality emptied", Spx, [](SwitchValues& v) { v.spx.quality.clear(); },
            " --comp 3 --nframes 1");
        // A bit rate is ignored unless its box is on.
        AddRow(
            "spx bitrate unchecked", Spx, [](SwitchValues& v) { v.spx.bitrate = "24"; },
            " --quality 8 --comp 3 --nframes 1");
        AddRow(
            "spx everything", Spx,
            [](SwitchValues& v) {
                SpxSwitchValues& s = v.spx;
                s.quality = "10";
                s.complexity = "5";
                s.frames = "2";
                s.bitrate = "24";
                s.bitrateOn = s.vbr = s.voiceDetection = s.dtx = s.denoise = s.gainControl = true;
            },
            " --quality 10 --comp 5 --nframes 2 -bitrate24 -vbr -vad -dtx -denoise -agc");

        // WV
        AddRow("wv default", Wv, none, " -h");
        AddRow(
            "wv fast", Wv, [](SwitchValues& v) { v.wv.fastMode = true; }, " -f");
        AddRow(
            "wv hybrid 1000", Wv,
            [](SwitchValues& v) {
                v.wv.hybrid = true;
                v.wv.hybridBitrate = "1000";
            },
            " -h -b1000");
        // An emptied hybrid bit rate drops -b but keeps -cc.
        AddRow(
            "wv hybrid emptied", Wv,
            [](SwitchValues& v) {
                v.wv.hybrid = v.wv.maxHybrid = true;
                v.wv.hybridBitrate.clear();
            },
            " -h -cc");
        // Hybrid with its default bit rate writes -b100.
        AddRow(
            "wv everything", Wv,
            [](SwitchValues& v) {
                WvSwitchValues& w = v.wv;
                w.fastMode = w.hybrid = w.maxHybrid = w.peakNoise = w.practicalFloat = true;
                w.newRiffHeader = w.storeMd5 = true;
            },
            " -f -b100 -cc -n -p -r -m");

        // AAC
        AddRow("aac default", Aac, none, " -q 100");
        AddRow(
            "aac everything", Aac,
            [](SwitchValues& v) { v.aac.bitrateOn = v.aac.bandwidthOn = true; },
            " -q 100 -b 110 -c 22050");
        // An emptied quality drops -q and leaves the bit rate alone.
        AddRow(
            "aac quality emptied", Aac,
            [](SwitchValues& v) {
                v.aac.bitrateOn = true;
                v.aac.quality.clear();
            },
            " -b 110");
    }

    void switches() {
        QFETCH(int, encoder);
        QFETCH(Setup, setup);
        QFETCH(QString, expected);
        // A fresh SwitchValues for each row, so no row's setup leaks into another.
        SwitchValues values;
        setup(values);
        QCOMPARE(Build(Encoder(encoder), values), expected);
    }

    // With the default nominal rate, 11025 is raised to 32000. A nominal of 96 keeps 11025 and
    // reports no raise.
    void oggRaisedRateIsReported() {
        OggSwitchValues v;
        v.resampleRate = 11025;
        QVERIFY(OggResampleRaised(v));
        QCOMPARE(OggResampleRate(v), 32000);
        v.nominal = "96";
        QVERIFY(!OggResampleRaised(v));
        QCOMPARE(OggResampleRate(v), 11025);
    }
};

QTEST_MAIN(TestSwitches)
#include "tst_switches.moc"
