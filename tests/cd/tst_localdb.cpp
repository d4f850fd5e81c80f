// The local disc database: block file, both storage layouts, category index, track index and
// the search by TOC, damaged files.

#include "cd/CddbCore.h"
#include "cd/LocalCDDB.h"
#include "cd/TBlockFile.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Exercises the local disc database on real files in temporary folders. It covers TSearchFile
// reading, searching and editing one file, and TLocalCDDB loading and writing its category index
// and log. It also checks storing entries one file per disc or in range files, comparing tables of
// contents within tolerances, building and searching the numbered .idx files, and surviving
// damaged files, as well as the freedb client TCddbCore driving the same database. Disc builds a
// full record whose ID is computed from its own TOC, so writing and searching agree. Stored holds
// only the category and ID a read needs, and Root gives the folder path with a trailing slash.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A disc of `tracks` tracks of `frames` frames each, the first at 00:02.00.
TCDInfo Disc(int tracks, int frames, const std::string& category = "rock") {
    TCDInfo info;
    info.TOC.Tracks = static_cast<std::uint8_t>(tracks);
    int f = 150;
    // Runs one step past the last track so the final position becomes the lead-out, marked as not
    // audio; Disc(3, 20000) puts tracks at 150, 20150 and 40150 and the lead-out at 60150.
    for (int i = 0; i <= tracks; ++i, f += frames) {
        TocEntry& e = i < tracks ? info.TOC.Entries[i] : info.TOC.LeadOut;
        e = {static_cast<std::uint8_t>(f / 4500), static_cast<std::uint8_t>(f / 75 % 60),
             static_cast<std::uint8_t>(f % 75), i < tracks};
    }
    // Drops the lead-out's frames so it falls on a whole second; with no tracks the lead-out sits
    // at 150, which has no frames to drop.
    if (tracks > 0)
        info.TOC.LeadOut.Frame = 0;
    // The ID follows from the TOC, so two calls with the same counts give the same ID, which the
    // duplicate cases below rely on.
    info.DiscID = DiscIDText(CalcDiscID(info.TOC));
    info.Category = category;
    info.Artist = "Artist";
    // The title holds both counts, so each distinct disc reads back with its own title.
    info.AlbumTitle = "Album " + std::to_string(tracks) + "/" + std::to_string(frames);
    for (int i = 0; i < tracks; ++i)
        info.TrackTitles[static_cast<std::size_t>(i)] = "Track " + std::to_string(i + 1);
    return info;
}

// The record that names a stored disc of "rock".
TCDInfo Stored(const std::string& id) {
    TCDInfo info;
    info.DiscID = id;
    info.Category = "rock";
    return info;
}

std::string Root(const QTemporaryDir& dir) {
    return dir.path().toStdString() + "/";
}

} // namespace

class TestLocalDb : public QObject {
    Q_OBJECT
private slots:
    void blockFileFindsAcrossBlockEdges();
    void blockFileReadsAndEdits();
    void blockFileClosedRaises();
    void categoryIndex();
    void categoryIndexOfAnyCase_data();
    void categoryIndexOfAnyCase();
    void unreadableCategoryIndex_data();
    void unreadableCategoryIndex();
    void logFailuresAreShown_data();
    void logFailuresAreShown();
    void entriesInBothLayouts_data();
    void entriesInBothLayouts();
    void rangeFileKeepsIdOrder();
    void crlfEntryReadsAsLf();
    void refusesUnsafeNames();
    void tocComparison_data();
    void tocComparison();
    void idList();
    void indexAndSearch_data();
    void indexAndSearch();
    void insertIntoIndexKeepsLengthOrder();
    void damagedFilesAreRejected();
    void clientOperations();
};

