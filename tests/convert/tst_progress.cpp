// The conversion engine driven through fake Plugins tools: the row loop, progress units,
// failures, Stop, Skip, deleting sources, clearing the list and the completion actions.
#include "EngineTestSupport.h"
#include "app/AppTestSupport.h"
#include "app/Main.h"
#include "common/FileNames.h"
#include "convert/Commands.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "plugins/ToolAgreement.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <unistd.h>

// Each test names only the run settings it changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const QStringList kTools = {
    "lame",     "oggenc", "oggdec",  "flac",     "MAC",  "mppenc", "mppdec",
    "speexdec", "ttaenc", "wavpack", "wvunpack", "faac", "faad"}; // no speexenc: it cannot start

const QColor kConverting(255, 255, 223);
const QColor kConverted(225, 255, 225);
const QColor kMissing(255, 228, 202);
const QColor kFailed(255, 220, 230);

// Logs the main window's closing, in the same list as the desktop requests.
class CloseLogger : public QObject {
public:
    explicit CloseLogger(QStringList& log) : log_(log) { frmMain->installEventFilter(this); }
    ~CloseLogger() override { frmMain->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close)
            log_ << QStringLiteral("CloseMainWindow");
        return false;
    }

private:
    QStringList& log_;
};

} // namespace

class TestProgress : public EngineTest {
    Q_OBJECT

    QTemporaryDir plugins;

    QString LogPath() const { return plugins.path() + QStringLiteral("/calls.log"); }

    // The tools run so far, one "tool\targ\targ..." line each.
    QStringList Calls() const {
        QFile f(LogPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList ToolsRun() const {
        QStringList tools;
        for (const QString& line : Calls())
            tools << line.section('\t', 0, 0);
        return tools;
    }

    void SetModes(const QString& modes) { qputenv("FAKE_PLUGIN_MODE", modes.toUtf8()); }

    QString File(const QString& name, int bytes = 100) {
        WriteFile(dir + name, bytes);
        return dir + name;
    }

    ListRow Row(const QString& name, bool ticked = true) { return {dir, name, ticked}; }

    // The main window shown with one row whose encoder runs until it is ended.
    void ShowOneRowThatHangs() {
        SetModes("lame=hang");
        FillList({Row("a.wav")});
        File("a.wav");
        ApplyRunSetup({.outFormat = fmtMP3});
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    }

private slots:
    void initTestCase() {
        QVERIFY(plugins.isValid());
        for (const QString& tool : kTools)
            QVERIFY(QFile::link(QStringLiteral(FAKE_PLUGIN), plugins.filePath(tool)));
        qputenv("FAKE_PLUGIN_LOG", LogPath().toUtf8());
        StartProgram(plugins.path());
    }

    void cleanupTestCase() { EndProgram(); }

    void init() {
        QVERIFY(StartScratch());
        QFile::remove(LogPath());
        SetModes({});
        ApplyRunSetup({});
    }

    void cleanup() {
        QCOMPARE(frmProgress->ConversionRunning, false);
        EndScratch();
    }

    // Three MP3 files to OGG: 600 units; each decode adds 100, each finished file sets the
    // total by files done; the title and the tray hint follow.
    void unitsAndTitle() {
        FillList({Row("a.mp3"), Row("b.mp3"), Row("c.mp3")});
        File("a.mp3"), File("b.mp3"), File("c.mp3");
        ApplyRunSetup({.outFormat = fmtOGG});
        PassWatcher watch;
        QVERIFY(RunConversion());
        QCOMPARE(TotalUnits, 600);
        const QStringList expected = {"16% Complete - Sonivale", "33% Complete - Sonivale",
                                      "49% Complete - Sonivale", "66% Complete - Sonivale",
                                      "82% Complete - Sonivale", "Sonivale"};
        QCOMPARE(watch.titles, expected);
        QCOMPARE(frmMain->TrayIcon->toolTip(), QStringLiteral("Sonivale"));
        QCOMPARE(watch.currentFile, QStringList({"1/3", "1/3", "2/3", "2/3", "3/3", "3/3"}));
        QCOMPARE(frmProgress->ProgressBarTotal->value(), 100);
        QCOMPARE(ToolsRun(), QStringList({"lame", "oggenc", "lame", "oggenc", "lame", "oggenc"}));
        for (const char* name : {"a", "b", "c"}) {
            QVERIFY(QFileInfo::exists(dir + name + ".ogg"));
            QVERIFY(!QFileInfo::exists(dir + name + "1.wav")); // the intermediate is gone
        }
    }

    // The hidden name of this program the tools write `name`'s output under, in `dir`: it
    // takes its own name once it has been checked.
    QString HiddenOutput(const QString& name) const {
        return dir + QString::fromStdString(HiddenFileName(::getpid(), name.toStdString(),
                                                           LowerExtension(name).toStdString(), ""));
    }

    // The decode writes the intermediate beside the source; the encoder reads it.
    void passesThroughTheIntermediate() {
        FillList({Row("song.flac")});
        File("song.flac");
        File("song1.wav"); // taken: the intermediate is song2.wav
        ApplyRunSetup({.outFormat = fmtMP3});
        QVERIFY(RunConversion());
        const QStringList calls = Calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0], "flac\t-d\t" + dir + "song.flac\t-o\t" + dir + "song2.wav");
        const QString switches = Mp3Switches.split(' ', Qt::SkipEmptyParts).join('\t');
        QCOMPARE(calls[1],
                 "lame\t" + switches + '\t' + dir + "song2.wav\t" + HiddenOutput("song.mp3"));
        QVERIFY(QFileInfo::exists(dir + "song.mp3"));
        QVERIFY(!QFileInfo::exists(HiddenOutput("song.mp3")));
        QVERIFY(!QFileInfo::exists(dir + "song2.wav"));
        QVERIFY(QFileInfo::exists(dir + "song1.wav")); // not ours
        QCOMPARE(frmProgress->ConvertedRows, QList<int>{0});
    }

