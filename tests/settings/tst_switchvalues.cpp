/*
 * Checks that the switch strings each encoder is run with follow the options dialog's controls.
 * Each test gets a fresh TfrmOptions. SwitchValuesFrom reads its controls into a SwitchValues, and
 * Build turns those values, for one Encoder, into a switch string. FormCreate and btnOKClick store
 * the built strings in the global Mp3Switches, OggSwitches and the others. The data table pairs an
 * encoder with a lambda that changes some controls and with the exact string expected, so a new
 * control needs one row here.
 */
#include "EncoderSwitchTable.h"
#include "common/Shared.h"
#include "settings/Options.h"
#include "settings/Switches.h"
#include "settings/UpDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>
#include <functional>
#include <memory>

// The encoder pages of the options dialog as the values the switch builders read.

using Setup = std::function<void(TfrmOptions&)>;
// Registers the setup lambda type with Qt's meta-type system; without it, QTest::addColumn<Setup>
// and QFETCH cannot carry the lambda in the data table.
Q_DECLARE_METATYPE(Setup)

namespace {

// For auto-exclusive radio buttons, checking one also unchecks the others of its group, so if two
// listed buttons share a group, only the later one stays checked.
void Check(std::initializer_list<QAbstractButton*> controls) {
    for (QAbstractButton* c : controls)
        c->setChecked(true);
}

// Leaves a whole radio group with no button checked, a state the user cannot reach by clicking.
void UncheckGroup(std::initializer_list<QRadioButton*> group) {
    for (QRadioButton* r : group) {
        // An auto-exclusive button that is the checked one ignores setChecked(false). Exclusivity
        // is therefore switched off around the call and restored afterwards, so later clicks
        // behave as in the dialog.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
}

// The encoder goes in as int to match the "encoder" column, and switches() casts it back to
// Encoder.
void AddRow(const char* name, Encoder e, Setup setup, const QString& expected) {
    QTest::newRow(name) << int(e) << setup << expected;
}

} // namespace

class TestSwitchValues : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmOptions> f;

private slots:
    // Qt calls init before every test function and before every data row, so each row starts from
    // the design state with nothing left over from the previous row.
    void init() { f = std::make_unique<TfrmOptions>(); }
    void cleanup() { f.reset(); }

    // The values start where the dialog's controls start.
    void designStatesAreTheDefaultValues() { QVERIFY(SwitchValuesFrom(*f) == SwitchValues{}); }

    // FormCreate alone fills all eight global strings from the untouched controls. An empty
    // OggSwitches means the Ogg page adds no switch by default.
    void defaultsAreBuiltAtStart() {
        f->FormCreate();
        QCOMPARE(Mp3Switches, QString(" -b 128 -m j"));
        QCOMPARE(OggSwitches, QString(""));
        QCOMPARE(FlacSwitches, QString(" -5"));
        QCOMPARE(ApeSwitches, QString(" -c4000"));
        QCOMPARE(MpcSwitches, QString(" --standard"));
        QCOMPARE(SpxSwitches, QString(" --quality 8 --comp 3 --nframes 1"));
        QCOMPARE(WvSwitches, QString(" -h"));
        QCOMPARE(AacSwitches, QString(" -q 100"));
    }