void TestLocalDb::blockFileFindsAcrossBlockEdges() {
    QTemporaryDir dir;
    // NEEDLE starts at byte 8189 and ends at 8195, so it spans offset 8192 and the search has to
    // join the bytes on both sides.
    const std::string path = Root(dir) + "f";
    std::string text(8192 - 3, 'x');
    text += "NEEDLE";
    text += std::string(100, 'y');
    WriteFile(path, text);
    TSearchFile file;
    file.SetFileName(path);
    QVERIFY(file.Open());
    QVERIFY(file.FindNext("NEEDLE"));
    QCOMPARE(file.GetFilePos(), 8192 - 3);
    QVERIFY(file.FindNext("NEEDLE")); // the same occurrence again
    QCOMPARE(file.GetFilePos(), 8192 - 3);
    QCOMPARE(file.Read(6), std::string("NEEDLE"));
    // A failed search leaves the position at the end of the file, so Eof holds after it.
    QVERIFY(!file.FindNext("missing"));
    QCOMPARE(file.GetFilePos(), static_cast<std::int64_t>(text.size()));
    QVERIFY(file.Eof());
}

void TestLocalDb::blockFileReadsAndEdits() {
    QTemporaryDir dir;
    const std::string path = Root(dir) + "f";
    std::string text;
    // 30000 bytes of the repeating alphabet give every offset a known byte, and the read of 20000
    // is longer than 8192.
    for (int i = 0; i < 30000; ++i)
        text += static_cast<char>('a' + i % 26);
    WriteFile(path, text);
    TSearchFile file;
    file.SetFileName(path);
    QVERIFY(file.Open());
    QCOMPARE(file.Read(20000), text.substr(0, 20000));
    // A position past the end is clamped to the file size, here 30000.
    file.SetFilePos(1 << 20);
    QCOMPARE(file.GetFilePos(), 30000);

    WriteFile(path, "one\r\ntwo\nthree");
    // Setting the name again and reopening reads the new contents from the start.
    file.SetFileName(path);
    QVERIFY(file.Open());
    // ReadLn breaks on LF only and keeps a CR before it.
    QCOMPARE(file.ReadLn(), std::string("one\r"));
    QCOMPARE(file.ReadLn(), std::string("two"));
    file.Insert(0, "zero\n"); // the position stays on byte 9
    // That is 5 bytes of one\r\n plus 4 of two\n, counted before the insert.
    QCOMPARE(file.GetFilePos(), 9);
    QCOMPARE(ReadFile(path), std::string("zero\none\r\ntwo\nthree"));
    file.Delete(0, 5);
    QCOMPARE(ReadFile(path), std::string("one\r\ntwo\nthree"));
    // A length past the end deletes only up to the end, leaving an empty file that Insert can
    // still grow.
    file.Delete(0, 100);
    QCOMPARE(ReadFile(path), std::string());
    file.Insert(0, "abc");
    QCOMPARE(ReadFile(path), std::string("abc"));
}

void TestLocalDb::blockFileClosedRaises() {
    TSearchFile file;
    // With no name set the file cannot open, and each later call throws EFileNotOpen instead of
    // returning a value.
    QVERIFY(!file.Open());
    QVERIFY_THROWS_EXCEPTION(EFileNotOpen, file.FindNext("x"));
    QVERIFY_THROWS_EXCEPTION(EFileNotOpen, file.ReadLn());
    QVERIFY_THROWS_EXCEPTION(EFileNotOpen, file.Insert(0, "x"));
    QVERIFY_THROWS_EXCEPTION(EFileNotOpen, file.GetFilePos());
}

void TestLocalDb::categoryIndex() {
    QTemporaryDir dir;
    TLocalCDDB missing(Root(dir));
    QVERIFY(!missing.CategoriesLoaded);
    // With no index the constructor logs the miss into index.log in the same folder; the message
    // names Cat.idx and has no newline, since the whole file is compared.
    QCOMPARE(ReadFile(Root(dir) + "index.log"),
             "Error => Cannot find the file " + Root(dir) + "Cat.idx");

    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "cat" + std::string(1, static_cast<char>('a' + i % 26)) + "\r\n";
    // Written in lower case yet found, as the index name is matched without regard to case; 30
    // lines wrap the alphabet, so entry 25 is catz and entries 26 to 29 repeat cata to catd.
    WriteFile(Root(dir) + "cat.idx", lines);
    TLocalCDDB loaded(Root(dir));
    QVERIFY(loaded.CategoriesLoaded);
    QCOMPARE(loaded.Categories[0], std::string("cata"));
    QCOMPARE(loaded.Categories[25], std::string("catz"));
}

