/*
 * Drives the rip-CD window against fake drives with known tables of contents, and checks what it
 * shows: the drive list, the track grid with its ticks and durations, the status line, the buttons
 * and the polling of the tray. Each test first puts its fake drives in place with a DrivesInPlace
 * that lasts for its scope, then shows the form and checks its state straight away. init builds a
 * fresh ProgramUnderTest before each test, and cleanup closes the form before dropping it. Message
 * boxes are captured by a MessageBoxRecorder, so their number, texts and icons can be checked.
 */
#include "FakeCdDrive.h"
#include "cd/RipCD.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A disc of tracks of the given lengths from sector 0; `data` marks data tracks.
std::shared_ptr<FakeCdDrive> Disc(const std::vector<int32_t>& lengths,
                                  const std::vector<bool>& data = {},
                                  const std::string& path = "/dev/fake0") {
    std::vector<FakeTrack> tracks;
    // Tracks are laid end to end: each starts where the previous one ended, and the final sum
    // becomes the lead-out. For lengths {300, 300, 900} the starts are 0, 300 and 600, and the
    // lead-out is 1500.
    int32_t lsn = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        // The flag is true for audio. A track with no entry in data counts as audio, so the
        // default empty vector gives an all-audio disc.
        tracks.push_back({lsn, !(i < data.size() && data[i])});
        lsn += lengths[i];
    }
    // The drive info fields make up the combo text checked in the first test, "FAKE CD-ROM 1.0
    // (/dev/fake0)".
    return std::make_shared<FakeCdDrive>(MakeToc(tracks, lsn),
                                         CdDriveInfo{path, "FAKE", "CD-ROM", "1.0"});
}

// Twelve tracks: the first two 4:00.00 and 2:59.33 long, the rest 2 s each.
std::vector<int32_t> TwelveTracks() {
    // Lengths are in sectors at 75 per second. 18000 is 240 s, and 13458 is 179 s plus 33 sectors,
    // shown as 2:59.33, where the part after the dot counts sectors.
    std::vector<int32_t> lengths{18000, 13458};
    // resize pads the list to twelve with 150-sector tracks. The disc totals 18000 + 13458 + 10 ×
    // 150 = 32958 sectors, which is 439 whole seconds: the 0:07:19 of the all-rows summary.
    lengths.resize(12, 150);
    return lengths;
}

// The drives in place of the machine's for the scope.
struct DrivesInPlace {
    // Replaces the machine's drive list for the scope. The destructor sets an empty list, so no
    // later test sees these drives.
    explicit DrivesInPlace(std::vector<std::shared_ptr<CdDrive>> drives) {
        SetCdDrivesForTesting(std::move(drives));
    }
    ~DrivesInPlace() { SetCdDrivesForTesting({}); }
};

} // namespace

class TestRipCD : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;

    // A missing item gives an empty string, so checks for an empty cell pass whether the item is
    // absent or blank.
    static QString Cell(int row, int col) {
        const QTableWidgetItem* item = frmRipCD->sg->item(row, col);
        return item ? item->text() : QString();
    }

    // Clears the selection first, so calls do not add up. Each index is selected with the Rows
    // flag, so whole rows count as selected.
    static void SelectRows(std::initializer_list<int> rows) {
        frmRipCD->sg->clearSelection();
        for (int row : rows)
            frmRipCD->sg->selectionModel()->select(frmRipCD->sg->model()->index(row, 0),
                                                   QItemSelectionModel::Select |
                                                       QItemSelectionModel::Rows);
    }

    static QString NoDisc() { return "<b>Please, insert valid CD-Disc into drive</b>"; }

