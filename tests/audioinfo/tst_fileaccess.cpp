/*
 * Exercises the file layer against a scratch folder that init clears before each test. BinaryFile
 * is checked for bounded reads and in-place tail edits. SafeReplace writes a nameless copy and
 * puts it in place only where the original still stands, and ReplaceFileAt checks the target by
 * device and inode. Some tests run their work under a file size limit so a write fails midway,
 * then check the file is byte for byte as before and no stray file is left. The stat helpers
 * supply the inode and device values that the watch and ReplaceFileAt checks expect.
 */
#include "AudioTestSupport.h"

#include "audioinfo/CommonATL.h"
#include "audioinfo/FileAccess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Returns the inode of path through stat, which follows links; it returns 0 when stat fails, so a
// missing file compares as 0.
ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Works like InodeOf for the device id; ReplaceFileAt takes both values to name the exact file
// that must still stand at the target.
dev_t DeviceOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

class TestFileAccess : public QObject {
    Q_OBJECT
    ScratchFolder folder_;
    // Joins a name onto the scratch folder; Path("") gives the folder itself, which boundedReads
    // uses as a path that is not a regular file.
    fs::path Path(const std::string& name) const { return folder_.PathOf(name); }

private slots:
    // Qt calls this before every test function and every data row, so each starts from an empty
    // folder and the FilesIn checks see only that test's files.
    void init() { folder_.Clear(); }

    void boundedReads() {
        WriteBytes(Path("f"), "0123456789");
        BinaryFile f(Path("f"), BinaryFile::Mode::Read);
        QVERIFY(f.IsOpen());
        QCOMPARE(f.Size(), std::uint64_t(10));
        // A request for 100 bytes from offset 6 of the 10-byte file stops at the end: 10 - 6 = 4
        // bytes, "6789".
        QCOMPARE(f.ReadUpTo(6, 100), std::string("6789"));
        // An offset at the end gives an empty string. So does an offset near the top of the 64-bit
        // range, where offset plus 5 overflows; no wrapped read happens.
        QCOMPARE(f.ReadUpTo(10, 5), std::string());
        QCOMPARE(f.ReadUpTo(~std::uint64_t(0) - 3, 5), std::string());
        char buf[4];
        // ReadExact needs every byte: bytes 6..9 fit in 10 bytes, but 7..10 runs one byte past the
        // end and fails.
        QVERIFY(f.ReadExact(6, buf, 4));
        QVERIFY(!f.ReadExact(7, buf, 4));
        QVERIFY(!BinaryFile(Path("missing"), BinaryFile::Mode::Read).IsOpen());
        QVERIFY(!BinaryFile(Path(""), BinaryFile::Mode::Read).IsOpen()); // a folder
    }

    void tailEdits() {
        WriteBytes(Path("f"), "audio+TAG");
        BinaryFile f(Path("f"), BinaryFile::Mode::ReadWrite);
        // Replacing from offset 6 cuts "TAG" and writes the longer text there, so the file grows
        // from 9 to 14 bytes.
        QVERIFY(f.ReplaceTail(6, "NEWTAG!!"));
        QCOMPARE(ReadBytes(Path("f")), std::string("audio+NEWTAG!!"));
        // An empty replacement truncates the file at the offset, so 5 bytes remain.
        QVERIFY(f.ReplaceTail(5, ""));
        QCOMPARE(ReadBytes(Path("f")), std::string("audio"));
        // Offset 6 lies past the end of the 5-byte file, so the edit is refused.
        QVERIFY(!f.ReplaceTail(6, "x")); // past the end
        QVERIFY(f.OverwriteAt(0, "AU"));
        // OverwriteAt writes only inside the current size. Here 4 + 2 = 6 exceeds 5, so it fails
        // and the file keeps "AUdio".
        QVERIFY(!f.OverwriteAt(4, "xx")); // would grow the file
        QCOMPARE(ReadBytes(Path("f")), std::string("AUdio"));
    }

