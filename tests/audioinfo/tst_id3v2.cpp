/*
 * Checks reading, writing and removal of ID3v2 tags of versions 2.2, 2.3 and 2.4 at the start of a
 * file. Frame and Tag assemble tags by hand so that each case sets sizes, flags and text encodings
 * exactly, and Latin1 prefixes encoding byte 0. FrameIds walks a written 2.3 tag to list its frame
 * ids in order. Read tests place a tag before kAudio and compare the parsed fields and Size. Write
 * tests read the bytes back, parse them again and check which files the folder holds.
 */
#include "AudioTestSupport.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/ID3v2.h"

#include <QTemporaryDir>
#include <QtTest>

namespace fs = std::filesystem;

namespace {

// Audio placed after each tag; tests expect to find it unchanged right after the tag's Size bytes.
const std::string kAudio = std::string("\xFF\xFB\x90\x64", 4) + std::string(2000, '\x11');

// For 2.2 the header is the id as given plus a 3-byte big-endian size. For 2.3 the size is 4 bytes
// big-endian, for 2.4 it is syncsafe, and both then take a zero flag byte and flags2. For example,
// Frame(3, "TIT2", Latin1("T")) is 10 + 2 = 12 bytes.
std::string Frame(int version, const std::string& id, const std::string& data, char flags2 = 0) {
    std::string f = id;
    if (version == 2) {
        f += static_cast<char>(data.size() >> 16);
        f += static_cast<char>(data.size() >> 8);
        f += static_cast<char>(data.size());
        return f + data;
    }
    if (version == 3)
        AppendBE32(f, static_cast<std::uint32_t>(data.size()));
    else
        AppendSyncsafe32(f, static_cast<std::uint32_t>(data.size()));
    f += '\0';
    f += flags2;
    return f + data;
}

// A tag of `size` bytes (frames plus zero padding) in front of the audio.
std::string Tag(int version, const std::string& frames, std::size_t size = 0) {
    // The header is "ID3", the version byte, a zero revision byte and a zero flags byte, then the
    // syncsafe size of everything after the 10-byte header. The total is the larger of `size` and
    // what the frames need, filled with zeros, so Tag(3, f, 300) is 300 bytes however small f is.
    std::string tag = "ID3";
    tag += static_cast<char>(version);
    tag += std::string(2, '\0');
    const std::size_t total = std::max(size, 10 + frames.size());
    AppendSyncsafe32(tag, static_cast<std::uint32_t>(total - 10));
    tag += frames;
    tag.resize(total, '\0');
    return tag;
}

// Adds encoding byte 0 in front of the text; no terminator is added.
std::string Latin1(const std::string& text) {
    return std::string(1, '\0') + text;
}

// Ids of the frames of a 2.3 tag at the start of `bytes`.
QStringList FrameIds(const std::string& bytes) {
    QStringList ids;
    // The walk stops at the tag end, at a header that would not fit, or at a byte below 'A', which
    // is how zero padding ends the list.
    const std::size_t end = 10 + ReadSyncsafe32(bytes.data() + 6);
    for (std::size_t pos = 10; pos + 10 <= end && bytes[pos] >= 'A';) {
        ids << QString::fromStdString(bytes.substr(pos, 4));
        // 2.3 frame sizes are plain big-endian, so this walk suits only 2.3 tags.
        pos += 10 + ReadBE32(bytes.data() + pos + 4);
    }
    return ids;
}

} // namespace

