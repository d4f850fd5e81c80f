/*
 * Checks the text helpers the tag readers rely on: UTF-16 to UTF-8 with and without a byte-order
 * mark, repairing invalid UTF-8, converting to and from Latin-1, decoding legacy bytes, cutting
 * UTF-8 at a byte limit, trimming, and wide-character case mapping. Most slots are table-driven,
 * with a _data slot supplying input bytes and the UTF-8 expected. S and B only convert between
 * QByteArray and std::string; both keep embedded NUL bytes, which several rows rely on.
 */
#include "audioinfo/CommonATL.h"
#include "audioinfo/TextCodec.h"

#include <QtTest>

namespace {
std::string S(const QByteArray& b) {
    return b.toStdString();
}
QByteArray B(const std::string& s) {
    return QByteArray::fromStdString(s);
}
} // namespace

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void utf16_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QByteArray>("utf8");
        // The flag says big-endian but the FF FE mark wins: FF FE, then C 00 gives "C" and E9 00
        // gives U+00E9, written as C3 A9.
        QTest::newRow("LE mark") << QByteArray("\xFF\xFE"
                                               "C\0a\0f\0\xE9\0",
                                               10)
                                 << true << QByteArray("Caf\xC3\xA9");
        QTest::newRow("BE mark") << QByteArray("\xFE\xFF\0C\0\xE9", 6) << false
                                 << QByteArray("C\xC3\xA9");
        // Without a mark the flag alone sets the byte order.
        QTest::newRow("no mark, big-endian")
            << QByteArray("\0C\0\xE9", 4) << true << QByteArray("C\xC3\xA9");
        // A unit whose low byte is FF is a character like any other.
        QTest::newRow("U+00FF kept")
            << QByteArray("\xFF\xFE\xFF\0x\0", 6) << false << QByteArray("\xC3\xBFx");
        // A high and a low surrogate unit combine into one four-byte UTF-8 sequence.
        QTest::newRow("surrogate pair")
            << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << false << QByteArray("\xF0\x9F\x98\x80");
        // A high surrogate not followed by a low one becomes the replacement character EF BF BD,
        // and the next unit is still decoded.
        QTest::newRow("lone surrogate")
            << QByteArray("\xFF\xFE\x3D\xD8x\0", 6) << false << QByteArray("\xEF\xBF\xBDx");
        // Five bytes after the mark: the trailing half unit is dropped rather than treated as an
        // error.
        QTest::newRow("odd last byte ignored")
            << QByteArray("\xFF\xFEx\0y", 5) << false << QByteArray("x");
    }
    void utf16() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, bigEndian);
        QFETCH(QByteArray, utf8);
        QCOMPARE(B(Utf16ToUtf8(S(bytes), bigEndian)), utf8);
    }

    void utf16RoundTrip() {
        const std::string text = "Caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC";
        for (const bool be : {false, true}) {
            // With a mark written, reading with the opposite flag must still work because the mark
            // decides; without one, the same flag must be passed back.
            QCOMPARE(Utf16ToUtf8(Utf8ToUtf16(text, be, true), !be), text);
            QCOMPARE(Utf16ToUtf8(Utf8ToUtf16(text, be, false), be), text);
        }
        // The third argument adds the mark: little-endian "A" becomes FF FE 41 00.
        QCOMPARE(B(Utf8ToUtf16("A", false, true)), QByteArray("\xFF\xFE"
                                                              "A\0",
                                                              4));
    }

    void validUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        // r is U+FFFD in UTF-8; each byte that cannot start or continue a valid sequence becomes
        // one r, so the overlong pair gives two, the encoded surrogate three and the value above
        // U+10FFFF four.
        const QByteArray r = "\xEF\xBF\xBD";
        QTest::newRow("valid") << QByteArray("Caf\xC3\xA9 \xF0\x9F\x98\x80")
                               << QByteArray("Caf\xC3\xA9 \xF0\x9F\x98\x80");
        QTest::newRow("stray byte") << QByteArray("a\xFF"
                                                  "b")
                                    << "a" + r + "b";
        QTest::newRow("Latin-1 text") << QByteArray("Caf\xE9") << "Caf" + r;
        QTest::newRow("overlong") << QByteArray("\xC0\x80") << r + r;
        QTest::newRow("cut sequence") << QByteArray("\xE2\x82"
                                                    "x")
                                      << r + "x";
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << r + r + r;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << r + r + r + r;
        QTest::newRow("replacement char is valid") << r << r;
    }
    void validUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        const std::string out = ValidUtf8(S(bytes));
        QCOMPARE(B(out), expected);
        QVERIFY(IsValidUtf8(out));
        // IsValidUtf8 is true exactly when ValidUtf8 has nothing to replace.
        QCOMPARE(IsValidUtf8(S(bytes)), bytes == expected);
    }

    void latin1() {
        QCOMPARE(B(Latin1ToUtf8("Caf\xE9")), QByteArray("Caf\xC3\xA9"));
        // The euro sign has no Latin-1 code and becomes '?'.
        QCOMPARE(B(Utf8ToLatin1("Caf\xC3\xA9 \xE2\x82\xAC")), QByteArray("Caf\xE9 ?"));
        QVERIFY(FitsLatin1("Caf\xC3\xA9 \xC3\xBF"));
        QVERIFY(!FitsLatin1("\xE2\x82\xAC"));
    }

    void legacyText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ASCII") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("Latin-1") << QByteArray("Caf\xE9") << QByteArray("Caf\xC3\xA9");
        // Two Latin-1 bytes that do not form a UTF-8 sequence must be read as Latin-1, not
        // repaired into replacement characters.
        QTest::newRow("Latin-1 two") << QByteArray("\xE9t\xE9") << QByteArray("\xC3\xA9t\xC3\xA9");
        QTest::newRow("UTF-8") << QByteArray("Caf\xC3\xA9") << QByteArray("Caf\xC3\xA9");
        // Otherwise valid UTF-8 with an incomplete last sequence loses only that sequence instead
        // of falling back to Latin-1.
        QTest::newRow("UTF-8 cut at the end")
            << QByteArray("\xC3\xA9t\xE2\x82") << QByteArray("\xC3\xA9t");
    }
    void legacyText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, utf8);
        QCOMPARE(B(LegacyToUtf8(S(bytes))), utf8);
    }

    void cutNeverSplitsACharacter_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("fits") << QByteArray("abc") << 3 << QByteArray("abc");
        // The limit counts bytes, and the cut moves back to the start of a character: "a" plus a
        // two-byte letter at limit 2 keeps only "a".
        QTest::newRow("inside 2-byte") << QByteArray("a\xC3\xA9") << 2 << QByteArray("a");
        QTest::newRow("after 2-byte") << QByteArray("a\xC3\xA9"
                                                    "b")
                                      << 3 << QByteArray("a\xC3\xA9");
        QTest::newRow("inside 3-byte") << QByteArray("\xE2\x82\xAC") << 2 << QByteArray();
        // One byte plus a four-byte sequence is five bytes; at limit 4 the whole sequence goes,
        // leaving "x".
        QTest::newRow("inside 4-byte") << QByteArray("x\xF0\x9F\x98\x80") << 4 << QByteArray("x");
        QTest::newRow("zero") << QByteArray("abc") << 0 << QByteArray();
    }
    void cutNeverSplitsACharacter() {
        QFETCH(QByteArray, text);
        QFETCH(int, limit);
        QFETCH(QByteArray, expected);
        QCOMPARE(B(std::string(CutUtf8(S(text), limit))), expected);
    }

    void lengthAndTrim() {
        const std::string text = "\xC3\xA9t\xC3\xA9";
        QCOMPARE(Utf8Length(text), std::size_t(3));
        QCOMPARE(std::string(Utf8Left(text, 2)), std::string("\xC3\xA9t"));
        // Built with an explicit length of 8 so the NUL bytes are part of the input; Trim removes
        // NULs as well as spaces and tabs at both ends, and keeps the inner space.
        QCOMPARE(std::string(Trim(std::string("\0 x y \t\0", 8))), std::string("x y"));
        QCOMPARE(std::string(UpToNul(std::string("ab\0cd", 5))), std::string("ab"));
        QVERIFY(SameTextAscii("ROCK", "rock"));
        QVERIFY(!SameTextAscii("Rock", "Rocks"));
    }

    void wideCase() {
        QCOMPARE(UpCaseW(L'\u00E0'), L'\u00C0');
        QCOMPARE(LowCaseW(L'\u00C0'), L'\u00E0');
        // The sharp s has no single upper-case character and stays as it is, while é maps to É.
        QVERIFY(UpperCaseW(L"stra\u00DFe \u00E9") == L"STRA\u00DFE \u00C9");
        QVERIFY(LowerCaseW(L"") == L"");
        QCOMPARE(WStringToUTF8(UTF8ToWString("Caf\xC3\xA9 \xF0\x9F\x98\x80")),
                 std::string("Caf\xC3\xA9 \xF0\x9F\x98\x80"));
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