    void failedTailEditRestoresTheFile() {
        const std::string original(3000, 'a');
        WriteBytes(Path("f"), original);
        // The 4096-byte limit is below 2000 + 5000 = 7000, so the write is cut short; the run must
        // report 0 and the file must hold its 3000 original bytes again.
        const int result = RunWithFileSizeLimit(4096, [&] {
            BinaryFile f(Path("f"), BinaryFile::Mode::ReadWrite);
            return f.ReplaceTail(2000, std::string(5000, 'b'));
        });
        QCOMPARE(result, 0);
        QCOMPARE(ReadBytes(Path("f")), original);
    }

    void safeReplaceKeepsModeAndNeighbours() {
        WriteBytes(Path("song.mp3"), "old");
        WriteBytes(Path("song.mp3~"), "unrelated");
        // Read-only permissions on the target check that the replacement keeps the mode. The "~"
        // neighbour checks that the file beside it is never overwritten.
        fs::permissions(Path("song.mp3"), fs::perms::owner_read | fs::perms::group_read);
        QVERIFY(SafeReplace(Path("song.mp3"), [](BinaryFile& out) { return out.Append("new"); }));
        QCOMPARE(ReadBytes(Path("song.mp3")), std::string("new"));
        QCOMPARE(ReadBytes(Path("song.mp3~")), std::string("unrelated"));
        QCOMPARE(fs::status(Path("song.mp3")).permissions(),
                 fs::perms::owner_read | fs::perms::group_read);
        // No scratch copy is left after a successful replace.
        QCOMPARE(FilesIn(folder_.Path()), QStringList({"song.mp3", "song.mp3~"}));
    }

    void safeReplaceLongName() {
        // A 250-byte name is close to the common 255-byte limit on one name. A scratch name of the
        // form seen in safeReplaceTellsItsWatch, which adds a dot before it and seven characters
        // after, would not fit, yet the replace must succeed and leave only this file.
        const std::string name(250, 'n');
        WriteBytes(Path(name), "old");
        QVERIFY(SafeReplace(Path(name), [](BinaryFile& out) { return out.Append("new"); }));
        QCOMPARE(ReadBytes(Path(name)), std::string("new"));
        QCOMPARE(FilesIn(folder_.Path()), QStringList({QString::fromStdString(name)}));
    }

    void safeReplaceFollowsLinks() {
        WriteBytes(Path("real"), "old");
        // Creates a relative link to "real" in the same folder; the replace must write through it
        // to "real" and leave "link" a link.
        fs::create_symlink("real", Path("link"));
        QVERIFY(SafeReplace(Path("link"), [](BinaryFile& out) { return out.Append("new"); }));
        QVERIFY(fs::is_symlink(Path("link")));
        QCOMPARE(ReadBytes(Path("real")), std::string("new"));
    }

    void failedSafeReplaceLeavesNothing_data() {
        // In "fill fails" the callback returns false after the first 2000 bytes. In "disk limit
        // mid-write" it goes on to append 8000 more under a 4096-byte limit.
        QTest::addColumn<bool>("sizeLimit");
        QTest::newRow("fill fails") << false;
        QTest::newRow("disk limit mid-write") << true;
    }
    void failedSafeReplaceLeavesNothing() {
        QFETCH(bool, sizeLimit);
        const std::string original(3000, 'o');
        WriteBytes(Path("f.flac"), original);
        auto replace = [&] {
            return SafeReplace(Path("f.flac"), [&](BinaryFile& out) {
                // With sizeLimit false the && chain stops after the first Append and yields false.
                // With it true, the second Append pushes the copy past the limit.
                return out.Append(std::string(2000, 'n')) && sizeLimit &&
                       out.Append(std::string(8000, 'n'));
            });
        };
        if (sizeLimit)
            QCOMPARE(RunWithFileSizeLimit(4096, replace), 0);
        else
            QVERIFY(!replace());
        // In both rows the original 3000 bytes stand and no copy is left in the folder.
        QCOMPARE(ReadBytes(Path("f.flac")), original);
        QCOMPARE(FilesIn(folder_.Path()), QStringList({"f.flac"}));
        // A missing target fails before anything is written, and it still leaves no stray file.
        QVERIFY(!SafeReplace(Path("missing"), [](BinaryFile&) { return true; }));
        QCOMPARE(FilesIn(folder_.Path()), QStringList({"f.flac"}));
    }

