/*
 * Qt Test suite for the options dialog TfrmOptions. Before each test row, init builds a fresh
 * dialog and calls FormCreate, and cleanup drops it. Modal steps are driven by zero-delay timers
 * queued before the call that blocks, so each callback runs inside the dialog's own event loop.
 * Data-driven tests pass page tags, slider positions, Speex row widths and enable-rule Setup
 * lambdas through QFETCH. The tests check page selection, the switch strings built on OK, which
 * controls are enabled, digit filtering, up-down stepping and the defaults set at creation.
 */
#include "common/Shared.h"
#include "settings/Options.h"
#include "settings/UpDown.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using Setup = std::function<void(TfrmOptions&)>;
// Registering Setup as a metatype lets addColumn<Setup> and QFETCH carry a std::function in the
// rows of enableRules_data.
Q_DECLARE_METATYPE(Setup)

namespace {

// Opens the dialog modally, runs `whileOpen` once it shows, then closes it with the close box.
void ExecDialog(TfrmOptions& f, const std::function<void()>& whileOpen) {
    // The timer is queued before exec, so it fires only once exec's modal loop is running. With f
    // as its context, it is dropped if f is destroyed first. Capturing by reference is fine
    // because exec does not return before the callback has run.
    QTimer::singleShot(0, &f, [&] {
        whileOpen();
        // whileOpen may already have closed the dialog, for example with btnOK. Closing only a
        // visible dialog stops the callback from closing it twice, and closing it ensures exec
        // returns.
        if (f.isVisible())
            f.close();
    });
    f.exec();
}

QString OpenPageName(TfrmOptions& f) {
    // Pages are identified by the object name of the stacked widget's current page, such as
    // "SpxPager".
    return f.Pages->currentWidget()->objectName();
}

// Answers the next modal file dialog: picks `file`, or cancels when it is empty.
void AnswerFileDialog(const QString& file) {
    // The timer has no context object, so it is queued before the browse handler opens its file
    // dialog and fires inside that dialog's modal loop. If no QFileDialog is the active modal
    // widget, the callback does nothing.
    QTimer::singleShot(0, [file] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (file.isEmpty()) {
            dialog->reject();
            return;
        }
        // The file name is typed into the dialog's name edit, found by its object name. If that
        // edit is missing, the dialog is rejected so the browse call still returns.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
            dialog->reject();
            return;
        }
        name->setText(file);
        // Closing as accepted, with the typed path in the name edit, is the answer that
        // winampBrowseReplacesOrKeeps expects to see copied into edWinAmp.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
}

// Every line edit that numericEditsTakeDigitsOnly expects to drop anything that is not a digit.
const QStringList NumericEdits = {
    "edMp3VBRQual",      "edMp3TargetABR",    "edMp3HighFilt",   "edMp3HighWidth",  "edMp3LowFilt",
    "edMp3LowWidth",     "edOggBitrate",      "edOggMinBitrate", "edOggMaxBitrate", "edOggQuality",
    "edFlacResidualMin", "edFlacResidualMax", "edFlacLpcOrder",  "edSpxQual",       "edSpxComplex",
    "edSpxBitrate",      "edSpxFrames",       "edMpcFade",       "edWvBitrate",     "edAacQuality",
    "edAacBitrate",      "edAacFrequency"};

// Six MP3 controls that the rules expect enabled exactly when cbMp3VBR is checked, whatever
// chbMp3UseABR says.
const QStringList Mp3VBRSix = {"lblMp3VBRBitrateCapt", "lblMp3VBRBitrate",     "tbMp3VBR",
                               "chbMp3DisableVBRTag",  "chbMp3EnforceBitrate", "chbMp3UseABR"};
// Enabled only while VBR is on and ABR is off.
const QStringList Mp3QualityTrio = {"lblMp3VBRQual", "edMp3VBRQual", "udMp3VBRQual"};
// Enabled only while both VBR and ABR are checked.
const QStringList Mp3ABRTrio = {"lblMp3ABRCapt", "edMp3TargetABR", "udMp3TargetABR"};
// The expert checkboxes, which the rules expect enabled only while chbFlacDefaultLevel is
// unchecked.
const QStringList FlacExpertBoxes = {"chbFlacBlocksize",  "chbFlacResidual",   "chbFlacMidSideEach",
                                     "chbFlacMidSideAll", "chbFlacExhaustive", "chbFlacMaxLpc"};
// Value controls that each follow their own expert box. cbFlacBlocksize sits at index 2, which the
// "residual and lpc" row skips with mid(0, 2) + mid(3).
const QStringList FlacExpertValues = {
    "edFlacLpcOrder",     "udFlacLpcOrder",    "cbFlacBlocksize",
    "lblFlacResidualMin", "edFlacResidualMin", "udFlacResidualMin",
    "lblFlacResidualMax", "edFlacResidualMax", "udFlacResidualMax"};

// One row of enableRules: setup runs on the fresh dialog, then every name in on must be enabled
// and every name in off disabled.
void AddRule(const char* name, Setup setup, const QStringList& on, const QStringList& off) {
    QTest::newRow(name) << setup << on << off;
}

} // namespace