// The category index is found whatever the case of its name, and a new category, or an index
// built again, is written into the file found: the folder keeps one index. Only where there is
// none is "cat.idx" made.
void TestLocalDb::categoryIndexOfAnyCase_data() {
    QTest::addColumn<QString>("name"); // empty: none
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("cat.idx") << "cat.idx" << false;
    QTest::newRow("Cat.idx") << "Cat.idx" << false;
    QTest::newRow("CAT.IDX") << "CAT.IDX" << false;
    QTest::newRow("Cat.idx, rebuilt") << "Cat.idx" << true;
    QTest::newRow("none, rebuilt") << "" << true;
}

void TestLocalDb::categoryIndexOfAnyCase() {
    QFETCH(QString, name);
    QFETCH(bool, rebuilt);
    QTemporaryDir dir;
    const std::string index = Root(dir) + (name.isEmpty() ? "cat.idx" : name.toStdString());
    // Two category folders exist in every row, so a rebuild has something to list.
    fs::create_directory(Root(dir) + "blues");
    fs::create_directory(Root(dir) + "rock");
    if (!name.isEmpty())
        WriteFile(index, "blues\r\nrock\r\n");
    TLocalCDDB db(Root(dir));
    QCOMPARE(db.CategoriesLoaded, !name.isEmpty());
    if (!name.isEmpty()) {
        QCOMPARE(db.Categories[1], std::string("rock"));
        // A successful load writes no log at all.
        QVERIFY(!fs::exists(Root(dir) + "index.log"));
    }

    if (rebuilt)
        db.IndexDatabase();
    // jazz is new, so the write adds it after the loaded ones; in the rebuilt rows the first two
    // lines come from the blues and rock folders.
    QVERIFY(db.WriteCDData(Disc(3, 20000, "jazz")) > 0);
    QCOMPARE(db.Categories[2], std::string("jazz"));
    QCOMPARE(ReadFile(index), std::string("blues\r\nrock\r\njazz\r\n"));
    std::vector<std::string> indexes;
    // Collects every name equal to cat.idx ignoring case; only the expected file may be there.
    for (const fs::directory_entry& e : fs::directory_iterator(Root(dir)))
        if (QString::fromStdString(e.path().filename().string()).toLower() == "cat.idx")
            indexes.push_back(e.path().filename().string());
    QCOMPARE(indexes, std::vector<std::string>{fs::path(index).filename().string()});
    // The one written is the one read from now on.
    TLocalCDDB again(Root(dir));
    QCOMPARE(again.Categories[2], std::string("jazz"));
}

// A category index that is there but cannot be read is logged with why, not as missing.
void TestLocalDb::unreadableCategoryIndex_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a folder") << "folder"
                              << "it is not a regular file";
    QTest::newRow("a link to itself")
        << "loop"
        << QString::fromStdString(
               std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
    QTest::newRow("no permission")
        << "locked"
        << QString::fromStdString(std::make_error_code(std::errc::permission_denied).message());
}

void TestLocalDb::unreadableCategoryIndex() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    // Under root the row is handed to RunCurrentRowAsNobody, and this run checks nothing itself.
    if (kind == "locked" && ::geteuid() == 0) { // root reads any file
        RunCurrentRowAsNobody();
        return;
    }
    QTemporaryDir dir;
    const std::string index = Root(dir) + "Cat.idx";
    if (kind == "folder") {
        fs::create_directory(index);
    } else if (kind == "loop") {
        // A link named Cat.idx that points at Cat.idx, so opening it fails with too many levels of
        // links.
        fs::create_symlink("Cat.idx", index);
    } else {
        WriteFile(index, "blues\r\n");
        // No permission bits at all, so the open fails for any user but root.
        fs::permissions(index, fs::perms::none);
    }
    TLocalCDDB db(Root(dir));
    QVERIFY(!db.CategoriesLoaded);
    // The log names the full path and adds the system's own text for the error after a colon.
    QCOMPARE(ReadFile(Root(dir) + "index.log"),
             "Error => Cannot read the file " + index + ": " + why.toStdString());
}

