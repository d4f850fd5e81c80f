// Files made for the program itself: made exclusively, and removed or renamed only while their
// names, in the folders they were made in, still hold those very files; placed on file systems
// without the rename flags and hard links as on any other.
#include "RcloneMount.h"
#include "platform/spawn/OwnedFile.h"

#include <QtTest>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The disk the tests run on made to answer as FUSE file systems do: while `noFlags`, renames
// with flags fail with EINVAL and links with EPERM. `afterClaim` runs once right after the next
// file made exclusively, `beforeRename` once right before the next plain rename: another
// process at the worst moment.
struct Pretend {
    bool noFlags = false;
    std::function<void()> afterClaim, beforeRename;
};
Pretend pretend;

template <typename Function> Function* Real(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned flags) noexcept {
    if (pretend.noFlags && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    static const auto real = Real<int(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to,
                      int flags) noexcept {
    if (pretend.noFlags) {
        errno = EPERM;
        return -1;
    }
    static const auto real = Real<int(int, const char*, int, const char*, int)>("linkat");
    return real(fromDir, from, toDir, to, flags);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    if (const std::function<void()> hook = std::exchange(pretend.beforeRename, {}))
        hook();
    static const auto real = Real<int(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    static const auto real = Real<int(int, const char*, int, ...)>("openat");
    const int fd = real(dir, path, flags, mode);
    if (fd >= 0 && (flags & O_EXCL))
        if (const std::function<void()> hook = std::exchange(pretend.afterClaim, {}))
            hook();
    return fd;
}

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
    MadeAnew,              // it is deleted and a new file made under its name
};

ino_t InodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Deletes `path` and makes a new file there, which most disks give the same inode number
// (ext4 at once; FUSE file systems that number files by name always): whether it got it.
bool MakeAnew(const QString& path, const QByteArray& bytes) {
    const ino_t old = InodeOf(path);
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile::remove(path);
        Write(path, bytes);
        if (InodeOf(path) == old)
            return true;
    }
    return false;
}

QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

// Where a placement is tried: the disk the tests run on, the same answering as FUSE file systems
// do, or a real FUSE mount.
enum class Disk { Plain, NoFlags, Rclone };

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Disk)

class TestOwnedFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    QTemporaryDir mountRoot;
    std::unique_ptr<RcloneMount> mount;
    bool reused = false; // MadeAnew gave the new file the old one's inode number

    // A new empty folder on `disk` into `folder`, with the disk made to answer as asked; left
    // empty when the test is to end (skipped or failed).
    void FolderOn(Disk disk, QString& folder) {
        pretend.noFlags = disk == Disk::NoFlags;
        if (disk != Disk::Rclone) {
            folder = In();
            return;
        }
        if (!mount->SkipReason().isEmpty())
            QSKIP(qPrintable(mount->SkipReason()));
        if (!mount->Mounted())
            QFAIL(qPrintable(mount->Failure()));
        const QString made = mount->Path() + '/' + QTest::currentDataTag() + '/';
        QVERIFY(QDir().mkpath(made));
        folder = made;
    }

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
        case Change::MadeAnew:
            reused = MakeAnew(In("a1.wav"), "the user's");
            break;
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(mountRoot.isValid());
        mount = std::make_unique<RcloneMount>(mountRoot.path());
    }
    void cleanupTestCase() { mount.reset(); }

    void cleanup() { pretend = {}; }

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
        QTest::newRow("made anew at its inode number")
            << Change::MadeAnew << QStringList{"a1.wav"} << QByteArray("precious");
    }
    void removeTakesOnlyTheVeryFile() {
        QFETCH(Change, change);
        QFETCH(QStringList, inLeft);
        QFETCH(QByteArray, preciousLeft);
        OwnedFile file = OwnedFile::Create(Std(In("a1.wav")));
        QVERIFY(file.Valid());
        if (change == Change::MadeAnew) // held open, its inode number would not be free
            file = OwnedFile::Expected(file.Folder().Duplicate(), file.Name(), file.Key());
        Apply(change);
        if (QTest::currentTestFailed())
            return;
        if (change == Change::MadeAnew && !reused)
            QSKIP("this disk gives a new file another inode number");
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
        if (change == Change::MadeAnew)
            QCOMPARE(Read(In("a1.wav")), QByteArray("the user's"));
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

    // Where renames cannot refuse to replace and links cannot be made, the name is claimed by a
    // new empty file and the output renamed over the claim: placed when the name is free, never
    // over anything else, and no claim is left.
    void moveToWithoutTheFlags_data() {
        QTest::addColumn<Disk>("disk");
        QTest::addColumn<QString>("taken"); // by what the name is taken; empty: free
        for (const auto& [disk, name] :
             {std::pair{Disk::NoFlags, "no flags"}, std::pair{Disk::Rclone, "rclone"}}) {
            QTest::addRow("%s, free", name) << disk << QString();
            QTest::addRow("%s, a file", name) << disk << "file";
            QTest::addRow("%s, a folder", name) << disk << "folder";
        }
        QTest::newRow("no flags, a link that leads nowhere") << Disk::NoFlags << "link";
    }
    void moveToWithoutTheFlags() {
        QFETCH(Disk, disk);
        QFETCH(QString, taken);
        QString in;
        FolderOn(disk, in);
        if (in.isEmpty())
            return;
        OwnedFile file = OwnedFile::Create(Std(in + ".~1~a.mp3"));
        QVERIFY(file.Valid());
        Write(QString::fromStdString(file.OpenPath()), "output");
        const HeldFolder folder = file.Folder().Duplicate();
        if (taken == "file")
            Write(in + "a.mp3", "the user's");
        else if (taken == "link")
            QVERIFY(QFile::link(in + "nowhere", in + "a.mp3"));
        else if (taken == "folder")
            QVERIFY(QDir(in).mkdir("a.mp3"));
        errno = 0;
        QCOMPARE(file.MoveTo(folder, "a.mp3"), taken.isEmpty());
        if (taken.isEmpty()) {
            QCOMPARE(Listing(in), QStringList{"a.mp3"});
            QCOMPARE(Read(in + "a.mp3"), QByteArray("output"));
            return;
        }
        QCOMPARE(errno, EEXIST);
        QVERIFY(file.StillThere());
        QCOMPARE(Listing(in), (QStringList{".~1~a.mp3", "a.mp3"}));
        QCOMPARE(Read(in + ".~1~a.mp3"), QByteArray("output"));
        if (taken == "file")
            QCOMPARE(Read(in + "a.mp3"), QByteArray("the user's"));
        QCOMPARE(QFileInfo(in + "a.mp3").isSymLink(), taken == "link");
        QCOMPARE(QFileInfo(in + "a.mp3").isDir(), taken == "folder");
    }

    // Another file moved over the claim before the output's rename: the output keeps its hidden
    // name, and the name is decided again.
    void aClaimTakenMeanwhileIsNotRenamedOver() {
        QString in;
        FolderOn(Disk::NoFlags, in);
        OwnedFile file = OwnedFile::Create(Std(in + ".~1~a.mp3"));
        Write(QString::fromStdString(file.OpenPath()), "output");
        Write(in + "mine", "the user's");
        pretend.afterClaim = [&] {
            QCOMPARE(::rename(Std(in + "mine").c_str(), Std(in + "a.mp3").c_str()), 0);
        };
        errno = 0;
        QVERIFY(!file.MoveTo(file.Folder().Duplicate(), "a.mp3"));
        QCOMPARE(errno, EEXIST);
        QVERIFY(!pretend.afterClaim);
        QCOMPARE(Listing(in), (QStringList{".~1~a.mp3", "a.mp3"}));
        QCOMPARE(Read(in + "a.mp3"), QByteArray("the user's"));
        QVERIFY(file.StillThere());
    }

    // The output takes the place of the older file the user chose to replace only while that
    // very file, unchanged, stands there: not a new file made at its name (given its inode
    // number), not another moved over it. Swapping where the disk can, else moving the old file
    // aside to a hidden name claimed for it; nothing hidden is left either way.
    void replaceOnlyTheOldFile_data() {
        QTest::addColumn<Disk>("disk");
        QTest::addColumn<QString>("there"); // what stands at the name by then
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<int>("error"); // of a file not replaced
        for (const auto& [disk, name] :
             {std::pair{Disk::Plain, "plain"}, std::pair{Disk::NoFlags, "no flags"},
              std::pair{Disk::Rclone, "rclone"}}) {
            QTest::addRow("%s, the old file", name) << disk << "old" << true << 0;
            QTest::addRow("%s, a new file at its inode number", name)
                << disk << "anew" << false << EEXIST;
            QTest::addRow("%s, another file moved over it", name)
                << disk << "moved" << false << EEXIST;
            QTest::addRow("%s, nothing", name) << disk << "nothing" << false << ENOENT;
        }
    }
    void replaceOnlyTheOldFile() {
        QFETCH(Disk, disk);
        QFETCH(QString, there);
        QFETCH(bool, replaced);
        QFETCH(int, error);
        QString in;
        FolderOn(disk, in);
        if (in.isEmpty())
            return;
        Write(in + "a.mp3", "old");
        if (disk == Disk::Rclone)
            RcloneMount::Settle(in + "a.mp3"); // it stood there long before
        const HeldFolder folder(Std(in));
        const std::optional<FileKey> old = folder.KeyOf("a.mp3");
        QVERIFY(old);
        QVERIFY(old->born == (disk != Disk::Rclone)); // FUSE file systems keep no birth time
        Write(in + ".~1~a.mp3", "output");
        if (there == "anew") {
            QVERIFY(MakeAnew(in + "a.mp3", "the user's"));
        } else if (there == "moved") {
            Write(in + "mine", "the user's");
            QCOMPARE(::rename(Std(in + "mine").c_str(), Std(in + "a.mp3").c_str()), 0);
        } else if (there == "nothing") {
            QVERIFY(QFile::remove(in + "a.mp3"));
        }
        errno = 0;
        QCOMPARE(ReplaceFileAt(folder.Fd(), ".~1~a.mp3", folder.Fd(), "a.mp3", *old), replaced);
        if (!replaced)
            QCOMPARE(errno, error);
        if (replaced) {
            QCOMPARE(Listing(in), QStringList{"a.mp3"});
            QCOMPARE(Read(in + "a.mp3"), QByteArray("output"));
            return;
        }
        QCOMPARE(Read(in + ".~1~a.mp3"), QByteArray("output"));
        if (there == "nothing") {
            QCOMPARE(Listing(in), QStringList{".~1~a.mp3"});
            return;
        }
        QCOMPARE(Listing(in), (QStringList{".~1~a.mp3", "a.mp3"}));
        QCOMPARE(Read(in + "a.mp3"), QByteArray("the user's"));
    }

    // Another file moved over the old one in the moment between its check and its move aside:
    // that file goes back under its name, and the output stays where it is.
    void aFileMovedInWhileTheOldOneMovesAsideGoesBack() {
        QString in;
        FolderOn(Disk::NoFlags, in);
        Write(in + "a.mp3", "old");
        const HeldFolder folder(Std(in));
        const std::optional<FileKey> old = folder.KeyOf("a.mp3");
        Write(in + ".~1~a.mp3", "output");
        Write(in + "mine", "the user's");
        pretend.beforeRename = [&] {
            QCOMPARE(::rename(Std(in + "mine").c_str(), Std(in + "a.mp3").c_str()), 0);
        };
        errno = 0;
        QVERIFY(!ReplaceFileAt(folder.Fd(), ".~1~a.mp3", folder.Fd(), "a.mp3", *old));
        QCOMPARE(errno, EEXIST);
        QVERIFY(!pretend.beforeRename);
        QCOMPARE(Listing(in), (QStringList{".~1~a.mp3", "a.mp3"}));
        QCOMPARE(Read(in + "a.mp3"), QByteArray("the user's"));
        QCOMPARE(Read(in + ".~1~a.mp3"), QByteArray("output"));
    }

    // A key tells a new file at the old one's inode number from the old one, and goes to
    // another process as text.
    void aKeyAsText() {
        Write(In("a.mp3"), "old");
        const HeldFolder folder(Std(In()));
        const FileKey old = *folder.KeyOf("a.mp3");
        QCOMPARE(FileKey::FromText(old.Text()), std::optional<FileKey>(old));
        QVERIFY(FileKey::FromText(old.Text())->born == old.born);
        QVERIFY(!FileKey::FromText("12:"));
        QVERIFY(!FileKey::FromText("12:34:5"));
        QVERIFY(!FileKey::FromText("12:34 "));
        if (!MakeAnew(In("a.mp3"), "new"))
            QSKIP("this disk gives a new file another inode number");
        const FileKey anew = *folder.KeyOf("a.mp3");
        QCOMPARE(anew.ino, old.ino);
        QVERIFY(!(anew == old));
        QVERIFY(!(*FileKey::FromText(anew.Text()) == old));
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
