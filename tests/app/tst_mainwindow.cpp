/*
 * Tests the main window's commands: the convert command and the checks it makes on ticked rows,
 * formats and the output folder, the colours of the output-folder edit, which commands are enabled
 * for a given list, the options page a format opens, fitting a text to a width, help, desktop
 * links, the list's keys and the tray menu. One ProgramUnderTest is made in initTestCase, and init
 * resets the list to empty, the format to MP3 and the output-folder text to empty before every
 * test. Tests set up MessageBoxRecorder, ModalCloser and DesktopRecorder, then read the boxes, the
 * modal windows shown and the desktop calls they recorded. Tests that show the window hide it
 * again at the end, and any test that changes stored settings or the placeholder text puts it
 * back.
 */
#include "AppTestSupport.h"
#include "app/Main.h"
#include "cd/RipCD.h"
#include "convert/Progress.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QtTest>

namespace {

// The background the output-folder edit gets after a folder could not be created; it is compared
// exactly.
const QColor kFailedFolder(255, 217, 218);

// The Base role of the edit's palette is its background.
QColor OutDirBackground() {
    return frmMain->edOutDir->palette().color(QPalette::Base);
}

// The Text role is the colour of the typed folder.
QColor OutDirTextColor() {
    return frmMain->edOutDir->palette().color(QPalette::Text);
}

// Shows the window and gives the list the keyboard.
void FocusList() {
    // The window must be shown and active before the list can take the keyboard focus.
    frmMain->show();
    QApplication::setActiveWindow(frmMain);
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    frmMain->sg->setFocus();
    // Focus arrives through events, so the check is retried until it holds.
    QTRY_VERIFY(frmMain->sg->hasFocus());
}

// Uses lblTextEnh as a ruler: its text is replaced and adjustSize shrinks or grows it to that
// text, so its width is the text's width in the label's font.
int LabelWidth(const QString& text) {
    frmMain->lblTextEnh->setText(text);
    frmMain->lblTextEnh->adjustSize();
    return frmMain->lblTextEnh->width();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    QTemporaryDir tmp;

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        program = std::make_unique<ProgramUnderTest>();
        // frmMain is set as a side effect of constructing the program under test.
        QVERIFY(frmMain);
    }

    void cleanupTestCase() { program.reset(); }

    void init() {
        FillList({});
        frmMain->cbFormatSel->setCurrentIndex(fmtMP3);
        // An empty text is what the tests rely on to mean "beside the source".
        frmMain->edOutDir->setText(QString());
    }

    // A first start without settings or language files shows the built-in English texts.
    void freshStartShowsEnglishDefaults() {
        QCOMPARE(frmMain->windowTitle(), QString("Sonivale"));
        // Eleven output formats are offered in the selector.
        QCOMPARE(frmMain->cbFormatSel->count(), 11);
        QCOMPARE(frmMain->cbFormatSel->itemText(fmtMP3), QString("MP3"));
        QCOMPARE(frmMain->cbFormatSel->itemText(fmtAAC), QString("AAC"));
        // With no language file the "same as source" placeholder text is empty.
        QVERIFY(SameAsSourceText.isEmpty());
        QCOMPARE(DataFolder, DataFolderPath());
        QTableWidget* sg = frmMain->sg;
        QCOMPARE(sg->columnCount(), 8);
        // An empty list still has one blank row, and ListIsEmpty counts it as empty.
        QCOMPARE(sg->rowCount(), 1);
        const QStringList headers{"#",         "File Name", "File Folder", "Duration",
                                  "Size (MB)", "BitRate",   "SampleRate",  "Channel"};
        for (int col = 0; col < 8; ++col)
            QCOMPARE(sg->horizontalHeaderItem(col)->text(), headers[col]);
        QVERIFY(frmMain->ListIsEmpty());
        // The popup handler sets the caption of pTrShow each time it runs; with TrayIconTag at 0
        // it reads Hide.
        frmMain->AdvPopupMenuTrayPopup();
        QCOMPARE(frmMain->pTrShow->text(), QString("Hide Sonivale"));
        QVERIFY(frmMain->acceptDrops());
        QVERIFY(frmMain->gbtnSearch->isChecked());
        QCOMPARE(frmMain->mStartConvert->shortcut(), QKeySequence(Qt::Key_F4));
    }