    // The file, or its folder, changes under an edit while the copy is written: the folder
    // opened at the start is the one written in, and a file moved over the name stays as it is.
    void safeReplaceTouchesOnlyItsFile_data() {
        QTest::addColumn<bool>("folderSwapped"); // else another file moved over the name
        QTest::newRow("folder swapped for a link") << true;
        QTest::newRow("file moved over the name") << false;
    }
    void safeReplaceTouchesOnlyItsFile() {
        QFETCH(bool, folderSwapped);
        fs::create_directories(Path("in"));
        fs::create_directories(Path("precious"));
        WriteBytes(Path("in/f.mp3"), "old");
        WriteBytes(Path("precious/f.mp3"), "precious");
        // The callback runs while the copy is being written, so the swap happens mid-edit. When
        // "in" is renamed and replaced by a link to "precious", the copy still lands in the
        // renamed folder. When a new file is renamed over f.mp3, the replace must refuse and keep
        // that file.
        const bool replaced = SafeReplace(Path("in/f.mp3"), [&](BinaryFile& out) {
            if (folderSwapped) {
                fs::rename(Path("in"), Path("in.old"));
                fs::create_directory_symlink(Path("precious"), Path("in"));
            } else {
                WriteBytes(Path("in/moved"), "the user's");
                fs::rename(Path("in/moved"), Path("in/f.mp3"));
            }
            return out.Append("new");
        });
        // Success is expected only when the folder was swapped, because only then does the
        // original file still stand in the folder that was opened.
        QCOMPARE(replaced, folderSwapped);
        QCOMPARE(ReadBytes(Path("precious/f.mp3")), std::string("precious"));
        const QString folder = folderSwapped ? "in.old" : "in";
        QCOMPARE(FilesIn(folder_.Path() + '/' + folder), QStringList{"f.mp3"});
        QCOMPARE(ReadBytes(Path(folder.toStdString() + "/f.mp3")),
                 std::string(folderSwapped ? "new" : "the user's"));
    }

    // The copy has no name while it is written (nothing of it is left should the program die
    // then); the watch is told the name it takes, and what it is, before it takes it.
    void safeReplaceTellsItsWatch() {
        // Records each scratch name and the inode of the copy as Made reports them; the other
        // arguments are ignored.
        struct Watch : ScratchWatch {
            std::vector<std::string> names;
            std::vector<ino_t> copies;
            void Made(int, const std::string& scratch, dev_t, ino_t ino,
                      const std::string& target) override {
                names.push_back(scratch + " for " + target);
                copies.push_back(ino);
            }
        } watch;
        WriteBytes(Path("song.mp3"), "old");
        QStringList whileWritten;
        QVERIFY(SafeReplace(
            Path("song.mp3"),
            [&](BinaryFile& out) {
                // Listing the folder from inside the callback shows that the copy has no entry
                // while it is being written.
                whileWritten = FilesIn(folder_.Path());
                return out.Append("new");
            },
            &watch));
        QCOMPARE(whileWritten, QStringList{"song.mp3"});
        QCOMPARE(watch.names.size(), std::size_t(1));
        // The expected name is a dot, the target's name, a dot and six word characters, for
        // example ".song.mp3.a1B2c3 for song.mp3".
        QVERIFY2(QString::fromStdString(watch.names[0])
                     .contains(QRegularExpression(R"(^\.song\.mp3\.\w{6} for song\.mp3$)")),
                 watch.names[0].c_str());
        // The inode reported to the watch equals the final file's, so the file that took the name
        // is the copy that was reported.
        QCOMPARE(watch.copies[0], InodeOf(Path("song.mp3")));
        QCOMPARE(FilesIn(folder_.Path()), QStringList{"song.mp3"});
    }