// A log that cannot be created or written is told to the window layer, with the text that was
// to be logged; with no one to tell, the database goes on as before.
void TestLocalDb::logFailuresAreShown_data() {
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("first");
    QTest::newRow("cannot be created") << false << "Couldn't create log file!";
    QTest::newRow("cannot be written") << true << "Couldn't write into log file!";
}

void TestLocalDb::logFailuresAreShown() {
    QFETCH(bool, writable);
    QFETCH(QString, first);
    QTemporaryDir dir;
    const std::string log = Root(dir) + "index.log";
    if (writable) {
        if (!fs::exists("/dev/full"))
            QSKIP("no /dev/full to fill the log with");
        fs::create_symlink("/dev/full", log); // opens, but every write fails
    } else {
        fs::create_directory(log); // cannot be opened as a file, also by root
    }
    // Each call of the handler is recorded as title and text, in order.
    std::vector<std::pair<std::string, std::string>> boxes;
    const auto record = [&boxes](const std::string& title, const std::string& text) {
        boxes.emplace_back(title, text);
    };
    const std::string text = "Error => Cannot find the file " + Root(dir) + "Cat.idx";
    // The handler gets the failure line, then the text that could not be logged, in quotes.
    const std::string expected = first.toStdString() + "\nError message was: '" + text + "'";

    // Construction alone logs the missing index, fails to write that log and calls the handler
    // once.
    TLocalCDDB db(Root(dir), record);
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].first, std::string("Error"));
    QCOMPARE(boxes[0].second, expected);
    // A later append fails the same way, returns false and calls the handler again.
    QVERIFY(!db.AppendIntoLog(log, "more"));
    QCOMPARE(boxes.size(), std::size_t(2));

    // The freedb client hands its database the window layer's handler.
    TCddbCore cddb;
    cddb.OnLocalLogError = record;
    cddb.LocalCDDBPath = Root(dir);
    cddb.SetCDInfo(Disc(2, 20000));
    // Reading through the client makes a database on the same folder, which reports the same miss
    // through the handler given here.
    cddb.ReadInfoFromLocalCDDB();
    QCOMPARE(boxes.size(), std::size_t(3));
    QCOMPARE(boxes[2].second, expected);

    // With no handler the same failures only leave the categories unloaded.
    TLocalCDDB quiet(Root(dir));
    QVERIFY(!quiet.CategoriesLoaded);
}

void TestLocalDb::entriesInBothLayouts_data() {
    QTest::addColumn<bool>("ranges");
    QTest::newRow("one file per disc") << false;
    QTest::newRow("range files") << true;
}

void TestLocalDb::entriesInBothLayouts() {
    QFETCH(bool, ranges);
    QTemporaryDir dir;
    TLocalCDDB db(Root(dir));
    // true selects range files, false one file per disc.
    db.DBType = ranges;
    TCDInfo info = Disc(3, 20000);
    QVERIFY(db.WriteCDData(info) > 0);
    info.AlbumTitle = "Second";
    QVERIFY(db.WriteCDData(info) > 0); // replaces the first
    if (ranges) {
        // All IDs of rock go into the one range file 00toFF; the entry opens with #FILENAME= at
        // byte 0, and after the replace no second such header may follow.
        const std::string text = ReadFile(Root(dir) + "rock/00toFF");
        QCOMPARE(text.find("#FILENAME="), 0u);
        QCOMPARE(text.find("#FILENAME=", 1), std::string::npos);
    } else {
        // Per disc the file is named by the ID under the category folder.
        QVERIFY(fs::exists(Root(dir) + "rock/" + info.DiscID));
    }
    TCDInfo back;
    back.Category = "rock";
    back.DiscID = info.DiscID;
    // 0 means the entry was read; a category without the entry gives a negative code, and an empty
    // one kDbInvalidArguments.
    QCOMPARE(db.ReadCDData(back), 0);
    QCOMPARE(back.AlbumTitle, std::string("Second"));
    QCOMPARE(back.TrackTitles[2], std::string("Track 3"));
    QCOMPARE(back.TOC.Tracks, 0); // the record's TOC is kept
    back.Category = "jazz";
    QVERIFY(db.ReadCDData(back) < 0);
    back.Category.clear();
    QCOMPARE(db.ReadCDData(back), kDbInvalidArguments);
}

