/*
 * Drives the main window's file list through its own methods and checks the rows, the summary and
 * the button states. initTestCase encodes real wav, mp3, flac and ogg files with sox, lame, flac
 * and oggenc. Make copies the one matching a file's extension to wherever a slot needs it. One
 * ProgramUnderTest serves every slot, and init empties the list before each one. The recorders
 * note the message boxes and desktop calls a slot causes, and ModalCloser notes the dialogs shown.
 */
#include "AppTestSupport.h"
#include "app/Main.h"
#include "app/SearchFooter.h"
#include "app/StreamInfo.h"
#include "cd/RipCD.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

namespace {

// QTableView makes sizeHintForColumn protected. Calling it through the public base class still
// reaches the table's override by virtual dispatch.
int ContentWidth(const QTableWidget* grid, int col) {
    return static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(col);
}

QTableWidget* Grid() {
    return frmMain->sg;
}

QString CellText(int row, int col) {
    const QTableWidgetItem* item = Grid()->item(row, col);
    // Rows never filled, such as the placeholder row, have no items, so this gives empty text
    // instead of going through a null pointer.
    return item ? item->text() : QString();
}

QStringList ListedPaths() {
    QStringList paths;
    // The placeholder row has no file behind it, so an empty list gives no paths at all rather
    // than one.
    if (frmMain->ListIsEmpty())
        return paths;
    for (int row = 0; row < Grid()->rowCount(); ++row)
        paths << frmMain->RowFullPath(row);
    return paths;
}

void SelectRows(int top, int bottom) {
    Grid()->clearSelection();
    // The range runs from column 0 to colChannel in each row.
    Grid()->setRangeSelected(QTableWidgetSelectionRange(top, 0, bottom, colChannel), true);
}

QString Summary() {
    return frmMain->StatusPanel0->text();
}

bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // True only when the tool finished within 30 s, did not crash and exited 0. A tool that is not
    // installed never starts and gives false.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Sets the duration and size cells of the listed rows, as the readers would.
void SetStreamCells(const QStringList& durations, const QStringList& sizes) {
    // durations sets the row count. A missing size becomes an empty cell through value().
    for (int row = 0; row < durations.size(); ++row) {
        Grid()->setItem(row, colDuration, new QTableWidgetItem(durations[row]));
        Grid()->setItem(row, colSize, new QTableWidgetItem(sizes.value(row)));
    }
}

} // namespace

class TestFileList : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    // Held by pointer because it is created in initTestCase, below a home folder made there.
    std::unique_ptr<QTemporaryDir> tmp;
    // Filled once in initTestCase, with lower-case keys.
    QMap<QString, QByteArray> sources; // extension -> a real file of that format

    // A real audio file at `relative` (below the test folder), a copy of the source file of its
    // extension; other extensions get a few bytes.
    QString Make(const QString& relative) {
        const QString path = tmp->filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        // The suffix is lower-cased, so "SONG.MP3" gets the mp3 content. Suffixes without a
        // source, such as "txt" or "cda", get plain bytes.
        const QByteArray content =
            sources.value(QFileInfo(path).suffix().toLower(), QByteArray("not audio"));
        QFile f(path);
        // An empty path means the copy failed. Slots check for that with isEmpty.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return QString();
        return path;
    }

    static QByteArray Contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString Dir(const QString& relative) {
        const QString path = tmp->filePath(relative);
        QDir().mkpath(path);
        return path;
    }

    // The kernel's watches this program holds on `folder` (every file dialog's model watches
    // through one of its own).
    static int WatchesOn(const QString& folder) {
        struct stat st;
        // -1 when the folder cannot be examined, so that case differs from zero watches.
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            return -1;
        // Each watch in an inotify descriptor's fdinfo carries "ino:" and the inode in hex. The
        // trailing space keeps inode 0x1a from also counting "ino:1ab".
        const QString inode = "ino:" + QString::number(qulonglong(st.st_ino), 16) + ' ';
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
            // Only descriptors whose link target names inotify hold watches. Others are skipped.
            if (!QFile::symLinkTarget(fds.filePath(fd)).contains("inotify"))
                continue;
            QFile info("/proc/self/fdinfo/" + fd);
            if (info.open(QIODevice::ReadOnly))
                count += int(info.readAll().count(inode.toLatin1()));
        }
        return count;
    }