    // Unticked rows are not counted, a missing source counts once and is coloured, and each
    // later file shows its own number.
    void countsFilesNotRows() {
        FillList({Row("a.mp3"), Row("x.mp3", false), Row("y.mp3", false), Row("gone.mp3"),
                  Row("b.wav"), Row("z.mp3", false)});
        File("a.mp3"), File("x.mp3"), File("y.mp3"), File("b.wav"), File("z.mp3");
        ApplyRunSetup({.outFormat = fmtOGG, .convComplete = 3});
        PassWatcher watch;
        QVERIFY(RunConversion());
        QCOMPARE(TotalUnits, 500);
        QCOMPARE(watch.currentFile, QStringList({"1/3", "1/3", "3/3"}));
        QCOMPARE(RowTopColour(0), kConverted);
        QVERIFY(!RowTopColour(1).isValid());
        QVERIFY(!RowTopColour(2).isValid());
        QCOMPARE(RowTopColour(3), kMissing);
        QCOMPARE(RowTopColour(4), kConverted);
        QVERIFY(!RowTopColour(5).isValid());
        // The run end says why the row turned orange.
        QCOMPARE(reports->Rows().size(), std::size_t(1));
        QCOMPARE(ReportRowOf(dir + "gone.mp3").outcome, RunOutcome::SourceMissing);
        QCOMPARE(ReportRowOf(dir + "gone.mp3").reason,
                 "the file was no longer there when its turn came");
        QCOMPARE(frmProgress->ConvertedRows, QList<int>({0, 4}));
        QVERIFY(!QFileInfo::exists(dir + "x.ogg"));
        QCOMPARE(desktop->calls, QStringList{"Beep"});
    }

    // A WAV source with WAV output is passed over and keeps the colour of a row being
    // converted; the other row is decoded straight into its output.
    void wavToWavPassedOver() {
        FillList({Row("a.mp3"), Row("b.wav")});
        File("a.mp3"), File("b.wav");
        ApplyRunSetup({.outFormat = fmtWAV, .convComplete = 3});
        QVERIFY(RunConversion());
        QCOMPARE(TotalUnits, 200);
        QCOMPARE(Calls(),
                 QStringList{"lame\t--decode\t" + dir + "a.mp3\t" + HiddenOutput("a.wav")});
        QVERIFY(QFileInfo::exists(dir + "a.wav"));
        QCOMPARE(RowTopColour(0), kConverted);
        QCOMPARE(RowTopColour(1), kConverting);
        QCOMPARE(frmProgress->ConvertedRows, QList<int>{0});
        QVERIFY(desktop->calls.isEmpty()); // the last row was passed over
    }

