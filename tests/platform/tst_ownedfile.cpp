// Files made for the program itself: made exclusively, and removed or renamed only while their
// names, in the folders they were made in, still hold those very files.
#include "platform/spawn/OwnedFile.h"

#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// What is done to a file's name or folder after the file was made.
enum class Change {
    None,
    FileMovedOver,         // another file is moved over its name
    NameMadeLink,          // its name becomes a link to another file
    FolderSwapped,         // its folder is renamed and a link to another folder put in its place
    FolderSwappedBareName, // the same, when the other folder has no file of that name
};

} // namespace

Q_DECLARE_METATYPE(Change)

class TestOwnedFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;

    QString In(const QString& name = {}) const { return tmp->filePath("in/" + name); }
    std::string Std(const QString& path) const { return QFile::encodeName(path).toStdString(); }

    // Applies `change` to in/a1.wav; the other folder is "precious", holding its own a1.wav.
    void Apply(Change change) {
        switch (change) {
        case Change::None:
            break;
        case Change::FileMovedOver:
            Write(In("other.wav"), "not mine");
            QCOMPARE(::rename(Std(In("other.wav")).c_str(), Std(In("a1.wav")).c_str()), 0);
            break;
        case Change::NameMadeLink:
            QVERIFY(QFile::remove(In("a1.wav")));
            QVERIFY(QFile::link(tmp->filePath("precious/a1.wav"), In("a1.wav")));
            break;
        case Change::FolderSwappedBareName:
            QVERIFY(QFile::remove(tmp->filePath("precious/a1.wav")));
            [[fallthrough]];
        case Change::FolderSwapped:
            QVERIFY(QDir(tmp->path()).rename("in", "in.old"));
            QVERIFY(QFile::link(tmp->filePath("precious"), tmp->filePath("in")));
            break;
        }
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        QVERIFY(QDir(tmp->path()).mkpath("in") && QDir(tmp->path()).mkpath("precious"));
        Write(tmp->filePath("precious/a1.wav"), "precious");
    }

    // A taken name is passed over, whatever takes it: a file, a link that leads nowhere, a
    // folder. A second file made from the same stem gets the next free number.
    void aTakenNameMeansTheNextNumber() {
        Write(In("a1.wav"), "user's");
        QVERIFY(QFile::link(In("nowhere.wav"), In("a2.wav")));
        QVERIFY(QDir(In()).mkdir("a3.wav"));
        OwnedFile first = OwnedFile::CreateNumbered(Std(In("a")), ".wav");
        OwnedFile second = OwnedFile::CreateNumbered(Std(In("a")), ".wav");
        QVERIFY(first.Valid() && second.Valid());
        QCOMPARE(QString::fromStdString(first.Path()), In("a4.wav"));
        QCOMPARE(QString::fromStdString(second.Path()), In("a5.wav"));
        QVERIFY(first.StillThere());
        QCOMPARE(Read(In("a1.wav")), QByteArray("user's"));
        QVERIFY(!QFileInfo::exists(In("nowhere.wav")));
        // Create never takes a name that is there.
        errno = 0;
        QVERIFY(!OwnedFile::Create(Std(In("a1.wav"))).Valid());
        QCOMPARE(errno, EEXIST);
        QVERIFY(!OwnedFile::Create(Std(In("a2.wav"))).Valid());
        QVERIFY(!QFileInfo::exists(In("nowhere.wav")));
    }

    void removeTakesOnlyTheVeryFile_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("inLeft");      // in the file's own folder (renamed or not)
        QTest::addColumn<QByteArray>("preciousLeft"); // the other folder's a1.wav
        QTest::newRow("unchanged") << Change::None << QStringList{} << QByteArray("precious");
        QTest::newRow("another file moved over it")
            << Change::FileMovedOver << QStringList{"a1.wav"} << QByteArray("precious");
        QTest::newRow("its name made a link")
            << Change::NameMadeLink << QStringList{"a1.wav"} << QByteArray("precious");
        QTest::newRow("its folder swapped")
            << Change::FolderSwapped << QStringList{} << QByteArray("precious");
        QTest::newRow("its folder swapped, no such file there")
            << Change::FolderSwappedBareName << QStringList{} << QByteArray("(none)");
    }
    void removeTakesOnlyTheVeryFile() {
        QFETCH(Change, change);
        QFETCH(QStringList, inLeft);
        QFETCH(QByteArray, preciousLeft);
        OwnedFile file = OwnedFile::Create(Std(In("a1.wav")));
        QVERIFY(file.Valid());
        Apply(change);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file.StillThere(), change == Change::None || change == Change::FolderSwapped ||
                                        change == Change::FolderSwappedBareName);
        QVERIFY(file.Remove());
        QVERIFY(!file.Valid());
        const QString own =
            QFileInfo::exists(tmp->filePath("in.old")) ? tmp->filePath("in.old") : In();
        QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 inLeft);
        QCOMPARE(Read(tmp->filePath("precious/a1.wav")), preciousLeft);
        if (change == Change::FileMovedOver)
            QCOMPARE(Read(In("a1.wav")), QByteArray("not mine"));
    }

    // A tool renamed its output over the file made for it: that file is adopted, and goes.
    void adoptTakesWhatAToolWroteOverIt() {
        OwnedFile file = OwnedFile::Create(Std(In("a1.wav")));
        Write(In(".~9~a1.wav"), "decoded");
        QCOMPARE(::rename(Std(In(".~9~a1.wav")).c_str(), Std(In("a1.wav")).c_str()), 0);
        QVERIFY(!file.StillThere());
        QVERIFY(file.Adopt());
        QVERIFY(file.StillThere());
        QVERIFY(file.Remove());
        QVERIFY(!QFileInfo::exists(In("a1.wav")));
        // Nothing under the name: nothing to adopt, nothing removed later.
        OwnedFile gone = OwnedFile::Create(Std(In("b1.wav")));
        QVERIFY(QFile::remove(In("b1.wav")));
        QVERIFY(!gone.Adopt());
        Write(In("b1.wav"), "later");
        QVERIFY(gone.Remove());
        QCOMPARE(Read(In("b1.wav")), QByteArray("later"));
    }

    // A finished file is put in place within its own folder, even after the folder was swapped.
    void renameStaysInItsFolder() {
        OwnedFile file = OwnedFile::Create(Std(In(".~1~a.mp3")));
        Write(QString::fromStdString(file.OpenPath()), "output");
        Apply(Change::FolderSwapped);
        QVERIFY(file.RenameTo("a.mp3"));
        QVERIFY(!file.Valid());
        QCOMPARE(Read(tmp->filePath("in.old/a.mp3")), QByteArray("output"));
        QVERIFY(!QFileInfo::exists(tmp->filePath("precious/a.mp3")));
        // A file no longer there is not renamed.
        OwnedFile moved = OwnedFile::Create(Std(tmp->filePath("precious/.~1~b.mp3")));
        Write(tmp->filePath("precious/x"), "x");
        QCOMPARE(::rename(Std(tmp->filePath("precious/x")).c_str(), moved.Path().c_str()), 0);
        QVERIFY(!moved.RenameTo("b.mp3"));
        QVERIFY(!QFileInfo::exists(tmp->filePath("precious/b.mp3")));
    }

    // A finished file takes its name only while the name is free, whatever takes it meanwhile,
    // and in its own folder however the folder's path changed.
    void moveToNeverReplaces_data() {
        QTest::addColumn<QString>("taken"); // by what the name is taken; empty: free
        QTest::addColumn<bool>("folderSwapped");
        QTest::newRow("free") << QString() << false;
        QTest::newRow("free, folder swapped") << QString() << true;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("a link that leads nowhere") << "link" << false;
        QTest::newRow("a folder") << "folder" << false;
    }
    void moveToNeverReplaces() {
        QFETCH(QString, taken);
        QFETCH(bool, folderSwapped);
        OwnedFile file = OwnedFile::Create(Std(In(".~1~a.mp3")));
        Write(QString::fromStdString(file.OpenPath()), "output");
        const HeldFolder folder = file.Folder().Duplicate();
        if (taken == "file")
            Write(In("a.mp3"), "the user's");
        else if (taken == "link")
            QVERIFY(QFile::link(In("nowhere"), In("a.mp3")));
        else if (taken == "folder")
            QVERIFY(QDir(In()).mkdir("a.mp3"));
        if (folderSwapped)
            Apply(Change::FolderSwapped);
        const QString here = folderSwapped ? tmp->filePath("in.old/") : In();
        errno = 0;
        QCOMPARE(file.MoveTo(folder, "a.mp3"), taken.isEmpty());
        if (taken.isEmpty()) {
            QVERIFY(!file.Valid());
            QCOMPARE(Read(here + "a.mp3"), QByteArray("output"));
            QVERIFY(!QFileInfo::exists(here + ".~1~a.mp3"));
            QVERIFY(!QFileInfo::exists(tmp->filePath("precious/a.mp3")));
            return;
        }
        QCOMPARE(errno, EEXIST);
        QVERIFY(file.StillThere());
        QCOMPARE(Read(In(".~1~a.mp3")), QByteArray("output"));
        if (taken == "file")
            QCOMPARE(Read(In("a.mp3")), QByteArray("the user's"));
        QCOMPARE(QFileInfo(In("a.mp3")).isSymLink(), taken == "link");
        QCOMPARE(QFileInfo(In("a.mp3")).isDir(), taken == "folder");
    }

    // A file handed to another process is taken only as it was made: in the folder and as the
    // file its identity names.
    void takeChecksTheIdentity() {
        const OwnedFile made = OwnedFile::Create(Std(In("a1.wav")));
        const std::string identity = made.IdentityText();
        QVERIFY(OwnedFile::Take(made.Path(), &identity).StillThere());
        QVERIFY(!OwnedFile::Take(Std(tmp->filePath("precious/a1.wav")), &identity).Valid());
        const OwnedFile taken = OwnedFile::Take(made.Path(), &identity);
        Apply(Change::FolderSwapped);
        QVERIFY(!OwnedFile::Take(made.Path(), &identity).Valid());
        QVERIFY(OwnedFile::Take(Std(tmp->filePath("in.old/a1.wav")), &identity).Valid());
        // Opened through the folder it was taken in, wherever that went.
        Write(QString::fromStdString(taken.OpenPath()), "written");
        QCOMPARE(Read(tmp->filePath("in.old/a1.wav")), QByteArray("written"));
        QCOMPARE(Read(tmp->filePath("precious/a1.wav")), QByteArray("precious"));
        QVERIFY(!OwnedFile::Take(Std(In("missing.wav"))).Valid());
    }

    // The hidden files of a process go from a folder held open; links and folders of that name
    // stay, and so do the files of a folder put in its place.
    void removeStartingWith() {
        const HeldFolder folder(Std(In()));
        Write(In(".~7~a.mp3"), "a");
        Write(In(".~7~b.wav~input.wav"), "b");
        Write(In(".~70~c.mp3"), "other process");
        Write(tmp->filePath("precious/.~7~d.mp3"), "precious");
        QVERIFY(QFile::link(tmp->filePath("precious/.~7~d.mp3"), In(".~7~link")));
        QVERIFY(QDir(In()).mkdir(".~7~folder"));
        Apply(Change::FolderSwapped);
        folder.RemoveStartingWith(".~7~");
        QCOMPARE(
            QDir(tmp->filePath("in.old"))
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{".~70~c.mp3", ".~7~folder", ".~7~link"}));
        QCOMPARE(Read(tmp->filePath("precious/.~7~d.mp3")), QByteArray("precious"));
    }
};

QTEST_GUILESS_MAIN(TestOwnedFile)
#include "tst_ownedfile.moc"