    // Every control reaches its switch; lists with no selection count as their design choice.
    void switches_data() {
        QTest::addColumn<int>("encoder");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("expected");

        // Slider position 0 builds "-b 8". Position 17 in "mp3 everything" builds "-b 320", and
        // the design position builds "-b 128".
        AddRow(
            "mp3 lowest bitrate", Mp3, [](TfrmOptions& f) { f.tbMp3CurBitrate->setValue(0); },
            " -b 8 -m j");
        // The default mode button drops "-m" altogether. The other mode and optimisation buttons
        // below each add one mode letter or one extra flag.
        AddRow(
            "mp3 default mode", Mp3, [](TfrmOptions& f) { f.rbMp3DefMode->setChecked(true); },
            " -b 128");
        AddRow(
            "mp3 speed", Mp3, [](TfrmOptions& f) { f.rbMp3SpeedOptim->setChecked(true); },
            " -b 128 -m j -f");
        AddRow(
            "mp3 forced joint", Mp3, [](TfrmOptions& f) { f.rbMp3FJStereo->setChecked(true); },
            " -b 128 -m f");
        AddRow(
            "mp3 mono", Mp3, [](TfrmOptions& f) { f.rbMp3Mono->setChecked(true); }, " -b 128 -m m");
        // Turning VBR on adds "-V 4 -B 320" from the design values of the VBR quality field and
        // slider.
        AddRow(
            "mp3 vbr", Mp3, [](TfrmOptions& f) { f.cbMp3VBR->setChecked(true); },
            " -b 128 -m j -V 4 -B 320");
        // Quality list index 1 builds "-q 0", and index 10 in "mp3 everything" builds "-q 9": one
        // level per entry.
        AddRow(
            "mp3 q level 0", Mp3, [](TfrmOptions& f) { f.cbMp3QLev->setCurrentIndex(1); },
            " -b 128 -m j -q 0");
        // Index -1 (no selection) builds the same as the design choice, which here adds no -q at
        // all.
        AddRow(
            "mp3 q level unselected", Mp3, [](TfrmOptions& f) { f.cbMp3QLev->setCurrentIndex(-1); },
            " -b 128 -m j");
        // Output frequency index 8 gives "--resample 44.1", and index 9 in the full row gives
        // "--resample 48".
        AddRow(
            "mp3 44.1 kHz", Mp3, [](TfrmOptions& f) { f.cbMp3OutFreq->setCurrentIndex(8); },
            " -b 128 -m j --resample 44.1");
        AddRow(
            "mp3 ath disabled", Mp3, [](TfrmOptions& f) { f.cbMp3ATH->setCurrentIndex(2); },
            " -b 128 -m j --noath");
        // All mp3 boxes and non-default choices together fix the order of the switches in the
        // built string, and that order is part of what is compared here.
        AddRow(
            "mp3 everything", Mp3,
            [](TfrmOptions& f) {
                f.tbMp3CurBitrate->setValue(17);
                f.tbMp3VBR->setValue(14);
                Check({f.rbMp3Stereo, f.rbMp3QualOptim, f.chbMp3CrcCheck, f.chbMp3CopyFlag,
                       f.chbMp3CopyrightFlag, f.cbMp3VBR, f.chbMp3UseABR, f.chbMp3EnforceBitrate,
                       f.chbMp3DisableVBRTag, f.chbMp3BlockTypes, f.chbMp3DisFiltering,
                       f.chbMp3DisReserv, f.chbMp3DisBlocks, f.chbMp3IsoMpeg, f.chbMp3HighFilt,
                       f.chbMp3HighWidth, f.chbMp3LowFilt, f.chbMp3LowWidth});
                f.cbMp3ATH->setCurrentIndex(3);
                f.cbMp3QLev->setCurrentIndex(10);
                f.cbMp3OutFreq->setCurrentIndex(9);
                f.edMp3HighFilt->setText("5");
                f.edMp3HighWidth->setText("1");
                f.edMp3LowFilt->setText("18");
                f.edMp3LowWidth->setText("2");
            },
            " -b 320 -m s -h -p -o -c --abr 256 -B 192 -F -t -d -k --nores --noshort"
            " --strictly-enforce-ISO --athshort -q 9 --resample 48 --highpass 5"
            " --highpass-width 1 --lowpass 18 --lowpass-width 2");
        // An emptied VBR quality field drops "-V", while "-B 320" from the slider remains. The
        // last aac row does the same for its quality field.
        AddRow(
            "mp3 vbr quality emptied", Mp3,
            [](TfrmOptions& f) {
                f.cbMp3VBR->setChecked(true);
                f.edMp3VBRQual->clear();
            },
            " -b 128 -m j -B 320");

        // Ten steps down from the design quality end at -1, which is written straight after "-q"
        // with no space.
        AddRow(
            "ogg lowest quality", Ogg,
            [](TfrmOptions& f) {
                f.chbOggQuality->setChecked(true);
                f.udOggQuality->StepBy(-10);
            },
            " -q-1");
        AddRow(
            "ogg resample raised", Ogg,
            [](TfrmOptions& f) {
                f.chbOggResample->setChecked(true);
                f.cbOggResample->setCurrentIndex(4);
            },
            " --resample 32000");
        // With resampling on and no list selection, the design rate 44100 is written.
        AddRow(
            "ogg resample unselected", Ogg,
            [](TfrmOptions& f) {
                f.chbOggResample->setChecked(true);
                f.cbOggResample->setCurrentIndex(-1);
            },
            " --resample 44100");
        // Without the quality box, the min, max and nominal bitrate boxes each add their design
        // value.
        AddRow(
            "ogg everything", Ogg,
            [](TfrmOptions& f) {
                Check({f.chbOggBitrMin, f.chbOggBitrMax, f.chbOggBitrate, f.chbOggBitrManage,
                       f.chbOggResample, f.chbOggStereoMono});
                f.cbOggResample->setCurrentIndex(8);
            },
            " -m64 -M256 -b192 --managed --resample 48000 --downmix");
        // With quality checked together with min and max, only "-q3" is built, so a quality
        // setting leaves the bitrate limits out.
        AddRow(
            "ogg quality hides min and max", Ogg,
            [](TfrmOptions& f) {
                Check({f.chbOggQuality, f.chbOggBitrMin, f.chbOggBitrMax});
            },
            " -q3");

        AddRow(
            "flac level 8", Flac, [](TfrmOptions& f) { f.cbFlacDefaultLevel->setCurrentIndex(8); },
            " -8");
        // An unselected level falls back to "-5", the same level FormCreate builds from the design
        // state.
        AddRow(
            "flac level unselected", Flac,
            [](TfrmOptions& f) { f.cbFlacDefaultLevel->setCurrentIndex(-1); }, " -5");
        // Both blocksize rows clear the default level box first, and neither expected string holds
        // a level switch.
        AddRow(
            "flac blocksize unselected", Flac,
            [](TfrmOptions& f) {
                f.chbFlacDefaultLevel->setChecked(false);
                f.chbFlacBlocksize->setChecked(true);
                f.cbFlacBlocksize->setCurrentIndex(-1);
            },
            " -b 1152");
        // Residual min 3 and max 5 come out as one "-r 3,5". Blocksize index 4 gives 4608, and
        // index -1 gives the design 1152.
        AddRow(
            "flac everything", Flac,
            [](TfrmOptions& f) {
                f.chbFlacDefaultLevel->setChecked(false);
                Check({f.chbFlacBlocksize, f.chbFlacResidual, f.chbFlacMidSideEach,
                       f.chbFlacMidSideAll, f.chbFlacExhaustive, f.chbFlacMaxLpc});
                f.cbFlacBlocksize->setCurrentIndex(4);
                f.udFlacResidualMin->SetPosition(3);
                f.udFlacResidualMax->SetPosition(5);
                f.udFlacLpcOrder->SetPosition(12);
            },
            " -b 4608 -r 3,5 -m -M -e -l 12");

        // Each compression button builds its own -c level, while the design state builds "
        // -c4000".
        AddRow(
            "ape fast", Ape, [](TfrmOptions& f) { f.raApeFast->setChecked(true); }, " -c1000");
        AddRow(
            "ape normal", Ape, [](TfrmOptions& f) { f.raApeNormal->setChecked(true); }, " -c2000");
        AddRow(
            "ape high", Ape, [](TfrmOptions& f) { f.raApeHight->setChecked(true); }, " -c3000");
        AddRow(
            "ape insane", Ape, [](TfrmOptions& f) { f.raApeInsane->setChecked(true); }, " -c5000");
        // With no button checked, Build returns "previous" rather than a switch.
        // apeKeepsItsStringWithoutAButton shows that OK then leaves the stored ApeSwitches as it
        // was.
        AddRow(
            "ape none checked", Ape,
            [](TfrmOptions& f) {
                UncheckGroup(
                    {f.raApeFast, f.raApeNormal, f.raApeHight, f.raApeExtraHight, f.raApeInsane});
            },
            "previous");
        AddRow(
            "mpc thumb", Mpc, [](TfrmOptions& f) { f.raMpcThumb->setChecked(true); }, " --thumb");
        AddRow(
            "mpc radio", Mpc, [](TfrmOptions& f) { f.raMpcRadio->setChecked(true); }, " --radio");
        AddRow(
            "mpc xtreme", Mpc, [](TfrmOptions& f) { f.raMpcXtreme->setChecked(true); },
            " --xtreme");
        // Unlike APE, an MPC page with no button checked builds an empty string.
        AddRow(
            "mpc none checked", Mpc,
            [](TfrmOptions& f) {
                UncheckGroup({f.raMpcThumb, f.raMpcRadio, f.raMpcStandard, f.raMpcXtreme});
            },
            "");

        // The three numbered settings use double-dash switches. The checked boxes use single
        // dashes, and the bitrate is written straight after "-bitrate".
        AddRow(
            "spx everything", Spx,
            [](TfrmOptions& f) {
                f.udSpxQual->SetPosition(10);
                f.udSpxComplex->SetPosition(5);
                f.udSpxFrames->SetPosition(2);
                f.udSpxBitrate->SetPosition(24);
                Check({f.chbSpxBitrate, f.chbSpxVbr, f.chbSpxVoice, f.chbSpxTransmis,
                       f.chbSpxDenoise, f.chbSpxGain});
            },
            " --quality 10 --comp 5 --nframes 2 -bitrate24 -vbr -vad -dtx -denoise -agc");
        // Fast mode gives "-f", and the hybrid bitrate position follows "-b" with no space.
        AddRow(
            "wv everything", Wv,
            [](TfrmOptions& f) {
                Check({f.raWvFastMode, f.chbWvHybridEnable, f.chbWvMaxHybrid, f.chbWvPeakNoise,
                       f.chbWvPractStorage, f.chbWvGenRiff, f.chbWvStoreMd5});
                f.udWvBitrate->SetPosition(1000);
            },
            " -f -b1000 -cc -n -p -r -m");
        // The checked boxes add "-b 110 -c 22050" from their design values after "-q 100", which
        // the design state always builds.
        AddRow(
            "aac everything", Aac,
            [](TfrmOptions& f) {
                Check({f.chbAacBitrate, f.chbAacFrequency});
            },
            " -q 100 -b 110 -c 22050");
        AddRow(
            "aac quality emptied", Aac,
            [](TfrmOptions& f) {
                f.chbAacBitrate->setChecked(true);
                f.edAacQuality->clear();
            },
            " -b 110");
    }