class TestID3v2 : public QObject {
    Q_OBJECT
    ScratchFolder folder_{"f.mp3"};
    fs::path File(const std::string& bytes) { return folder_.Put(bytes); }

private slots:
    void encodings_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("title");
        // Latin-1 text stops at its first zero, so the junk after it is dropped. UTF-16 follows
        // its byte-order mark, and in the LE row the bytes FF 00 after the mark must be read as a
        // character. An invalid UTF-8 byte is replaced rather than kept, and an unknown encoding
        // byte gives an empty title.
        QTest::newRow("Latin-1") << 3 << QByteArray("\0Caf\xE9 \0junk", 11)
                                 << QByteArray("Caf\xC3\xA9");
        QTest::newRow("UTF-16 LE mark, U+00FF kept")
            << 3 << QByteArray("\1\xFF\xFE\xFF\0x\0\0\0", 9) << QByteArray("\xC3\xBFx");
        QTest::newRow("UTF-16 BE mark")
            << 3 << QByteArray("\1\xFE\xFF\0\xE9\0x", 7) << QByteArray("\xC3\xA9x");
        QTest::newRow("UTF-16BE") << 4 << QByteArray("\2\0C\0\xE9", 5) << QByteArray("C\xC3\xA9");
        QTest::newRow("UTF-8") << 4 << QByteArray("\3Caf\xC3\xA9 Cr\xC3\xA8me\0", 15)
                               << QByteArray("Caf\xC3\xA9 Cr\xC3\xA8me");
        QTest::newRow("bad UTF-8") << 4 << QByteArray("\3a\xFF") << QByteArray("a\xEF\xBF\xBD");
        QTest::newRow("2.2") << 2 << QByteArray("\0Old", 4) << QByteArray("Old");
        QTest::newRow("unknown encoding") << 3 << QByteArray("\4abc", 4) << QByteArray();
    }
    void encodings() {
        QFETCH(int, version);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, title);
        const std::string id = version == 2 ? "TT2" : "TIT2";
        TID3v2 tag;
        QVERIFY(
            tag.ReadFromFile(File(Tag(version, Frame(version, id, data.toStdString())) + kAudio)));
        QVERIFY(tag.Exists);
        QCOMPARE(int(tag.VersionID), version);
        QCOMPARE(QByteArray::fromStdString(tag.Title), title);
    }

    void slots_() {
        const std::string frames =
            Frame(4, "TOPE", Latin1("Orig")) + Frame(4, "TRCK", Latin1("7/12")) +
            Frame(4, "TDRC", Latin1("2020-05-17")) + Frame(4, "TCON", Latin1("(17)Rock")) +
            Frame(4, "COMM",
                  std::string("\1eng\xFF\xFE"
                              "d\0\0\0\xFF\xFE"
                              "c\0!\0",
                              16)) +
            Frame(4, "WXXX", std::string("\0desc\0http://x/", 15)) +
            Frame(4, "TIT2", Latin1("First")) + Frame(4, "TIT2", Latin1("Second"));
        // A later frame overrides an earlier one, as the second TIT2 shows. TCON "(17)Rock" yields
        // just "Rock", the TDRC date yields only the year, and COMM yields its text after the
        // description.
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(File(Tag(4, frames, 4096) + kAudio)));
        // Size is the whole tag including padding, 4096, and not just the frames.
        QCOMPARE(tag.Size, std::int64_t(4096));
        QCOMPARE(tag.Artist, std::string("Orig"));
        QCOMPARE(tag.Track, std::uint16_t(7));
        QCOMPARE(tag.TrackString, std::string("7/12"));
        QCOMPARE(tag.Year, std::string("2020"));
        QCOMPARE(tag.Genre, std::string("Rock"));
        QCOMPARE(tag.Comment, std::string("c!"));
        QCOMPARE(tag.Link, std::string("http://x/"));
        QCOMPARE(tag.Title, std::string("Second"));
    }

    // ID3v2.4 unsynchronises frame by frame: the frame's flag (or the tag's, for all of
    // them) says so, and every 0xFF 0x00 in its data stands for 0xFF.
    void unsynchronisedFrames_data() {
        QTest::addColumn<char>("frameFlags");
        QTest::addColumn<char>("tagFlags");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("title");
        const QByteArray synced("\1\xFF\0\xFE\xFF\0\0x\0", 9); // mark FF FE, U+00FF, x
        const QByteArray title("\xC3\xBFx");
        QTest::newRow("frame flag") << char(0x02) << char(0) << synced << title;
        // Flag 0x01 puts a four-byte data length before the data, which must be skipped before the
        // 0x00 bytes are removed.
        QTest::newRow("frame flag and data length")
            << char(0x03) << char(0) << QByteArray("\0\0\0\x08", 4) + synced << title;
        QTest::newRow("tag flag") << char(0) << char(0x80) << synced << title;
        // A trailing FF 00 is undone too, leaving FF as the last text byte.
        QTest::newRow("Latin-1, FF at the end")
            << char(0x02) << char(0) << QByteArray("\0Caf\xFF\0", 6) << QByteArray("Caf\xC3\xBF");
    }
    void unsynchronisedFrames() {
        QFETCH(char, frameFlags);
        QFETCH(char, tagFlags);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, title);
        std::string tag = Tag(4, Frame(4, "TIT2", data.toStdString(), frameFlags) +
                                     Frame(4, "TPE1", Latin1("Artist")));
        // Byte 5 is the tag flags byte. TPE1 after TIT2 checks that the walk stays on frame
        // boundaries once the data has shrunk.
        tag[5] = tagFlags;
        TID3v2 id3;
        QVERIFY(id3.ReadFromFile(File(tag + kAudio)));
        QCOMPARE(QByteArray::fromStdString(id3.Title), title);
        QCOMPARE(id3.Artist, std::string("Artist"));
    }

    void trackNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("track");
        // Only a leading number that fits 16 bits counts; a letter first, 70000 or empty text each
        // give 0.
        QTest::newRow("7/12") << "7/12" << 7;
        QTest::newRow("A7") << "A7" << 0;
        QTest::newRow("too big") << "70000" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void trackNumbers() {
        QFETCH(QString, text);
        QFETCH(int, track);
        TID3v2 tag;
        // The tag alone is the whole file, with no audio after it.
        QVERIFY(tag.ReadFromFile(File(Tag(3, Frame(3, "TRCK", Latin1(text.toStdString()))))));
        QCOMPARE(int(tag.Track), track);
    }

    void walkLimits_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<int>("size");
        const std::string title = Frame(3, "TIT2", Latin1("T"));
        // Size is the declared tag size in each row, whatever the walk makes of the frames; a
        // frame id that starts with a digit ends the walk before any title.
        QTest::newRow("first id a digit")
            << QByteArray::fromStdString(Tag(3, Frame(3, "1ABC", "x") + title) + kAudio)
            << QByteArray() << 10 + 11 + 12;
        // A TPE1 claiming far more than the tag holds is dropped, and the title before it is kept.
        QTest::newRow("frame past the tag")
            << QByteArray::fromStdString(Tag(3, title + std::string("TPE1\x7F\0\0\0\0\0x", 11)) +
                                         kAudio)
            << QByteArray("T") << 10 + 12 + 11;
        // A tag claiming more than the file holds still counts as existing, but with Size 0 and no
        // fields.
        QTest::newRow("tag past the file")
            << QByteArray::fromStdString(Tag(3, title, 100000).substr(0, 50)) << QByteArray() << 0;
        // flags2 0x80 marks the first TIT2 as compressed; it is skipped, and the plain TIT2 after
        // it gives the title.
        QTest::newRow("compressed frame skipped")
            << QByteArray::fromStdString(Tag(3, Frame(3, "TIT2", Latin1("Z"), '\x80') + title))
            << QByteArray("T") << 10 + 24;
        // Flag 0x40 announces an extended header, here a size of 6 followed by six bytes, which
        // the walk skips before the frames.
        std::string extended = Tag(3, std::string("\0\0\0\6\0\0\0\0\0\0", 10) + title);
        extended[5] = 0x40;
        QTest::newRow("extended header")
            << QByteArray::fromStdString(extended) << QByteArray("T") << 10 + 22;
    }
    void walkLimits() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, title);
        QFETCH(int, size);
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(File(file.toStdString())));
        QVERIFY(tag.Exists);
        QCOMPARE(QByteArray::fromStdString(tag.Title), title);
        QCOMPARE(tag.Size, std::int64_t(size));
    }

    void longFrameGivesFirst500Bytes() {
        const std::string frames =
            Frame(3, "TIT2", Latin1(std::string(600, 'x'))) + Frame(3, "TPE1", Latin1("A"));
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(File(Tag(3, frames))));
        // Only the first 500 bytes of a frame are read, the encoding byte plus 499 characters, and
        // the frame after it is still found.
        QCOMPARE(tag.Title, std::string(499, 'x'));
        QCOMPARE(tag.Artist, std::string("A"));
        // A UTF-8 frame is cut before a character that would not fit.
        const std::string utf8 = std::string(1, '\3') + std::string(498, 'x') + "\xC3\xA9";
        QVERIFY(tag.ReadFromFile(File(Tag(4, Frame(4, "TIT2", utf8)))));
        // The encoding byte plus 498 bytes plus the two-byte character would need 501 bytes, so
        // the character is dropped whole.
        QCOMPARE(tag.Title, std::string(498, 'x'));
    }

    void shortFiles() {
        TID3v2 tag;
        // Seven bytes are fewer than a 10-byte header, so that read fails; a file with no tag
        // reads fine, with Exists false.
        QVERIFY(!tag.ReadFromFile(File("ID3\3\0\0\0")));
        QVERIFY(!tag.ReadFromFile(folder_.PathOf("missing")));
        QVERIFY(tag.ReadFromFile(File(kAudio)));
        QVERIFY(!tag.Exists);
    }

    void writeSizes_data() {
        QTest::addColumn<int>("oldSize");
        QTest::addColumn<int>("newSize");
        // The tag is rewritten in place when the new frames fit the old size; otherwise the file
        // is rebuilt with a 4096-byte tag, including when there was no tag before.
        QTest::newRow("in place") << 2048 << 2048;
        QTest::newRow("too big, rebuilt") << 8192 << 4096;
        QTest::newRow("too small, rebuilt") << 40 << 4096;
        QTest::newRow("no tag") << 0 << 4096;
    }
    void writeSizes() {
        QFETCH(int, oldSize);
        QFETCH(int, newSize);
        // The tag is a 250-character title with no other frames; FSetComment("") writes no COMM,
        // as FrameIds shows.
        const std::string old = oldSize ? Tag(3, Frame(3, "TIT2", Latin1("Old")), oldSize) : "";
        const fs::path path = File(old + kAudio);
        TID3v2 tag;
        tag.FSetTitle(std::string(250, 't'));
        tag.FSetComment("");
        QVERIFY(tag.SaveToFile(path));
        const std::string bytes = ReadBytes(path);
        QCOMPARE(bytes.size(), newSize + kAudio.size());
        QCOMPARE(bytes.substr(newSize), kAudio);
        QCOMPARE(FrameIds(bytes), QStringList({"TIT2"}));
        TID3v2 back;
        QVERIFY(back.ReadFromFile(path));
        QCOMPARE(back.Size, std::int64_t(newSize));
        QCOMPARE(back.Title, std::string(250, 't'));
        // A rebuild leaves no scratch file beside f.mp3.
        QCOMPARE(FilesIn(folder_.Path()), QStringList({"f.mp3"}));
    }

    void writeAllFields() {
        const fs::path path = File(kAudio);
        TID3v2 tag;
        tag.FSetTitle(" Caf\xC3\xA9 Cr\xC3\xA8me ");
        tag.FSetArtist("\xD0\x90\xD0\xB1\xD0\xB2 \xF0\x9F\x8E\xB5"); // needs UTF-16
        tag.FSetAlbum("Album");
        tag.FSetTrack(7);
        tag.FSetYear("2021");
        tag.FSetGenre("Rock");
        tag.FSetComment("\xE2\x82\xAC comment");
        tag.FSetComposer("Composer");
        tag.FSetEncoder("Encoder");
        tag.FSetCopyright("(c)");
        tag.FSetLanguage("eng");
        tag.FSetLink("http://example.org/");
        QVERIFY(tag.SaveToFile(path));
        const std::string bytes = ReadBytes(path);
        // Frames come in this fixed order, with TYER holding the year.
        QCOMPARE(FrameIds(bytes), QStringList({"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON",
                                               "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX"}));
        // The title fits Latin-1, so TIT2 is the first frame at offset 10, with encoding 0 and
        // size 11 once the outer blanks are trimmed.
        QVERIFY(bytes.find(std::string("TIT2\0\0\0\x0B\0\0\0Caf\xE9 Cr\xE8me", 21)) == 10);
        TID3v2 back;
        QVERIFY(back.ReadFromFile(path));
        QCOMPARE(back.Title, std::string("Caf\xC3\xA9 Cr\xC3\xA8me"));
        QCOMPARE(back.Artist, tag.Artist);
        QCOMPARE(back.Track, std::uint16_t(7));
        QCOMPARE(back.TrackString, std::string("7"));
        QCOMPARE(back.Comment, tag.Comment);
        QCOMPARE(back.Link, tag.Link);
        // Pointers to members let one loop compare the remaining text fields.
        for (auto field : {&TID3v2::Album, &TID3v2::Year, &TID3v2::Genre, &TID3v2::Composer,
                           &TID3v2::Encoder, &TID3v2::Copyright, &TID3v2::Language})
            QCOMPARE(back.*field, tag.*field);
    }

    void onlyArtist() {
        const fs::path path = File(kAudio);
        TID3v2 tag;
        tag.FSetArtist("A");
        QVERIFY(tag.SaveToFile(path));
        // Fields left empty write no frame at all.
        QCOMPARE(FrameIds(ReadBytes(path)), QStringList({"TPE1"}));
    }

    void remove() {
        const fs::path path = File(Tag(3, Frame(3, "TIT2", Latin1("x")), 300) + kAudio);
        TID3v2 tag;
        // The 300-byte tag goes, padding included, and only the audio remains.
        QVERIFY(tag.RemoveFromFile(path));
        QCOMPARE(ReadBytes(path), kAudio);
        // With no tag left, the remove returns false and leaves the audio as it is.
        QVERIFY(!tag.RemoveFromFile(path));
        QCOMPARE(ReadBytes(path), kAudio);
    }

    void failedRebuildLeavesFileIntact() {
        const std::string original = Tag(3, Frame(3, "TIT2", Latin1("Old")), 8192) + kAudio;
        const fs::path path = File(original);
        WriteBytes(path.string() + "~", "unrelated");
        // The old 8192-byte tag is too big, so the save rebuilds with a 4096-byte tag. That plus
        // 2004 audio bytes exceeds the 5000-byte limit, so the copy fails partway, and the
        // original, its "~" neighbour and the file list must be unchanged.
        const int result = RunWithFileSizeLimit(5000, [&] {
            TID3v2 tag;
            tag.FSetTitle("New");
            return tag.SaveToFile(path);
        });
        QCOMPARE(result, 0);
        QCOMPARE(ReadBytes(path), original);
        QCOMPARE(ReadBytes(path.string() + "~"), std::string("unrelated"));
        QCOMPARE(FilesIn(folder_.Path()), QStringList({"f.mp3", "f.mp3~"}));
    }
};

QTEST_GUILESS_MAIN(TestID3v2)
#include "tst_id3v2.moc"