    // Rows the engine cannot convert fail alone; the run goes on.
    void refusedRows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("secondConverted");
        QTest::newRow("unknown extension")
            << "a.xyz" << int(fmtMP3) << "Cannot convert file:" << true;
        QTest::newRow("unknown format") << "a.mp3" << -1 << "Unknown output format" << false;
    }
    void refusedRows() {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QString, message);
        QFETCH(bool, secondConverted);
        FillList({Row(name), Row("b.ogg")});
        File(name), File("b.ogg");
        ApplyRunSetup({.outFormat = format, .convComplete = 3});
        QVERIFY(RunConversion());
        // The refusal (once a run), then the run-end report naming the file.
        QCOMPARE(boxes->Texts(),
                 QStringList{message + (format == -1 ? QString() : "\n" + dir + name)});
        QCOMPARE(reports->reports.size(), std::size_t(1));
        QCOMPARE(ReportRowOf(dir + name).outcome, RunOutcome::Failed);
        QVERIFY(!ReportRowOf(dir + name).reason.isEmpty());
        QCOMPARE(RowTopColour(0), kFailed);
        QCOMPARE(RowTopColour(1), secondConverted ? kConverted : kFailed);
        QCOMPARE(frmProgress->ConvertedRows, secondConverted ? QList<int>{1} : QList<int>{});
        QCOMPARE(desktop->calls, secondConverted ? QStringList{"Beep"} : QStringList{});
        if (!secondConverted)
            QVERIFY(Calls().isEmpty());
    }

    // A tool that fails fails its file: not converted, the source kept, no tags; the run goes
    // on with the next row and, that one converted, ends with the completion action.
    void failedPass_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("modes");
        QTest::newRow("encoder exits 1 after half a file")
            << "bad.wav"
            << "next.wav" << int(fmtMP3) << "lame=fail@bad";
        QTest::newRow("encoder leaves an empty file")
            << "bad.wav"
            << "next.wav" << int(fmtMP3) << "lame=empty@bad";
        QTest::newRow("encoder leaves no file") << "bad.wav"
                                                << "next.wav" << int(fmtMP3) << "lame=none@bad";
        QTest::newRow("decoder exits 1") << "bad.ogg"
                                         << "next.wav" << int(fmtMP3) << "oggdec=fail@bad";
        QTest::newRow("decoder leaves no file") << "bad.ogg"
                                                << "next.wav" << int(fmtMP3) << "oggdec=none@bad";
        QTest::newRow("single pass to WAV fails") << "bad.mp3"
                                                  << "next.ogg" << int(fmtWAV) << "lame=fail@bad";
        QTest::newRow("encoder cannot start") << "bad.wav"
                                              << "next.wav" << int(fmtSPX) << "";
    }
    void failedPass() {
        QFETCH(QString, source);
        QFETCH(QString, next);
        QFETCH(int, format);
        QFETCH(QString, modes);
        SetModes(modes);
        FillList({Row(source), Row(next)});
        File(source), File(next);
        ApplyRunSetup({.outFormat = format, .convComplete = 3, .deleteSource = true});
        QVERIFY(RunConversion());
        QVERIFY(QFileInfo::exists(dir + source));
        QCOMPARE(RowTopColour(0), kFailed);
        QVERIFY(!frmProgress->ConvertedRows.contains(0));
        QVERIFY(!QFileInfo::exists(dir + "bad1.wav")); // no intermediate left
        if (format != fmtSPX) {
            QCOMPARE(RowTopColour(1), kConverted);
            // The stand-in tools write no audio, so no length could be checked: kept, and said.
            QVERIFY(QFileInfo::exists(dir + next));
            QCOMPARE(ReportRowOf(dir + source).outcome, RunOutcome::Failed);
            QVERIFY(ReportRowOf(dir + next).reason.contains("the output could not be checked"));
            QCOMPARE(desktop->calls, QStringList{"Beep"});
        } else {
            // No encoder can start: both rows fail, each with the tool's command line shown.
            QCOMPARE(boxes->boxes.size(), size_t(2));
            QVERIFY(boxes->boxes[0].text.startsWith("Cannot create process:\n"));
            QCOMPARE(ReportRowOf(dir + source).reason, "speexenc could not be started");
            QVERIFY(QFileInfo::exists(dir + next));
            QVERIFY(desktop->calls.isEmpty());
        }
    }

    // A source goes only once its output's length was checked against its own; the stand-in
    // tools write no audio, so these sources stay and the run end says why. (Real tools, whose
    // checked outputs let the sources go, are in tst_runfaults.)
    void deleteSourceOnlyWhenChecked() {
        FillList({Row("a.wav"), Row("b.ogg")});
        File("a.wav"), File("b.ogg");
        ApplyRunSetup({.outFormat = fmtMP3, .deleteSource = true});
        QVERIFY(RunConversion());
        QVERIFY(QFileInfo::exists(dir + "a.wav"));
        QVERIFY(QFileInfo::exists(dir + "b.ogg"));
        QVERIFY(QFileInfo::exists(dir + "a.mp3"));
        QVERIFY(QFileInfo::exists(dir + "b.mp3"));
        QVERIFY(boxes->boxes.empty());
        QCOMPARE(reports->reports.size(), std::size_t(1));
        for (const char* name : {"a.wav", "b.ogg"})
            QVERIFY(ReportRowOf(dir + name).reason.contains("the output could not be checked"));
    }

    // Stop while a tool runs: the tool ends, the intermediate goes, the window closes, no
    // completion action; the next run starts clean.
    void stop_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("modes");
        QTest::addColumn<bool>("duringDecode");
        QTest::addColumn<QString>("how");
        QTest::newRow("decode, Stop button") << "a.ogg"
                                             << "oggdec=hang" << true << "button";
        QTest::newRow("decode, close box") << "a.ogg"
                                           << "oggdec=hang" << true << "close";
        QTest::newRow("encode, Stop button") << "a.ogg"
                                             << "lame=hang" << false << "button";
        QTest::newRow("encode, Esc") << "a.ogg"
                                     << "lame=hang" << false << "escape";
        QTest::newRow("single encode, close box") << "a.wav"
                                                  << "lame=hang" << false << "close";
    }
    void stop() {
        QFETCH(QString, source);
        QFETCH(QString, modes);
        QFETCH(bool, duringDecode);
        QFETCH(QString, how);
        SetModes(modes);
        FillList({Row(source), Row("b.wav")});
        File(source), File("b.wav");
        ApplyRunSetup({.outFormat = fmtMP3, .convComplete = 3, .deleteSource = true});
        bool stopped = false;
        QVERIFY(RunConversion([&] {
            if (!frmProgress->PassRunning() || frmProgress->Run()->EncodePending != duringDecode)
                return false;
            QTest::qWait(100); // the tool is up and has written part of its output
            if (how == "button")
                frmProgress->btnStop->click();
            else if (how == "close")
                frmProgress->close();
            else
                QTest::keyClick(frmProgress, Qt::Key_Escape);
            stopped = true;
            return true;
        }));
        QVERIFY(stopped);
        QVERIFY(!frmProgress->isVisible());
        QVERIFY(frmProgress->StopRequested);
        QVERIFY(!QFileInfo::exists(dir + "a1.wav"));
        QVERIFY(QFileInfo::exists(dir + source));
        QVERIFY(QFileInfo::exists(dir + "b.wav")); // never reached
        QVERIFY(desktop->calls.isEmpty());
        QCOMPARE(frmMain->windowTitle(), QStringLiteral("Sonivale"));
        QVERIFY(frmMain->mAddFiles->isEnabled());

        // At once a new run, while the stopped tool's end is still on its way.
        QFile::remove(LogPath());
        SetModes({});
        QVERIFY(RunConversion());
        QCOMPARE(ToolsRun(), source.endsWith(".ogg") ? QStringList({"oggdec", "lame", "lame"})
                                                     : QStringList({"lame", "lame"}));
        QCOMPARE(frmProgress->ConvertedRows, QList<int>({0, 1}));
        QCOMPARE(desktop->calls, QStringList{"Beep"});
    }

    // Skip ends the current file only: its partial output and its source stay, no tags, not
    // recorded; the next row is converted. A skipped last file ends without the completion
    // action.
    void skip_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("modes");
        QTest::addColumn<bool>("duringDecode");
        QTest::newRow("during an encode") << "hang.wav"
                                          << "next.wav"
                                          << "lame=hang@hang" << false;
        QTest::newRow("during a decode") << "hang.ogg"
                                         << "next.ogg"
                                         << "oggdec=hang@hang" << true;
        QTest::newRow("the last file") << "next.wav"
                                       << "hang.wav"
                                       << "lame=hang@hang" << false;
    }
    void skip() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, modes);
        QFETCH(bool, duringDecode);
        SetModes(modes);
        FillList({Row(first), Row(second)});
        File(first), File(second);
        ApplyRunSetup({.outFormat = fmtMP3, .convComplete = 3, .deleteSource = true});
        bool skipped = false;
        QVERIFY(RunConversion([&] {
            if (!frmProgress->PassRunning() || frmProgress->Run()->EncodePending != duringDecode ||
                !frmProgress->Run()->SourceFile.contains("hang"))
                return false;
            QTest::qWait(100);
            frmProgress->btnSkip->click();
            skipped = true;
            return true;
        }));
        QVERIFY(skipped);
        const int hangRow = first.startsWith("hang") ? 0 : 1;
        const int nextRow = 1 - hangRow;
        const QString hang = hangRow == 0 ? first : second;
        QVERIFY(QFileInfo::exists(dir + hang));
        QVERIFY(!QFileInfo::exists(dir + "hang1.wav"));
        QVERIFY(!QFileInfo::exists(dir + "hang.mp3")); // no partial output is left
        QCOMPARE(frmProgress->ConvertedRows, QList<int>{nextRow});
        QCOMPARE(RowTopColour(hangRow), kConverting);
        QCOMPARE(RowTopColour(nextRow), kConverted);
        QVERIFY(QFileInfo::exists(dir + "next.mp3"));
        QCOMPARE(desktop->calls, hangRow == 0 ? QStringList{"Beep"} : QStringList{});
    }

    // Converted rows leave the list when asked; failed and unticked ones stay.
    void clearGrid() {
        FillList({Row("u0.wav", false), Row("ok1.ogg"), Row("u2.wav", false), Row("w3.wav"),
                  Row("ok4.ogg"), Row("u5.wav", false)});
        for (const char* n : {"u0.wav", "ok1.ogg", "u2.wav", "w3.wav", "ok4.ogg", "u5.wav"})
            File(n);
        ApplyRunSetup({.outFormat = fmtOGG, .clearGrid = true});
        QVERIFY(RunConversion());
        QStringList names;
        for (int r = 0; r < frmMain->sg->rowCount(); ++r)
            names << frmMain->sg->item(r, colName)->text();
        QCOMPARE(names, QStringList({"u0.wav", "u2.wav", "u5.wav"}));

        SetModes("oggdec=fail@bad");
        FillList({Row("ok1.wav"), Row("bad.ogg"), Row("ok4.wav")});
        File("ok1.wav"), File("bad.ogg"), File("ok4.wav");
        ApplyRunSetup({.outFormat = fmtMP3, .clearGrid = true});
        QVERIFY(RunConversion());
        QCOMPARE(frmMain->sg->rowCount(), 1);
        QCOMPARE(frmMain->sg->item(0, colName)->text(), QStringLiteral("bad.ogg"));
    }

    void clearGridLeavesPlaceholder() {
        FillList({Row("a.wav"), Row("b.wav")});
        File("a.wav"), File("b.wav");
        ApplyRunSetup({.outFormat = fmtMP3, .clearGrid = true});
        QVERIFY(RunConversion());
        QCOMPARE(frmMain->sg->rowCount(), 1);
        QVERIFY(frmMain->ListIsEmpty());
        QVERIFY(!frmMain->gbtnConvert->isEnabled());
    }

    // Each completion action goes through the desktop seam. The power-off is asked for before
    // the program closes: refused, it leaves the program open and says why.
    void completionAction_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("deleteOutput");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("box"); // empty: none
        QTest::newRow("open output folder")
            << 1 << false << false << QStringList{"ShowInFolder @OUT@"} << QString();
        QTest::newRow("open output folder, output gone")
            << 1 << true << false << QStringList{"OpenPath @DIR@"} << QString();
        QTest::newRow("do nothing") << 2 << false << false << QStringList{} << QString();
        QTest::newRow("beep") << 3 << false << false << QStringList{"Beep"} << QString();
        QTest::newRow("close program")
            << 4 << false << false << QStringList{"CloseMainWindow"} << QString();
        QTest::newRow("shutdown") << 5 << false << false
                                  << QStringList{"PowerOff 0", "CloseMainWindow"} << QString();
        QTest::newRow("shutdown refused")
            << 5 << false << true << QStringList{"PowerOff 0"}
            << "Sonivale stays open: the computer could not be shut down (its power service, "
               "logind, refused: Interactive authentication required).";
    }
    void completionAction() {
        QFETCH(int, action);
        QFETCH(bool, deleteOutput);
        QFETCH(bool, refused);
        QFETCH(QStringList, expected);
        QFETCH(QString, box);
        desktop->answer = !refused;
        desktop->powerRefusal = "Interactive authentication required.";
        FillList({Row("a.wav")});
        File("a.wav");
        ApplyRunSetup({.outFormat = fmtMP3, .convComplete = action});
        CloseLogger closeLog(desktop->calls);
        QVERIFY(RunConversion([&] {
            if (!deleteOutput || frmProgress->ProgressBarTotal->value() != 100)
                return false;
            return QFile::remove(dir + "a.mp3");
        }));
        expected.replaceInStrings("@OUT@", dir + "a.mp3");
        expected.replaceInStrings("@DIR@", tmp->path());
        QCOMPARE(desktop->calls, expected);
        QCOMPARE(boxes->Texts(), box.isEmpty() ? QStringList() : QStringList{box});
        if (!box.isEmpty())
            QCOMPARE(boxes->boxes[0].parent, static_cast<QWidget*>(frmMain));
    }

    // Through the real desktop: an opener that fails leaves a box naming the folder it was
    // asked to open.
    void openOutputFolderSaysWhenTheOpenerFails() {
        FillList({Row("a.wav")});
        File("a.wav");
        ApplyRunSetup({.outFormat = fmtMP3, .convComplete = 1});
        desktop.reset();
        OpenerStandIn opener(3);
        QVERIFY(RunConversion());
        QTRY_COMPARE_WITH_TIMEOUT(int(boxes->boxes.size()), 1, 20000);
        QVERIFY2(boxes->boxes[0].text.contains('"' + tmp->path() + '"'),
                 qPrintable(boxes->boxes[0].text));
        QCOMPARE(opener.Targets(), QStringList{tmp->path()});
    }

    // Flashing is for a program the user has left: not while the progress window is active.
    void flashWhenNotActive() {
        FillList({Row("a.wav")});
        File("a.wav");
        ApplyRunSetup({.outFormat = fmtMP3, .convComplete = 0});
        QWidget other;
        QVERIFY(RunConversion([&] {
            if (frmProgress->ProgressBarTotal->value() != 100)
                return false;
            other.show();
            other.activateWindow();
            return QTest::qWaitForWindowActive(&other, 1000);
        }));
        QCOMPARE(desktop->calls, QStringList{"FlashWindow"});
    }

    // Background minimises the program for the run; the close brings it back.
    void background() {
        ShowOneRowThatHangs();
        bool minimised = false;
        QVERIFY(RunConversion([&] {
            if (!frmProgress->PassRunning())
                return false;
            frmProgress->btnBackgr->click();
            minimised = frmProgress->btnBackgrShowHint &&
                        QTest::qWaitFor([] { return frmMain->isMinimized(); }, 2000);
            frmProgress->btnSkip->click();
            return true;
        }));
        QVERIFY(minimised);
        QVERIFY(!frmProgress->btnBackgrShowHint);
        QVERIFY(frmMain->isVisible() && !frmMain->isMinimized());
        frmMain->hide();
    }

    // Whichever window the user brings back during a background run, all come back, the
    // progress window in front with its buttons at hand.
    void backgroundAndBack_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("main window restored by the window manager") << 0;
        QTest::newRow("main window restored from the tray") << 1;
        QTest::newRow("progress window restored") << 2;
    }
    void backgroundAndBack() {
        QFETCH(int, way);
        ShowOneRowThatHangs();
        bool back = false;
        QVERIFY(RunConversion([&] {
            if (!frmProgress->PassRunning())
                return false;
            frmProgress->btnBackgr->click();
            if (!QTest::qWaitFor([] { return frmMain->isMinimized(); }, 2000))
                return true;
            if (way == 0)
                frmMain->setWindowState(Qt::WindowNoState);
            else if (way == 1)
                frmMain->TrayIconRestore();
            else
                frmProgress->showNormal();
            back = QTest::qWaitFor(
                [] {
                    return !frmProgress->btnBackgrShowHint && frmProgress->isVisible() &&
                           !frmProgress->isMinimized() && frmMain->isVisible() &&
                           !frmMain->isMinimized() && QApplication::activeWindow() == frmProgress;
                },
                2000);
            // Skip, not Stop: the run itself takes the end of the tool.
            frmProgress->btnSkip->click();
            return true;
        }));
        QVERIFY(back);
        QVERIFY(!frmProgress->isVisible());
        QVERIFY(frmMain->isVisible() && !frmMain->isMinimized());
        frmMain->hide();
    }

    // A list longer than its view follows the run three rows at a time; the close puts the
    // view back where it was.
    void viewFollowsTheRun() {
        QList<ListRow> rows;
        for (int i = 0; i < 40; ++i) {
            rows << Row(QStringLiteral("r%1.wav").arg(i));
            File(rows.last().name);
        }
        FillList(rows);
        ApplyRunSetup({.outFormat = fmtMP3});
        frmMain->resize(640, 480);
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        const int visible = frmMain->sg->viewport()->height() / frmMain->sg->rowHeight(0);
        QVERIFY(visible > 3 && visible < 30);
        PassWatcher watch;
        QVERIFY(RunConversion());
        QCOMPARE(watch.rows.size(), 40);
        for (int i = 0; i < watch.rows.size(); ++i) {
            const int bottom = watch.bottomRows[i];
            QVERIFY(watch.rows[i] >= watch.topRows[i] && (bottom < 0 || watch.rows[i] <= bottom));
            if (i > 0)
                QVERIFY(watch.topRows[i] >= watch.topRows[i - 1] &&
                        watch.topRows[i] <= watch.topRows[i - 1] + 3); // less at the end
        }
        QVERIFY(watch.topRows.last() > 0);
        QCOMPARE(frmMain->sg->rowAt(0), 0);
        frmMain->hide();
    }

    // While a run goes, the commands that change the list are off.
    void listLockedDuringRun() {
        SetModes("lame=hang");
        FillList({Row("a.wav")});
        File("a.wav");
        ApplyRunSetup({.outFormat = fmtMP3});
        bool locked = false;
        QVERIFY(RunConversion([&] {
            if (!frmProgress->PassRunning())
                return false;
            locked = !frmMain->mAddFiles->isEnabled() && !frmMain->pTrAddFolder->isEnabled() &&
                     !frmMain->mRemoveSel->isEnabled() && !frmMain->mClearList->isEnabled() &&
                     !frmMain->acceptDrops();
            frmProgress->btnStop->click();
            return true;
        }));
        QVERIFY(locked);
        QVERIFY(frmMain->mAddFiles->isEnabled() && frmMain->pTrAddFolder->isEnabled());
        QVERIFY(frmMain->mRemoveSel->isEnabled() && frmMain->acceptDrops());
    }

    // However many rows are passed over, the loop does not nest calls.
    void longRunsOfPassedOverRows() {
        QTableWidget* sg = frmMain->sg;
        QList<ListRow> rows;
        for (int i = 0; i < 5000; ++i)
            rows << Row(QStringLiteral("gone%1.mp3").arg(i));
        FillList(rows);
        const int missing = sg->rowCount();
        sg->setRowCount(missing + 300000); // unticked rows without cells
        sg->setItem(sg->rowCount() - 1, colNumber, new QTableWidgetItem);
        sg->item(sg->rowCount() - 1, colNumber)->setCheckState(Qt::Checked);
        sg->setItem(sg->rowCount() - 1, colName, new QTableWidgetItem("last.wav"));
        sg->setItem(sg->rowCount() - 1, colFolder, new QTableWidgetItem(dir));
        File("last.wav");
        ApplyRunSetup({.outFormat = fmtMP3});
        QVERIFY(RunConversion());
        QCOMPARE(frmProgress->ConvertedRows, QList<int>{sg->rowCount() - 1});
        QCOMPARE(RowTopColour(4999), kMissing);
        QVERIFY(QFileInfo::exists(dir + "last.mp3"));
        FillList({});
    }
};

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
