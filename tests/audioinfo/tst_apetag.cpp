/*
 * Checks TAPETag's reading, writing, removal and field-list edits against APE tags built byte by
 * byte in this file. Item, Block and Tag lay out items, 32-byte header and footer blocks and whole
 * tags with the same arithmetic the tests then compare against. File puts the bytes into the
 * folder's single f.ape after clearing it. Most cases put 3000 bytes of audio in front and often
 * an ID3v1 record behind, then check that a write or removal, whether it succeeds or is refused,
 * leaves those bytes exactly as they were.
 */
#include "AudioTestSupport.h"

#include "audioinfo/APETag.h"
#include "audioinfo/Bytes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace fs = std::filesystem;

namespace {

const std::string kAudio(3000, '\x42');

// A 128-byte record starting with "TAG"; the tests put it after the APE tag, so the tag must be
// found in front of it.
std::string Id3v1Record() {
    std::string r(128, 'r');
    std::memcpy(r.data(), "TAG", 3);
    return r;
}

// Each item is a 4-byte little-endian value length, 4 zero flag bytes, the key, a NUL and the
// value: 9 bytes plus key and value, so Item("A", "1") is 11 bytes.
std::string Item(const std::string& key, const std::string& value) {
    std::string item;
    AppendLE32(item, static_cast<std::uint32_t>(value.size()));
    AppendLE32(item, 0);
    return item + key + '\0' + value;
}

// Always 32 bytes: the 8-byte magic, four little-endian numbers and 8 zero bytes, with size at
// offset 12 and count at offset 16.
std::string Block(std::uint32_t version, std::uint32_t size, std::uint32_t count,
                  std::uint32_t flags) {
    std::string b = "APETAGEX";
    AppendLE32(b, version);
    AppendLE32(b, size);
    AppendLE32(b, count);
    AppendLE32(b, flags);
    return b + std::string(8, '\0');
}

// A tag with the items, a footer, and with `header` a header in front.
std::string Tag(const std::vector<std::string>& items, bool header, std::uint32_t version = 2000) {
    std::string body;
    for (const std::string& item : items)
        body += item;
    // The size counts items and footer but not the header, so a tag with a header is size + 32
    // bytes long; one item "A"="1" gives a size of 11 + 32 = 43.
    const auto size = static_cast<std::uint32_t>(body.size() + 32);
    const auto count = static_cast<std::uint32_t>(items.size());
    // Bit 31 says the tag has a header and goes in both blocks; bit 29 marks the header block
    // itself.
    const std::uint32_t flags = header ? 0x80000000u : 0;
    return (header ? Block(version, size, count, flags | 0x20000000u) : "") + body +
           Block(version, size, count, flags);
}

} // namespace

class TestAPETag : public QObject {
    Q_OBJECT
    ScratchFolder folder_{"f.ape"};
    // Each call empties the folder and rewrites f.ape, so every test and data row starts from its
    // own bytes.
    fs::path File(const std::string& bytes) { return folder_.Put(bytes); }

private slots:
    void read() {
        const std::string value300(300, 'v');
        TAPETag tag;
        QVERIFY(tag.ReadFromFile(File(
            kAudio +
            Tag({Item("Artist", "Caf\xC3\xA9"), Item("Long", value300), Item(" Title ", "  T  ")},
                true) +
            Id3v1Record())));
        QVERIFY(tag.Exists);
        QCOMPARE(tag.Version, 2000u);
        QCOMPARE(tag.Fields.size(), std::size_t(3));
        // Lookup ignores key case and cuts the 300-byte value to 250 bytes; the key " Title " is
        // found as "Title" and its value "  T  " comes back as "T".
        QCOMPARE(tag.SeekField("artist"), std::string("Caf\xC3\xA9"));
        QCOMPARE(tag.SeekField("LONG"), std::string(250, 'v'));
        QCOMPARE(tag.SeekField("Title"), std::string("T"));
        QCOMPARE(tag.SeekField("none"), std::string());
    }

