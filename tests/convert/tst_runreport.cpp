// The run-end report: its dialog on the screen, its words in every language, and the seam that
// lets tests read it.
#include "common/Shared.h"
#include "convert/RunReport.h"
#include "convert/RunReportDialog.h"
#include "convert/ToolOutput.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

RunReport Rows(int failed, int warned = 0, int missing = 0) {
    RunReport report;
    for (int i = 0; i < failed; ++i)
        report.push_back({QStringLiteral("/music/long folder name/track %1.mp3").arg(i),
                          RunOutcome::Failed,
                          QStringLiteral("oggenc failed with exit status 1:\n    ERROR: Input "
                                         "file \"track %1.wav\" is not a supported format")
                              .arg(i)});
    for (int i = 0; i < warned; ++i)
        report.push_back({QStringLiteral("/music/w%1.flac").arg(i), RunOutcome::Warning,
                          QStringLiteral("shorter than the source")});
    for (int i = 0; i < missing; ++i)
        report.push_back(
            {QStringLiteral("/music/gone%1.wav").arg(i), RunOutcome::SourceMissing, QString()});
    return report;
}

// A language file for the scope of one test.
class Language {
public:
    explicit Language(const QByteArray& text) {
        QFile f(dir_.filePath("Deutsch.lng"));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        f.close();
        LangIni = std::make_unique<IniFile>(f.fileName());
    }
    ~Language() { LangIni = std::make_unique<IniFile>(); }

private:
    QTemporaryDir dir_;
};

} // namespace

class TestRunReport : public QObject {
    Q_OBJECT

private slots:
    void init() { LangIni = std::make_unique<IniFile>(); }