void TestLocalDb::rangeFileKeepsIdOrder() {
    QTemporaryDir dir;
    TLocalCDDB db(Root(dir));
    db.DBType = true;
    // The fourth disc repeats the first with the same ID, so three entries remain.
    const std::vector<TCDInfo> discs = {Disc(5, 20000), Disc(2, 30000), Disc(9, 15000),
                                        Disc(5, 20000)};
    for (const TCDInfo& disc : discs)
        QVERIFY(db.WriteCDData(disc) > 0);
    const std::string text = ReadFile(Root(dir) + "rock/00toFF");
    std::vector<std::string> ids;
    // 10 is the length of #FILENAME=, after which the 8-character ID follows.
    for (std::size_t at = 0; (at = text.find("#FILENAME=", at)) != std::string::npos; ++at)
        ids.push_back(text.substr(at + 10, 8));
    QCOMPARE(ids.size(), 3u);
    // IDs stay sorted whatever order the discs were written in.
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));
    for (const TCDInfo& disc : discs) {
        TCDInfo back;
        back.Category = "rock";
        back.DiscID = disc.DiscID;
        QCOMPARE(db.ReadCDData(back), 0);
        QCOMPARE(back.AlbumTitle, disc.AlbumTitle);
    }
}

void TestLocalDb::crlfEntryReadsAsLf() {
    QTemporaryDir dir;
    TLocalCDDB db(Root(dir));
    const TCDInfo info = Disc(4, 18000);
    QVERIFY(db.WriteCDData(info) > 0);
    const std::string path = Root(dir) + "rock/" + info.DiscID;
    std::string text = ReadFile(path), crlf;
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    TCDInfo lf = Stored(info.DiscID);
    // The LF version is read first as the reference.
    QCOMPARE(db.ReadCDData(lf), 0);
    WriteFile(path, crlf);
    TCDInfo cr = Stored(info.DiscID);
    QCOMPARE(db.ReadCDData(cr), 0);
    QCOMPARE(cr.AlbumTitle, lf.AlbumTitle);
    QCOMPARE(cr.TrackTitles, lf.TrackTitles);
}

void TestLocalDb::refusesUnsafeNames() {
    QTemporaryDir dir;
    // The database folder db does not exist yet, so the last check sees whether any refused write
    // made a folder.
    TLocalCDDB db(Root(dir) + "db");
    // A parent path, a slash, upper case and empty: each is refused.
    for (const char* category : {"..", "a/b", "Rock", ""}) {
        TCDInfo info = Disc(2, 20000, category);
        QCOMPARE(db.WriteCDData(info), kDbInvalidArguments);
    }
    TCDInfo info = Disc(2, 20000);
    // A disc ID carrying a path is refused too.
    info.DiscID = "../../x1";
    QCOMPARE(db.WriteCDData(info), kDbInvalidArguments);
    QVERIFY(!fs::exists(Root(dir) + "db/rock"));
}

void TestLocalDb::tocComparison_data() {
    QTest::addColumn<int>("tracks");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("expected");
    // IsMatch gives 1 for the same TOC, 2 for one within the allowances and 0 otherwise.
    QTest::newRow("identical") << 12 << 22500 << 0 << 1;
    QTest::newRow("each 10 frames off") << 12 << 22500 << 10 << 2;
    QTest::newRow("40 frames on 1000") << 1 << 1000 << 40 << 0; // the total allowance fails
    QTest::newRow("far off") << 3 << 20000 << 500 << 0;
}