    void shortFile() {
        TAPETag tag;
        // Twenty bytes fail the read, while a longer file without a tag reads successfully with
        // Exists left false.
        QVERIFY(!tag.ReadFromFile(File(std::string(20, 'x'))));
        QVERIFY(!tag.Exists);
        QVERIFY(tag.ReadFromFile(File(kAudio)));
        QVERIFY(!tag.Exists);
    }

    // A file with no room for a footer is refused as reading it is, and left as it was.
    void shortFileWriteIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("20 bytes") << QByteArray(20, 'x');
        // A file of exactly one footer's size, alone or before an ID3v1 record, must be refused as
        // well.
        QTest::newRow("32 bytes") << QByteArray(32, 'x');
        QTest::newRow("ID3v1 record and 32 bytes")
            << QByteArray::fromStdString(std::string(32, 'x') + Id3v1Record());
    }
    void shortFileWriteIsRefused() {
        QFETCH(QByteArray, bytes);
        const fs::path path = File(bytes.toStdString());
        TAPETag tag;
        tag.AppendField("Title", "t");
        QVERIFY(!tag.WriteTagInFile(path));
        QCOMPARE(ReadBytes(path), bytes.toStdString());
    }

    void writeReplacesTheOldTag_data() {
        QTest::addColumn<QByteArray>("oldTag");
        QTest::addColumn<bool>("id3v1");
        QTest::newRow("APEv1, no header")
            << QByteArray::fromStdString(Tag({Item("Artist", "Old")}, false, 1000)) << false;
        QTest::newRow("APEv2 with header, ID3v1")
            << QByteArray::fromStdString(Tag({Item("A", "1"), Item("B", "2")}, true)) << true;
        QTest::newRow("ID3v1 only") << QByteArray() << true;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void writeReplacesTheOldTag() {
        QFETCH(QByteArray, oldTag);
        QFETCH(bool, id3v1);
        const std::string record = id3v1 ? Id3v1Record() : "";
        const fs::path path = File(kAudio + oldTag.toStdString() + record);
        TAPETag tag;
        tag.AppendField("Artist", "Caf\xC3\xA9");
        tag.AppendField("Title", "");
        // The old tag, v1 without a header or v2 with one, is replaced by a v2 tag with a header
        // before any ID3v1 record, and an empty value is still written as an item.
        QVERIFY(tag.WriteTagInFile(path));
        const std::string expected =
            kAudio + Tag({Item("Artist", "Caf\xC3\xA9"), Item("Title", "")}, true) + record;
        QCOMPARE(ReadBytes(path), expected);
        TAPETag back;
        QVERIFY(back.ReadFromFile(path));
        QCOMPARE(back.SeekField("ARTIST"), std::string("Caf\xC3\xA9"));
        QVERIFY(back.RemoveTagFromFile(path));
        QCOMPARE(ReadBytes(path), kAudio + record);
    }

    void thirteenEmptyItems() {
        const char* keys[] = {"Artist", "Title",     "Album",    "Year",           "Track",
                              "Genre",  "Comment",   "COMPOSER", "ORIGINALARTIST", "COPYRIGHT",
                              "URL",    "ENCODEDBY", "LYRICS"};
        TAPETag tag;
        std::size_t keyBytes = 0;
        for (const char* key : keys) {
            tag.AppendField(key, "");
            keyBytes += std::strlen(key);
        }
        const fs::path path = File(kAudio);
        QVERIFY(tag.WriteTagInFile(path));
        const std::string bytes = ReadBytes(path);
        // The footer is the last 32 bytes and its size field sits 12 bytes in, hence 20 from the
        // end; the keys total 86 bytes, so the size is 32 + 86 + 117 = 235 and the file grows by
        // 267, header included.
        QCOMPARE(ReadLE32(bytes.data() + bytes.size() - 20), std::uint32_t(32 + keyBytes + 13 * 9));
        QCOMPARE(bytes.size(), kAudio.size() + 64 + keyBytes + 13 * 9);
    }

    // A footer whose numbers do not fit its items must never cost audio.
    void damagedFooterIsNotCut_data() {
        QTest::addColumn<QByteArray>("tail");
        const std::string good = Tag({Item("A", "1")}, false);
        std::string tooBig = good;
        // Offset 12 of the footer is the low byte of its size; 0x7F makes it 127 against a 43-byte
        // tag, so the claimed start lies inside the audio.
        tooBig[good.size() - 32 + 12] = '\x7F'; // size reaches into the audio
        std::string tooMany = good;
        tooMany[good.size() - 32 + 16] = '\x05'; // five items claimed
        std::string huge = Tag({Item("A", "1")}, false);
        // Without a header the tag starts with its first item, so these four bytes are that item's
        // value length.
        huge.replace(0, 4, "\xFF\xFF\xFF\x7F", 4); // value length past the tag
        std::string noHeader = Tag({Item("A", "1")}, true);
        noHeader.replace(0, 8, "XXXXXXXX");
        QTest::newRow("size") << QByteArray::fromStdString(tooBig);
        QTest::newRow("count") << QByteArray::fromStdString(tooMany);
        QTest::newRow("value length") << QByteArray::fromStdString(huge);
        QTest::newRow("header missing") << QByteArray::fromStdString(noHeader);
    }
    void damagedFooterIsNotCut() {
        QFETCH(QByteArray, tail);
        const std::string original = kAudio + tail.toStdString() + Id3v1Record();
        const fs::path path = File(original);
        TAPETag tag;
        QVERIFY(tag.ReadFromFile(path));
        QVERIFY(tag.Exists);
        // The damaged tag is still found and keeps at most its one real item, yet writing and
        // removing are both refused without touching a byte.
        QVERIFY(tag.Fields.size() <= 1);
        tag.AppendField("New", "x");
        QVERIFY(!tag.WriteTagInFile(path));
        QVERIFY(!tag.RemoveTagFromFile(path));
        QCOMPARE(ReadBytes(path), original);
    }

    void listEdits() {
        TAPETag tag;
        tag.AppendField("a", "1");
        tag.AppendField("b", "2");
        tag.InsertField(0, "c", "3");
        // After the insert at 0 the list is c, a, b; index 3 equals the count and is ignored, as
        // are the out-of-range indexes given to SwapFields and RemoveField below.
        tag.InsertField(3, "d", "4"); // not below the count: nothing
        QCOMPARE(tag.Fields.size(), std::size_t(3));
        QCOMPARE(tag.Fields[0].Key, std::string("c"));
        tag.SwapFields(0, 2);
        tag.SwapFields(0, 7); // outside: nothing
        QCOMPARE(tag.Fields[0].Key, std::string("b"));
        QCOMPARE(tag.Fields[2].Key, std::string("c"));
        tag.RemoveField(1);
        tag.RemoveField(5);
        QCOMPARE(tag.Fields.size(), std::size_t(2));
        QCOMPARE(tag.Fields[1].Key, std::string("c"));
    }

    void failedWriteLeavesFileIntact() {
        const std::string original = kAudio + Tag({Item("A", "1")}, true) + Id3v1Record();
        const fs::path path = File(original);
        // The limit leaves 50 bytes of room, while the new tag (64 bytes of header and footer plus
        // a 416-byte item) replaces a 75-byte one and needs 405 more, so the write must fail in
        // the child; 0 means it reported failure rather than crashing.
        const int result = RunWithFileSizeLimit(original.size() + 50, [&] {
            TAPETag tag;
            tag.AppendField("Comment", std::string(400, 'c'));
            return tag.WriteTagInFile(path);
        });
        QCOMPARE(result, 0);
        QCOMPARE(ReadBytes(path), original);
    }

    void missingFile() {
        TAPETag tag;
        const fs::path missing = folder_.PathOf("missing");
        QVERIFY(!tag.ReadFromFile(missing));
        // Writing to a path that does not exist fails and does not create the file.
        QVERIFY(!tag.WriteTagInFile(missing));
        QVERIFY(!fs::exists(missing));
    }
};

QTEST_GUILESS_MAIN(TestAPETag)
#include "tst_apetag.moc"