    void toolOutputIsCleaned_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lines");
        QTest::newRow("colours") << QByteArray("\x1b[33;41;1mERROR\x1b[0m: bad header\n") << 3
                                 << "ERROR: bad header";
        QTest::newRow("title and bold")
            << QByteArray("\x1b]0;45% done\x07\x1b[1mcannot write\x1b[m\r\n") << 3
            << "cannot write";
        QTest::newRow("title ended by ST, charset")
            << QByteArray("\x1b]2;x\x1b\\\x1b(Bfile is short\n") << 3 << "file is short";
        QTest::newRow("escape cut at the end")
            << QByteArray("broken pipe\x1b[3") << 3 << "broken pipe";
        QTest::newRow("progress and blank lines dropped")
            << QByteArray("Encoding\r[ 10.0%]\r[ 55.5%]\r\n\n  ( 24%)|====|  \n") << 3
            << "Encoding";
        QTest::newRow("last lines kept")
            << QByteArray("one\ntwo\nthree\nfour\n") << 2 << "three\nfour";
        QTest::newRow("java exception: its first line")
            << QByteArray("Compressing\n"
                          "Exception in thread \"main\" java.lang.NullPointerException: null\n"
                          "\tat davaguine.jmac.tools.Compress.main(Compress.java:88)\n"
                          "\tat java.base/java.lang.Thread.run(Thread.java:829)\n"
                          "Caused by: java.io.IOException: x\n"
                          "\t... 2 more\n")
            << 3 << "Compressing\njava.lang.NullPointerException: null";
        QTest::newRow("control characters") << QByteArray("a\x07"
                                                          "b\x08\tc\n")
                                            << 3 << "ab c";
        QTest::newRow("nothing") << QByteArray("\x1b[2K\r\n   \n") << 3 << "";
        QTest::newRow("long line cut") << QByteArray(300, 'x') << 1 << QString(197, 'x') + "...";
    }
    void toolOutputIsCleaned() {
        QFETCH(QByteArray, output);
        QFETCH(int, count);
        QFETCH(QString, lines);
        QCOMPARE(ToolOutputLines(output, count), lines);
    }

    void summaryCountsEachOutcome_data() {
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("warned");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("summary");
        QTest::newRow("one") << 1 << 0 << 0 << "1 file failed";
        QTest::newRow("mixed") << 3 << 1 << 0 << "3 files failed, 1 file converted with a warning";
        QTest::newRow("missing only") << 0 << 0 << 2 << "2 source files missing";
    }
    void summaryCountsEachOutcome() {
        QFETCH(int, failed);
        QFETCH(int, warned);
        QFETCH(int, missing);
        QFETCH(QString, summary);
        QCOMPARE(RunReportSummary(Rows(failed, warned, missing)), summary);
    }

    // Translated words; a translation whose placeholder does not fit gives the English text.
    void wordsComeFromTheLanguageFile() {
        const Language german("[Progress]\n101=Was geschah\n103=Kopieren\n105=Fehlgeschlagen\n"
                              "111=1 Datei fehlgeschlagen\n112=%d Dateien fehlgeschlagen\n"
                              "114=%d Dateien mit %d Warnungen\n");
        QCOMPARE(RunReportSummary(Rows(2, 2)),
                 "2 Dateien fehlgeschlagen, 2 files converted with a warning");
        RunReportDialog dialog(nullptr, AppCaption, Rows(1));
        QCOMPARE(dialog.lblSummary->text(), "1 Datei fehlgeschlagen");
        QCOMPARE(dialog.sgReport->horizontalHeaderItem(1)->text(), "Was geschah");
        QCOMPARE(dialog.sgReport->item(0, 1)->text(), "Fehlgeschlagen");
        QCOMPARE(dialog.btnCopy->text(), "Kopieren");
        QCOMPARE(dialog.btnOK->text(), "OK");
    }

    // Sixty failures: the dialog stays on the screen and its list scrolls.
    void manyRowsFitTheScreen() {
        RunReportDialog dialog(nullptr, AppCaption, Rows(60));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect free = dialog.screen()->availableGeometry();
        QVERIFY2(free.contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.frameGeometry().height())
                                .arg(free.width())
                                .arg(free.height())));
        QCOMPARE(dialog.sgReport->rowCount(), 60);
        QVERIFY(dialog.sgReport->verticalScrollBar()->maximum() > 0);
        QVERIFY(dialog.btnOK->isVisible());
        QVERIFY(dialog.rect().contains(
            QRect(dialog.btnOK->mapTo(&dialog, QPoint(0, 0)), dialog.btnOK->size())));
        // The reason wraps: both its lines are in the cell.
        QVERIFY(dialog.sgReport->rowHeight(0) >
                dialog.sgReport->verticalHeader()->minimumSectionSize());
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // A few rows make a small dialog, not one as high as the screen.
    void fewRowsMakeASmallDialog() {
        RunReport report = Rows(1);
        report[0].reason = "short";
        RunReportDialog dialog(nullptr, AppCaption, report);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.height() < dialog.screen()->availableGeometry().height() / 2);
        QCOMPARE(dialog.sgReport->verticalScrollBar()->maximum(), 0);
        // One line of text makes a row of one line.
        QVERIFY(dialog.sgReport->rowHeight(0) < 2 * dialog.fontMetrics().lineSpacing() + 8);
    }

    // Texts of files, reasons and language files show as they are, never as HTML.
    void textsArePlain() {
        const Language html("[Progress]\n111=<b>1</b> Datei\n");
        RunReport report{{"/m/<i>x</i>.wav", RunOutcome::Failed, "<a href='x'>bad</a> &amp;"}};
        RunReportDialog dialog(nullptr, AppCaption, report);
        QCOMPARE(dialog.lblSummary->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.lblSummary->text(), "<b>1</b> Datei");
        QCOMPARE(dialog.sgReport->item(0, 0)->text(), "/m/<i>x</i>.wav");
        QCOMPARE(dialog.sgReport->item(0, 2)->text(), "<a href='x'>bad</a> &amp;");
        QVERIFY(dialog.sgReport->item(0, 2)->toolTip().contains("&lt;a href='x'&gt;bad"));
    }

    void copyPutsTheReportOnTheClipboard() {
        RunReportDialog dialog(nullptr, AppCaption, Rows(1, 1));
        QGuiApplication::clipboard()->clear();
        dialog.btnCopy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "1 file failed, 1 file converted with a warning\n"
                 "\n/music/long folder name/track 0.mp3\n"
                 "    Failed: oggenc failed with exit status 1:\n"
                 "        ERROR: Input file \"track 0.wav\" is not a supported format\n"
                 "\n/music/w0.flac\n"
                 "    Converted with a warning: shorter than the source\n");
    }

    // The recorder takes the report and nothing shows; an empty report reaches nobody.
    void recorderTakesTheReport() {
        RunReportRecorder recorder;
        MessageBoxRecorder boxes;
        ShowRunReport(nullptr, "Rip", {});
        QVERIFY(recorder.reports.empty());
        ShowRunReport(nullptr, "Rip", Rows(2));
        QCOMPARE(recorder.reports.size(), std::size_t(1));
        QCOMPARE(recorder.reports[0].title, "Rip");
        QCOMPARE(recorder.Rows().size(), std::size_t(2));
        QVERIFY(boxes.boxes.empty());
        QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
    }

    // With only message boxes recorded, the report is one box of its text.
    void withoutItsRecorderTheReportIsABox() {
        MessageBoxRecorder boxes;
        ShowRunReport(nullptr, AppCaption, Rows(1));
        QCOMPARE(boxes.Texts(), QStringList{RunReportText(Rows(1))});
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
    }
};

QTEST_MAIN(TestRunReport)
#include "tst_runreport.moc"
