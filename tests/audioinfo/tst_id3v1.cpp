/*
 * Checks reading, writing and removal of an ID3v1 record, the 128 bytes at the end of a file,
 * together with a Lyrics3 block that may sit just before it. Record, Field and Lyrics3Block build
 * those tails byte by byte, and File places them after filler in the folder's single file f.mp3.
 * Read tests compare the parsed fields; write tests compare the bytes on disk, so offsets such as
 * 3 for the title, 97 for the comment and 125-126 for the track are spelled out. The globals
 * bTAG_GenreOther and bTAG_PreserveDate are set and reset within single tests.
 */
#include "AudioTestSupport.h"

#include "audioinfo/ID3v1.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace fs = std::filesystem;

namespace {

// Filler placed before the tag; tests find the tag's bytes at offsets counted from kAudio.size().
const std::string kAudio(1000, '\x55');

// A 128-byte record with the given bytes at 125 and 126.
std::string Record(const std::string& title, char b125, char b126, unsigned char genre = 17) {
    // Layout: "TAG" at 0, the title at 3 cut to 30 bytes, the year at 93, and a 30-byte comment at
    // 97 whose bytes 125 and 126 are then overwritten. The genre is at 127, and bytes 33..92 stay
    // zero.
    std::string r(128, '\0');
    std::memcpy(r.data(), "TAG", 3);
    std::memcpy(r.data() + 3, title.data(), std::min<std::size_t>(title.size(), 30));
    std::memcpy(r.data() + 93, "1999", 4);
    std::string comment(30, 'c');
    std::memcpy(r.data() + 97, comment.data(), 30);
    r[125] = b125;
    r[126] = b126;
    r[127] = static_cast<char>(genre);
    return r;
}

// A Lyrics3 field is a three-letter id, a five-digit zero-padded length and the value;
// Field("IND", "10") gives "IND0000210".
std::string Field(const std::string& id, const std::string& value) {
    char length[6];
    std::snprintf(length, sizeof length, "%05zu", value.size());
    return id + length + value;
}

// Wraps the fields after LYRICSBEGIN, then appends the six-digit size of LYRICSBEGIN plus the
// fields and then LYRICS200; with no fields the size reads 000011.
std::string Lyrics3Block(const std::string& fields) {
    const std::string block = "LYRICSBEGIN" + fields;
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", block.size());
    return block + size + "LYRICS200";
}

} // namespace

class TestID3v1 : public QObject {
    Q_OBJECT
    ScratchFolder folder_{"f.mp3"};
    fs::path File(const std::string& bytes) { return folder_.Put(bytes); }

private slots:
    void versions_data() {
        QTest::addColumn<char>("b125");
        QTest::addColumn<char>("b126");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("commentLength");
        QTest::addColumn<int>("track");
        // A zero at 125 with a track at 126 means version 1.1 and a 28-byte comment. Blanks in
        // both give 1.0 with no track but still a 28-byte comment. Other bytes, such as "cc",
        // leave a 30-byte 1.0 comment.
        QTest::newRow("1.1 track 7") << '\0' << '\7' << 2 << 28 << 7;
        QTest::newRow("blanks") << ' ' << ' ' << 1 << 28 << 0;
        QTest::newRow("blank then track") << ' ' << '\7' << 2 << 28 << 7;
        QTest::newRow("1.0") << 'c' << 'c' << 1 << 30 << 0;
    }
    void versions() {
        QFETCH(char, b125);
        QFETCH(char, b126);
        QFETCH(int, version);
        QFETCH(int, commentLength);
        QFETCH(int, track);
        TID3v1 tag;
        // The title byte is Latin-1 on disk and must come back as UTF-8; the default genre 17 from
        // Record reads as Rock.
        QVERIFY(tag.ReadFromFile(File(kAudio + Record("Caf\xE9", b125, b126))));
        QVERIFY(tag.Exists);
        QCOMPARE(int(tag.VersionID), version);
        QCOMPARE(int(tag.Track), track);
        QCOMPARE(tag.FGetTitle(), std::string("Caf\xC3\xA9"));
        QCOMPARE(tag.Year, std::string("1999"));
        QCOMPARE(tag.FGetGenre(), std::string("Rock"));
        QCOMPARE(int(tag.FGetComment().size()), commentLength);
        QCOMPARE(tag.FGetTagSize(), std::int64_t(128));
    }