    // A file takes another's place only while that very file stands there.
    void replaceFileAt_data() {
        QTest::addColumn<QString>("there"); // what stands at the name by then
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<int>("error");
        // errno tells the refusals apart: EEXIST when anything else stands at the name, even a
        // link to the right file, and ENOENT when nothing does.
        QTest::newRow("the file") << "file" << true << 0;
        QTest::newRow("another file") << "other" << false << EEXIST;
        QTest::newRow("a link to the file") << "link" << false << EEXIST;
        QTest::newRow("nothing") << "nothing" << false << ENOENT;
    }
    void replaceFileAt() {
        QFETCH(QString, there);
        QFETCH(bool, replaced);
        QFETCH(int, error);
        WriteBytes(Path("new"), "new");
        WriteBytes(Path("old"), "old");
        // The identity of the original is captured before it is moved or removed, and
        // ReplaceFileAt receives it as the expected device and inode.
        const ino_t old = InodeOf(Path("old"));
        const dev_t dev = DeviceOf(Path("old"));
        if (there == "other") {
            WriteBytes(Path("moved"), "moved");
            fs::rename(Path("moved"), Path("old"));
        } else if (there == "link") {
            fs::rename(Path("old"), Path("kept"));
            // The link resolves to the right inode, so a refusal here shows that the check does
            // not follow a link at the name.
            fs::create_symlink(Path("kept"), Path("old"));
        } else if (there == "nothing") {
            fs::remove(Path("old"));
        }
        // One O_PATH directory handle serves as both source and target folder. errno is zeroed
        // first so the success row can check that it stays 0.
        const int folder = ::open(folder_.Path().toLocal8Bit().constData(), O_PATH | O_DIRECTORY);
        errno = 0;
        QCOMPARE(ReplaceFileAt(folder, "new", folder, "old", dev, old), replaced);
        QCOMPARE(errno, error);
        ::close(folder);
        if (replaced) {
            QCOMPARE(FilesIn(folder_.Path()), QStringList{"old"});
            QCOMPARE(ReadBytes(Path("old")), std::string("new"));
        } else {
            QCOMPARE(ReadBytes(Path("new")), std::string("new"));
            if (there == "other")
                QCOMPARE(ReadBytes(Path("old")), std::string("moved"));
            if (there == "link")
                QVERIFY(fs::is_symlink(Path("old")));
        }
    }

    void setDate() {
        WriteBytes(Path("f"), "x");
        // The time is set 48 hours back from the file's own time, so a successful set is visible
        // and can be compared exactly.
        const auto age = fs::last_write_time(Path("f")) - std::chrono::hours(48);
        QCOMPARE(WideFileSetDate(Path("f"), age), 0);
        QVERIFY(fs::last_write_time(Path("f")) == age);
        // A missing file gives a nonzero result.
        QVERIFY(WideFileSetDate(Path("missing"), age) != 0);
    }

    void currentDirectory() {
        // The current directory is saved so it can be restored before the failing call, which then
        // resolves its relative name against it.
        const std::wstring before = GetCurDir();
        SetCurDir(UTF8ToWString(folder_.Path().toStdString()));
        QCOMPARE(fs::current_path(), fs::path(folder_.Path().toStdString()));
        SetCurDir(before);
        try {
            SetCurDir(L"no such folder");
            QFAIL("no exception");
        } catch (const EInOutError& e) {
            // The message must begin with the absolute path, made from the current directory and
            // the relative name, in quotes and followed by ". "; any text after that is not
            // checked.
            const std::string expected =
                "Cannot change to directory \"" +
                (fs::path(WStringToUTF8(before)) / "no such folder").string() + "\". ";
            QVERIFY2(std::string(e.what()).starts_with(expected), e.what());
        }
    }

    void openModes() {
        const int created = FileCreateW(Path("c"));
        QVERIFY(created >= 0);
        ::close(created);
        // The mode values 3 and 0x50 are refused with -1, while read-write with deny-write sharing
        // opens the created file.
        QCOMPARE(FileOpenW(Path("c"), 3), -1);
        QCOMPARE(FileOpenW(Path("c"), 0x50), -1);
        const int opened = FileOpenW(Path("c"), fmOpenReadWrite | fmShareDenyWrite);
        QVERIFY(opened >= 0);
        ::close(opened);
        // Opening a missing file gives -1.
        QCOMPARE(FileOpenW(Path("missing"), fmOpenRead), -1);
    }
};

QTEST_GUILESS_MAIN(TestFileAccess)
#include "tst_fileaccess.moc"
