/*
 * Checks the pure naming helpers of the rip window. TrackRowFileName numbers rows, and
 * DurationText turns a sector count into minutes, seconds and frames, which DurationSeconds parses
 * back to whole seconds. TotalLengthText formats a sum of seconds as h:mm:ss. SafeFileName
 * replaces characters unfit for file names and cuts to a byte limit at whole UTF-8 characters;
 * RipBaseName builds on it to name a track's file. DiscTitleToColumns splits a disc title into
 * artist and album columns. No test needs a GUI, so QTEST_APPLESS_MAIN runs them without an
 * application object.
 */
#include "cd/RipNames.h"

#include <QTest>

class TestRipNames : public QObject {
    Q_OBJECT
private slots:
    void trackFileNames();
    void durations_data();
    void durations();
    void totalLength();
    void safeFileName_data();
    void safeFileName();
    void cutKeepsCharactersWhole();
    void baseNames_data();
    void baseNames();
    void discTitleColumns_data();
    void discTitleColumns();
};

void TestRipNames::trackFileNames() {
    // The number is padded to two digits: 1 gives Track01 and 10 gives Track10.
    QCOMPARE(TrackRowFileName(1), std::string("Track01.cda"));
    QCOMPARE(TrackRowFileName(9), std::string("Track09.cda"));
    QCOMPARE(TrackRowFileName(10), std::string("Track10.cda"));
    QCOMPARE(TrackRowFileName(99), std::string("Track99.cda"));
}

void TestRipNames::durations_data() {
    QTest::addColumn<qint64>("sectors");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    // At 75 sectors a second, 18000 sectors are 240 s, which reads 4:00.00.
    QTest::newRow("four minutes") << qint64(18000) << "4:00.00" << 240;
    // 13458 = 179 × 75 + 33, so the part after the dot counts frames (0 to 74), not hundredths.
    QTest::newRow("frames left") << qint64(13458) << "2:59.33" << 179;
    QTest::newRow("empty") << qint64(0) << "0:00.00" << 0;
    // 74 sectors are the last frame before a whole second: 0:00.74, which is 0 seconds.
    QTest::newRow("last frame") << qint64(74) << "0:00.74" << 0;
    // 3725 s are 62 min 5 s; minutes are not carried over into hours here.
    QTest::newRow("over an hour") << qint64(75 * 3725) << "62:05.00" << 3725;
}

void TestRipNames::durations() {
    QFETCH(qint64, sectors);
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const std::string made = DurationText(sectors);
    QCOMPARE(QString::fromStdString(made), text);
    // The round trip through the text drops the frames, so 2:59.33 gives 179.
    QCOMPARE(DurationSeconds(made), std::optional<int>(seconds));
}

void TestRipNames::totalLength() {
    // 4:00.00 and 2:59.33 selected: 419 seconds.
    QCOMPARE(TotalLengthText(240 + 179), std::string("0:06:59"));
    QCOMPARE(TotalLengthText(3600 * 12 + 61), std::string("12:01:01"));
    // Text without a colon, or without seconds after it, gives an empty optional.
    QCOMPARE(DurationSeconds("abc"), std::optional<int>());
    QCOMPARE(DurationSeconds("4"), std::optional<int>());
    QCOMPARE(DurationSeconds("4:"), std::optional<int>());
}

void TestRipNames::safeFileName_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("Some Song") << QByteArray("Some Song");
    QTest::newRow("slash") << QByteArray("AC/DC") << QByteArray("AC_DC");
    // Double quotes are replaced; single quotes stay.
    QTest::newRow("double quotes")
        << QByteArray("Say \"Hi\" 'now'") << QByteArray("Say _Hi_ 'now'");
    // The length argument keeps the NUL inside the QByteArray.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a_b");
    // 0x01, 0x1F and DEL (0x7F) each become one underscore.
    QTest::newRow("controls") << QByteArray("a\x01\x1f\x7f") << QByteArray("a___");
    // U+0080 to U+009F, as a title in Latin-1 read from a server brings them.
    QTest::newRow("C1 controls") << QByteArray("a\xC2\x80-\xC2\x85-\xC2\x9F")
                                 << QByteArray("a_-_-_");
    // C2 A0, C2 A9 and C3 85 lie outside that range and pass unchanged.
    QTest::newRow("beside C1: not controls")
        << QByteArray("\xC2\xA0\xC2\xA9\xC3\x85") << QByteArray("\xC2\xA0\xC2\xA9\xC3\x85");
    // A lead byte with no continuation byte at the end is dropped.
    QTest::newRow("C1 cut at the end") << QByteArray("a\xC2") << QByteArray("a");
    // CR and LF each become a space, so two spaces are left.
    QTest::newRow("line break") << QByteArray("one\r\ntwo") << QByteArray("one  two");
    // A name of only "." or ".." comes back empty, while "..." is kept.
    QTest::newRow("parent") << QByteArray("..") << QByteArray();
    QTest::newRow("dot") << QByteArray(".") << QByteArray();
    QTest::newRow("dots in a name") << QByteArray("...") << QByteArray("...");
    // The slashes are replaced, so no parent folder can be named.
    QTest::newRow("climbing") << QByteArray("../../etc") << QByteArray(".._.._etc");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // Backslash, colon, asterisk, question mark, quote, angle brackets and pipe each become an
    // underscore.
    QTest::newRow("not allowed on shares")
        << QByteArray("a\\b:c*d?e\"f<g>h|i") << QByteArray("a_b_c_d_e_f_g_h_i");
    // A leading dash is not altered.
    QTest::newRow("leading dash") << QByteArray("-rf") << QByteArray("-rf");
}