void TestLocalDb::tocComparison() {
    QFETCH(int, tracks);
    QFETCH(int, frames);
    QFETCH(int, shift);
    QFETCH(int, expected);
    TLocalCDDB db;
    db.SetTolerance(0.65, 2.05, 0.85);
    const TCDInfo disc = Disc(tracks, frames);
    TCDInfo candidate = Disc(tracks, frames);
    for (int i = 0; i < tracks; ++i) {
        // Track i starts shift * (i + 1) frames late while the lead-out stays, so the error grows
        // along the disc; with shift 10 on 12 tracks the last start is 120 frames off.
        const int f = 150 + shift + i * (frames + shift);
        candidate.TOC.Entries[static_cast<std::size_t>(i)] = {
            static_cast<std::uint8_t>(f / 4500), static_cast<std::uint8_t>(f / 75 % 60),
            static_cast<std::uint8_t>(f % 75), true};
    }
    QCOMPARE(db.IsMatch(candidate.TOC, disc.TOC), expected);
    // The per-track allowance: 40 frames at least, else 2.05 percent.
    db.SetTolerance(0.65, 2.05, 100);
    // First tracks last 1000 against 1040 frames, 40 apart, and 20000 against 20410 and 20411,
    // which is 2.05 percent of 20000 and one frame more.
    TCDInfo one = Disc(2, 1000), near = Disc(2, 1040), far = Disc(2, 20410), far2 = Disc(2, 20411);
    QCOMPARE(db.IsMatch(near.TOC, one.TOC), 2);
    QCOMPARE(db.IsMatch(far.TOC, Disc(2, 20000).TOC), 2);
    QCOMPARE(db.IsMatch(far2.TOC, Disc(2, 20000).TOC), 0);
}

void TestLocalDb::idList() {
    TIDList list;
    // Add drops the repeated ID and keeps the list sorted, so position 0 is aa000001 and 2 is
    // cc000001; a position past the end reads as empty.
    for (const char* id : {"bb000001", "aa000001", "bb000001", "cc000001"})
        list.Add(id);
    QCOMPARE(list.IDCount(), 3);
    QCOMPARE(list.DoRead(0), std::string("aa000001"));
    QCOMPARE(list.DoRead(2), std::string("cc000001"));
    QCOMPARE(list.DoRead(3), std::string());
}

void TestLocalDb::indexAndSearch_data() {
    QTest::addColumn<bool>("ranges");
    QTest::newRow("one file per disc") << false;
    QTest::newRow("range files") << true;
}