private slots:
    void initTestCase() {
        // Below the test's own home, so that the Trash is on the same file system.
        QDir().mkpath(QDir::homePath());
        tmp = std::make_unique<QTemporaryDir>(QDir::homePath() + "/filelist-XXXXXX");
        QVERIFY(tmp->isValid());
        const QString wav = tmp->filePath("src/tone.wav");
        QDir().mkpath(tmp->filePath("src"));
        // One second of 8000 Hz mono 16-bit samples is 16,000 bytes of data, plus a 44-byte
        // header: the 16,044 bytes that addFilesWritesRows relies on.
        QVERIFY(Run("sox",
                    {"-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "440"}));
        sources["wav"] = Contents(wav);
        const QString mp3 = tmp->filePath("src/tone.mp3");
        // The other formats are encoded from that wav. If any encoder is missing, the whole case
        // fails here.
        QVERIFY(Run("lame", {"--quiet", wav, mp3}));
        sources["mp3"] = Contents(mp3);
        const QString flac = tmp->filePath("src/tone.flac");
        QVERIFY(Run("flac", {"--silent", "-f", "-o", flac, wav}));
        sources["flac"] = Contents(flac);
        const QString ogg = tmp->filePath("src/tone.ogg");
        QVERIFY(Run("oggenc", {"--quiet", "-o", ogg, wav}));
        sources["ogg"] = Contents(ogg);

        // An empty Trash means a file left by an earlier run cannot pass for the one
        // deleteMovesFilesToTrash expects.
        QDir(DataHomeFolder() + "/Trash").removeRecursively();

        program = std::make_unique<ProgramUnderTest>();
        QVERIFY(frmMain);
    }

    void cleanupTestCase() { program.reset(); }

    // Every slot starts from the empty list, which is the single placeholder row.
    void init() { FillList({}); }

    // An empty list is one row without cells or box; the first added file takes it.
    void placeholderRowIsReused() {
        QCOMPARE(Grid()->rowCount(), 1);
        QVERIFY(frmMain->ListIsEmpty());
        QVERIFY(!Grid()->item(0, colNumber));
        // Called directly so the summary is computed for the placeholder row, with nothing
        // selected.
        frmMain->sgSelectionChanged(0, 0, 0, 0);
        QCOMPARE(Summary(), QString("0 items selected"));
        QVERIFY(!frmMain->gbtnConvert->isEnabled());
        QVERIFY(!frmMain->gbtnClear->isEnabled());

        const QString a = Make("place/a.mp3");
        frmMain->AddFiles({a});
        // The row count stays 1: the placeholder becomes the first file's row.
        QCOMPARE(Grid()->rowCount(), 1);
        QCOMPARE(CellText(0, colNumber), QString("1."));
        QCOMPARE(ListedPaths(), QStringList{a});
    }

    void addFilesWritesRows() {
        MessageBoxRecorder boxes;
        const QString a = Make("add/a.mp3");
        const QString b = Make("add/B.wav");
        const QString upper = Make("add/SONG.MP3");
        const QString flac = Make("add/c.flac");
        const QString text = Make("add/notes.txt");
        const QString folderLikeFile = Dir("add/folder.mp3");
        const QString missing = tmp->filePath("add/missing.mp3");
        // The text file, the missing path and the folder named like an mp3 are left out without a
        // box. The rest keep their given order.
        frmMain->AddFiles({a, text, b, missing, folderLikeFile, upper, flac});

        QCOMPARE(ListedPaths(), (QStringList{a, b, upper, flac}));
        QVERIFY(boxes.boxes.empty());
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(CellText(row, colNumber), QString("%1.").arg(row + 1));
            QVERIFY(frmMain->IsRowTicked(row));
            QVERIFY(CellText(row, colFolder).endsWith('/'));
            QVERIFY(!Grid()->item(row, colName)->icon().isNull());
            QCOMPARE(Grid()->item(row, colSize)->textAlignment(),
                     int(Qt::AlignRight | Qt::AlignVCenter));
        }
        QCOMPARE(CellText(1, colName), QString("B.wav"));
        QCOMPARE(CellText(1, colFolder), tmp->filePath("add") + '/');
        // SizeText shows megabytes of 1,048,576 bytes with two decimals: 16,044 / 1,048,576 ≈
        // 0.0153, shown as 0.02.
        QCOMPARE(CellText(1, colSize), SizeText(QFileInfo(b).size()));
        QCOMPARE(CellText(1, colSize), QString("0.02")); // 16,044 bytes
        QVERIFY(frmMain->gbtnConvert->isEnabled());
        QVERIFY(frmMain->gbtnRemove->isEnabled());
    }

    // Paths compare exactly; a file named twice in one batch is listed once without a warning.
    void duplicatesAreNotAddedAgain() {
        MessageBoxRecorder boxes;
        const QString a = Make("dup/a.mp3");
        const QString upperA = Make("dup/A.mp3");
        const QString c = Make("dup/c.mp3");
        // Within one batch the repeat is dropped quietly. In the next batch a is already listed
        // and brings the warning, while A.mp3, which differs only in case, is added.
        frmMain->AddFiles({a, a});
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(ListedPaths(), QStringList{a});

        frmMain->AddFiles({a, upperA, c});
        QCOMPARE(boxes.Texts(),
                 QStringList{"Some files already exist in the list and will not be added"});
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
        QCOMPARE(ListedPaths(), (QStringList{a, upperA, c}));
    }

    void cdaQuestionAskedOncePerBatch_data() {
        QTest::addColumn<bool>("throughFolder");
        QTest::addColumn<int>("answer");
        QTest::newRow("files, yes") << false << int(MsgYes);
        QTest::newRow("files, no") << false << int(MsgNo);
        QTest::newRow("folder, yes") << true << int(MsgYes);
        QTest::newRow("folder, no") << true << int(MsgNo);
    }

    void cdaQuestionAskedOncePerBatch() {
        QFETCH(bool, throughFolder);
        QFETCH(int, answer);
        MessageBoxRecorder boxes;
        // The one answer goes to the CDA question.
        boxes.answers = {answer};
        ModalCloser closer;
        // Each data row gets a folder of its own, so no row sees another row's files.
        const QString folder = QString("cda-%1-%2").arg(throughFolder).arg(answer);
        const QString t1 = Make(folder + "/Track01.cda");
        const QString t2 = Make(folder + "/Track02.cda");
        const QString a = Make(folder + "/a.mp3");
        if (throughFolder)
            frmMain->AddFolder(tmp->filePath(folder));
        else
            frmMain->AddFiles({t1, a, t2});

        // The question comes once; the rip window it opens may have its own say about drives.
        QCOMPARE(
            boxes.Texts().count("CDA-file is found. Do you wish to start Rip CD after scanning?"),
            1);
        // The question is the first box, before anything the rip window may show.
        QCOMPARE(boxes.Texts().value(0),
                 QString("CDA-file is found. Do you wish to start Rip CD after scanning?"));
        QCOMPARE(boxes.boxes[0].buttons, MsgYes | MsgNo);
        // Whatever the answer, the .cda files are never listed.
        QCOMPARE(ListedPaths(), QStringList{a});
        QCOMPARE(closer.shown.contains(frmRipCD), answer == MsgYes);
        QVERIFY(frmMain->paProgress->isHidden());
    }

    // Each folder's files in name order, folders in name order, a folder named like a file
    // searched as a folder, and a link back to a parent walked once.
    void addFolderWalksSubfolders() {
        MessageBoxRecorder boxes;
        const QString root = Dir("walk/root");
        // a.mp3 before B.wav and sub before Sub2 show that names are ordered without regard to
        // case, since byte order would put the capitals first.
        const QStringList expected{
            Make("walk/root/a.mp3"),       Make("walk/root/B.wav"),
            Make("walk/root/sub/c.ogg"),   Make("walk/root/Sub2/d.flac"),
            Make("walk/root/x.mp3/e.mp3"),
        };
        Make("walk/root/readme.txt");
        // sub/loop leads back to root. The expected list holds each file once, so the walk does
        // not go round it again.
        QVERIFY(QFile::link(root, root + "/sub/loop"));

        frmMain->AddFolder(root);

        QCOMPARE(ListedPaths(), expected);
        QVERIFY(boxes.boxes.empty());
        QVERIFY(frmMain->paProgress->isHidden());
        QVERIFY(!frmMain->IsAddingFiles());
        QVERIFY(frmMain->gbtnConvert->isEnabled());
        QVERIFY(frmMain->mAddFiles->isEnabled());
    }

    // While a folder is added the window keeps running, with the commands that would change
    // the list or start a run disabled; Cancel while scanning adds nothing.
    void addingDisablesListCommandsAndCancels_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("to the end") << false;
        QTest::newRow("cancelled") << true;
    }

    void addingDisablesListCommandsAndCancels() {
        QFETCH(bool, cancel);
        const QString listed = Make("busy/listed.mp3");
        const QString folder = Dir(QString("busy/folder-%1").arg(cancel));
        const QString a = Make(QString("busy/folder-%1/a.mp3").arg(cancel));
        frmMain->AddFiles({listed});
        QVERIFY(frmMain->gbtnConvert->isEnabled());

        QMap<QString, bool> during;
        // Runs while AddFolder is still working, which shows that AddFolder keeps the event loop
        // going. The states are taken at that moment.
        QTimer::singleShot(0, frmMain, [&] {
            during["adding"] = frmMain->IsAddingFiles();
            during["panel"] = !frmMain->paProgress->isHidden();
            during["convert"] = frmMain->gbtnConvert->isEnabled();
            during["start"] = frmMain->mStartConvert->isEnabled();
            during["add files"] = frmMain->mAddFiles->isEnabled();
            during["remove"] = frmMain->gbtnRemove->isEnabled();
            during["clear"] = frmMain->mClearList->isEnabled();
            during["delete"] = frmMain->mDelFile->isEnabled();
            // Commands reached anyway (by a key, say) do nothing.
            frmMain->mClearListClick();
            frmMain->WMDropFiles({listed});
            if (cancel)
                frmMain->btnCancelProgress->click();
        });
        frmMain->AddFolder(folder);

        QCOMPARE(during.value("adding"), true);
        QCOMPARE(during.value("panel"), true);
        for (const char* command : {"convert", "start", "add files", "remove", "clear", "delete"})
            QVERIFY2(!during.value(command, true), command);
        // Cancel leaves only the file listed before. Without it, the folder's one file follows.
        QCOMPARE(ListedPaths(), cancel ? QStringList{listed} : (QStringList{listed, a}));
        QVERIFY(frmMain->gbtnConvert->isEnabled());
        QVERIFY(frmMain->mAddFiles->isEnabled());
        QVERIFY(frmMain->gbtnClear->isEnabled());
        QVERIFY(frmMain->paProgress->isHidden());
    }

    void addPlaylist_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected"); // below the playlist's folder

        // @ABS@ becomes the playlist's folder before writing. The empty line and the #EXTINF lines
        // give no entries.
        QTest::newRow("extended m3u") << "list.m3u"
                                      << QByteArray("#EXTM3U\r\n"
                                                    "#EXTINF:10,One\r\n"
                                                    "one.mp3\r\n"
                                                    "#EXTINF:10,Two\r\n"
                                                    "sub/two.wav\r\n"
                                                    "\r\n"
                                                    "#EXTINF:10,Three\r\n"
                                                    "@ABS@/three.ogg\r\n")
                                      << QStringList{"one.mp3", "sub/two.wav", "three.ogg"};
        // The file URL's %20 is decoded to a blank, and ../pl-up.mp3 leads to the file made one
        // folder up.
        QTest::newRow("plain m3u, odd line count")
            << "plain.M3U" << QByteArray("one.mp3\n../pl-up.mp3\nfile://@ABS@/with%20blank.mp3\n")
            << QStringList{"one.mp3", "../pl-up.mp3", "with blank.mp3"};
        // Entries are ordered by number whatever the key's case. All three are read although
        // NumberOfEntries says 2.
        QTest::newRow("pls, entries out of order")
            << "list.pls"
            << QByteArray("[playlist]\n"
                          "File2=sub/two.wav\nTitle2=Two\nLength2=10\n"
                          "file1=one.mp3\nTitle1=One\nLength1=10\n"
                          "FILE3=@ABS@/three.ogg\n"
                          "NumberOfEntries=2\nVersion=2\n")
            << QStringList{"one.mp3", "sub/two.wav", "three.ogg"};
        // Another extension adds nothing, yet AddPlaylist still reports success and shows no box.
        QTest::newRow("other extension") << "list.txt" << QByteArray("one.mp3\n") << QStringList{};
    }

    void addPlaylist() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        MessageBoxRecorder boxes;
        const QString folder = Dir("pl/lists");
        for (const char* file : {"one.mp3", "sub/two.wav", "three.ogg", "with blank.mp3"})
            Make("pl/lists/" + QString(file));
        Make("pl/pl-up.mp3");
        const QString playlist = folder + '/' + name;
        QFile f(playlist);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.replace("@ABS@", folder.toUtf8()));
        f.close();

        QVERIFY(frmMain->AddPlaylist(playlist));

        QStringList paths;
        for (const QString& e : expected)
            paths << QDir::cleanPath(folder + '/' + e);
        QCOMPARE(ListedPaths(), paths);
        QVERIFY(boxes.boxes.empty());
    }

    void unreadablePlaylistIsReported() {
        MessageBoxRecorder boxes;
        // A missing playlist gives false and exactly one box, which names the file.
        QVERIFY(!frmMain->AddPlaylist(tmp->filePath("pl/none.m3u")));
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QVERIFY(
            boxes.boxes[0].text.startsWith("Cannot open file \"" + tmp->filePath("pl/none.m3u")));
        QVERIFY(frmMain->ListIsEmpty());
    }

    // A playlist that never ends or could not be one is not read: a message names it and why,
    // and the list stays as it was.
    void playlistThatIsNoFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "not a regular file";
        QTest::newRow("folder") << "folder"
                                << "not a regular file";
        QTest::newRow("100 MB") << "large"
                                << "larger than 16 MB";
    }
    void playlistThatIsNoFileIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        MessageBoxRecorder boxes;
        FillList({{"/m/", "kept.mp3"}});
        const QString playlist = tmp->filePath("pl/" + kind + ".m3u");
        QDir().mkpath(tmp->filePath("pl"));
        if (kind == "zero") {
            // The link's target is a character device, which never ends when read.
            QVERIFY(QFile::link("/dev/zero", playlist));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(playlist));
        } else {
            QFile f(playlist);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#EXTM3U\n/m/a.mp3\n");
            QVERIFY(f.resize(100 * 1024 * 1024)); // sparse: no time or room taken
        }
        QVERIFY(!frmMain->AddPlaylist(playlist));
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QVERIFY2(boxes.boxes[0].text.contains('"' + playlist + '"'),
                 qPrintable(boxes.boxes[0].text));
        QVERIFY2(boxes.boxes[0].text.contains(reason), qPrintable(boxes.boxes[0].text));
        // The row added before is still the only one.
        QCOMPARE(frmMain->sg->rowCount(), 1);
        QCOMPARE(frmMain->sg->item(0, colName)->text(), QString("kept.mp3"));
    }

    // Dropped files first, in drop order, then the files of the dropped folders, nothing twice.
    void dropFilesAndFolders() {
        MessageBoxRecorder boxes;
        const QString one = Make("drop/one.mp3");
        const QString two = Make("drop/two.wav");
        const QString dirB = Dir("drop/b");
        const QString dirA = Dir("drop/a");
        const QString bFile = Make("drop/b/b1.mp3");
        const QString aFile = Make("drop/a/a1.ogg");
        const QString aSubFile = Make("drop/a/sub/a2.flac");
        const QString aSecond = Make("drop/a/a0.mp3");

        // Traced: dropped files first in drop order: two, a0, one. Then a's files before b's,
        // although b was dropped first. a0 is not repeated, and sub's file appears once although
        // both a and a/sub were dropped.
        frmMain->WMDropFiles({two, dirB, dirA + "/sub", aSecond, dirA, one});

        QCOMPARE(ListedPaths(), (QStringList{two, aSecond, one, aFile, aSubFile, bFile}));
        QVERIFY(boxes.boxes.empty());
        QVERIFY(frmMain->gbtnConvert->isEnabled());
    }

    // A real drop on the window; a path far longer than 260 characters is taken whole.
    void dropOneFolderOnWindow() {
        const QString dir = Dir("drop1/d");
        const QString a = Make("drop1/d/a.mp3");
        // About 255 characters below the temporary folder, so the full path passes 300.
        const QString deep = "drop1/d/" + QString(120, 'x') + '/' + QString(120, 'y') + "/b.mp3";
        const QString b = Make(deep);
        QVERIFY(b.size() > 300);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir)});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the window's handler: the application passes drops only during a drag.
        static_cast<QObject*>(frmMain)->event(&drop);
        // An accepted event means the window took the drop.
        QVERIFY(drop.isAccepted());

        QCOMPARE(ListedPaths(), (QStringList{a, b}));
    }

    // Add Files starts on the AAC filter; a cancelled dialog adds nothing.
    void addFilesDialog() {
        ModalCloser closer;
        const QStringList filters = frmMain->OpenDialog->nameFilters();
        // Thirteen filters. Mp3 comes first, but the AAC filter is the one selected.
        QCOMPARE(filters.size(), 13);
        QVERIFY(filters[0].startsWith("Mp3 [*.mp3] ("));
        QVERIFY(frmMain->OpenDialog->testOption(QFileDialog::HideNameFilterDetails));
        QVERIFY(frmMain->OpenDialog->selectedNameFilter().startsWith("AAC [*.aac, *.m4a, *.m4b]"));
        frmMain->mAddFilesClick();
        QCOMPARE(closer.shown, QList<QDialog*>{frmMain->OpenDialog});
        QVERIFY(frmMain->ListIsEmpty());
    }

    void sortsNumericAndDurationColumns_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<QStringList>("ascending"); // file names in sorted order
        // Traced for duration: "" < 0:58 < 3:25 < 4:00 < 12:05. A text sort would put "12:05"
        // before "3:25", and the empty cell sorts first.
        QTest::newRow("duration") << int(colDuration) << QStringList{"e", "d", "a", "b", "c"};
        // Traced for size: "" < 0.25 < 2.25 < 9.50 < 10.00. A text sort would put "10.00" before
        // "9.50".
        QTest::newRow("size") << int(colSize) << QStringList{"e", "d", "a", "c", "b"};
        QTest::newRow("name") << int(colName) << QStringList{"a", "b", "c", "d", "e"};
    }

    void sortsNumericAndDurationColumns() {
        QFETCH(int, col);
        QFETCH(QStringList, ascending);
        FillList({{"/m/", "c"}, {"/m/", "a"}, {"/m/", "e", false}, {"/m/", "d"}, {"/m/", "b"}});
        SetStreamCells({"12:05", "3:25", "", "0:58", "4:00"},
                       {"9.50", "2.25", "", "0.25", "10.00"});

        Grid()->horizontalHeader()->sectionClicked(col);
        QStringList names;
        for (int row = 0; row < 5; ++row) {
            names << CellText(row, colName);
            // After sorting, the numbers run 1., 2., … again from the top.
            QCOMPARE(CellText(row, colNumber), QString("%1.").arg(row + 1));
        }
        QCOMPARE(names, ascending);
        // e's cleared tick box moves with its row.
        QVERIFY(!frmMain->IsRowTicked(int(names.indexOf("e"))));

        // A second click on the same header gives the reverse order.
        Grid()->horizontalHeader()->sectionClicked(col);
        std::reverse(ascending.begin(), ascending.end());
        names.clear();
        for (int row = 0; row < 5; ++row)
            names << CellText(row, colName);
        QCOMPARE(names, ascending);
    }

    void numberColumnDoesNotSort() {
        FillList({{"/m/", "b"}, {"/m/", "a"}});
        Grid()->horizontalHeader()->sectionClicked(colNumber);
        QCOMPARE(CellText(0, colName), QString("b"));
    }

    void selectionSummary_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<QString>("summary");
        // Traced: sizes 1.50 + 2.25 + 0.25 = 4.00, and times 3:25 + 4:00 + 59:00 = 66:25, written
        // 1:06:25.
        QTest::newRow("three rows") << 0 << 2 << "3 items selected (4.00 MB, 1:06:25 total length)";
        QTest::newRow("one row") << 1 << 1 << "1 item selected (2.25 MB, 4:00 total length)";
        // Any selected row without a size gives the count alone, with no totals.
        QTest::newRow("row without size") << 3 << 3 << "1 items selected";
        QTest::newRow("range with a row without size") << 2 << 3 << "2 items selected";
    }

    void selectionSummary() {
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(QString, summary);
        FillList({{"/m/", "a"}, {"/m/", "b"}, {"/m/", "c"}, {"/m/", "d"}});
        SetStreamCells({"3:25", "4:00", "59:00", "1:00"}, {"1.50", "2.25", "0.25", ""});
        SelectRows(top, bottom);
        QCOMPARE(Summary(), summary);
    }

    // A language picked while rows are selected: the summary speaks it at once.
    void selectionSummaryFollowsTheLanguage() {
        FillList({{"/m/", "a"}, {"/m/", "b"}, {"/m/", "c"}});
        SetStreamCells({"3:25", "4:00", "1:00"}, {"1.50", "2.25", "0.25"});
        SelectRows(0, 1);
        const QString folder = Dir("Languages");
        QFile file(folder + "/Deutsch.lng");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Strings]\n24=%d Titel gew\xC3\xA4hlt (%f MB, %s Gesamtl\xC3\xA4nge)\n");
        file.close();
        ApplyLanguage(file.fileName());
        // 1.50 + 2.25 = 3.75 MB and 3:25 + 4:00 = 7:25, shown as 0:07:25. %d, %f and %s in the
        // language's text take the count, size and time.
        QCOMPARE(Summary(), QString("2 Titel gewählt (3.75 MB, 0:07:25 Gesamtlänge)"));
        // An empty name brings English back, which also leaves later slots in English.
        ApplyLanguage(QString());
        QCOMPARE(Summary(), QString("2 items selected (3.75 MB, 0:07:25 total length)"));
    }

    // A closed file dialog does not watch its folder (a conversion writing there would make
    // it list the folder again for every new file); opened, it lists what changed meanwhile and
    // watches again.
    void fileDialogWatchesOnlyWhileOpen() {
        const QString folder = Dir("watched");
        QVERIFY(!Make("watched/gone.aac").isEmpty());
        QFileDialog* dialog = frmMain->OpenDialog;
        const QString previous = dialog->directory().absolutePath();
        dialog->setDirectory(folder);
        QTest::qWait(200); // the listing is read in a thread of the dialog's own
        // Closed, the dialog holds no watch on the folder it shows.
        QCOMPARE(WatchesOn(folder), 0);
        // These changes happen while the dialog is closed, so only a fresh listing on opening can
        // show them.
        QVERIFY(QFile::remove(folder + "/gone.aac"));
        QVERIFY(!Make("watched/new.aac").isEmpty());

        auto* model = dialog->findChild<QFileSystemModel*>();
        QVERIFY(model);
        const auto listed = [&] {
            QStringList names;
            const QModelIndex root = model->index(folder);
            for (int row = 0; row < model->rowCount(root); ++row)
                names << model->index(row, 0, root).data().toString();
            names.sort();
            return names;
        };
        QStringList whenOpened, afterMore, picked;
        int watchesWhenOpen = 0;
        QString backTo;
        // Queued, so it runs inside the dialog's exec once mAddFilesClick opens it.
        QTimer::singleShot(0, dialog, [&] {
            // (The dialog shows its first name filter, AAC.)
            (void)QTest::qWaitFor([&] { return listed() == QStringList{"new.aac"}; }, 5000);
            whenOpened = listed();
            // Open, the dialog watches the folder. more.aac then has to appear without any other
            // prompt.
            watchesWhenOpen = WatchesOn(folder);
            Make("watched/more.aac");
            (void)QTest::qWaitFor([&] { return listed().size() == 2; }, 5000);
            afterMore = listed();
            // Picked in the list, a file is what the dialog hands over; Back leads where the
            // user was before, not through the round trip that listed the folder anew.
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            auto* back = dialog->findChild<QToolButton*>(QStringLiteral("backButton"));
            if (view && back) {
                const QModelIndexList found = view->model()->match(
                    view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, "new.aac");
                if (!found.isEmpty())
                    view->selectionModel()->select(found.first(),
                                                   QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
                picked = dialog->selectedFiles();
                back->click();
                backTo = dialog->directory().absolutePath();
            }
            // Rejecting ends exec, so mAddFilesClick returns and adds nothing.
            dialog->reject();
        });
        frmMain->mAddFilesClick();
        QCOMPARE(whenOpened, QStringList{"new.aac"});
        QVERIFY(watchesWhenOpen > 0);
        QCOMPARE(afterMore, (QStringList{"more.aac", "new.aac"}));
        QCOMPARE(picked, QStringList{folder + "/new.aac"});
        QCOMPARE(backTo, previous);
        // Back at zero once the dialog has closed.
        QCOMPARE(WatchesOn(folder), 0);
    }

    // The file-name completion list of Add Playlist goes with the dialog, and stays away when
    // the dialog's folder finishes loading after the dialog was answered.
    void completionListGoesWithTheDialog() {
        const QString folder = Dir("complete");
        for (const char* name : {"mylist.m3u", "myother.m3u"})
            QVERIFY(!Make("complete/" + QString::fromLatin1(name)).isEmpty());
        QFileDialog* dialog = frmMain->OpenPlsDialog;
        dialog->setDirectory(folder);
        QCompleter* completer = nullptr;
        bool listed = false;
        QTimer::singleShot(0, dialog, [&] {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            completer = edit ? edit->completer() : nullptr;
            if (completer) {
                dialog->activateWindow();
                // The dialog puts the focus where it likes once it is shown.
                listed = QTest::qWaitForWindowActive(dialog, 5000) && QTest::qWaitFor([&] {
                             edit->setFocus();
                             return edit->hasFocus();
                         });
                QTest::keyClicks(edit, "my");
                // The list shows once the folder is read, as a next key would show it.
                listed = listed && QTest::qWaitFor([&] {
                             if (!completer->popup()->isVisible())
                                 completer->complete();
                             return completer->popup()->isVisible();
                         });
            }
            dialog->reject();
        });
        frmMain->mAddPlaylistClick();
        QVERIFY(completer);
        QVERIFY(listed);
        // The list went away when the dialog was answered.
        QVERIFY(!completer->popup()->isVisible());
        completer->complete();
        // QTRY waits, so that a folder load finishing late and showing the list again would be
        // caught.
        QTRY_VERIFY(!completer->popup()->isVisible());
    }

    void removeRows() {
        FillList({{"/m/", "a"}, {"/m/", "b"}, {"/m/", "c"}, {"/m/", "d"}});
        SelectRows(1, 2);
        frmMain->mRemoveSelClick();
        // b and c go, and d is renumbered from 4. to 2.
        QCOMPARE(ListedPaths(), (QStringList{"/m/a", "/m/d"}));
        QCOMPARE(CellText(1, colNumber), QString("2."));

        frmMain->mSelectAllClick();
        frmMain->mRemoveSelClick();
        // Removing every row leaves the placeholder, with the commands that need files disabled.
        QCOMPARE(Grid()->rowCount(), 1);
        QVERIFY(frmMain->ListIsEmpty());
        QVERIFY(!Grid()->item(0, colNumber));
        QVERIFY(!frmMain->gbtnConvert->isEnabled());
        QVERIFY(!frmMain->mStartConvert->isEnabled());
        QVERIFY(!frmMain->gbtnRemove->isEnabled());
    }

    void clearList() {
        FillList({{"/m/", "a"}, {"/m/", "b"}});
        frmMain->mClearListClick();
        QCOMPARE(Grid()->rowCount(), 1);
        QVERIFY(frmMain->ListIsEmpty());
        QVERIFY(!frmMain->gbtnConvert->isEnabled());
        QVERIFY(!frmMain->mClearList->isEnabled());
    }

    void tickCommands() {
        FillList({{"/m/", "a"}, {"/m/", "b", false}, {"/m/", "c"}});
        SelectRows(0, 1);
        // Invert flips the selected rows only: a goes off, b goes on, and c keeps its tick.
        frmMain->mInvertSelClick();
        QVERIFY(!frmMain->IsRowTicked(0));
        QVERIFY(frmMain->IsRowTicked(1));
        QVERIFY(frmMain->IsRowTicked(2));
        frmMain->mSelectAllClick();
        frmMain->mDisableSelClick();
        // No tick left turns Convert and Start off.
        QVERIFY(!frmMain->AnyRowTicked());
        QVERIFY(!frmMain->gbtnConvert->isEnabled());
        QVERIFY(frmMain->mStartConvert->isEnabled() == false);
        frmMain->mEnableSelClick();
        QVERIFY(frmMain->IsRowTicked(0) && frmMain->IsRowTicked(2));
        QVERIFY(frmMain->gbtnConvert->isEnabled());

        // A box clicked by the user updates Convert at once.
        frmMain->mSelectAllClick();
        frmMain->mDisableSelClick();
        // The tick box lives in the number column's item.
        Grid()->item(1, colNumber)->setCheckState(Qt::Checked);
        QVERIFY(frmMain->gbtnConvert->isEnabled());
    }

    // The "#" column is never narrower than its design widths, and always holds a tick box
    // beside a five-digit row number.
    void numberColumnWidens_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        // The widths needed for up to 99 rows and from 100 rows are different minimums.
        QTest::newRow("99 rows") << 99 << 38;
        QTest::newRow("100 rows") << 100 << 43;
    }

    void numberColumnWidens() {
        QFETCH(int, rows);
        QFETCH(int, width);
        QList<ListRow> list;
        for (int i = 0; i < rows; ++i)
            list << ListRow{"/m/", QString::number(i)};
        FillList(list);
        // Row 0 is given a five-digit number. After RenumberRows(false) the column must still be
        // wide enough for that content.
        Grid()->item(0, colNumber)->setText("99999.");
        frmMain->RenumberRows(false);
        QVERIFY(Grid()->columnWidth(colNumber) >= width);
        QVERIFY(Grid()->columnWidth(colNumber) >= ContentWidth(Grid(), colNumber));
    }

    // An MP4 file shows its real stream information; one of those names holding a bare AAC
    // stream is still read.
    void mp4FilesShowTheirStreamInfo_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("bitRate");
        // Every row is 35 s of tone, so the duration shows 0:35.
        QTest::newRow("m4a stereo")
            << "long.m4a" << QStringList{"-ac", "2", "-b:a", "128k", "-f", "ipod"} << "0:35"
            << "44100"
            << "Stereo" << 128;
        QTest::newRow("m4b mono") << "book.m4b" << QStringList{"-ac",  "1",   "-ar", "22050",
                                                               "-b:a", "48k", "-f",  "ipod"}
                                  << "0:35"
                                  << "22050"
                                  << "Mono" << 48;
        // A bare ADTS AAC stream under an .m4a name.
        QTest::newRow("adts named m4a")
            << "adts.m4a" << QStringList{"-ac", "2", "-b:a", "128k", "-f", "adts"} << "0:35"
            << "44100"
            << "Stereo" << 128;
    }

    void mp4FilesShowTheirStreamInfo() {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        QFETCH(QString, duration);
        QFETCH(QString, rate);
        QFETCH(QString, channel);
        QFETCH(int, bitRate);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(Run("ffmpeg",
                    QStringList{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=44100:duration=35", "-c:a", "aac"} +
                        encode + QStringList{path}));
        FillList({});
        frmMain->AddFiles({path});
        QCOMPARE(CellText(0, colName), name);
        QCOMPARE(CellText(0, colDuration), duration);
        QCOMPARE(CellText(0, colSampleRate), rate);
        QCOMPARE(CellText(0, colChannel), channel);
        // The encoder's average rate, within what its rate control allows.
        const int shown = CellText(0, colBitRate).toInt();
        // Traced: 128 gives an open range of 76.8 to 166.4, and 48 gives 28.8 to 62.4.
        QVERIFY2(shown > bitRate * 0.6 && shown < bitRate * 1.3,
                 qPrintable(CellText(0, colBitRate)));
    }

    void bigBatchGetsNoIcons() {
        QStringList files;
        for (int i = 0; i < 500; ++i)
            files << Make(QString("big/%1.mp3").arg(i));
        frmMain->AddFiles(files);
        QCOMPARE(Grid()->rowCount(), 500);
        // With 500 rows, neither the first nor the last row gets an icon.
        QVERIFY(Grid()->item(0, colName)->icon().isNull());
        QVERIFY(Grid()->item(499, colName)->icon().isNull());
    }

    // Deleting asks first; a row goes when its file went to the Trash or was gone already.
    void deleteMovesFilesToTrash() {
        MessageBoxRecorder boxes;
        DesktopRecorder desktop;
        const QString a = Make("trash/a.mp3");
        const QString b = Make("trash/b.mp3");
        const QString keep = Make("trash/keep.mp3");
        frmMain->AddFiles({a, b, keep});
        // b is gone from disk but still listed.
        QFile::remove(b);
        SelectRows(0, 1);

        boxes.answers = {MsgNo};
        // The No answer leaves both files and all three rows. With the answers used up, the next
        // ask goes ahead, as the checks after it show.
        frmMain->mDelFileClick();
        QVERIFY(QFileInfo::exists(a));
        QCOMPARE(Grid()->rowCount(), 3);

        frmMain->mDelFileClick();
        QCOMPARE(boxes.boxes.size(), size_t(2));
        // The question counts b as well, but MoveToTrash is called for a alone, and b's row goes
        // too.
        QCOMPARE(boxes.boxes[1].text, QString("Move these 2 files to the Trash?"));
        QVERIFY(!QFileInfo::exists(a));
        // The Trash sits under DataHomeFolder, with moved files in its files folder.
        QVERIFY(QFileInfo::exists(DataHomeFolder() + "/Trash/files/a.mp3"));
        QCOMPARE(desktop.calls, QStringList{"MoveToTrash " + a});
        QCOMPARE(ListedPaths(), QStringList{keep});
        QCOMPARE(CellText(0, colNumber), QString("1."));

        SelectRows(0, 0);
        frmMain->mDelFileClick();
        QVERIFY(frmMain->ListIsEmpty());
        QCOMPARE(Grid()->rowCount(), 1);
        QVERIFY(!frmMain->gbtnConvert->isEnabled());
    }

    void deleteKeepsRowsOfFilesNotMoved() {
        MessageBoxRecorder boxes;
        DesktopRecorder desktop;
        // The recorder reports failure without moving anything.
        desktop.realTrash = false;
        desktop.answer = false;
        const QString a = Make("trash2/a.mp3");
        frmMain->AddFiles({a});
        SelectRows(0, 0);
        frmMain->mDelFileClick();
        // One box asks first, and a second lists the file that was not moved.
        QCOMPARE(boxes.Texts(),
                 (QStringList{"Move '" + a + "' to the Trash?",
                              "These files could not be moved to the Trash:\n" + a}));
        QCOMPARE(ListedPaths(), QStringList{a});
        QVERIFY(QFileInfo::exists(a));
    }

    void exploreShowsFileOrReportsMissing() {
        MessageBoxRecorder boxes;
        DesktopRecorder desktop;
        const QString a = Make("explore/a.mp3");
        frmMain->AddFiles({a});
        Grid()->setCurrentCell(0, colName);
        frmMain->mExploreClick();
        // The recorder shows that the call names the file itself, not just its folder.
        QCOMPARE(desktop.calls, QStringList{"ShowInFolder " + a});

        QFile::remove(a);
        // Now the file is gone, so this time an error box names it.
        frmMain->mExploreClick();
        QCOMPARE(boxes.Texts(), QStringList{"File '" + a + "' not found"});
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
    }

    void searchFooterFindsAndHighlights() {
        TSearchFooter* bar = frmMain->SearchBar;
        FillList({{"/music/rock/", "One.mp3"},
                  {"/music/jazz/", "two.mp3"},
                  {"/music/Rock/", "three.mp3"},
                  {"/other/", "four.mp3"}});
        frmMain->mAutosearch->setChecked(false);
        Grid()->setCurrentCell(0, colName);
        // "ROCK" matches the folders of rows 0 and 2 whatever the case. With autosearch off,
        // typing does not move the current row.
        bar->edSearch->setText("ROCK");
        QCOMPARE(Grid()->currentRow(), 0);
        QVERIFY(bar->FindNext());
        QCOMPARE(Grid()->currentRow(), 2);
        QVERIFY(bar->FindNext()); // round to the top
        QCOMPARE(Grid()->currentRow(), 0);
        QVERIFY(bar->FindPrevious());
        QCOMPARE(Grid()->currentRow(), 2);
        // FindPrevious selects the found row. With no size cells set, the summary is the count
        // alone.
        QCOMPARE(Summary(), QString("1 items selected"));

        bar->cbHighlight->setChecked(true);
        QList<bool> marked;
        for (int row = 0; row < 4; ++row)
            marked << bar->IsHighlighted(row);
        QCOMPARE(marked, (QList<bool>{true, false, true, false}));
        bar->cbHighlight->setChecked(false);
        QVERIFY(!bar->IsHighlighted(0));

        frmMain->mAutosearch->setChecked(true);
        bar->edSearch->setText("four");
        // With autosearch on, typing moves straight to the match.
        QCOMPARE(Grid()->currentRow(), 3);
        bar->edSearch->setText("nowhere");
        QVERIFY(!bar->FindNext());
        QCOMPARE(Grid()->currentRow(), 3);
        // Cleared so no highlighting text is left for later slots.
        bar->edSearch->clear();
    }

    void searchFooterToggles() {
        // The footer starts shown.
        QVERIFY(!frmMain->SearchFooter->isHidden());
        frmMain->mSearchFootClick();
        QVERIFY(frmMain->SearchFooter->isHidden());
        QVERIFY(!frmMain->gbtnSearch->isChecked());
        // The menu item's tick follows the hidden footer.
        frmMain->mEditClick();
        QVERIFY(!frmMain->mSearchFoot->isChecked());
        frmMain->gbtnSearch->click();
        QVERIFY(!frmMain->SearchFooter->isHidden());
        QVERIFY(frmMain->mSearchFoot->isChecked());
        frmMain->SearchBar->btnClose->click();
        QVERIFY(frmMain->SearchFooter->isHidden());
        // Shown again, as the next run of this slot expects.
        frmMain->ShowSearchFooter(true);
    }

    void popupFollowsMenuStates() {
        FillList({});
        // The popup's entries follow the list: an empty list disables both.
        frmMain->AdvPopupMenuPopup();
        QVERIFY(!frmMain->pRemoveSel->isEnabled());
        QVERIFY(!frmMain->pDelFile->isEnabled());
        FillList({{"/m/", "a"}});
        frmMain->AdvPopupMenuPopup();
        QVERIFY(frmMain->pRemoveSel->isEnabled());
        QVERIFY(frmMain->pDelFile->isEnabled());
    }

    void cellTexts_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Minutes are not folded into hours: 3601 s gives 60:01.
        QTest::newRow("hour and a second") << 3601.0 << "60:01";
        // Halves go to the even whole second: 59.5 becomes 60, shown as 1:00, and 58.5 becomes 58.
        QTest::newRow("59.5 rounds to even 60") << 59.5 << "1:00";
        QTest::newRow("58.5 rounds to even 58") << 58.5 << "0:58";
        QTest::newRow("zero") << 0.0 << "0:00";
        // The sign is dropped: -61 s shows as 1:01.
        QTest::newRow("negative") << -61.0 << "1:01";
    }

    void cellTexts() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(DurationText(seconds), text);
    }

    void numberTexts() {
        // 1572864 is 1.5 × 1,048,576.
        QCOMPARE(SizeText(1572864), QString("1.50"));
        QCOMPARE(SizeText(0), QString("0.00"));
        // Whole numbers show no decimals, and 1411.2 keeps its one.
        QCOMPARE(GeneralNumberText(44100), QString("44100"));
        QCOMPARE(GeneralNumberText(1411.2), QString("1411.2"));
        QCOMPARE(GeneralNumberText(128), QString("128"));
        // 0 gives Unknown, 2 gives Stereo, and other counts such as 6 show as the bare number.
        QCOMPARE(MonkeyChannelText(0), QString("Unknown"));
        QCOMPARE(MonkeyChannelText(2), QString("Stereo"));
        QCOMPARE(MonkeyChannelText(6), QString("6"));
        // 1 gives Mono, and any other count, 6 included, gives Stereo.
        QCOMPARE(MonoStereoText(1), QString("Mono"));
        QCOMPARE(MonoStereoText(6), QString("Stereo"));
    }

    // Until a format's reader is connected its cells stay empty; the size is always there.
    void streamInfoOfUnreadFile() {
        const QString a = Make("info/a.ogg");
        const StreamInfo info = ReadStreamInfo(a);
        // A real ogg file gets its size from the file alone.
        QCOMPARE(info.size, SizeText(QFileInfo(a).size()));
        // A file that is not audio gets an empty duration.
        QCOMPARE(ReadStreamInfo(Make("info/b.txt")).duration, QString());
    }
};

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
