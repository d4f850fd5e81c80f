/*
 * Tests the list file: encoding the main window's grid, saving it and loading it back, reading
 * files laid out by the sibling program, and refusing files that are not lists. init empties the
 * list before every test, so each test builds its rows with FillList and reads them back through
 * Cell and Ticked. A MessageBoxRecorder set up in a test captures the boxes a load would show, so
 * a refusal is checked by its text and the list is checked to be unchanged. The program under test
 * is made once in initTestCase and destroyed in cleanupTestCase, and every file written goes into
 * the temporary folder.
 */
#include "AppTestSupport.h"
#include "app/ListFile.h"
#include "app/Main.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A cell with no item reads as an empty string, so a column a file never filled compares equal to
// "" (as the expected durations in sharedFiles do) instead of dereferencing null.
QString Cell(int row, int col) {
    const QTableWidgetItem* item = frmMain->sg->item(row, col);
    return item ? item->text() : QString();
}

// The tick is read through the main window, not from the item's check state.
bool Ticked(int row) {
    return frmMain->IsRowTicked(row);
}

} // namespace

class TestListFile : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    // The folder lives as long as the test object, so every file written during the run stays
    // until the object is destroyed.
    QTemporaryDir tmp;

    // Every call writes the same name, list.lst; WriteOnly truncates, so each call replaces what
    // the previous one wrote. The QFile closes when it goes out of scope, before the caller loads
    // the path.
    QString WriteFile(const QByteArray& bytes) {
        const QString path = tmp.filePath("list.lst");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    void initTestCase() { program = std::make_unique<ProgramUnderTest>(); }
    void cleanupTestCase() { program.reset(); }
    // Runs before every test function, so rows left by one test never reach the next.
    void init() { FillList({}); }

    // The empty list: its counts, the column widths and the header cells, nothing more. The
    // widths are the list's own (they fit the header font).
    void emptyListBytes() {
        // One "cw <column>,<width>" line for each of the eight columns, taken from the live list,
        // so the expected bytes follow whatever widths the header font gives.
        QByteArray widths;
        for (int c = 0; c < 8; ++c)
            widths += "cw " + QByteArray::number(c) + "," +
                      QByteArray::number(frmMain->sg->columnWidth(c)) + "\r\n";
        // The counts line comes first, then the widths, then one "column,0,text" line for each
        // header cell; the lines end in CR LF.
        const QByteArray expected = "8,2\r\n" + widths +
                                    "0,0,#\r\n1,0,File Name\r\n2,0,File Folder\r\n3,0,Duration\r\n"
                                    "4,0,Size (MB)\r\n5,0,BitRate\r\n6,0,SampleRate\r\n"
                                    "7,0,Channel\r\n";
        // The bytes must match exactly, line ends included.
        QCOMPARE(EncodeListFile(GridOfList(frmMain->sg)), expected);
    }

    void savedListLoadsBackTickedInOrder() {
        // A third field of false leaves a row unticked; after the load with true every row comes
        // back ticked, in the saved order, and its name cell carries an icon, unlike the loads
        // with false in sharedFiles.
        FillList({{"/music/", "b.mp3", false}, {"/music/a/", "a.flac"}, {"/m/", "c.ogg", false}});
        const QString path = tmp.filePath("saved.lst");
        QVERIFY(SaveListFile(frmMain->sg, path));
        FillList({});
        QVERIFY(LoadListFile(*frmMain, path, true));
        QCOMPARE(frmMain->sg->rowCount(), 3);
        const QStringList names{"b.mp3", "a.flac", "c.ogg"};
        const QStringList folders{"/music/", "/music/a/", "/m/"};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(Cell(row, colName), names[row]);
            QCOMPARE(Cell(row, colFolder), folders[row]);
            QVERIFY(Ticked(row));
            QVERIFY(!frmMain->sg->item(row, colName)->icon().isNull());
        }
    }

    // Files the sibling program writes: counts, widths and cells as it lays them out.
    void sharedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        // A row of the file with no file name of a converted format is not counted here.
        QTest::addColumn<QStringList>("names"); // the rows that come in, by file name
        QTest::addColumn<QString>("duration");  // of the first row
        // The "cw" width and the row-0 header cell are taken in without becoming rows; rows 1 and
        // 2 become list rows, and only row 1 has a duration.
        QTest::addRow("8,3 with two rows")
            << QByteArray("8,3\r\ncw 0,20\r\n0,0,#\r\n1,0,File Name\r\n"
                          "0,1,1.\r\n1,1,one.mp3\r\n2,1,/m/\r\n3,1,3:25\r\n"
                          "1,2,two.wav\r\n2,2,/m/\r\n")
            << QStringList{"one.mp3", "two.wav"} << "3:25";
        // A cell for column 9 of an 8-column file is dropped, and the rest of its row still loads.
        QTest::addRow("column 9 of 8 ignored")
            << QByteArray("8,2\r\n1,1,one.mp3\r\n2,1,/m/\r\n9,1,x\r\n") << QStringList{"one.mp3"}
            << "";
        // A file that declares 12 columns still loads into the 8 columns of the list; its cells
        // for columns 8 and 10 are dropped.
        QTest::addRow("cells beyond the grid's columns ignored")
            << QByteArray("12,2\r\n1,1,one.mp3\r\n2,1,/m/\r\n10,1,x\r\n8,1,y\r\n")
            << QStringList{"one.mp3"} << "";
        // The declared count is larger than the lines that follow, yet only the rows present
        // arrive; 2000000000 still fits a 32-bit int, unlike the count refused as too large below.
        QTest::addRow("a row count beyond the lines present")
            << QByteArray("8,2000000000\r\n1,1,one.mp3\r\n2,1,/m/\r\n") << QStringList{"one.mp3"}
            << "";
        // Bare LF line ends are accepted. notes.txt and the name "c" without an extension are left
        // out, while b.OGG stays, so the extension matches in any letter case.
        QTest::addRow("rows of files not converted left out")
            << QByteArray("8,4\n1,1,notes.txt\n2,1,/m/\n1,2,b.OGG\n2,2,/m/\n1,3,c\n")
            << QStringList{"b.OGG"} << "";
        // A column that is not a number, a negative row and a line with no text are each skipped;
        // good.mp3, on row 2 of the file, becomes the first row.
        QTest::addRow("lines with bad numbers ignored")
            << QByteArray("8,3\r\nx,1,bad.mp3\r\n1,-1,bad.mp3\r\n1,1\r\n1,2,good.mp3\r\n")
            << QStringList{"good.mp3"} << "";
        // The single byte 0xE9 is not valid UTF-8 on its own; the load is expected to read it as
        // Windows-1252 and give é.
        QTest::addRow("Windows-1252 text") << QByteArray("8,2\r\n1,1,caf\xe9.mp3\r\n2,1,/m/\r\n")
                                           << QStringList{QString::fromUtf8("café.mp3")} << "";
    }
    void sharedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, names);
        QFETCH(QString, duration);
        // The recorder must stay empty: a file that loads shows no box at all.
        MessageBoxRecorder boxes;
        QVERIFY(LoadListFile(*frmMain, WriteFile(bytes), false));
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(frmMain->sg->rowCount(), int(names.size()));
        for (int row = 0; row < names.size(); ++row) {
            QCOMPARE(Cell(row, colName), names[row]);
            // The number column is renumbered from 1 with a trailing dot, whatever the file held
            // there.
            QCOMPARE(Cell(row, colNumber), QString::number(row + 1) + '.');
            QVERIFY(Ticked(row));
            QVERIFY(frmMain->sg->item(row, colName)->icon().isNull());
        }
        QCOMPARE(Cell(0, colDuration), duration);
        QCOMPARE(frmMain->sg->columnCount(), 8);
    }

    void notAListIsRefusedAndKeepsTheList_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no columns") << QByteArray("0,5\r\n1,1,a.mp3\r\n");
        QTest::newRow("no rows") << QByteArray("8,0\r\n");
        QTest::newRow("negative") << QByteArray("-8,3\r\n");
        QTest::newRow("not numbers") << QByteArray("eight,three\r\n1,1,a.mp3\r\n");
        // The row count is beyond the range of a 32-bit int.
        QTest::newRow("too large") << QByteArray("8,99999999999999\r\n");
        QTest::newRow("empty file") << QByteArray();
        // With no counts a file is a list only when some line of it is a list's.
        QTest::newRow("text note") << QByteArray("\r\nShopping: milk, bread\r\nCall Monday\r\n");
    }
    // Each case starts from one row, which a refused load must leave in place.
    void notAListIsRefusedAndKeepsTheList() {
        QFETCH(QByteArray, bytes);
        FillList({{"/m/", "kept.mp3"}});
        MessageBoxRecorder boxes;
        const QString path = WriteFile(bytes);
        QVERIFY(!LoadListFile(*frmMain, path, false));
        // Exactly one box, with the path appended to the fixed message.
        QCOMPARE(boxes.Texts(), QStringList{"File contains no data or corrupt file " + path});
        QCOMPARE(frmMain->sg->rowCount(), 1);
        QCOMPARE(Cell(0, colName), QString("kept.mp3"));
    }

    void missingFileIsReported() {
        MessageBoxRecorder boxes;
        // No box text is fixed here, only that it names the path; the list stays as empty as init
        // left it.
        QVERIFY(!LoadListFile(*frmMain, tmp.filePath("none.lst"), false));
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QVERIFY(boxes.boxes[0].text.contains(tmp.filePath("none.lst")));
        QVERIFY(frmMain->ListIsEmpty());
    }

    void lineBreaksInCellsRoundTrip_data() {
        QTest::addColumn<QString>("name");
        // A break inside a cell must come back in the same form, so CR LF, LF alone and CR alone
        // are each checked.
        QTest::newRow("CR LF") << "a\r\nb.mp3";
        QTest::newRow("LF only") << "a\nb.mp3";
        QTest::newRow("CR only") << "a\rb.mp3";
    }
    void lineBreaksInCellsRoundTrip() {
        QFETCH(QString, name);
        FillList({{"/m/", name}, {"/m/", "next.mp3"}});
        const QByteArray bytes = EncodeListFile(GridOfList(frmMain->sg));
        // The name cell still starts its own "column,row,text" line.
        QVERIFY(bytes.contains("1,1,a"));
        // Counts, widths, header cells and three cells a row: no cell breaks its line.
        QCOMPARE(bytes.count('\n'), 1 + 8 + 8 + 3 + 3);
        FillList({});
        QVERIFY(LoadListFile(*frmMain, WriteFile(bytes), false));
        // The name comes back with its original break.
        QCOMPARE(Cell(0, colName), name);
        QCOMPARE(Cell(1, colName), QString("next.mp3"));
    }
};

QTEST_MAIN(TestListFile)
#include "tst_listfile.moc"