// A generated dump of a few hundred entries in three categories, indexed, then searched.
void TestLocalDb::indexAndSearch() {
    QFETCH(bool, ranges);
    QTemporaryDir dir;
    TLocalCDDB db(Root(dir));
    db.DBType = ranges;
    db.SetTolerance(0.65, 2.05, 0.85);
    const char* categories[] = {"blues", "jazz", "rock"};
    // Disc i has 2 + i % 12 tracks of 15000 + 37 * i frames in category i % 3, so no two of the
    // 300 share a TOC.
    for (int i = 0; i < 300; ++i)
        QVERIFY(db.WriteCDData(Disc(2 + i % 12, 15000 + 37 * i, categories[i % 3])) > 0);
    // Copy of one disc in a second category: an exact match in two categories.
    QVERIFY(db.WriteCDData(Disc(2, 15000, "jazz")) > 0);
    int yields = 0;
    // Counts calls of the hook that IndexDatabase makes while it works.
    db.ProcessMessages = [&] { ++yields; };
    db.IndexDatabase();
    QVERIFY(db.CategoriesLoaded);
    // At least as many calls as the 99 index files checked below.
    QVERIFY(yields >= 99);
    QCOMPARE(ReadFile(Root(dir) + "cat.idx"), std::string("blues\r\njazz\r\nrock\r\n"));
    // Files 01.idx to 99.idx all exist, though the discs have only 2 to 13 tracks.
    for (int n = 1; n <= 99; ++n)
        QVERIFY(fs::exists(Root(dir) + (n < 10 ? "0" : "") + std::to_string(n) + ".idx"));

    TMatches matches;
    // i = 3: 5 tracks of 15111 frames in blues, stored once.
    const TCDInfo once = Disc(5, 15000 + 37 * 3);
    QCOMPARE(db.FindMatches(once, matches), kOneExactMatch);
    QCOMPARE(matches[0].Category, std::string("blues"));
    QCOMPARE(matches[0].DiscID, once.DiscID);
    // Disc(2, 15000) is i = 0 in blues plus the copy in jazz; the matches come in the order of the
    // category index.
    QCOMPARE(db.FindMatches(Disc(2, 15000), matches), kSeveralMatches);
    QCOMPARE(matches[0].Category, std::string("blues"));
    QCOMPARE(matches[1].Category, std::string("jazz"));

    // A disc pressed slightly differently: another ID, found by the length window.
    TCDInfo pressing = Disc(7, 15000 + 37 * 5 + 3);
    QCOMPARE(db.FindMatches(pressing, matches), kSeveralMatches);
    QCOMPARE(matches[0].DiscID, Disc(7, 15000 + 37 * 5).DiscID);
    // 9000-frame tracks are far shorter than any stored 7-track disc.
    QCOMPARE(db.FindMatches(Disc(7, 9000), matches), kNoMatches);

    // A newly saved disc goes into the index at once.
    const TCDInfo added = Disc(4, 40000, "jazz");
    QVERIFY(db.WriteCDData(added) > 0);
    QCOMPARE(db.FindMatches(added, matches), kOneExactMatch);
    QCOMPARE(matches[0].Category, std::string("jazz"));

    // A folder with no category index makes FindMatches return kNoCategoryIndex.
    TLocalCDDB unindexed(Root(dir) + "nothing");
    QCOMPARE(unindexed.FindMatches(added, matches), kNoCategoryIndex);
}

void TestLocalDb::insertIntoIndexKeepsLengthOrder() {
    QTemporaryDir dir;
    TLocalCDDB db(Root(dir));
    // Each line is L, four hex digits, then pairs of two hex digits and a category letter; lines
    // are kept in order of the four digits.
    WriteFile(Root(dir) + "03.idx", "L0100aab\nL0300ccb\n");
    // ID 11010003 ends in 03 and goes to 03.idx; its middle digits 0100 match the first line, so
    // 11 and a are appended there.
    QVERIFY(db.InsertIntoIndex(Root(dir), "11010003", 'a'));
    // 0200 has no line yet, so a new one goes between 0100 and 0300.
    QVERIFY(db.InsertIntoIndex(Root(dir), "22020003", 'c'));
    // 0400 is past every line and goes last.
    QVERIFY(db.InsertIntoIndex(Root(dir), "33040003", 'd'));
    QCOMPARE(ReadFile(Root(dir) + "03.idx"),
             std::string("L0100aab11a\nL020022c\nL0300ccb\nL040033d\n"));
    QVERIFY(!db.InsertIntoIndex(Root(dir), "44ffff03", 'a')); // longer than any CD
    // The refusal is also written into index.log.
    QVERIFY(ReadFile(Root(dir) + "index.log").find("ERROR assigning into info string") !=
            std::string::npos);
}