    // The stored geometry is applied once and kept on the screen; later activations leave
    // the window where the user put it.
    void storedGeometryAppliedOnceAndClamped() {
        // A left of -3000 and a top of 50000 lie off any screen; the window must keep the stored
        // 700 by 500 but be moved so its corners land in the available area.
        SettingsReg->WriteInteger("General", "PosLeft", -3000);
        SettingsReg->WriteInteger("General", "PosTop", 50000);
        SettingsReg->WriteInteger("General", "SizeWidth", 700);
        SettingsReg->WriteInteger("General", "SizeHeight", 500);
        frmMain->show();
        const QRect avail = frmMain->screen()->availableGeometry();
        const QRect placed = frmMain->geometry();
        QCOMPARE(placed.width(), 700);
        QCOMPARE(placed.height(), 500);
        // Both the frame's corner and the client area's corner must be on screen, not just one of
        // them.
        QVERIFY(avail.contains(frmMain->frameGeometry().topLeft()));
        QVERIFY(avail.contains(placed.topLeft()));

        // A later stored width with a further activation must not move or resize the window, which
        // shows the settings are applied only once.
        SettingsReg->WriteInteger("General", "SizeWidth", 500);
        frmMain->FormActivate();
        QCOMPARE(frmMain->geometry(), placed);
        frmMain->hide();
        // Removing the settings file and reloading leaves later tests without stored geometry.
        QFile::remove(SettingsReg->FileName());
        SettingsReg->Reload();
    }

    void convertCreatesMissingFolderWhenParentExists() {
        MessageBoxRecorder boxes;
        ModalCloser closer;
        FillList({{"/music/", "a.mp3"}});
        // The folder does not exist but its parent, the temporary folder, does.
        const QString out = tmp.filePath("new-out");
        frmMain->edOutDir->setText(out);
        // A missing folder is shown in red before the command runs.
        QCOMPARE(OutDirTextColor(), QColor(Qt::red));

        frmMain->gbtnConvertClick();

        QVERIFY(QFileInfo(out).isDir());
        // After creating the folder the command adds a trailing separator and the text turns
        // black.
        QCOMPARE(frmMain->edOutDir->text(), out + "/");
        QCOMPARE(OutDirTextColor(), QColor(Qt::black));
        QVERIFY(boxes.boxes.empty());
        // The progress window is the only modal window shown, and exactly once.
        QCOMPARE(closer.shown, QList<QDialog*>{frmProgress});
    }

    void convertRefusesFolderThatCannotBeCreated() {
        MessageBoxRecorder boxes;
        ModalCloser closer;
        FillList({{"/music/", "a.mp3"}});
        // The parent no-parent does not exist either, so the folder is refused instead of created
        // level by level.
        const QString out = tmp.filePath("no-parent/out");
        frmMain->edOutDir->setText(out);

        frmMain->gbtnConvertClick();

        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(boxes.Texts(), QStringList{"Cannot create new directory for output files"});
        // A folder refusal comes with a warning icon; the wav-to-wav refusal below comes with an
        // error icon.
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
        QCOMPARE(boxes.boxes[0].caption, QString("Sonivale"));
        // The failed folder keeps its text and gets the warning background.
        QCOMPARE(OutDirBackground(), kFailedFolder);
        QCOMPARE(frmMain->edOutDir->text(), out);
        QVERIFY(closer.shown.isEmpty());

        // The warning colour goes with the next change of the text.
        frmMain->edOutDir->setText(tmp.path());
        QVERIFY(OutDirBackground() != kFailedFolder);
    }

    // A plain file at the output path gives one box and no run; the box's text is not checked
    // here.
    void convertRefusesFolderNamedLikeAFile() {
        MessageBoxRecorder boxes;
        ModalCloser closer;
        const QString file = tmp.filePath("plain-file");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        FillList({{"/music/", "a.mp3"}});
        frmMain->edOutDir->setText(file);
        frmMain->gbtnConvertClick();
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QVERIFY(closer.shown.isEmpty());
    }