void TestRipNames::safeFileName() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, name);
    // An explicit size is needed so an embedded NUL reaches SafeFileName.
    const std::string safe = SafeFileName(std::string_view(text.constData(), text.size()));
    QCOMPARE(QByteArray::fromStdString(safe), name);
}

void TestRipNames::cutKeepsCharactersWhole() {
    // 254 ASCII bytes and a two-byte character do not fit in 255: the character goes whole.
    const std::string ascii(254, 'a');
    // 254 + 2 = 256 bytes is over the default limit of 255, so é goes whole. With "b" added, the
    // 255 bytes are filled and é goes again.
    QCOMPARE(SafeFileName(ascii + "\xC3\xA9"), ascii);
    QCOMPARE(SafeFileName(ascii + "b\xC3\xA9"), ascii + "b");
    // Three-byte characters only: 85 of them fill 255 bytes exactly.
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xE2\x82\xAC";
    QCOMPARE(SafeFileName(euros).size(), size_t(255));
    // With a limit of 254, only 84 whole euro signs fit: 84 × 3 = 252 bytes.
    QCOMPARE(SafeFileName(euros, 254).size(), size_t(252));
    // An input that ends inside a character loses the broken piece.
    QCOMPARE(SafeFileName("ab\xE2\x82"), std::string("ab"));
}

void TestRipNames::baseNames_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("fromDisc");
    QTest::addColumn<QString>("name");
    // With fromDisc true and both parts non-empty, the name is "NN - artist - title". Otherwise it
    // falls back to TrackNN.
    QTest::newRow("from disc") << 7 << "Some Artist"
                               << "Some Song" << true << "07 - Some Artist - Some Song";
    QTest::newRow("row 12") << 12 << "A"
                            << "B" << true << "12 - A - B";
    QTest::newRow("not asked") << 7 << "Some Artist"
                               << "Some Song" << false << "Track07";
    QTest::newRow("no title") << 3 << "Some Artist"
                              << "" << true << "Track03";
    QTest::newRow("no artist") << 3 << ""
                               << "Song" << true << "Track03";
    // Unsafe characters are replaced inside the artist and title; the " - " separators stay.
    QTest::newRow("slash and quote") << 2 << "AC/DC"
                                     << "Say \"1/2\"" << true << "02 - AC_DC - Say _1_2_";
    // U+0085 is a C1 control. Its UTF-8 form from toStdString becomes an underscore.
    QTest::newRow("C1 in the title")
        << 4 << "A" << QString("B") + QChar(0x85) + "C" << true << "04 - A - B_C";
}

void TestRipNames::baseNames() {
    QFETCH(int, row);
    QFETCH(QString, artist);
    QFETCH(QString, title);
    QFETCH(bool, fromDisc);
    QFETCH(QString, name);
    // A byte limit of 250 is passed; no row here comes near it.
    const std::string made =
        RipBaseName(row, artist.toStdString(), title.toStdString(), fromDisc, 250);
    QCOMPARE(QString::fromStdString(made), name);
}

void TestRipNames::discTitleColumns_data() {
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("artistColumn");
    QTest::addColumn<QString>("albumColumn");
    QTest::newRow("artist and album") << "Some Artist"
                                      << "Some Album"
                                      << "Some Artist"
                                      << "Some Album";
    // With an empty album, the whole text lands in the album column and the artist column stays
    // empty.
    QTest::newRow("no separator") << "Compilation"
                                  << ""
                                  << ""
                                  << "Compilation";
    // Blanks around either part are trimmed.
    QTest::newRow("blanks") << "  Some Artist "
                            << " Some Album  "
                            << "Some Artist"
                            << "Some Album";
}

void TestRipNames::discTitleColumns() {
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, artistColumn);
    QFETCH(QString, albumColumn);
    const DiscTitleColumns columns = DiscTitleToColumns(artist.toStdString(), album.toStdString());
    QCOMPARE(QString::fromStdString(columns.artist), artistColumn);
    QCOMPARE(QString::fromStdString(columns.album), albumColumn);
}

QTEST_APPLESS_MAIN(TestRipNames)
#include "tst_ripnames.moc"