// Cut and flipped index, range and category files: errors, never a crash or a read past the end.
void TestLocalDb::damagedFilesAreRejected() {
    QTemporaryDir dir;
    TLocalCDDB db(Root(dir));
    db.DBType = true;
    db.SetTolerance(0.65, 2.05, 0.85);
    // 40 three-track discs 50 frames apart, all in the one range file, since DBType is true.
    for (int i = 0; i < 40; ++i)
        QVERIFY(db.WriteCDData(Disc(3, 20000 + 50 * i)) > 0);
    db.IndexDatabase();
    const std::string range = ReadFile(Root(dir) + "rock/00toFF");
    const std::string index = ReadFile(Root(dir) + "03.idx");
    const TCDInfo probe = Disc(3, 20000 + 50 * 7);
    // Each pass cuts the range file at a multiple of 97 bytes; odd cuts also flip bits of the
    // middle byte with 0x5a.
    for (std::size_t cut = 0; cut < range.size(); cut += 97) {
        std::string bytes = range.substr(0, cut);
        if (cut % 2 == 1 && !bytes.empty())
            bytes[cut / 2] ^= 0x5a;
        WriteFile(Root(dir) + "rock/00toFF", bytes);
        // The index is cut at cut modulo its size plus one, so it wraps back to shorter lengths,
        // and its middle byte is overwritten with the low byte of cut.
        std::string idx = index.substr(0, cut % (index.size() + 1));
        if (!idx.empty())
            idx[idx.size() / 2] = static_cast<char>(cut);
        WriteFile(Root(dir) + "03.idx", idx);
        TMatches matches;
        const int found = db.FindMatches(probe, matches);
        // Any result from kIndexUnreadable up to kSeveralMatches passes; only a result outside
        // that span fails.
        QVERIFY(found >= kIndexUnreadable && found <= kSeveralMatches);
        TCDInfo back = Stored(probe.DiscID);
        // The read may fail but must never return a positive value.
        QVERIFY(db.ReadCDData(back) <= 0);
    }
}

// The freedb client's save, read, index and search on the local database, with their texts.
void TestLocalDb::clientOperations() {
    QTemporaryDir dir;
    TCddbCore cddb;
    std::vector<std::string> texts;
    // Status texts are recorded so each step's last message can be checked.
    cddb.OnStatusMessage = [&](const std::string& text) { texts.push_back(text); };
    cddb.LocalCDDBPath = Root(dir);
    // lctWIN stores range files, as the 00toFF file checked below shows.
    cddb.SetLocalCDDBType(lctWIN);
    // An empty category, which the save turns into misc.
    cddb.SetCDInfo(Disc(6, 21000, ""));
    cddb.CDInfo.Revision = 4;
    QVERIFY(cddb.SaveInfoToLocalCDDB() > 0);
    QCOMPARE(cddb.CDInfo.Category, std::string("misc"));
    QVERIFY(fs::exists(Root(dir) + "misc/00toFF"));

    cddb.CDInfo.AlbumTitle.clear();
    // Reading back gives revision 5, one above the value saved, and fills EntryLines with the
    // stored entry, whose first line is # xmcd.
    QCOMPARE(cddb.ReadInfoFromLocalCDDB(), 0);
    QCOMPARE(cddb.CDInfo.Revision, 5);
    QCOMPARE(cddb.CDInfo.AlbumTitle, Disc(6, 21000).AlbumTitle);
    QCOMPARE(cddb.EntryLines[0], std::string("# xmcd"));

    TMatches matches;
    // No index has been built in this folder yet.
    QCOMPARE(cddb.FindMatchesFromLocalCDDB(matches), kNoCategoryIndex);
    cddb.IndexLocalCDDB();
    QCOMPARE(cddb.FindMatchesFromLocalCDDB(matches), kOneExactMatch);
    QCOMPARE(texts.back(), std::string(CMMatchesFoundFromLocalDB));
    QCOMPARE(matches[0].Category, std::string("misc"));

    // An unsafe category is refused with its own code and status text; an unknown one fails for
    // lack of a folder.
    cddb.CDInfo.Category = "../etc";
    QCOMPARE(cddb.SaveInfoToLocalCDDB(), kDbInvalidArguments);
    QCOMPARE(texts.back(), std::string(CMInvalidArguments));
    cddb.CDInfo.Category = "jazz";
    QCOMPARE(cddb.ReadInfoFromLocalCDDB(), kDbNoFolder);
    QCOMPARE(texts.back(), std::string(CMCouldntFindFile));
}

QTEST_GUILESS_MAIN(TestLocalDb)
#include "tst_localdb.moc"