// f is rebuilt for every test row. Only startsWithTheProgram drops it and works on the program's
// own frmOptions.
class TestOptions : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmOptions> f;

private slots:
    // FormCreate is called explicitly after construction, so every row starts from the dialog's
    // creation defaults.
    void init() {
        f = std::make_unique<TfrmOptions>();
        f->FormCreate();
    }
    void cleanup() { f.reset(); }

    void opensAtTaggedPage_data() {
        // Tags 0 to 9 are list rows in the same order as the pages named below.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("page");
        const QStringList pages = {"ProgramPager", "Mp3Pager", "WmaPager", "OggPager", "FlacPager",
                                   "ApePager",     "MpcPager", "SpxPager", "WvPager",  "AacPager"};
        for (int i = 0; i < pages.size(); ++i)
            QTest::addRow("%d %s", i, qPrintable(pages[i])) << i << pages[i];
    }
    void opensAtTaggedPage() {
        QFETCH(int, tag);
        QFETCH(QString, page);
        // ListViewTag is set before the dialog is shown. The test then checks that both the page
        // and the highlighted list row follow it.
        f->ListViewTag = tag;
        QString shown;
        int selected = -1;
        ExecDialog(*f, [&] {
            shown = OpenPageName(*f);
            selected = f->ListView->currentRow();
        });
        QCOMPARE(shown, page);
        QCOMPARE(selected, tag);
        QCOMPARE(f->ListView->item(tag)->isSelected(), true);
    }

    void formatsMapToTheirPages() {
        // Index is the format number and value is its page. Formats 1 and 8 have no page (-1), so
        // format 2 gives page 2 and format 9 gives page 8. Formats outside 0 to 10 also give -1.
        const QList<int> pages = {1, -1, 2, 3, 4, 5, 6, 7, -1, 8, 9};
        for (int format = 0; format < pages.size(); ++format)
            QCOMPARE(OptionsPageOfFormat(format), pages[format]);
        QCOMPARE(OptionsPageOfFormat(-1), -1);
        QCOMPARE(OptionsPageOfFormat(11), -1);
    }

    void firstOpeningShowsProgramAndReturnsToLastClickedPage() {
        QString shown;
        // With the tag still 0 from creation, the first opening shows the Program page.
        ExecDialog(*f, [&] { shown = OpenPageName(*f); });
        QCOMPARE(shown, QString("ProgramPager"));

        ExecDialog(*f, [&] {
            // A real mouse click on row 7, at its item's centre, is what records the tag. After
            // that, setCurrentRow(3) changes the page but leaves ListViewTag at 7.
            const QRect r = f->ListView->visualItemRect(f->ListView->item(7));
            QTest::mouseClick(f->ListView->viewport(), Qt::LeftButton, {}, r.center());
            QCOMPARE(OpenPageName(*f), QString("SpxPager"));
            // A selection made with the keyboard shows its page but is not remembered.
            f->ListView->setCurrentRow(3);
            QCOMPARE(OpenPageName(*f), QString("OggPager"));
        });
        QCOMPARE(f->ListViewTag, 7);
        // Reopening shows the last clicked page, SpxPager, and not the keyboard choice OggPager.
        ExecDialog(*f, [&] { shown = OpenPageName(*f); });
        QCOMPARE(shown, QString("SpxPager"));
    }

    void listIsSizedFromOkButtonOnce() {
        // The list is 93 wide after creation and 94 after the first show. A later manual resize to
        // 60x200 survives the second show, so the sizing happens only once.
        QCOMPARE(f->ListView->size(), QSize(93, 294));
        ExecDialog(*f, [] {});
        QCOMPARE(f->ListView->size(), QSize(94, 294));
        f->ListView->resize(60, 200);
        ExecDialog(*f, [] {});
        QCOMPARE(f->ListView->size(), QSize(60, 200));
    }

    void okBuildsAndClosesCloseBoxDoesNot() {
        // Changing an option and leaving through the close box keeps the radio checked but does
        // not rebuild MpcSwitches, which stays " --standard".
        ExecDialog(*f, [&] {
            f->raMpcXtreme->setChecked(true);
            f->close();
        });
        QCOMPARE(MpcSwitches, QString(" --standard"));
        QVERIFY(f->raMpcXtreme->isChecked());
        // Only the OK click rebuilds the switches to " --xtreme" and hides the dialog.
        ExecDialog(*f, [&] { f->btnOK->click(); });
        QCOMPARE(MpcSwitches, QString(" --xtreme"));
        QVERIFY(!f->isVisible());
    }

    void bitrateLabels_data() {
        // Both MP3 sliders share one position-to-label mapping: 0 gives 8 kbit, 11 gives 128, 12
        // gives 144 and 17 gives 320.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::newRow("lowest") << 0 << "8 kbit";
        QTest::newRow("128") << 11 << "128 kbit";
        QTest::newRow("144") << 12 << "144 kbit";
        QTest::newRow("highest") << 17 << "320 kbit";
    }
    void bitrateLabels() {
        QFETCH(int, position);
        QFETCH(QString, label);
        f->tbMp3CurBitrate->setValue(position);
        f->tbMp3VBR->setValue(position);
        QCOMPARE(f->lblCurBitrate->text(), label);
        QCOMPARE(f->lblMp3VBRBitrate->text(), label);
    }

    void bitrateLabelsMatchAtStart() {
        // At creation the CBR slider reads 128 kbit and the VBR slider reads 320 kbit.
        QCOMPARE(f->lblCurBitrate->text(), QString("128 kbit"));
        QCOMPARE(f->lblMp3VBRBitrate->text(), QString("320 kbit"));
    }

    void enableRules_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("on");
        QTest::addColumn<QStringList>("off");
        auto none = [](TfrmOptions&) {};
        // By default VBR is off, so all three MP3 groups are disabled.
        AddRule("mp3 vbr off", none, {}, Mp3VBRSix + Mp3QualityTrio + Mp3ABRTrio);
        AddRule(
            "mp3 vbr on", [](TfrmOptions& f) { f.cbMp3VBR->setChecked(true); },
            Mp3VBRSix + Mp3QualityTrio, Mp3ABRTrio);
        AddRule(
            "mp3 abr",
            [](TfrmOptions& f) {
                f.cbMp3VBR->setChecked(true);
                f.chbMp3UseABR->setChecked(true);
            },
            Mp3VBRSix + Mp3ABRTrio, Mp3QualityTrio);
        // Unchecking VBR after ABR disables everything again, even though the ABR box stays
        // checked.
        AddRule(
            "mp3 abr then vbr off",
            [](TfrmOptions& f) {
                f.cbMp3VBR->setChecked(true);
                f.chbMp3UseABR->setChecked(true);
                f.cbMp3VBR->setChecked(false);
            },
            {}, Mp3VBRSix + Mp3QualityTrio + Mp3ABRTrio);
        // Checking ABR alone enables neither trio, because VBR gates both.
        AddRule(
            "mp3 abr while vbr off", [](TfrmOptions& f) { f.chbMp3UseABR->setChecked(true); }, {},
            Mp3ABRTrio + Mp3QualityTrio);
        AddRule("mp3 filters off", none, {"chbMp3HighFilt", "chbMp3LowFilt"},
                {"edMp3HighFilt", "chbMp3HighWidth", "edMp3HighWidth", "edMp3LowFilt",
                 "chbMp3LowWidth", "edMp3LowWidth"});
        AddRule("mp3 highpass on", [](TfrmOptions& f) { f.chbMp3HighFilt->setChecked(true); },
                {"edMp3HighFilt", "chbMp3HighWidth", "edMp3HighWidth"},
                {"edMp3LowFilt", "chbMp3LowWidth", "edMp3LowWidth"});
        AddRule("mp3 lowpass on", [](TfrmOptions& f) { f.chbMp3LowFilt->setChecked(true); },
                {"edMp3LowFilt", "chbMp3LowWidth", "edMp3LowWidth"},
                {"edMp3HighFilt", "chbMp3HighWidth", "edMp3HighWidth"});
        AddRule("ogg default", none, {"chbOggBitrMin", "chbOggBitrMax", "chbOggBitrManage"},
                {"edOggQuality", "udOggQuality", "edOggBitrate", "udOggBitrate", "edOggMinBitrate",
                 "udOggMinBitrate", "edOggMaxBitrate", "udOggMaxBitrate", "cbOggResample"});
        AddRule("ogg boxes on",
                [](TfrmOptions& f) {
                    for (QCheckBox* b :
                         {f.chbOggBitrate, f.chbOggBitrMin, f.chbOggBitrMax, f.chbOggResample})
                        b->setChecked(true);
                },
                {"edOggBitrate", "udOggBitrate", "edOggMinBitrate", "udOggMinBitrate",
                 "edOggMaxBitrate", "udOggMaxBitrate", "cbOggResample"},
                {"edOggQuality", "udOggQuality"});
        // Checking quality disables the min and max boxes and their edits, even though the min box
        // is checked.
        AddRule("ogg quality on",
                [](TfrmOptions& f) {
                    f.chbOggBitrMin->setChecked(true);
                    f.chbOggQuality->setChecked(true);
                },
                {"edOggQuality", "udOggQuality"},
                {"chbOggBitrMin", "chbOggBitrMax", "edOggMinBitrate", "udOggMinBitrate",
                 "edOggMaxBitrate", "udOggMaxBitrate"});
        // Unchecking quality re-enables both boxes. The min edits come back because their box is
        // still checked, while the max edits stay off because that box is not.
        AddRule("ogg quality off again",
                [](TfrmOptions& f) {
                    f.chbOggBitrMin->setChecked(true);
                    f.chbOggQuality->setChecked(true);
                    f.chbOggQuality->setChecked(false);
                },
                {"chbOggBitrMin", "chbOggBitrMax", "edOggMinBitrate", "udOggMinBitrate"},
                {"edOggQuality", "udOggQuality", "edOggMaxBitrate", "udOggMaxBitrate"});
        AddRule("flac default level", none, {"cbFlacDefaultLevel"},
                FlacExpertBoxes + FlacExpertValues);
        // With only the blocksize box checked, cbFlacBlocksize is the only expert value control
        // enabled.
        AddRule("flac expert, blocksize only",
                [](TfrmOptions& f) {
                    f.chbFlacBlocksize->setChecked(true);
                    f.chbFlacDefaultLevel->setChecked(false);
                },
                FlacExpertBoxes + QStringList{"cbFlacBlocksize"},
                {"cbFlacDefaultLevel", "edFlacLpcOrder", "udFlacLpcOrder", "lblFlacResidualMin",
                 "edFlacResidualMin", "udFlacResidualMin", "lblFlacResidualMax",
                 "edFlacResidualMax", "udFlacResidualMax"});
        AddRule("flac expert, residual and lpc",
                [](TfrmOptions& f) {
                    f.chbFlacDefaultLevel->setChecked(false);
                    f.chbFlacResidual->setChecked(true);
                    f.chbFlacMaxLpc->setChecked(true);
                },
                FlacExpertBoxes + FlacExpertValues.mid(0, 2) + FlacExpertValues.mid(3),
                {"cbFlacBlocksize", "cbFlacDefaultLevel"});
        // Re-checking the default level disables all the expert boxes and values, although the
        // boxes keep their checks.
        AddRule(
            "flac default level again",
            [](TfrmOptions& f) {
                f.chbFlacDefaultLevel->setChecked(false);
                for (QCheckBox* b : {f.chbFlacBlocksize, f.chbFlacResidual, f.chbFlacMaxLpc})
                    b->setChecked(true);
                f.chbFlacDefaultLevel->setChecked(true);
            },
            {"cbFlacDefaultLevel"}, FlacExpertBoxes + FlacExpertValues);
        AddRule("mpc fade off", none, {"chbMpcFade"}, {"edMpcFade", "udMpcFade", "lblMpcFade"});
        AddRule("mpc fade on", [](TfrmOptions& f) { f.chbMpcFade->setChecked(true); },
                {"edMpcFade", "udMpcFade", "lblMpcFade"}, {});
        AddRule("spx bitrate off", none, {"edSpxQual", "edSpxFrames"},
                {"edSpxBitrate", "udSpxBitrate"});
        AddRule("spx bitrate on", [](TfrmOptions& f) { f.chbSpxBitrate->setChecked(true); },
                {"edSpxBitrate", "udSpxBitrate"}, {});
        AddRule("wv hybrid off", none, {"chbWvPractStorage", "chbWvGenRiff", "chbWvStoreMd5"},
                {"edWvBitrate", "udWvBitrate", "chbWvMaxHybrid", "chbWvPeakNoise",
                 "lblWvHybridEnable"});
        // One hybrid checkbox switches all five WavPack hybrid controls, including its own label.
        AddRule(
            "wv hybrid on", [](TfrmOptions& f) { f.chbWvHybridEnable->setChecked(true); },
            {"edWvBitrate", "udWvBitrate", "chbWvMaxHybrid", "chbWvPeakNoise", "lblWvHybridEnable"},
            {});
        AddRule("aac boxes off", none, {"edAacQuality", "cbAacContainer"},
                {"edAacBitrate", "udAacBitrate", "lblAacKbpsCapt", "edAacFrequency",
                 "udAacFrequency", "lblAacFrequCapt"});
        // The AAC bitrate and bandwidth groups are independent. Each is switched by its own box,
        // and neither disables the quality edit or container list.
        AddRule("aac bitrate on", [](TfrmOptions& f) { f.chbAacBitrate->setChecked(true); },
                {"edAacBitrate", "udAacBitrate", "lblAacKbpsCapt"},
                {"edAacFrequency", "udAacFrequency", "lblAacFrequCapt"});
        AddRule("aac bandwidth on", [](TfrmOptions& f) { f.chbAacFrequency->setChecked(true); },
                {"edAacFrequency", "udAacFrequency", "lblAacFrequCapt"},
                {"edAacBitrate", "udAacBitrate", "lblAacKbpsCapt"});
    }
    void enableRules() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, on);
        QFETCH(QStringList, off);
        setup(*f);
        for (const QString& name : on) {
            // Widgets are looked up by object name anywhere under the dialog. A missing name fails
            // with that name as the message.
            auto* w = f->findChild<QWidget*>(name);
            QVERIFY2(w, qPrintable(name));
            QVERIFY2(w->isEnabled(), qPrintable(name + " should be enabled"));
        }
        for (const QString& name : off) {
            auto* w = f->findChild<QWidget*>(name);
            QVERIFY2(w, qPrintable(name));
            QVERIFY2(!w->isEnabled(), qPrintable(name + " should be disabled"));
        }
    }

    void disabledControlsKeepTheirStates() {
        // Turning the default level back on disables the expert controls but keeps their checked
        // state and their edit text.
        f->chbFlacDefaultLevel->setChecked(false);
        f->chbFlacExhaustive->setChecked(true);
        // SetPosition on the up-down writes the number into its edit, here "9".
        f->udFlacLpcOrder->SetPosition(9);
        f->chbFlacDefaultLevel->setChecked(true);
        QVERIFY(!f->chbFlacExhaustive->isEnabled());
        QVERIFY(f->chbFlacExhaustive->isChecked());
        QCOMPARE(f->edFlacLpcOrder->text(), QString("9"));
    }

    void upDownsWritePlainDigitsWithinRange() {
        // 22050 is the top of the AAC frequency range, so stepping up leaves it unchanged. One
        // step down gives 22040, a step of 10.
        QCOMPARE(f->edAacFrequency->text(), QString("22050"));
        f->udAacFrequency->StepBy(1);
        QCOMPARE(f->edAacFrequency->text(), QString("22050"));
        f->udAacFrequency->StepBy(-1);
        QCOMPARE(f->edAacFrequency->text(), QString("22040"));

        // Five steps down on Ogg quality end at -1.
        f->udOggQuality->StepBy(-5);
        QCOMPARE(f->edOggQuality->text(), QString("-1"));

        // A number typed by the user is where the buttons step from.
        f->edWvBitrate->setText("1234");
        // Typing 1234 moves the up-down's position to match, and one step up writes 1235. Clearing
        // the edit afterwards leaves the position at 1235.
        QCOMPARE(f->udWvBitrate->Position(), 1234);
        f->udWvBitrate->StepBy(1);
        QCOMPARE(f->edWvBitrate->text(), QString("1235"));
        f->edWvBitrate->clear();
        QCOMPARE(f->udWvBitrate->Position(), 1235);
    }

    void numericEditsTakeDigitsOnly() {
        for (const QString& name : NumericEdits) {
            auto* e = f->findChild<QLineEdit*>(name);
            QVERIFY2(e, qPrintable(name));
            // Each edit is enabled first, because keystrokes sent to a disabled widget are
            // ignored.
            e->setEnabled(true);
            e->clear();
            QTest::keyClicks(e, "1a-2 ,3");
            // "1a-2 ,3" must leave "123", cut to the edit's maximum length. An edit limited to 2
            // characters, for example, should show "12".
            QVERIFY2(e->text() == QString("123").left(e->maxLength()), qPrintable(name));
        }
        f->edMpcFade->clear();
        // The MPC fade edit takes at least eight digits, while the AAC frequency edit stops after
        // five.
        QTest::keyClicks(f->edMpcFade, "12345678");
        QCOMPARE(f->edMpcFade->text(), QString("12345678"));
        f->edAacFrequency->clear();
        QTest::keyClicks(f->edAacFrequency, "1234567");
        QCOMPARE(f->edAacFrequency->text(), QString("12345"));
    }

    void speexFramesRow_data() {
        QTest::addColumn<int>("labelWidth");
        QTest::addColumn<int>("editLeft");
        QTest::addColumn<int>("upDownLeft");
        QTest::addColumn<int>("newLabelWidth");
        // A wide 194 label puts the edit at 209 and the up-down at 236, and widens the label to
        // 202. A narrow 150 label puts the edit at 174, the up-down right after it, and keeps the
        // width.
        QTest::newRow("wide label") << 194 << 209 << 236 << 202;
        QTest::newRow("narrow label") << 150 << 174 << -1 << 150; // -1: right after the edit
    }
    void speexFramesRow() {
        QFETCH(int, labelWidth);
        QFETCH(int, editLeft);
        QFETCH(int, upDownLeft);
        QFETCH(int, newLabelWidth);
        f->lblSpxFrames->resize(labelWidth, f->lblSpxFrames->height());
        // Clicking the label after resizing it is what triggers the row's relayout that this test
        // checks.
        QTest::mouseClick(f->lblSpxFrames, Qt::LeftButton);
        QCOMPARE(f->edSpxFrames->x(), editLeft);
        QCOMPARE(f->udSpxFrames->x(),
                 upDownLeft >= 0 ? upDownLeft : editLeft + f->edSpxFrames->width());
        QCOMPARE(f->lblSpxFrames->width(), newLabelWidth);
    }

    void winampBrowseReplacesOrKeeps() {
        // The temporary directory and the empty "player" file inside it are removed when dir goes
        // out of scope. The file exists so the dialog has a real file to accept.
        QTemporaryDir dir;
        const QString player = dir.filePath("player");
        QFile file(player);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString before = f->edWinAmp->text();
        // Each answer is queued before the browse call, because that call blocks in the modal file
        // dialog. Cancelling keeps the previous text, and accepting replaces it with the exact
        // chosen path.
        AnswerFileDialog({});
        f->btnWinAmpBrowseClick();
        QCOMPARE(f->edWinAmp->text(), before);
        AnswerFileDialog(player);
        f->btnWinAmpBrowseClick();
        QCOMPARE(f->edWinAmp->text(), player);
    }

    void programPageDefaults() {
        // These are creation defaults as FormCreate leaves them, checked before any user change.
        QCOMPARE(f->cbOutputExists->count(), 3);
        QCOMPARE(f->cbOutputExists->currentText(), QString("Ask"));
        QCOMPARE(f->cbConvComplete->count(), 6);
        QCOMPARE(f->cbConvComplete->currentText(), QString("Flash window"));
        QCOMPARE(f->cbConvComplete->itemText(5), QString("Shutdown computer"));
        QVERIFY(f->chbPrClearGrid->isChecked());
        QVERIFY(!f->chbPrDelSource->isChecked());
        QVERIFY(f->chbPrCopyTags->isChecked());
        QCOMPARE(f->edWinAmp->text(), QString("C:\\Program Files\\Winamp\\Winamp.exe"));
        QCOMPARE(f->cbInterfaceStyle->count(), 12);
        QCOMPARE(f->cbInterfaceStyle->currentText(), QString("Office 2007 - Obsidian"));
        QCOMPARE(f->cbWmaAttributes->currentText(), QString("128 kbps, 44 kHz, stereo CBR"));
        QCOMPARE(f->cmbApeConvert->currentText(), QString("3000"));
        QCOMPARE(f->cbAacContainer->currentIndex(), 0);
        QCOMPARE(f->cbFlacBlocksize->itemText(5), QString("256"));
        QCOMPARE(f->cbFlacDefaultLevel->itemText(0), QString("Compression level 0 (Fast)"));
        QCOMPARE(f->cbFlacDefaultLevel->itemText(8), QString("Compression level 8 (Best)"));
        // Every combo box is expected to be a fixed list that the user cannot type into.
        for (QComboBox* list : f->findChildren<QComboBox*>())
            QVERIFY2(!list->isEditable(), qPrintable(list->objectName()));
    }

    void startsWithTheProgram() {
        // The per-test dialog is dropped first, so the only dialog left is the one
        // ProgramUnderTest sets up as the global frmOptions.
        f.reset();
        ProgramUnderTest program;
        QVERIFY(frmOptions);
        QCOMPARE(frmOptions->ListViewTag, 0);
        // The program starts with tag 0 and the default MP3 switch string.
        QCOMPARE(Mp3Switches, QString(" -b 128 -m j"));
        // Format 10 maps to page 9, which the page list in opensAtTaggedPage_data names AacPager.
        frmOptions->ListViewTag = OptionsPageOfFormat(10); // AAC, as the format-options button does
        QString shown;
        ExecDialog(*frmOptions, [&] { shown = OpenPageName(*frmOptions); });
        QCOMPARE(shown, QString("AacPager"));
    }
};

// QTEST_MAIN supplies main and the application object. The moc include is needed because
// TestOptions is a Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