    void genres_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        const std::pair<int, const char*> names[] = {
            {0, "Blues"},         {17, "Rock"},        {67, "Psychadelic"}, {79, "Hard Rock"},
            {80, "Folk"},         {85, "Bebob"},       {123, "A capella"},  {124, "Euro-House"},
            {127, "Drum & Bass"}, {128, "Club-House"}, {132, "BritPop"},    {146, "JPop"},
            {147, "Synthpop"}};
        for (const auto& [id, name] : names)
            QTest::newRow(name) << id << name;
    }
    void genres() {
        QFETCH(int, id);
        QFETCH(QString, name);
        TID3v1 tag;
        // The name is set in upper case to show that the lookup ignores case, and it comes back in
        // the table's own spelling.
        tag.FSetGenre(name.toUpper().toStdString());
        QCOMPARE(int(tag.GenreID), id);
        QCOMPARE(QString::fromStdString(tag.FGetGenre()), name);
    }

    void unknownGenre() {
        TID3v1 tag;
        tag.FSetGenre("Nonesuch");
        // An unknown name gives 255 and an empty name back; with bTAG_GenreOther set the same name
        // gives 12 instead, while an empty name stays 255.
        QCOMPARE(int(tag.GenreID), 255);
        QCOMPARE(tag.FGetGenre(), std::string());
        bTAG_GenreOther = true;
        tag.FSetGenre("Nonesuch");
        QCOMPARE(int(tag.GenreID), 12);
        tag.FSetGenre("");
        QCOMPARE(int(tag.GenreID), 255);
        // The global is reset so later tests see the default.
        bTAG_GenreOther = false;
    }

    void longTitleGoesToLyrics3() {
        const std::string title40 = "A title of exactly forty characters long";
        QCOMPARE(title40.size(), std::size_t(40));
        const fs::path path = File(kAudio);
        TID3v1 tag;
        // The trailing blanks are trimmed. Forty characters exceed the 30 the record holds, so the
        // whole title goes to the Lyrics3 ETT field and the record keeps the first 30.
        tag.FSetTitle(title40 + "  ");
        tag.FSetArtist("Artist");
        tag.FSetTrack(3);
        tag.Lyrics = "Line one\r\nLine two";
        QVERIFY(tag.SaveToFile(path));
        const std::string bytes = ReadBytes(path);
        QCOMPARE(bytes.substr(0, kAudio.size()), kAudio);
        const std::string record = bytes.substr(bytes.size() - 128);
        QCOMPARE(record.substr(3, 30), title40.substr(0, 30));
        QCOMPARE(record[125], '\0');
        QCOMPARE(record[126], '\3');
        // "ETT00040" is the field id followed by the five-digit length 40.
        QVERIFY(bytes.find("ETT00040" + title40) != std::string::npos);
        // An IND field with the value "10" is written as well, in the form lyricsLineEnds builds
        // by hand.
        QVERIFY(bytes.find("IND0000210") != std::string::npos);

        TID3v1 back;
        QVERIFY(back.ReadFromFile(path));
        QVERIFY(back.HasLyrics3);
        QCOMPARE(back.FGetTitle(), title40);
        // After a read, both the getter and the Title field hold all 40 characters, taken from the
        // block.
        QCOMPARE(back.Title, title40);
        QCOMPARE(back.Lyrics, tag.Lyrics);
        // The tag size covers block and record, which is everything after the audio.
        QCOMPARE(back.FGetTagSize(), std::int64_t(bytes.size() - kAudio.size()));

        // Writing again replaces both: one block, one record.
        QVERIFY(back.SaveToFile(path));
        QCOMPARE(ReadBytes(path), bytes);
    }

    void longTitleAloneWritesNoBlock() {
        const fs::path path = File(kAudio);
        TID3v1 tag;
        // A long title with no other Lyrics3 content writes no block, so only the 128-byte record
        // is appended.
        tag.FSetTitle(std::string(40, 't'));
        QVERIFY(tag.SaveToFile(path));
        QCOMPARE(ReadBytes(path).size(), kAudio.size() + 128);
        QVERIFY(!tag.HasLyrics3);
    }

    void noTrackKeepsVersion10Comment() {
        const fs::path path = File(kAudio);
        TID3v1 tag;
        // With no track, bytes 125 and 126 carry comment text, so all 30 comment characters reach
        // the file.
        tag.FSetComment(std::string(30, 'x'));
        QVERIFY(tag.SaveToFile(path));
        QCOMPARE(ReadBytes(path).substr(kAudio.size() + 97, 30), std::string(30, 'x'));
    }

    void textOutsideLatin1() {
        const fs::path path = File(kAudio);
        TID3v1 tag;
        // The UTF-8 input is stored as Latin-1: the accented letter becomes its one byte, and a
        // character that has no Latin-1 form becomes "?".
        tag.FSetTitle("Caf\xC3\xA9 \xE2\x82\xAC");
        QVERIFY(tag.SaveToFile(path));
        QCOMPARE(ReadBytes(path).substr(kAudio.size() + 3, 6), std::string("Caf\xE9 ?"));
    }

    void lyricsLineEnds() {
        // A lone CR, a CRLF and a trailing CR come back as CRLF line ends with the trailing one
        // dropped, and AUT loses its surrounding blanks.
        const fs::path path = File(kAudio +
                                   Lyrics3Block(Field("IND", "10") + Field("LYR", "a\rb\r\nc\r") +
                                                Field("AUT", " Someone ")) +
                                   Record("T", 0, 0));
        TID3v1 tag;
        QVERIFY(tag.ReadFromFile(path));
        QVERIFY(tag.HasLyrics3);
        QCOMPARE(tag.Lyrics, std::string("a\r\nb\r\nc"));
        QCOMPARE(tag.Author, std::string("Someone"));
    }

    void blockWithoutRecordIsRemoved() {
        // A block with no record after it is still found, and RemoveFromFile cuts it, leaving only
        // the audio.
        const fs::path path = File(kAudio + Lyrics3Block(Field("LYR", "la la")));
        TID3v1 tag;
        QVERIFY(tag.ReadFromFile(path));
        QVERIFY(!tag.Exists);
        QVERIFY(tag.HasLyrics3);
        QCOMPARE(tag.Lyrics, std::string("la la"));
        QVERIFY(tag.RemoveFromFile(path));
        QCOMPARE(ReadBytes(path), kAudio);
    }

    void removeAndRewrite() {
        const fs::path path = File(kAudio + Lyrics3Block(Field("LYR", "la")) + Record("T", 0, 4));
        TID3v1 tag;
        QVERIFY(tag.ReadFromFile(path));
        // With the second argument true, the block goes and the record is written again, keeping
        // title "T" and track byte 4, so Exists stays true.
        QVERIFY(tag.RemoveFromFile(path, true));
        QVERIFY(tag.Exists);
        QVERIFY(!tag.HasLyrics3);
        const std::string bytes = ReadBytes(path);
        QCOMPARE(bytes.size(), kAudio.size() + 128);
        QCOMPARE(bytes.substr(kAudio.size() + 3, 2), std::string("T\0", 2));
        QCOMPARE(int(bytes[kAudio.size() + 126]), 4);
        // A plain remove then drops the record as well.
        QVERIFY(tag.RemoveFromFile(path));
        QCOMPARE(ReadBytes(path), kAudio);
        QVERIFY(tag.RemoveFromFile(path)); // nothing left to remove
        QCOMPARE(ReadBytes(path), kAudio);
    }

    // Saving without a block drops the old one: the object says so, and the tag size is the
    // record's alone, as a new read finds it.
    void saveDropsOldBlock() {
        const fs::path path = File(kAudio + Lyrics3Block(Field("LYR", "la")) + Record("T", 0, 4));
        TID3v1 tag;
        QVERIFY(tag.ReadFromFile(path));
        QVERIFY(tag.HasLyrics3);
        tag.Lyrics.clear();
        QVERIFY(tag.SaveToFile(path));
        QVERIFY(!tag.HasLyrics3);
        // Lyrics3Size is reset along with the flag, and a fresh read agrees.
        QCOMPARE(tag.Lyrics3Size, 0);
        QCOMPARE(tag.FGetTagSize(), std::int64_t(128));
        TID3v1 back;
        QVERIFY(back.ReadFromFile(path));
        QVERIFY(!back.HasLyrics3);
        QCOMPARE(back.FGetTagSize(), std::int64_t(128));
        QCOMPARE(ReadBytes(path).size(), kAudio.size() + 128);
    }

    void damagedBlocks_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("hasBlock");
        QTest::addColumn<QString>("author");
        // Block size points before the start of the file.
        QTest::newRow("size too large") << QByteArray("999999LYRICS200") << false << "";
        // A size with a non-digit in it is rejected the same way, so no block is found.
        QTest::newRow("size not a number") << QByteArray("12x456LYRICS200") << false << "";
        // A field length beyond the block ends the walk; earlier values stay.
        const std::string runaway = Lyrics3Block(Field("AUT", "me") + "LYR99999abc");
        QTest::newRow("field past block") << QByteArray::fromStdString(runaway) << true << "me";
        // An unknown field id does not reject the block, and the AUT value read before it is kept.
        const std::string unknown = Lyrics3Block(Field("AUT", "me") + Field("XYZ", "1"));
        QTest::newRow("unknown id") << QByteArray::fromStdString(unknown) << true << "me";
    }
    void damagedBlocks() {
        QFETCH(QByteArray, tail);
        QFETCH(bool, hasBlock);
        QFETCH(QString, author);
        const std::string audio(20, 'a');
        const fs::path path = File(audio + tail.toStdString() + Record("T", 0, 0));
        TID3v1 tag;
        QVERIFY(tag.ReadFromFile(path));
        QCOMPARE(tag.HasLyrics3, hasBlock);
        QCOMPARE(QString::fromStdString(tag.Author), author);
        QVERIFY(tag.RemoveFromFile(path));
        // When no block is recognised, RemoveFromFile cuts only the record and leaves the damaged
        // tail in place as audio.
        QCOMPARE(ReadBytes(path), hasBlock ? audio : audio + tail.toStdString());
    }

    void shortFileOnlyAppends() {
        // A 4-byte file is shorter than a record, so the read finds none, and the save appends 128
        // bytes after the untouched four.
        const fs::path path = File("tiny");
        TID3v1 tag;
        QVERIFY(tag.ReadFromFile(path));
        QVERIFY(!tag.Exists);
        tag.FSetTitle("x");
        QVERIFY(tag.SaveToFile(path));
        QCOMPARE(ReadBytes(path).size(), std::size_t(4 + 128));
        QCOMPARE(ReadBytes(path).substr(0, 4), std::string("tiny"));
    }

    void failures() {
        TID3v1 tag;
        QVERIFY(!tag.ReadFromFile(folder_.PathOf("missing")));
        QVERIFY(!tag.SaveToFile(folder_.PathOf("missing")));
        // Saving to a missing path fails rather than creating the file, and a folder cannot be
        // saved to either.
        QVERIFY(!tag.SaveToFile(folder_.Path().toStdString())); // a folder
    }

    void failedWriteLeavesFileIntact() {
        const std::string original = std::string(3000, 'a') + Record("Old", 0, 5);
        const fs::path path = File(original);
        // The limit is the original 3128 bytes plus 100, too small for a record plus a block
        // holding 500 bytes of lyrics, so the save fails partway. The original must stand, with no
        // second file left.
        const int result = RunWithFileSizeLimit(original.size() + 100, [&] {
            TID3v1 tag;
            tag.FSetTitle(std::string(40, 'n'));
            tag.Lyrics = std::string(500, 'l');
            return tag.SaveToFile(path);
        });
        QCOMPARE(result, 0);
        QCOMPARE(ReadBytes(path), original);
        QCOMPARE(FilesIn(folder_.Path()), QStringList({"f.mp3"}));
    }

    void preservesDate() {
        const fs::path path = File(kAudio);
        // The time is set one day back, so a preserved time differs from the time of the write.
        const auto old = fs::last_write_time(path) - std::chrono::hours(24);
        fs::last_write_time(path, old);
        // The flag is set only around the save and reset before any check, so a failed QVERIFY
        // cannot leave it on for later tests.
        bTAG_PreserveDate = true;
        TID3v1 tag;
        tag.FSetTitle("t");
        const bool saved = tag.SaveToFile(path);
        bTAG_PreserveDate = false;
        QVERIFY(saved);
        QVERIFY(fs::last_write_time(path) == old);
    }
};

QTEST_GUILESS_MAIN(TestID3v1)
#include "tst_id3v1.moc"
