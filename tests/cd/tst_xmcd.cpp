// Reading and writing xmcd disc entries.

#include "cd/LocalCDDB.h"

#include <QtTest>

#include <random>

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8, so the multi-byte text in
// roundTrip compares as characters.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Fills slots from 0 upward. Every slot after the last given line stays empty, and the reader
// stops at the first empty slot.
TEntryArray Lines(const QStringList& lines) {
    TEntryArray entry;
    for (int i = 0; i < lines.size(); ++i)
        entry[i] = lines[i].toStdString();
    return entry;
}

// Collects the slots up to the first empty one. An entry with an empty line in the middle would
// come back cut at that line.
QStringList Written(const TEntryArray& entry) {
    QStringList lines;
    for (const std::string& line : entry) {
        if (line.empty())
            break;
        lines << Q(line);
    }
    return lines;
}

// A complete entry of two tracks, without the lines that start with a text of `remove`, with
// the lines `add` before its last line.
QStringList Entry(const QStringList& remove = {}, const QStringList& add = {}) {
    // The lines by index: 0 is the xmcd mark, 3 and 4 are the offsets, 5 is the "#" that closes
    // them, 11 is DISCID, 15 and 16 are the titles, 17 is EXTD and 20 is PLAYORDER. Tests below
    // cut the list at these indexes.
    QStringList lines = {"# xmcd",
                         "#",
                         "# Track frame offsets:",
                         "#\t150",
                         "#\t12345",
                         "#",
                         "# Disc length: 2733 seconds",
                         "#",
                         "# Revision: 7",
                         "# Submitted via: somebody 1.0",
                         "#",
                         "DISCID=0d0aab02",
                         "DTITLE=The Artist / The Album",
                         "DYEAR=1999",
                         "DGENRE=Jazz",
                         "TTITLE0=First",
                         "TTITLE1=Second",
                         "EXTD=About",
                         "EXTT0=",
                         "EXTT1=Note",
                         "PLAYORDER="};
    // Removal matches by prefix. "TTITLE" drops both title lines, while "TTITLE0" drops only the
    // first.
    for (const QString& key : remove)
        lines.removeIf([&](const QString& l) { return l.startsWith(key); });
    // When PLAYORDER was removed, the added lines go at the very end. For example, Entry() has 21
    // lines, so at is 20 and additions land before PLAYORDER. Entry({"PLAYORDER"}) has 20 lines,
    // so at is also 20 and additions are appended.
    const qsizetype at = lines.last().startsWith("PLAYORDER") ? lines.size() - 1 : lines.size();
    for (qsizetype i = 0; i < add.size(); ++i)
        lines.insert(at + i, add[i]);
    return lines;
}

// Uses a fresh TLocalCDDB for each call. `info` is not reset here, so a caller that reuses it
// relies on what the parser clears or keeps.
int Read(const QStringList& lines, TCDInfo& info) {
    return TLocalCDDB().ParseCDDBString(info, Lines(lines));
}

} // namespace

class TestXmcd : public QObject {
    Q_OBJECT
private slots:
    // `info` is filled beforehand to show that parsing empties track titles it does not read but
    // leaves Category untouched.
    void readsAStandardEntry() {
        TCDInfo info;
        info.Category = "jazz";
        info.TrackTitles[5] = "old";
        QCOMPARE(Read(Entry(), info), kEntryValid);
        QCOMPARE(Q(info.DiscID), "0d0aab02");
        QCOMPARE(Q(info.Artist), "The Artist");
        QCOMPARE(Q(info.AlbumTitle), "The Album");
        QCOMPARE(Q(info.Year), "1999");
        QCOMPARE(Q(info.Genre), "Jazz");
        QCOMPARE(Q(info.ExtendedData), "About");
        QCOMPARE(Q(info.TrackTitles[0]), "First");
        QCOMPARE(Q(info.TrackTitles[1]), "Second");
        QCOMPARE(Q(info.TrackTitles[5]), ""); // cleared
        QCOMPARE(Q(info.TrackExtendedData[1]), "Note");
        QCOMPARE(Q(info.Category), "jazz"); // kept
        QCOMPARE(info.Revision, 7);
        // The track count comes from the number of "#\t" offset lines, here two.
        QCOMPARE(info.TOC.Tracks, 2);
        // 150 frames: 00:02.00; 12345: 02:44.45; 2733 seconds: 45:33.00.
        const TocEntry& first = info.TOC.Entries[0];
        QCOMPARE(QList<int>({first.Min, first.Sec, first.Frame, first.Audio}),
                 QList<int>({0, 2, 0, 1}));
        const TocEntry& second = info.TOC.Entries[1];
        QCOMPARE(QList<int>({second.Min, second.Sec, second.Frame}), QList<int>({2, 44, 45}));
        const TocEntry& end = info.TOC.LeadOut;
        QCOMPARE(QList<int>({end.Min, end.Sec, end.Frame, end.Audio}), QList<int>({45, 33, 0, 0}));
    }