    // Runs the row's setup on the fresh dialog, then builds from the values read out of it, so
    // each row covers both SwitchValuesFrom and Build.
    void switches() {
        QFETCH(int, encoder);
        QFETCH(Setup, setup);
        QFETCH(QString, expected);
        setup(*f);
        QCOMPARE(Build(Encoder(encoder), SwitchValuesFrom(*f)), expected);
    }

    // Changing controls alone leaves the globals as FormCreate built them, which the check before
    // the click confirms. btnOKClick then rebuilds every string, including the untouched APE one,
    // which stays " -c4000".
    void okRebuildsAllEight() {
        f->FormCreate();
        f->raMpcThumb->setChecked(true);
        f->raWvFastMode->setChecked(true);
        f->chbAacBitrate->setChecked(true);
        QCOMPARE(MpcSwitches, QString(" --standard"));
        f->btnOKClick();
        QCOMPARE(MpcSwitches, QString(" --thumb"));
        QCOMPARE(WvSwitches, QString(" -f"));
        QCOMPARE(AacSwitches, QString(" -q 100 -b 110"));
        QCOMPARE(ApeSwitches, QString(" -c4000"));
    }

    // The first OK stores " -c5000". The second OK, with no APE button checked, must keep that
    // string rather than replace it.
    void apeKeepsItsStringWithoutAButton() {
        f->FormCreate();
        f->raApeInsane->setChecked(true);
        f->btnOKClick();
        UncheckGroup(
            {f->raApeFast, f->raApeNormal, f->raApeHight, f->raApeExtraHight, f->raApeInsane});
        f->btnOKClick();
        QCOMPARE(ApeSwitches, QString(" -c5000"));
    }
};

QTEST_MAIN(TestSwitchValues)
#include "tst_switchvalues.moc"