    void convertChecksWavToWav_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<bool>("refused");
        QTest::newRow("all ticked rows wav")
            << int(fmtWAV) << QList<ListRow>{{"/m/", "a.WAV"}, {"/m/", "b.wav"}} << true;
        QTest::newRow("wav and mp3 ticked")
            << int(fmtWAV) << QList<ListRow>{{"/m/", "a.WAV"}, {"/m/", "b.mp3"}} << false;
        // The unticked mp3 is ignored, so every ticked row is a WAV and the run is refused.
        QTest::newRow("mp3 unticked")
            << int(fmtWAV) << QList<ListRow>{{"/m/", "a.WAV"}, {"/m/", "b.mp3", false}} << true;
        QTest::newRow("wav to mp3") << int(fmtMP3) << QList<ListRow>{{"/m/", "a.wav"}} << false;
        // Only the file name's extension counts, not a ".wav" in its folder.
        QTest::newRow("extension only in folder")
            << int(fmtWAV) << QList<ListRow>{{"/m/x.wav/", "a.mp3"}} << false;
        // An MP3 in a WAV wrapper (format tag 0x55) is decoded to WAV.
        QFile wrapped(tmp.filePath("mp3.wav"));
        QVERIFY(wrapped.open(QIODevice::WriteOnly));
        wrapped.write(QByteArray::fromHex("52494646"
                                          "2c000000"
                                          "57415645"
                                          "666d7420"
                                          "10000000"
                                          "5500"
                                          "0200"
                                          "44ac0000"
                                          "803e0000"
                                          "0100"
                                          "0000"
                                          "64617461"
                                          "08000000"
                                          "fffb9000"
                                          "00000000"));
        // The file must be complete on disk before the test function runs, since the data function
        // runs first.
        wrapped.close();
        // This row's file is in the real temporary folder because its content is read; a ticked
        // file that holds MP3 is enough for the run to go ahead.
        QTest::newRow("a WAV holding MP3 ticked")
            << int(fmtWAV) << QList<ListRow>{{"/m/", "a.wav"}, {tmp.path() + '/', "mp3.wav"}}
            << false;
    }

    void convertChecksWavToWav() {
        QFETCH(int, format);
        QFETCH(QList<ListRow>, rows);
        QFETCH(bool, refused);
        MessageBoxRecorder boxes;
        ModalCloser closer;
        FillList(rows);
        frmMain->cbFormatSel->setCurrentIndex(format);
        frmMain->gbtnConvertClick();
        if (refused) {
            QCOMPARE(boxes.Texts(), QStringList{"Cannot convert wav to wav"});
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
            QVERIFY(closer.shown.isEmpty());
        } else {
            QVERIFY(boxes.boxes.empty());
            QCOMPARE(closer.shown, QList<QDialog*>{frmProgress});
        }
    }

    // With nothing ticked the command does nothing at all: no folder, no box, no run.
    void convertWithNothingTickedDoesNothing_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::newRow("empty list") << QList<ListRow>{};
        // With WAV as the format this row would be refused if it were ticked, so the missing box
        // shows that the tick check comes first.
        QTest::newRow("unticked rows") << QList<ListRow>{{"/m/", "a.wav", false}};
    }

    void convertWithNothingTickedDoesNothing() {
        QFETCH(QList<ListRow>, rows);
        MessageBoxRecorder boxes;
        ModalCloser closer;
        FillList(rows);
        frmMain->cbFormatSel->setCurrentIndex(fmtWAV);
        // The folder must not be made, so the folder step also waits for a ticked row.
        const QString out = tmp.filePath("never-made");
        frmMain->edOutDir->setText(out);
        frmMain->gbtnConvertClick();
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(boxes.boxes.empty());
        QVERIFY(closer.shown.isEmpty());
    }

    void convertToItemSetsFormatEvenWhenNothingRuns() {
        MessageBoxRecorder boxes;
        ModalCloser closer;
        FillList({{"/m/", "a.mp3", false}});
        // The menu item sets the format even though the unticked row means no run.
        frmMain->mConvFlac->trigger();
        QCOMPARE(frmMain->cbFormatSel->currentIndex(), int(fmtFLAC));
        QVERIFY(closer.shown.isEmpty());

        FillList({{"/m/", "a.mp3"}});
        frmMain->mConvOgg->trigger();
        QCOMPARE(frmMain->cbFormatSel->currentIndex(), int(fmtOGG));
        QCOMPARE(closer.shown, QList<QDialog*>{frmProgress});
    }

    // Without a language file the placeholder is empty, so an empty field means "beside the
    // source".
    void convertWithEmptyFieldWritesBesideSource() {
        MessageBoxRecorder boxes;
        ModalCloser closer;
        FillList({{"/m/", "a.mp3"}});
        frmMain->gbtnConvertClick();
        // The text stays empty: no separator is added and no folder is made.
        QCOMPARE(frmMain->edOutDir->text(), QString());
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(closer.shown.size(), 1);
    }

    void convertTakesRelativeFolderBelowHome() {
        MessageBoxRecorder boxes;
        ModalCloser closer;
        FillList({{"/m/", "a.mp3"}});
        // A relative folder is resolved against the home folder; it is removed first so that isDir
        // proves the command created it.
        const QString expected = QDir::home().filePath("relative-out");
        QDir(expected).removeRecursively();
        frmMain->edOutDir->setText("relative-out");
        frmMain->gbtnConvertClick();
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(frmMain->edOutDir->text(), expected + "/");
        // Nothing is made in the working folder, unless that folder is the home folder itself.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("relative-out")) ||
                QDir::current() == QDir::home());
    }

    void outDirColours() {
        frmMain->edOutDir->setText(tmp.path());
        QCOMPARE(OutDirTextColor(), QColor(Qt::black));
        frmMain->edOutDir->setText(tmp.filePath("missing"));
        QCOMPARE(OutDirTextColor(), QColor(Qt::red));
        frmMain->ShowSameAsSource();
        // The placeholder is shown in grey (128, 128, 128).
        QCOMPARE(OutDirTextColor(), QColor(128, 128, 128));
    }

    // Every style, picked from the menu while the window shows: the edit keeps the look of its
    // own state, black for a real folder, red for a missing one, grey for the placeholder.
    void outDirLookFollowsOnlyItsState() {
        frmMain->show();
        // Triggers each style item in turn and processes events so the style takes effect before
        // the colour is read; a style change must not reset the edit's colour.
        const auto check = [](const QColor& expected) {
            for (QAction* item : frmMain->mStyleItems) {
                item->trigger();
                QCoreApplication::processEvents();
                QCOMPARE(OutDirTextColor(), expected);
            }
        };
        frmMain->edOutDir->setText(tmp.path());
        check(QColor(Qt::black));
        frmMain->edOutDir->setText(tmp.filePath("missing"));
        check(QColor(Qt::red));
        frmMain->ShowSameAsSource();
        check(QColor(128, 128, 128));
        frmMain->hide();
    }

    // Coming back to the window, the status bar sums up the rows selected, not row 1.
    void summaryFollowsSelectionOnReturn() {
        FillList({{"/m/", "a.mp3"}, {"/m/", "b.mp3"}, {"/m/", "c.mp3"}});
        QTableWidget* sg = frmMain->sg;
        const char* sizes[] = {"1.00", "2.00", "3.00"};
        for (int row = 0; row < 3; ++row) {
            // Sizes and durations are written into the cells directly, so the summary has known
            // values to add up.
            sg->setItem(row, colSize, new QTableWidgetItem(sizes[row]));
            sg->setItem(row, colDuration, new QTableWidgetItem("0:0" + QString::number(row + 1)));
        }
        // Row 1 is both current and selected, and the activation event is sent straight to the
        // window; the summary must show row 1's duration, 0:02.
        sg->setCurrentCell(1, colName);
        sg->selectRow(1);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(frmMain, &activate);
        QVERIFY2(frmMain->StatusPanel0->text().contains("0:02"),
                 qPrintable(frmMain->StatusPanel0->text()));
    }

    void outDirPlaceholderOnFocus() {
        // The placeholder is set only for this test and cleared at its end, since other tests
        // expect it empty.
        SameAsSourceText = "<Same as source>";
        frmMain->ShowSameAsSource();
        // Entering the edit clears the placeholder; leaving it empty puts the placeholder back in
        // grey.
        frmMain->edOutDirEnter();
        QCOMPARE(frmMain->edOutDir->text(), QString());
        frmMain->edOutDirExit();
        QCOMPARE(frmMain->edOutDir->text(), SameAsSourceText);
        QCOMPARE(OutDirTextColor(), QColor(128, 128, 128));
        SameAsSourceText.clear();
    }

    void commandStates_data() {
        QTest::addColumn<QList<ListRow>>("rows");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<bool>("list");
        QTest::newRow("empty list") << QList<ListRow>{} << false << false;
        QTest::newRow("ticked rows")
            << QList<ListRow>{{"/m/", "a.mp3"}, {"/m/", "b.mp3", false}} << true << true;
        QTest::newRow("no ticked row")
            << QList<ListRow>{{"/m/", "a.mp3", false}, {"/m/", "b.mp3", false}} << false << true;
    }

    void commandStates() {
        QFETCH(QList<ListRow>, rows);
        QFETCH(bool, convert);
        QFETCH(bool, list);
        FillList(rows);
        // Converting needs a ticked row, while the list commands need only a row.
        QCOMPARE(frmMain->gbtnConvert->isEnabled(), convert);
        QCOMPARE(frmMain->mStartConvert->isEnabled(), convert);
        for (QWidget* w : {(QWidget*)frmMain->gbtnRemove, (QWidget*)frmMain->gbtnClear,
                           (QWidget*)frmMain->gbtnExplore})
            QCOMPARE(w->isEnabled(), list);
        for (QAction* a : {frmMain->pExplore,    frmMain->mClearList, frmMain->mDelFile,
                           frmMain->mExplore,    frmMain->mSelectAll, frmMain->mEnableSel,
                           frmMain->mDisableSel, frmMain->mInvertSel, frmMain->mRemoveSel,
                           frmMain->mPlayFile,   frmMain->mPlayNext,  frmMain->mPlayPrevious,
                           frmMain->mConvWav,    frmMain->mConvMp3,   frmMain->mConvWma,
                           frmMain->mConvOgg,    frmMain->mConvFlac,  frmMain->mConvApe,
                           frmMain->mConvMpc,    frmMain->mConvSpx,   frmMain->mConvTta,
                           frmMain->mConvWv,     frmMain->mConvAac})
            QVERIFY2(a->isEnabled() == list, qPrintable(a->text()));
    }

    void optionsButtonOpensPageOfFormat_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("buttonEnabled");
        // The options page for each format index; indices 0 and 1 share page 1 and indices 8 and 9
        // share page 8. The button is disabled for WAV and TTA.
        const int pages[11] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9};
        for (int f = 0; f < 11; ++f)
            QTest::addRow("format %d", f) << f << pages[f] << (f != fmtWAV && f != fmtTTA);
    }

    void optionsButtonOpensPageOfFormat() {
        QFETCH(int, format);
        QFETCH(int, page);
        QFETCH(bool, buttonEnabled);
        ModalCloser closer;
        frmMain->cbFormatSel->setCurrentIndex(format);
        // The selection handler is called directly, so the button's state follows the new format.
        frmMain->cbFormatSelSelect();
        QCOMPARE(frmMain->btnOutFormatOptions->isEnabled(), buttonEnabled);
        frmMain->btnOutFormatOptionsClick();
        // ListViewTag holds the page the options window was opened on.
        QCOMPARE(frmOptions->ListViewTag, page);
        QCOMPARE(closer.shown, QList<QDialog*>{frmOptions});
    }

    void fitTextToWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("left");
        QTest::newRow("path") << QString("/home/listener/Music/A very long artist name/"
                                         "An even longer album title (deluxe)/01 - track.mp3")
                              << 100;
        QTest::newRow("words") << QString("one two three four five six seven eight nine ten "
                                          "eleven twelve thirteen fourteen fifteen sixteen")
                               << 60;
    }

    // A text too wide keeps its first three characters, " ... " and a tail that starts at a
    // folder separator (or after a blank), and then fits.
    void fitTextToWidth() {
        QFETCH(QString, text);
        QFETCH(int, left);
        // The second argument is the text's left edge; the room shrinks as it grows.
        const QString fitted = frmMain->FitTextToWidth(text, left);
        const QString head = text.left(3) + " ... ";
        QVERIFY2(fitted.startsWith(head), qPrintable(fitted));
        const QString tail = fitted.mid(head.size());
        QVERIFY(!tail.isEmpty());
        QVERIFY(text.endsWith(tail));
        if (text.contains('/'))
            QVERIFY(tail.startsWith('/'));
        else
            QCOMPARE(text.at(text.size() - tail.size() - 1), QChar(' '));
        // The fitted label must be narrower than 334 less the left edge less 10; with a left edge
        // of 100 that is under 224.
        QVERIFY(LabelWidth(fitted) < 334 - left - 10);
    }

    void fitTextToWidthKeepsTextThatFits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("left");
        QTest::newRow("short") << QString("/m/a.mp3") << 100;
        QTest::newRow("empty") << QString() << 100;
        // At a left edge of 334 the limit would be -10, and the text comes back uncut rather than
        // shortened.
        QTest::newRow("no room") << QString("/a/long/path/that/cannot/fit/anywhere.mp3") << 334;
        QTest::newRow("left beyond edge") << QString("/a/long/path/file.mp3") << 500;
    }

    void fitTextToWidthKeepsTextThatFits() {
        QFETCH(QString, text);
        QFETCH(int, left);
        QCOMPARE(frmMain->FitTextToWidth(text, left), text);
    }

    void createFolderPathMakesEveryLevel() {
        const QString deep = tmp.filePath("a/b/c");
        // All three levels are created in one call, and an empty path is accepted without effect.
        TfrmMain::CreateFolderPath(deep);
        QVERIFY(QFileInfo(deep).isDir());
        TfrmMain::CreateFolderPath(QString()); // nothing happens
    }

    // A missing help page is named in a box; a present one goes to the desktop.
    void helpOpensTheInstalledPage() {
        MessageBoxRecorder boxes;
        DesktopRecorder desktop;
        const QString help = ProgramFolder() + "/Sonivale.html";
        // The page is removed first, so the first click must report it missing.
        QFile::remove(help);
        frmMain->mProgHelpClick();
        QVERIFY(desktop.calls.isEmpty());
        QCOMPARE(int(boxes.boxes.size()), 1);
        QVERIFY2(boxes.boxes[0].text.contains(help), qPrintable(boxes.boxes[0].text));
        // With the page copied in, the second click hands its path to the desktop and shows no
        // box.
        QVERIFY(QFile::copy(BuildDir() + "/Sonivale.html", help));
        boxes.Clear();
        frmMain->mProgHelpClick();
        QCOMPARE(desktop.calls, QStringList{"OpenPath " + help});
        QVERIFY(boxes.boxes.empty());
        QFile::remove(help);
    }

    // Every name the help page puts in bold is a text of a window, a menu or a page, as the
    // program shows them with its English language file; "Menu > Entry" is an entry of the main
    // window's menu of that name.
    void helpNamesWhatTheWindowsShow() {
        ApplyLanguage(SourceDir() + "/resources/Languages/English.lng");
        // The guard restores the no-language state when the test returns, also when a check fails
        // early.
        const auto noLanguage = qScopeGuard([] { ApplyLanguage(QString()); });
        // Ampersands are removed from the menu and entry texts before comparing, so mnemonics do
        // not break the match.
        const auto menuHolds = [](const QString& menu, const QString& entry) {
            for (const QAction* top : frmMain->menuBar()->actions()) {
                if (!top->menu() || QString(top->text()).remove('&') != menu)
                    continue;
                for (const QAction* a : top->menu()->actions())
                    if (QString(a->text()).remove('&') == entry)
                        return true;
            }
            return false;
        };
        QSet<QString> shown;
        // Each text is stored without ampersands and trimmed, and also without a trailing colon or
        // "..."; a label "Name:" then also counts as "Name".
        const auto add = [&](QString text) {
            text.remove('&');
            text = text.trimmed();
            shown << text;
            if (text.endsWith(':') || text.endsWith(QLatin1String("...")))
                shown << text.left(text.size() - (text.endsWith(':') ? 1 : 3));
        };
        // Buttons, labels, actions, menus, list items and tab captions of the main, options,
        // progress and CD-ripping windows make up the shown texts.
        for (QWidget* window :
             {static_cast<QWidget*>(frmMain), static_cast<QWidget*>(frmOptions),
              static_cast<QWidget*>(frmProgress), static_cast<QWidget*>(frmRipCD)}) {
            for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
                add(b->text());
            for (const QLabel* l : window->findChildren<QLabel*>())
                add(l->text());
            for (const QAction* a : window->findChildren<QAction*>())
                add(a->text());
            for (const QMenu* m : window->findChildren<QMenu*>())
                add(m->title());
            for (const QListWidget* list : window->findChildren<QListWidget*>())
                for (int i = 0; i < list->count(); ++i)
                    add(list->item(i)->text());
            for (const QTabWidget* tabs : window->findChildren<QTabWidget*>())
                for (int i = 0; i < tabs->count(); ++i)
                    add(tabs->tabText(i));
        }
        QFile page(SourceDir() + "/resources/Help/Sonivale.html");
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        // The lazy match pairs each opening tag with its nearest closing one, and
        // DotMatchesEverything finds names broken across lines.
        const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"),
                                      QRegularExpression::DotMatchesEverythingOption);
        int names = 0;
        for (const QRegularExpressionMatch& m : bold.globalMatch(html)) {
            // Converting the captured HTML to plain text drops inner tags and decodes entities;
            // simplified folds whitespace.
            const QString name =
                QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText().simplified();
            // "Menu > Entry" is split into its two parts, and each part must be a shown text on
            // its own.
            const QStringList parts = name.split(QStringLiteral(" > "));
            for (const QString& part : parts) {
                QVERIFY2(shown.contains(part), qPrintable(part));
                ++names;
            }
            if (parts.size() == 2)
                QVERIFY2(menuHolds(parts[0], parts[1]), qPrintable(name));
        }
        // More than ten parts ensures the pattern actually found names in the page.
        QVERIFY(names > 10);
    }

    void webAndMailLinks() {
        DesktopRecorder desktop;
        frmMain->mOnWebClick();
        frmMain->mTellFriendClick();
        // Each recorded call starts with its kind and a space, then the target.
        QCOMPARE(desktop.calls.size(), 2);
        QVERIFY(desktop.calls[0].startsWith("OpenUrl http://"));
        QVERIFY(desktop.calls[0].endsWith("/index.php?refer=VeskLarkspire&v=2.6"));
        QVERIFY(desktop.calls[1].startsWith("OpenUrl mailto:?subject=Take a look at Sonivale: "));
    }

    // The list's keys, pressed on the real window while the list has the focus.
    void listKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("questions");
        // Rows 1 and 2 are selected in listKeys, so a and d are left.
        const QStringList after{"a.mp3", "d.mp3"};
        QTest::newRow("Del") << int(Qt::Key_Delete) << int(Qt::NoModifier) << after << 0;
        QTest::newRow("Ctrl+Del") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << after << 0;
        // The files are not there, so their rows go once the question is answered.
        QTest::newRow("Shift+Del") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << after << 1;
    }

    void listKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, left);
        QFETCH(int, questions);
        MessageBoxRecorder boxes;
        DesktopRecorder desktop;
        desktop.realTrash = false;
        FillList(
            {{"/gone/", "a.mp3"}, {"/gone/", "b.mp3"}, {"/gone/", "c.mp3"}, {"/gone/", "d.mp3"}});
        QTableWidget* sg = frmMain->sg;
        FocusList();
        sg->setCurrentCell(1, colName);
        // Rows 1 to 2 are selected across every column up to colChannel.
        sg->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, colChannel), true);
        QTest::keyClick(sg, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QStringList names;
        for (int row = 0; row < sg->rowCount(); ++row)
            names << sg->item(row, colName)->text();
        QCOMPARE(names, left);
        // Only Shift+Del asks a question before the rows go.
        QCOMPARE(int(boxes.boxes.size()), questions);
        // The menus still name the keys.
        QCOMPARE(frmMain->mRemoveSel->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(frmMain->pRemoveSel->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QCOMPARE(frmMain->mDelFile->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
        frmMain->hide();
    }

    void enterPlaysTheSelectedRow_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void enterPlaysTheSelectedRow() {
        QFETCH(int, key);
        MessageBoxRecorder boxes; // the rows' files do not exist: Play says so
        FillList({{"/m/", "a.mp3"}, {"/m/", "b.mp3"}});
        QTableWidget* sg = frmMain->sg;
        FocusList();
        sg->setCurrentCell(1, colName);
        // Stays -1 unless the action fires; the lambda records the current row at that moment.
        int playedRow = -1;
        const auto connection = connect(frmMain->pPlaySelItem, &QAction::triggered,
                                        [&] { playedRow = sg->currentRow(); });
        QTest::keyClick(sg, Qt::Key(key));
        // Disconnecting keeps later tests from writing to this local variable.
        disconnect(connection);
        QCOMPARE(playedRow, 1);
        frmMain->hide();
    }

    // When the desktop cannot open a link, a mail address or a folder, a box names it.
    void desktopFailuresAreNamed() {
        MessageBoxRecorder boxes;
        DesktopRecorder desktop;
        // With answer false, every desktop call fails.
        desktop.answer = false;
        const QString file = tmp.filePath("shown.mp3");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        FillList({{tmp.path() + "/", "shown.mp3"}});
        frmMain->sg->setCurrentCell(0, colName);
        frmMain->mOnWebClick();
        frmMain->mTellFriendClick();
        frmMain->mExploreClick();
        // The calls come in the order web link, mail, folder.
        QCOMPARE(desktop.calls.size(), 3);
        QCOMPARE(int(boxes.boxes.size()), 3);
        for (int i = 0; i < 3; ++i) {
            // section takes everything after the first space, so a target with spaces stays whole.
            QString target = desktop.calls[i].section(' ', 1);
            // A file shown in its folder: it is the folder that could not be opened.
            if (desktop.calls[i].startsWith(QLatin1String("ShowInFolder ")))
                target = QFileInfo(target).absolutePath();
            QVERIFY2(boxes.boxes[i].text.contains('"' + target + '"'),
                     qPrintable(boxes.boxes[i].text));
            QCOMPARE(boxes.boxes[i].icon, MsgIcon::Error);
        }
        desktop.answer = true;
        boxes.Clear();
        frmMain->mOnWebClick();
        QVERIFY(boxes.boxes.empty());
    }

    void trayMenuNamesTheNextAction() {
        // The caption follows TrayIconTag on every popup: 1 gives Show, 0 gives Hide.
        frmMain->TrayIconTag = 1;
        frmMain->AdvPopupMenuTrayPopup();
        QCOMPARE(frmMain->pTrShow->text(), QString("Show Sonivale"));
        frmMain->TrayIconTag = 0;
        frmMain->AdvPopupMenuTrayPopup();
        QCOMPARE(frmMain->pTrShow->text(), QString("Hide Sonivale"));
    }

    // Under a modal window (a run's) the tray menu adds no files and does not end the program;
    // its other entries stay.
    void trayMenuUnderAModalWindow() {
        const QList<QAction*> held = {frmMain->pTrAddFiles, frmMain->pTrAddFolder,
                                      frmMain->pTrExit};
        // While a modal window is shown the popup disables the three held entries; once it is
        // hidden the next popup enables them again, so the state is worked out on each popup.
        QDialog modal;
        modal.setModal(true);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        frmMain->AdvPopupMenuTrayPopup();
        for (const QAction* a : held)
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        QVERIFY(frmMain->pTrShow->isEnabled());
        modal.hide();
        frmMain->AdvPopupMenuTrayPopup();
        for (const QAction* a : held)
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    }

    // Without a system tray the window only minimises, so it stays reachable.
    void minimiseWithoutTrayKeepsWindow() {
        // The test has meaning only where no system tray exists.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("a system tray is available here");
        frmMain->show();
        frmMain->TrayIconMinimize();
        // The tag stays 0 and the window stays visible instead of going to the tray.
        QCOMPARE(frmMain->TrayIconTag, 0);
        QVERIFY(frmMain->isVisible());
        frmMain->hide();
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
