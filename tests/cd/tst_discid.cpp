// Disc ID, query command and the text helpers of the freedb requests.

#include "cd/CddbCore.h"

#include <QtTest>

namespace {

// Checks the freedb helpers against fixed expectations. CalcDiscID and DiscIDText are run on
// tables of contents built from absolute frame positions, and FormQueryCommand on the same tables.
// The text helpers for URL encoding, e-mail splitting, stream line splitting and reply checks are
// tested too. Each check is a data-driven QtTest pair: the _data slot adds rows of inputs and
// expected outputs, and the slot of the same name fetches one row at a time. At splits a frame
// count into minutes, seconds and frames at 75 frames per second, and MakeToc places every track
// and the lead-out with it.
TocEntry At(int frames, bool audio) {
    TocEntry e;
    e.Min = static_cast<uint8_t>(frames / 4500);
    e.Sec = static_cast<uint8_t>(frames / 75 % 60);
    e.Frame = static_cast<uint8_t>(frames % 75);
    e.Audio = audio;
    return e;
}

// Track starts and lead-out as absolute frame positions.
TCdToc MakeToc(const QList<int>& starts, int leadOut) {
    // Every track is marked as audio and the lead-out as not; entries past the track count are not
    // touched.
    TCdToc toc;
    toc.Tracks = static_cast<uint8_t>(starts.size());
    for (int i = 0; i < starts.size(); ++i)
        toc.Entries[i] = At(starts[i], true);
    toc.LeadOut = At(leadOut, false);
    return toc;
}

// Converts through UTF-8 so QCOMPARE can print both sides as text.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

class TestDiscId : public QObject {
    Q_OBJECT
private slots:
    void discIdAndQuery_data() {
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<int>("leadOut");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("query");
        // Traced: start seconds 150 / 75 = 2 and 12345 / 75 = 164 give digit sums 2 + 11 = 13 =
        // 0x0d, the length 2733 - 2 = 2731 seconds is 0x0aab, then 02 tracks. The query lists
        // frame offsets but the lead-out in whole seconds.
        QTest::newRow("two tracks") << QList<int>{150, 12345} << 2733 * 75 << "0d0aab02"
                                    << "cddb query 0d0aab02 2 150 12345 2733";
        // One track at 2 seconds: digit sum 2, length 210 - 2 = 208 = 0xd0, track count 01.
        QTest::newRow("one track") << QList<int>{150} << 210 * 75 << "0200d001"
                                   << "cddb query 0200d001 1 150 210";
        // 58:26 long; start seconds 2, 248, 490, 699, 938, 1173, 1394, 1615, 1869, 2100, 2317,
        // 2537 sum their digits to 172.
        QTest::newRow("twelve tracks")
            << QList<int>{150,    18641,  36810,  52427,  70355,  88011,
                          104575, 121190, 140233, 157500, 173830, 190275}
            << 3506 * 75 << "ac0db00c"
            << "cddb query ac0db00c 12 150 18641 36810 52427 70355 88011 104575 121190 140233 "
               "157500 173830 190275 3506";
        // Digit sums 2 + 10 + 9 * 27 = 255, which counts as 0.
        QTest::newRow("digit sum 255")
            << QList<int>{150,       19 * 75,   999 * 75,  1899 * 75, 1989 * 75, 1998 * 75,
                          2799 * 75, 2889 * 75, 2898 * 75, 2979 * 75, 2988 * 75}
            << 3000 * 75 << "000bb60b"
            << "cddb query 000bb60b 11 150 1425 74925 142425 149175 149850 209925 216675 "
               "217350 223425 224100 3000";
        // One more second on the last start: 256, which counts as 1.
        QTest::newRow("digit sum 256")
            << QList<int>{150,       19 * 75,   999 * 75,  1899 * 75, 1989 * 75, 1998 * 75,
                          2799 * 75, 2889 * 75, 2898 * 75, 2979 * 75, 2989 * 75}
            << 3000 * 75 << "010bb60b"
            << "cddb query 010bb60b 11 150 1425 74925 142425 149175 149850 209925 216675 "
               "217350 223425 224175 3000";
        // Frames count in the offsets, not in the ID; a data track counts like any other.
        QTest::newRow("frames") << QList<int>{182, 12374} << 2733 * 75 + 74 << "0d0aab02"
                                << "cddb query 0d0aab02 2 182 12374 2733";
    }
    // Compares three views of one TOC: the ID as text, the ID as a number, and the query command.
    void discIdAndQuery() {
        QFETCH(QList<int>, starts);
        QFETCH(int, leadOut);
        QFETCH(QString, id);
        QFETCH(QString, query);
        const TCdToc toc = MakeToc(starts, leadOut);
        QCOMPARE(Q(DiscIDText(CalcDiscID(toc))), id);
        // The expected hex is parsed with base 16, so text and number must agree, leading zeros
        // included as in 000bb60b.
        QCOMPARE(CalcDiscID(toc), id.toUInt(nullptr, 16));
        QCOMPARE(Q(FormQueryCommand(toc)), query);
    }