private slots:
    void init() { program = std::make_unique<ProgramUnderTest>(); }
    void cleanup() {
        // The form is closed only when it exists, and before program.reset().
        if (frmRipCD)
            frmRipCD->close();
        program.reset();
    }

    void twelveTracksGiveTwelveTickedRows() {
        DrivesInPlace drives({Disc(TwelveTracks())});
        frmRipCD->show();
        QCOMPARE(frmRipCD->cbDrive->count(), 1);
        QCOMPARE(frmRipCD->cbDrive->currentText(), QString("FAKE CD-ROM 1.0 (/dev/fake0)"));
        QCOMPARE(frmRipCD->sg->rowCount(), 12);
        QCOMPARE(frmRipCD->sg->columnCount(), 8);
        for (int row = 0; row < 12; ++row) {
            QVERIFY(frmRipCD->IsRowTicked(row));
            // File names are zero-padded to two digits: row 0 gives Track01.cda and row 11 gives
            // Track12.cda.
            QCOMPARE(Cell(row, TfrmRipCD::colFile),
                     QString("Track%1.cda").arg(row + 1, 2, 10, QChar('0')));
            // The loop takes the artist to genre columns as consecutive values of the column enum.
            for (int col = TfrmRipCD::colArtist; col <= TfrmRipCD::colGenre; ++col)
                QCOMPARE(Cell(row, col), QString());
        }
        QVERIFY(!frmRipCD->sg->item(0, TfrmRipCD::colFile)->icon().isNull());
        QCOMPARE(Cell(0, TfrmRipCD::colDuration), QString("4:00.00"));
        QCOMPARE(Cell(1, TfrmRipCD::colDuration), QString("2:59.33"));
        QCOMPARE(Cell(11, TfrmRipCD::colDuration), QString("0:02.00"));
        // With a disc read, ripping and album lookup are on at once, while title lookup and
        // renaming start off.
        QVERIFY(frmRipCD->btnRipCD->isEnabled());
        QVERIFY(frmRipCD->btnGetAlbums->isEnabled());
        QVERIFY(!frmRipCD->btnGetTitles->isEnabled());
        QVERIFY(!frmRipCD->cbRenameFiles->isEnabled());
        QVERIFY(frmRipCD->StatusText().startsWith("CD-Disc OK. Click on 'Rip CD'"));
        // Polling of the tray starts once the form is shown, every 1500 ms.
        QVERIFY(frmRipCD->TimerCheck->isActive());
        QCOMPARE(frmRipCD->TimerCheck->interval(), 1500);
        QCOMPARE(frmRipCD->lblAlbums->text(), QString("Albums [0]:"));
    }

    // The first drive holding a disc is chosen; an empty tray before it is passed over.
    void firstDriveWithDiscIsChosen() {
        auto empty = Disc({300}, {}, "/dev/fake0");
        // The empty drive comes first in the list, so the choice has to skip it.
        empty->SetTrayEmpty(true);
        auto full = Disc({300, 450}, {}, "/dev/fake1");
        DrivesInPlace drives({empty, full});
        frmRipCD->show();
        QCOMPARE(frmRipCD->cbDrive->count(), 2);
        // Index 1 is the second drive, and the grid shows its two tracks.
        QCOMPARE(frmRipCD->cbDrive->currentIndex(), 1);
        QCOMPARE(frmRipCD->sg->rowCount(), 2);
    }

    void noDriveWarnsAndDisablesRipping() {
        MessageBoxRecorder boxes;
        DrivesInPlace drives({});
        frmRipCD->show();
        QCOMPARE(frmRipCD->cbDrive->currentText(), QString("No CD-Rom-Drives found!"));
        // Exactly one box, a warning, and its text is the same as the one shown in the drive
        // combo.
        QCOMPARE(boxes.Texts(), QStringList{"No CD-Rom-Drives found!"});
        QCOMPARE(boxes.boxes.front().icon, MsgIcon::Warning);
        QVERIFY(!frmRipCD->btnRipCD->isEnabled());
        QVERIFY(!frmRipCD->btnGetAlbums->isEnabled());
        QCOMPARE(frmRipCD->sg->rowCount(), 0);
    }

    void dataTrackIsListedButNotRipped() {
        auto disc = Disc({300, 300, 900}, {false, false, true});
        DrivesInPlace drives({disc});
        frmRipCD->show();
        QCOMPARE(frmRipCD->sg->rowCount(), 3);
        QVERIFY(frmRipCD->IsRowTicked(1));
        // The data track is listed in the grid but starts unticked.
        QVERIFY(!frmRipCD->IsRowTicked(2));
        SelectRows({0, 1, 2});
        // Inverting over rows 0–2 unticks the two audio rows but does not tick the data row.
        frmRipCD->pInvertSelItemsClick();
        QVERIFY(!frmRipCD->IsRowTicked(0));
        QVERIFY(!frmRipCD->IsRowTicked(2));
        // Enabling ticks row 0 again, yet the data row stays unticked: neither invert nor enable
        // ticks a data track.
        frmRipCD->pEnableSelItemsClick();
        QVERIFY(frmRipCD->IsRowTicked(0));
        QVERIFY(!frmRipCD->IsRowTicked(2));
    }

    void selectionSummary_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("status");
        // Two rows: 18000 + 13458 = 31458 sectors, which is 419.44 s, shown as 0:06:59, so the
        // fraction of a second is dropped. A single row reads "1 item", with no "of 12".
        QTest::newRow("two") << QList<int>{0, 1} << "2 of 12 items selected (0:06:59 total length)";
        QTest::newRow("one") << QList<int>{1} << "1 item selected (0:02:59 total length)";
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
                             << "12 of 12 items selected (0:07:19 total length)";
    }

    void selectionSummary() {
        QFETCH(QList<int>, rows);
        QFETCH(QString, status);
        DrivesInPlace drives({Disc(TwelveTracks())});
        frmRipCD->show();
        frmRipCD->sg->clearSelection();
        // The same selection as SelectRows makes, written out in place.
        for (int row : rows)
            frmRipCD->sg->selectionModel()->select(frmRipCD->sg->model()->index(row, 0),
                                                   QItemSelectionModel::Select |
                                                       QItemSelectionModel::Rows);
        QCOMPARE(frmRipCD->StatusText(), status);
    }

    void popupCommandsAndKeys() {
        DrivesInPlace drives({Disc(TwelveTracks())});
        frmRipCD->show();
        SelectRows({2, 3});
        frmRipCD->pDisableSelItemsClick();
        QVERIFY(!frmRipCD->IsRowTicked(2));
        QVERIFY(!frmRipCD->IsRowTicked(3));
        QVERIFY(frmRipCD->IsRowTicked(4));
        // Ctrl+A on the grid selects every row; Ctrl+I inverts their ticks.
        frmRipCD->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frmRipCD));
        frmRipCD->sg->setFocus();
        QTest::keyClick(frmRipCD->sg, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(frmRipCD->sg->selectionModel()->selectedRows().size(), 12);
        QCOMPARE(frmRipCD->StatusText(), QString("12 of 12 items selected (0:07:19 total length)"));
        QTest::keyClick(frmRipCD->sg, Qt::Key_I, Qt::ControlModifier);
        QVERIFY(frmRipCD->IsRowTicked(2));
        QVERIFY(!frmRipCD->IsRowTicked(0));
        QVERIFY(!frmRipCD->IsRowTicked(11));
    }

    // Polling: a disc taken out empties the grid; another disc put in is read once its ID
    // differs; the same disc is not read again.
    void pollingFollowsTheTray() {
        MessageBoxRecorder boxes;
        auto disc = Disc(TwelveTracks());
        DrivesInPlace drives({disc});
        frmRipCD->show();
        frmRipCD->sg->item(0, TfrmRipCD::colTick)->setCheckState(Qt::Unchecked);
        // A poll with the same disc still in leaves the grid as it is, so the untick made by hand
        // survives.
        frmRipCD->TimerCheckTimer();
        QVERIFY(!frmRipCD->IsRowTicked(0)); // not re-read

        disc->SetTrayEmpty(true);
        frmRipCD->TimerCheckTimer();
        QCOMPARE(frmRipCD->sg->rowCount(), 0);
        QCOMPARE(frmRipCD->StatusText(), NoDisc());
        // The last disc ID becomes "-", so any disc read after this counts as a new one.
        QCOMPARE(frmRipCD->LastDiscId, QString("-"));
        QVERIFY(!frmRipCD->btnRipCD->isEnabled());

        // This table of contents differs from the twelve-track one, so its ID differs and the next
        // poll reads it.
        disc->ChangeDisc(MakeToc({{0, true}, {600, true}, {1200, true}}, 1800));
        frmRipCD->TimerCheckTimer();
        QCOMPARE(frmRipCD->sg->rowCount(), 3);
        QVERIFY(frmRipCD->btnRipCD->isEnabled());
        // Polling shows no message box, not even for the empty tray.
        QVERIFY(boxes.boxes.empty());
    }

    void refreshWithoutDiscWarns() {
        MessageBoxRecorder boxes;
        auto disc = Disc(TwelveTracks());
        DrivesInPlace drives({disc});
        frmRipCD->show();
        disc->SetTrayEmpty(true);
        // Refresh, unlike polling, reports the empty tray in a box.
        frmRipCD->btnRefresh->click();
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QVERIFY(boxes.Texts().front().startsWith("Error reading TOC"));
        QCOMPARE(frmRipCD->StatusText(), NoDisc());
        QVERIFY(!frmRipCD->btnGetAlbums->isEnabled());
        // The no-disc text stays: selecting nothing has nothing to sum.
        frmRipCD->sgSelectionChanged();
        QCOMPARE(frmRipCD->StatusText(), NoDisc());
    }

    void formatList() {
        DrivesInPlace drives({Disc(TwelveTracks())});
        frmRipCD->show();
        QCOMPARE(frmRipCD->cbFormatSel->count(), 11);
        QCOMPARE(frmRipCD->cbFormatSel->currentText(), QString("WAV"));
        QVERIFY(!frmRipCD->btnOutFormatOptions->isEnabled());
        // Format index 0 has options, while WAV and index 8 (TTA) have none.
        frmRipCD->cbFormatSel->setCurrentIndex(0);
        QVERIFY(frmRipCD->btnOutFormatOptions->isEnabled());
        frmRipCD->cbFormatSel->setCurrentIndex(8); // TTA
        QVERIFY(!frmRipCD->btnOutFormatOptions->isEnabled());
    }

    void outputFolderChecks_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Please, specify folder for output files";
        QTest::newRow("two levels") << "missing/deeper"
                                    << "Cannot create new folder for output files";
    }

    void outputFolderChecks() {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QTemporaryDir dir;
        MessageBoxRecorder boxes;
        DrivesInPlace drives({Disc(TwelveTracks())});
        frmRipCD->show();
        // The empty case passes the empty string as it is. Otherwise the path goes under the
        // temporary folder, where "missing" does not exist, so "deeper" has no parent.
        frmRipCD->edOutDir->setText(folder.isEmpty() ? folder : dir.filePath(folder));
        frmRipCD->btnRipCD->click();
        QCOMPARE(boxes.Texts(), QStringList{message});
        // The failing folder field is marked with a light red base colour, and the window stays
        // open.
        QCOMPARE(frmRipCD->edOutDir->palette().color(QPalette::Base), QColor(255, 217, 218));
        QVERIFY(frmRipCD->isVisible());
        // Typing a folder takes the mark away.
        frmRipCD->edOutDir->setText(dir.path());
        QVERIFY(frmRipCD->edOutDir->palette().color(QPalette::Base) != QColor(255, 217, 218));
    }

    // With nothing ticked there is nothing to rip: Rip CD is disabled, and says so when pressed
    // all the same; no folder is made. The whole disc as one track needs no tick.
    void nothingTicked() {
        QTemporaryDir dir;
        MessageBoxRecorder boxes;
        DrivesInPlace drives({Disc(TwelveTracks())});
        frmRipCD->show();
        // This folder does not exist yet, so its absence afterwards shows that pressing Rip CD
        // made nothing.
        const QString folder = dir.filePath("new");
        frmRipCD->edOutDir->setText(folder);
        SelectRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        frmRipCD->pDisableSelItemsClick();
        QVERIFY(!frmRipCD->btnRipCD->isEnabled());
        // The slot is called directly, because clicking a disabled button does nothing.
        frmRipCD->btnRipCDClick();
        QCOMPARE(frmRipCD->StatusText(), QString("No track is ticked: tick the tracks to rip"));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(boxes.boxes.empty());
        // Ripping the whole disc as one track enables the button with nothing ticked. After
        // unchecking that box, ticking a single row enables it again.
        frmRipCD->cbRipOneTrack->setChecked(true);
        QVERIFY(frmRipCD->btnRipCD->isEnabled());
        frmRipCD->cbRipOneTrack->setChecked(false);
        frmRipCD->sg->item(3, TfrmRipCD::colTick)->setCheckState(Qt::Checked);
        QVERIFY(frmRipCD->btnRipCD->isEnabled());
    }

    // A status wider than the window is shortened at its end, the whole of it in the tool tip:
    // the window keeps its width, and a short status after it shows whole.
    void longStatusKeepsTheWidth_data() {
        QTest::addColumn<bool>("bold");
        QTest::newRow("plain") << false;
        QTest::newRow("bold") << true;
    }
    void longStatusKeepsTheWidth() {
        QFETCH(bool, bold);
        DrivesInPlace drives({Disc(TwelveTracks())});
        frmRipCD->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmRipCD));
        const int width = frmRipCD->width();
        // Over 300 characters, far wider than the window.
        const QString words = "The server's reply is not a CDDB reply (" + QString(300, 'x') + ")";
        const QString status = bold ? "<b>" + words + "</b>" : words;
        frmRipCD->ShowStatus(status);
        // A short wait lets pending layout and resize events run before the width is compared.
        QTest::qWait(50);
        QCOMPARE(frmRipCD->width(), width);
        // StatusText gives the full status, not the shortened text of the label.
        QCOMPARE(frmRipCD->StatusText(), status);
        const QString shown = frmRipCD->lblStatus->text();
        // The shown text is cut with an ellipsis (U+2026) but keeps its start, and in the bold
        // case it keeps the opening <b>.
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.startsWith(bold ? "<b>The server" : "The"),
                 qPrintable(shown));
        QCOMPARE(shown.startsWith("<b>"), bold);
        // The tool tip holds the whole words without the bold tags, HTML-escaped.
        QCOMPARE(frmRipCD->lblStatus->toolTip(), words.toHtmlEscaped());
        QVERIFY(frmRipCD->lblStatus->width() <= frmRipCD->width());

        frmRipCD->ShowStatus("Entry read");
        QTest::qWait(50);
        QCOMPARE(frmRipCD->width(), width);
        QCOMPARE(frmRipCD->lblStatus->text(), QString("Entry read"));
        // A status that fits clears the tool tip.
        QCOMPARE(frmRipCD->lblStatus->toolTip(), QString());
    }

    // Filling from a read entry goes by track: rows past the entry keep their texts.
    void rowsFromEntry() {
        DrivesInPlace drives({Disc(TwelveTracks())});
        frmRipCD->show();
        // Two entries for a twelve-row grid. They share everything except the title.
        std::vector<RipRowTexts> rows(2, {"Some Artist", "", "Some Album", "1999", "Rock"});
        rows[0].title = "First";
        rows[1].title = "Second";
        frmRipCD->FillRowsFromEntry(rows);
        QCOMPARE(Cell(0, TfrmRipCD::colTitle), QString("First"));
        QCOMPARE(Cell(1, TfrmRipCD::colTitle), QString("Second"));
        QCOMPARE(Cell(1, TfrmRipCD::colArtist), QString("Some Artist"));
        QCOMPARE(Cell(1, TfrmRipCD::colYear), QString("1999"));
        // Row 2 lies past the entry and keeps its earlier text, which is empty here.
        QCOMPARE(Cell(2, TfrmRipCD::colTitle), QString());
    }
};

// QTEST_MAIN builds the application object that the widgets need.
QTEST_MAIN(TestRipCD)
#include "tst_ripcd.moc"