    // Which lines an entry needs: a missing one makes it corrupt, but what was there is read.
    void requiredLines_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("result");
        // DYEAR and DGENRE are optional; every other row drops a line the reader requires.
        QTest::newRow("no year, no genre") << Entry({"DYEAR", "DGENRE"}) << kEntryValid;
        QTest::newRow("no PLAYORDER") << Entry({"PLAYORDER"}) << kEntryCorrupt;
        QTest::newRow("no EXTT") << Entry({"EXTT"}) << kEntryCorrupt;
        QTest::newRow("no EXTD") << Entry({"EXTD"}) << kEntryCorrupt;
        QTest::newRow("no DISCID") << Entry({"DISCID"}) << kEntryCorrupt;
        // mid(1) drops only the "# xmcd" first line.
        QTest::newRow("no xmcd mark") << Entry().mid(1) << kEntryCorrupt;
        // The revision line becomes "# Remark: 7", so the line count stays the same but no
        // revision line remains.
        QTest::newRow("no revision")
            << Entry().replaceInStrings("Revision", "Remark") << kEntryCorrupt;
        // The first empty slot ends the entry.
        QTest::newRow("cut by an empty line")
            << Entry().mid(0, 17) + QStringList{""} + Entry().mid(17) << kEntryCorrupt;
    }
    // Even an entry judged corrupt must keep what was read: track 0's title and both TOC offsets
    // come before any of the removed or broken lines.
    void requiredLines() {
        QFETCH(QStringList, lines);
        QFETCH(int, result);
        TCDInfo info;
        QCOMPARE(Read(lines, info), result);
        QCOMPARE(Q(info.TrackTitles[0]), "First");
        QCOMPARE(info.TOC.Tracks, 2);
    }

    void titles_data() {
        QTest::addColumn<QStringList>("dtitle");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::newRow("artist / album") << QStringList{"A / B"} << "A"
                                        << "B";
        // Without " / " the whole value goes to the artist and the album is empty.
        QTest::newRow("no slash") << QStringList{"Only"} << "Only"
                                  << "";
        QTest::newRow("artist over two lines") << QStringList{"The", " Band / Live"} << "The Band"
                                               << "Live";
        QTest::newRow("album over two lines")
            << QStringList{"Band / Live at", " the Hall"} << "Band"
            << "Live at the Hall";
        // The values join before the split: " / " in a later line belongs to the album.
        QTest::newRow("slash in the album's second line")
            << QStringList{"Band / Either", " / Or"} << "Band"
            << "Either / Or";
        // The lines join to "Band / Album" first, and the split then yields "Band" and "Album".
        QTest::newRow("slash across the lines") << QStringList{"Band /", " Album"} << "Band"
                                                << "Album";
        QTest::newRow("first slash splits") << QStringList{"A / B / C"} << "A"
                                            << "B / C";
    }
    void titles() {
        QFETCH(QStringList, dtitle);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QStringList lines = Entry();
        // At index 12 the single DTITLE line is replaced by one DTITLE line per row element, in
        // order and at the same place.
        const int at = lines.indexOf("DTITLE=The Artist / The Album");
        lines.removeAt(at);
        for (int i = 0; i < dtitle.size(); ++i)
            lines.insert(at + i, "DTITLE=" + dtitle[i]);
        TCDInfo info;
        QCOMPARE(Read(lines, info), kEntryValid);
        QCOMPARE(Q(info.Artist), artist);
        QCOMPARE(Q(info.AlbumTitle), album);
    }

    void trackNumbers() {
        TCDInfo info;
        // The titles are added after EXTT1, so TTITLE keys need not follow DGENRE. The two TTITLE3
        // lines concatenate to "Three". EXTT7 is accepted although the TOC has only two tracks.
        QCOMPARE(Read(Entry({"TTITLE"}, {"TTITLE9=Nine", "TTITLE12=Twelve", "TTITLE100=None",
                                         "TTITLE3=Thr", "TTITLE3=ee", "EXTT7=x"}),
                      info),
                 kEntryValid);
        QCOMPARE(Q(info.TrackTitles[9]), "Nine");
        QCOMPARE(Q(info.TrackTitles[12]), "Twelve");
        QCOMPARE(Q(info.TrackTitles[3]), "Three");
        // TTITLE100 leaves the entry valid but must not be read as track 10.
        QCOMPARE(Q(info.TrackTitles[10]), ""); // not "None"
        QCOMPARE(Q(info.TrackTitles[0]), "");
        QCOMPARE(Q(info.TrackExtendedData[7]), "x");
        // A track number that is not one makes the entry corrupt.
        QCOMPARE(Read(Entry({"TTITLE"}, {"TTITLE0=First", "TTITLEx=Bad"}), info), kEntryCorrupt);
        QCOMPARE(Q(info.TrackTitles[0]), "First");
        // A number followed by letters in the key is rejected as well.
        QCOMPARE(Read(Entry({}, {"EXTT1a=Bad"}), info), kEntryCorrupt);
    }

    void escapes_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("decoded");
        // An escaped n decodes to CR LF, not to a lone LF.
        QTest::newRow("line break") << R"(a\nb)"
                                    << "a\r\nb";
        QTest::newRow("backslash then n") << R"(a\\nb)"
                                          << R"(a\nb)";
        QTest::newRow("tab") << R"(a\tb)"
                             << "a\tb";
        QTest::newRow("other escapes stay") << R"(a\xb\)"
                                            << R"(a\xb\)";
        // Decoding runs left to right: the first two backslashes make one backslash, then the
        // escaped n makes CR LF.
        QTest::newRow("three backslashes") << R"(\\\n)"
                                           << "\\\r\n";
    }
    void escapes() {
        QFETCH(QString, value);
        QFETCH(QString, decoded);
        TCDInfo info;
        // The same value goes into a track title and into EXTD to show that both keys decode
        // alike.
        QCOMPARE(Read(Entry({"TTITLE0", "EXTD"}, {"TTITLE0=" + value, "EXTD=" + value}), info),
                 kEntryValid);
        QCOMPARE(Q(info.TrackTitles[0]), decoded);
        QCOMPARE(Q(info.ExtendedData), decoded);
    }

    void badNumbers_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("frame offset") << "#\t12345"
                                      << "#\t12x45";
        QTest::newRow("negative offset") << "#\t12345"
                                         << "#\t-12345";
        QTest::newRow("offset too large") << "#\t12345"
                                          << "#\t99999999999";
        QTest::newRow("disc length") << "# Disc length: 2733 seconds"
                                     << "# Disc length: long";
        QTest::newRow("revision") << "# Revision: 7"
                                  << "# Revision: seven";
        // The "#" closing the offsets becomes a key line, so the offset block meets a non-comment
        // line before it ends.
        QTest::newRow("block without end") << "#"
                                           << "DISCID=oops";
    }
    void badNumbers() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QStringList lines = Entry();
        // The search starts at index 3 so that the "#" row hits index 5 rather than the "#" at
        // index 1. Every other text occurs only once after that point.
        lines[lines.indexOf(from, 3)] = to;
        TCDInfo info;
        QCOMPARE(Read(lines, info), kEntryCorrupt);
        QCOMPARE(info.TOC.Entries[0].Sec, 2); // read before the bad number
    }

    void offsetBlock() {
        // The block may end at "# Disc length:" directly; several DISCID lines join.
        QStringList lines = Entry({"DISCID"}, {"DISCID=0d0aab02,", "DISCID=1e0aab02"});
        // Removes the "#" at index 5, so the offsets are followed directly by "# Disc length:".
        // The DISCID lines were moved to the end of the entry, and their values concatenate as
        // written.
        lines.removeAt(5);
        TCDInfo info;
        QCOMPARE(Read(lines, info), kEntryValid);
        QCOMPARE(info.TOC.Tracks, 2);
        QCOMPARE(info.TOC.LeadOut.Min, 45);
        QCOMPARE(Q(info.DiscID), "0d0aab02,1e0aab02");

        // More than 100 frame offsets: corrupt, and the TOC holds 100.
        QStringList many = Entry();
        // Inserting at 5 + i puts 101 offsets after the two existing ones, 103 in all, with values
        // from 20000 to 30000.
        for (int i = 0; i < 101; ++i)
            many.insert(5 + i, QString("#\t%1").arg(20000 + i * 100));
        QCOMPARE(Read(many, info), kEntryCorrupt);
        QCOMPARE(info.TOC.Tracks, 100);
        // The entries the reader keeps are marked as audio up to the last one.
        QCOMPARE(info.TOC.Entries[99].Audio, true);
    }

    void writesTheEntry() {
        TCDInfo info;
        info.TOC.Tracks = 2;
        // The TOC matches Entry(), so the header must repeat its numbers. For example, (2 × 60 +
        // 44) × 75 + 45 = 12345 frames, and the lead-out gives 45 × 60 + 33 = 2733 seconds.
        info.TOC.Entries[0] = {0, 2, 0, true};
        info.TOC.Entries[1] = {2, 44, 45, true};
        info.TOC.LeadOut = {45, 33, 0, false};
        info.DiscID = "0d0aab02";
        info.Artist = "Art\\ist";
        info.AlbumTitle = "Al\tbum";
        info.Year = "2001";
        info.Genre = "Rock";
        info.TrackTitles[0] = "One";
        // CR LF, a lone CR and a lone LF are each written as the two-character escape for n. The
        // backslash and tab in the album and artist fields become their escapes too.
        info.TrackTitles[1] = "Two\r\nlines\rand\nmore";
        info.TrackExtendedData[1] = "x";
        info.Revision = 3;
        TLocalCDDB database;
        // This text is what appears after "# Submitted via:".
        database.SetVersion("Sonivale 1.0 test");
        TEntryArray entry;
        // A slot beyond the entry is pre-filled to show that the writer clears the rest of the
        // array.
        entry[40] = "left over";
        QCOMPARE(database.CreateCDDBString(info, entry), kEntryValid);
        QCOMPARE(Written(entry), QStringList({"# xmcd",
                                              "#",
                                              "# Track frame offsets:",
                                              "#\t150",
                                              "#\t12345",
                                              "#",
                                              "# Disc length: 2733 seconds",
                                              "#",
                                              "# Revision: 3",
                                              "# Submitted via: Sonivale 1.0 test",
                                              "#",
                                              "DISCID=0d0aab02",
                                              R"(DTITLE=Art\\ist / Al\tbum)",
                                              "DYEAR=2001",
                                              "DGENRE=Rock",
                                              "TTITLE0=One",
                                              R"(TTITLE1=Two\nlines\nand\nmore)",
                                              "EXTD=",
                                              "EXTT0=",
                                              "EXTT1=x",
                                              "PLAYORDER="}));
        QCOMPARE(Q(entry[40]), ""); // the slots after the entry are emptied
    }

    // TTITLE0= takes 8 characters: a line holds 247 characters of the value.
    void longValues_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        // 8 + 246 = 254 characters fit in one line.
        QTest::newRow("246") << QString(246, 'a') << QStringList{"TTITLE0=" + QString(246, 'a')};
        // Exactly 247 characters fill the line, and an empty continuation line still follows.
        QTest::newRow("247") << QString(247, 'a')
                             << QStringList{"TTITLE0=" + QString(247, 'a'), "TTITLE0="};
        QTest::newRow("248") << QString(248, 'a')
                             << QStringList{"TTITLE0=" + QString(247, 'a'), "TTITLE0=a"};
        // A cut never falls inside an escape: "\n" at characters 247 and 248 moves down whole.
        QTest::newRow("escape at the cut")
            << QString(246, 'a') + "\nb"
            << QStringList{"TTITLE0=" + QString(246, 'a'), R"(TTITLE0=\nb)"};
        // The escaped backslash takes positions 246 and 247 and still fits. Only the "b" spills
        // over.
        QTest::newRow("escape just fits")
            << QString(245, 'a') + "\\b"
            << QStringList{"TTITLE0=" + QString(245, 'a') + R"(\\)", "TTITLE0=b"};
    }
    void longValues() {
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        TCDInfo info;
        // Only track 0 exists, so its lines must be followed directly by EXTD.
        info.TOC.Tracks = 1;
        info.TrackTitles[0] = title.toStdString();
        TEntryArray entry;
        QCOMPARE(TLocalCDDB().CreateCDDBString(info, entry), kEntryValid);
        // The filter keeps just track 0's title lines, continuation lines included.
        QStringList written = Written(entry).filter(QRegularExpression("^TTITLE"));
        QCOMPARE(written, lines);
        // The next key follows the continuation lines.
        const QStringList all = Written(entry);
        QCOMPARE(all[all.indexOf(lines.last()) + 1], "EXTD=");
    }

    void tooManyLines() {
        TCDInfo info;
        info.TOC.Tracks = 99;
        for (int i = 0; i < 99; ++i)
            info.TrackTitles[i] = std::string(2000, 't'); // 9 lines each
        TEntryArray entry;
        // 3 + 99 + 6 header lines plus DISCID, DTITLE, DYEAR and DGENRE make 112. Adding 99 × 9
        // titles, EXTD and 20 EXTT lines gives 1024, so writing stops exactly at the array's end.
        QCOMPARE(TLocalCDDB().CreateCDDBString(info, entry), kEntryTooLong);
        for (const std::string& line : entry)
            QVERIFY(!line.empty()); // every slot used, nothing beyond
        // 112 lines before the titles, 99 titles of 9 lines, EXTD and EXTT0..EXTT19.
        QCOMPARE(Q(entry.back()), "EXTT19=");
    }

    // Any text comes back as it went, lone CR or LF as CR LF.
    void roundTrip() {
        // A fixed seed makes every run build the same texts.
        std::mt19937 random(7);
        // The pieces mix characters that need escaping, text that looks like escapes, "=" and "#",
        // and a two-byte UTF-8 character. CR appears only with LF, because lone breaks do not come
        // back unchanged.
        const std::string pieces[] = {"\\", "\t", "\r\n",     "a",    "B", "z", " ", "\\n",
                                      "=",  "#",  "\xC3\xA9", "\\\\", "n", "t", "9"};
        // `length` is a minimum: whole pieces are appended, so a text can run a few bytes over.
        // Only `slash` texts get "/", so a " / " can never move the split point between artist and
        // album.
        const auto text = [&](std::size_t length, bool slash) {
            std::string s;
            while (s.size() < length) {
                s += pieces[random() % std::size(pieces)];
                if (slash && random() % 50 == 0)
                    s += "/";
            }
            return s;
        };
        for (const std::size_t length :
             {1, 2, 120, 246, 247, 248, 249, 494, 495, 1000, 1999, 2000}) {
            TCDInfo info;
            info.Category = "misc";
            info.TOC.Tracks = 3;
            for (int i = 0; i < 3; ++i) {
                info.TOC.Entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(2 + i), 5,
                                       true};
                info.TrackTitles[i] = text(length + i, true);
                info.TrackExtendedData[i] = text(length, true);
            }
            info.TOC.LeadOut = {60, 1, 0, false};
            info.DiscID = "0a0b0c0d";
            info.Artist = text(length, false);
            info.AlbumTitle = text(length, true);
            info.Year = text(length, true);
            info.Genre = text(length, true);
            info.ExtendedData = text(length, true);
            info.Revision = 12;
            TEntryArray entry;
            QCOMPARE(TLocalCDDB().CreateCDDBString(info, entry), kEntryValid);
            for (const std::string& line : entry)
                QVERIFY(line.size() <= 255);
            TCDInfo back;
            back.Category = "misc";
            QCOMPARE(TLocalCDDB().ParseCDDBString(back, entry), kEntryValid);
            QCOMPARE(Q(back.Artist), Q(info.Artist));
            QCOMPARE(Q(back.AlbumTitle), Q(info.AlbumTitle));
            QCOMPARE(Q(back.Year), Q(info.Year));
            QCOMPARE(Q(back.Genre), Q(info.Genre));
            QCOMPARE(Q(back.ExtendedData), Q(info.ExtendedData));
            QCOMPARE(Q(back.DiscID), Q(info.DiscID));
            QCOMPARE(back.Revision, 12);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(Q(back.TrackTitles[i]), Q(info.TrackTitles[i]));
                QCOMPARE(Q(back.TrackExtendedData[i]), Q(info.TrackExtendedData[i]));
            }
            QCOMPARE(back.TOC.Tracks, 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(back.TOC.Entries[i].Sec, info.TOC.Entries[i].Sec);
                QCOMPARE(back.TOC.Entries[i].Frame, info.TOC.Entries[i].Frame);
            }
            QCOMPARE(back.TOC.LeadOut.Min, 60);
        }
        // Lone breaks come back as CR LF.
        TCDInfo info;
        info.TOC.Tracks = 1;
        // A lone CR and a lone LF are each written as one escape and read back as CR LF.
        info.TrackTitles[0] = "a\rb\nc";
        TEntryArray entry;
        TLocalCDDB().CreateCDDBString(info, entry);
        TCDInfo back;
        TLocalCDDB().ParseCDDBString(back, entry);
        QCOMPARE(Q(back.TrackTitles[0]), "a\r\nb\r\nc");
    }
};

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestXmcd)
#include "tst_xmcd.moc"