    void urlEncode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // Only ASCII letters and digits pass unchanged; a blank becomes '+', and every other byte,
        // even '.', '-', '_' and '~', becomes '%' and two upper-case hex digits.
        QTest::newRow("version") << "0.001"
                                 << "0%2E001";
        QTest::newRow("blanks and slash") << "a b/c"
                                          << "a+b%2Fc";
        QTest::newRow("letters and digits") << "AZaz09"
                                            << "AZaz09";
        QTest::newRow("reserved") << "&=?+%#~-_"
                                  << "%26%3D%3F%2B%25%23%7E%2D%5F";
        // toStdString gives UTF-8, so one character becomes two encoded bytes.
        QTest::newRow("UTF-8 bytes") << "\u00e9"
                                     << "%C3%A9";
        QTest::newRow("empty") << ""
                               << "";
    }
    void urlEncode() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(Q(URLEncode(text.toStdString())), encoded);
    }

    void userHost_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("userHost");
        // UserHostFromEmail splits at the last '@' into user, a blank and host; with no '@' the
        // result is empty, and a lone '@' leaves only the blank.
        QTest::newRow("plain") << "user@example.org"
                               << "user example.org";
        QTest::newRow("last @ splits") << "a@b@c.org"
                                       << "a@b c.org";
        QTest::newRow("no @") << "nobody"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("@ at the ends") << "@"
                                       << " ";
    }
    void userHost() {
        QFETCH(QString, email);
        QFETCH(QString, userHost);
        QCOMPARE(Q(UserHostFromEmail(email.toStdString())), userHost);
    }

    void splitLines_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("lines");
        // SplitStreamLines treats CR, LF and the pair CR LF each as one break, while LF followed
        // by CR counts as two; a break at the very end adds no empty line, and empty input gives
        // no lines.
        QTest::newRow("no break") << QByteArray("abc") << QStringList{"abc"};
        QTest::newRow("empty line between")
            << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc") << QStringList{"a", "b", "c"};
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("nothing after the last break") << QByteArray("a\n") << QStringList{"a"};
        QTest::newRow("empty") << QByteArray() << QStringList{};
        // CR LF then LF are two breaks, so two empty lines.
        QTest::newRow("only breaks") << QByteArray("\r\n\n") << QStringList{"", ""};
    }
    void splitLines() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, lines);
        QStringList got;
        for (const std::string& line : SplitStreamLines(text.toStdString()))
            got << Q(line);
        QCOMPARE(got, lines);
    }

    void replyValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("category");
        QTest::addColumn<bool>("discId");
        // IsValidCategory takes only lower-case letters, so an ID made of letters alone passes
        // too; IsValidDiscID needs exactly eight hex digits of either case.
        QTest::newRow("rock") << "rock" << true << false;
        QTest::newRow("upper case") << "Rock" << false << false;
        QTest::newRow("path") << "../x" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("disc ID") << "0d0aab02" << false << true;
        QTest::newRow("upper-case hex") << "0D0AAB02" << false << true;
        QTest::newRow("short") << "0d0aab0" << false << false;
        QTest::newRow("letters") << "abcdefab" << true << true;
        QTest::newRow("not hex") << "0d0aab0g" << false << false;
    }
    void replyValues() {
        QFETCH(QString, text);
        QFETCH(bool, category);
        QFETCH(bool, discId);
        QCOMPARE(IsValidCategory(text.toStdString()), category);
        QCOMPARE(IsValidDiscID(text.toStdString()), discId);
    }
};

// Builds main without a GUI application.
QTEST_GUILESS_MAIN(TestDiscId)
#include "tst_discid.moc"
