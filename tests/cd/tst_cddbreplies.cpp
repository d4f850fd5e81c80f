// The freedb client's request state and the parsers of the server's replies, without a network;
// its drives are fakes.

#include "TocDrive.h"
#include "cd/CddbCore.h"

#include <QtTest>

namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A client whose disc is the two-track example (computed ID 0d0aab02), recording what it tells.
struct Session {
    // Only the core is used: the tests feed BeginRequest and HandleReply by hand, with no socket.
    TCddbCore cddb;
    QStringList statuses;
    QStringList exchanged;
    int matchCalls = 0;
    // OnMatch sets the choice to this value; -1 rejects the matches, and an index past the list
    // chooses nothing.
    int rightOne = 0; // what the match handler chooses

    Session() {
        cddb.OnStatusMessage = [this](const std::string& s) { statuses << Q(s); };
        cddb.OnDataExchange = [this](const std::string& s) { exchanged << Q(s); };
        // Checks that the client offers 0 as the default choice.
        cddb.OnMatch = [this](const TMatchArray&, int& choice) {
            ++matchCalls;
            QCOMPARE(choice, 0);
            choice = rightOne;
        };
        cddb.ServerType = HTTP;
        cddb.EmailUser = "me@example.org";
        cddb.ClientName = "testprogram";
        cddb.ClientVersion = "0.001";
        TCdToc& toc = cddb.CDInfo.TOC;
        toc.Tracks = 2;
        toc.Entries[0] = {0, 2, 0, true};
        toc.Entries[1] = {2, 44, 45, true};
        toc.LeadOut = {45, 33, 0, false};
        // "-" shows whether a reply set the disc ID; rows that choose nothing expect it unchanged.
        cddb.CDInfo.DiscID = "-"; // as the rip window leaves it; a match sets the real one
    }
    // BeginRequest must come first, because HandleReply reads the body as the answer to the state
    // it sets.
    void Reply(std::int32_t state, std::string_view body) {
        cddb.BeginRequest(state);
        cddb.HandleReply(body);
    }
    // A query answered by a single exact match of category "rock".
    void Matched() {
        // A 200 line chooses its match and keeps the drive's computed ID, so a read can follow.
        // The records are then cleared for the read's own checks.
        Reply(kQuerySent, "200 rock 0d0aab02 Artist / Album\r\n");
        QCOMPARE(cddb.RequestState, kMatchChosen);
        statuses.clear();
        exchanged.clear();
    }
};

// An entry for three tracks whose DISCID, offsets and length differ from the drive's, which shows
// the read keeps the drive's TOC and ID. TTITLE1 holds Latin-1 bytes.
const std::string kEntry =
    "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t12000\r\n#\t30000\r\n"
    "#\r\n# Disc length: 3000 seconds\r\n#\r\n# Revision: 4\r\n"
    "# Submitted via: x 1\r\n#\r\nDISCID=11111111\r\n"
    "DTITLE=Some Band / Live at\r\nDTITLE= the Hall\r\nDYEAR=1987\r\n"
    "DGENRE=Rock\r\nTTITLE0=Intro\r\nTTITLE1=Song \xe9t\xe9\r\nTTITLE2=End\r\n"
    "EXTD=\r\nEXTT0=\r\nEXTT1=\r\nEXTT2=\r\nPLAYORDER=\r\n";

// Wraps an entry in the 210 header and the "." terminator.
std::string ReadReply(const std::string& entry = kEntry) {
    return "210 rock 0d0aab02 CD database entry follows (until terminating `.')\r\n" + entry +
           ".\r\n";
}

QString Failed(const QString& reason) {
    return Q(CMHttpCliGetFail) + reason + "\"";
}

} // namespace

class TestCddbReplies : public QObject {
    Q_OBJECT
private slots:
    // Each row gives one status line, the single text it reports, its parse results in order, the
    // RequestState after it (a raw number) and LoggedIn.
    void statusLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("loggedIn");
        using R = TParseResult;
        // Turns parse results into ints for a QList column.
        const auto L = [](std::initializer_list<R> r) {
            QList<int> l;
            for (R x : r)
                l << int(x);
            return l;
        };
        QTest::newRow("402") << "402 Server error." << Q(CMServerError)
                             << L({R::CantPerform, R::Ready}) << 6 << true;
        QTest::newRow("408") << "408 CGI environment error." << Q(CMCGIError)
                             << L({R::CantPerform, R::Ready}) << 6 << true;
        QTest::newRow("500") << "500 Command syntax error" << Q(CMSyntaxError)
                             << L({R::SyntaxError, R::Ready}) << 6 << true;
        // 530 also clears LoggedIn.
        QTest::newRow("530") << "530 Server error, server timeout" << Q(CMServerErrorTimeout)
                             << L({R::SyntaxError, R::Ready}) << 6 << false;
        QTest::newRow("210") << "210 OK"
                             << "Command OK, more server-to-client output follows"
                             << L({R::OK, R::MoreInputStoC}) << 6 << true;
        // 230 means the connection closes: the state becomes -1 and the client is logged out.
        QTest::newRow("230") << "230 Bye"
                             << "Command OK, connection will close"
                             << L({R::OK, R::ConnectionCloses}) << -1 << false;
        QTest::newRow("320") << "320 More"
                             << "Command OK so far, more client-to-server input follows"
                             << L({R::OKSoFar, R::MoreInputCtoS}) << 6 << true;
        QTest::newRow("100") << "100 Note"
                             << "Informative message, ready for further commands"
                             << L({R::InformativeMessage, R::Ready}) << 6 << true;
        QTest::newRow("401") << "401 No"
                             << "Command OK, but cannot be performed" << L({R::CantPerform}) << 6
                             << true;
        QTest::newRow("501") << "501 No"
                             << "Command unimplemented, incorrect, or program error"
                             << L({R::SyntaxError}) << 6 << true;
        // A 6xx code has no text of its own, only the shared tail ", ready for further commands".
        QTest::newRow("other hundreds")
            << "600"
            << ", ready for further commands" << L({R::Ready}) << 6 << true;
        // A line without a status code is an invalid reply and parses as a syntax error.
        QTest::newRow("not a status")
            << "<html>" << Q(CMInvalidReply) << L({R::SyntaxError}) << 6 << true;
    }
    void statusLines() {
        QFETCH(QString, line);
        QFETCH(QString, text);
        QFETCH(QList<int>, results);
        QFETCH(int, state);
        QFETCH(bool, loggedIn);
        Session s;
        // Starts as if a query were waiting and the client were logged in, so each row shows only
        // what its line changes.
        s.cddb.RequestState = kQuerySent;
        s.cddb.LoggedIn = true;
        TParseResults expected;
        for (int r : results)
            expected.Add(TParseResult(r));
        // TParseResults is compared as a whole.
        QVERIFY(s.cddb.Parse(line.toStdString()) == expected);
        QCOMPARE(s.statuses, QStringList{text});
        QCOMPARE(s.cddb.RequestState, state);
        QCOMPARE(s.cddb.LoggedIn, loggedIn);
    }

    // Each row gives a query reply body and the index the handler chooses. It then gives the state
    // expected (3 where a match is taken, 5 where none is usable, 16 where the request fails), the
    // category, the disc ID, the statuses and the number of OnMatch calls.
    void queryReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rightOne");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("discId");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("matchCalls");
        const QString exact = Q(CMExactMatch), inexact = Q(CMInExactMatches),
                      receiving = Q(CMReceivingMatches), received = Q(CMReceivedMatches);
        // Three matches, the second padded with blanks that must be trimmed. There is no
        // terminator; each row adds its own.
        const QByteArray list =
            "211 Found inexact matches, list follows (until terminating `.')\r\n"
            "rock 0d0aab03 Artist / Album\r\n"
            "  jazz abcdef01 Other / Disc  \r\n"
            "blues 12345678 Third\r\n";
        // The disc ID of the reply is not used after 200: the drive's disc is read.
        QTest::newRow("200") << QByteArray("200 rock 12345678 Artist / Album\r\n") << 0 << 3
                             << "rock"
                             << "0d0aab02" << QStringList{exact} << 1;
        // A 200 reply carries a single match, so the handler's 7 does not stop it being taken,
        // even without a final CRLF.
        QTest::newRow("200, handler picks 7")
            << QByteArray("200 rock 12345678 A / B") << 7 << 3 << "rock"
            << "0d0aab02" << QStringList{exact} << 1;
        // -1 rejects the match, so neither category nor disc ID is set.
        QTest::newRow("200 rejected") << QByteArray("200 rock 12345678 A / B\r\n") << -1 << 5 << ""
                                      << "-" << QStringList{exact} << 1;
        QTest::newRow("211 first") << list + ".\r\n"
                                   << 0 << 3 << "rock"
                                   << "0d0aab03" << QStringList{inexact, receiving, received} << 1;
        // 210 in place of 211 reports exact matches, and index 1 picks jazz with its own disc ID.
        QTest::newRow("210 second")
            << "210" + list.mid(3) + ".\r\n"
            << 1 << 3 << "jazz"
            << "abcdef01" << QStringList{Q(CMExactMatches), receiving, received} << 1;
        QTest::newRow("list rejected") << list + ".\r\n"
                                       << -1 << 5 << ""
                                       << "-" << QStringList{inexact, receiving, received} << 1;
        // Index 3 is past the three lines, and 100 is past every slot, so no match is chosen.
        QTest::newRow("past the list")
            << list + ".\r\n"
            << 3 << 5 << ""
            << "-" << QStringList{inexact, receiving, received, Q(CMNoMatch)} << 1;
        QTest::newRow("past the slots")
            << list + ".\r\n"
            << 100 << 5 << ""
            << "-" << QStringList{inexact, receiving, received, Q(CMNoMatch)} << 1;
        // A line starting with "." ends the list even with text after it; index 2 then picks
        // blues.
        QTest::newRow("end with text after the stop")
            << list + ".end\r\n"
            << 2 << 3 << "blues"
            << "12345678" << QStringList{inexact, receiving, received} << 1;
        // An empty list still calls the handler, then finds no match.
        QTest::newRow("empty list")
            << QByteArray("211 none\r\n.\r\n") << 0 << 5 << ""
            << "-" << QStringList{inexact, receiving, received, Q(CMNoMatch)} << 1;
        // Error codes report their own text, and OnMatch never runs.
        QTest::newRow("202") << QByteArray("202 No match for disc ID 0d0aab02.\r\n") << 0 << 5 << ""
                             << "-" << QStringList{Q(CMNoMatch)} << 0;
        QTest::newRow("403") << QByteArray("403 Database entry is corrupt.\r\n") << 0 << 5 << ""
                             << "-" << QStringList{Q(CMEntryCorrupt)} << 0;
        QTest::newRow("409") << QByteArray("409 No handshake.\r\n") << 0 << 5 << ""
                             << "-" << QStringList{Q(CMNoHandshake)} << 0;
        QTest::newRow("500: no usable match")
            << QByteArray("500 Command syntax error.\r\n") << 0 << 5 << ""
            << "-" << QStringList{Q(CMSyntaxError)} << 0;
        // What a reply names must be a category of lower-case letters and a hex disc ID.
        QTest::newRow("match without a blank")
            << QByteArray("211 x\r\nrock\r\n.\r\n") << 0 << 5 << ""
            << "-" << QStringList{inexact, receiving, received, Q(CMInvalidMatch)} << 1;
        // A category must be lower-case letters only, so one holding a path is refused after the
        // handler chose it.
        QTest::newRow("category with a path")
            << QByteArray("211 x\r\nmy/../rock 12345678 t\r\n.\r\n") << 0 << 5 << ""
            << "-" << QStringList{inexact, receiving, received, Q(CMInvalidMatch)} << 1;
        QTest::newRow("disc ID not hex")
            << QByteArray("211 x\r\nrock 1234567z t\r\n.\r\n") << 0 << 5 << ""
            << "-" << QStringList{inexact, receiving, received, Q(CMInvalidMatch)} << 1;
        // Nine hex digits: eight pass, as in other rows, but nine do not.
        QTest::newRow("disc ID too long")
            << QByteArray("211 x\r\nrock 123456789 t\r\n.\r\n") << 0 << 5 << ""
            << "-" << QStringList{inexact, receiving, received, Q(CMInvalidMatch)} << 1;
        QTest::newRow("200 with a bad category")
            << QByteArray("200 Rock+x 12345678 t\r\n") << 0 << 5 << ""
            << "-" << QStringList{exact, Q(CMInvalidMatch)} << 1;
        // An error page is no match list, even with a line that starts with a full stop.
        QTest::newRow("HTML page")
            << QByteArray("<html>\n<style>\n.x {}\n</style></html>\n") << 0 << 5 << ""
            << "-" << QStringList{Q(CMInvalidReply)} << 0;
        // Without the terminator the reply is incomplete. The request fails after the list
        // statuses, and OnMatch never runs.
        QTest::newRow("list cut short")
            << list << 0 << 16 << ""
            << "-" << QStringList{inexact, receiving, Failed("incomplete reply")} << 0;
        // An empty body fails the request rather than finding no match.
        QTest::newRow("empty body") << QByteArray() << 0 << 16 << ""
                                    << "-" << QStringList{Failed("empty reply")} << 0;
        // One 5000-character match line fails the whole reply.
        QTest::newRow("line too long")
            << QByteArray("211 x\r\nrock 12345678 ") + QByteArray(5000, 'x') + "\r\n.\r\n"
            << 0 << 16 << ""
            << "-" << QStringList{Failed("reply line too long")} << 0;
        // 2^20 newlines make the body too large, and the whole reply fails.
        QTest::newRow("body too large")
            << QByteArray("211 x\r\n") + QByteArray(1 << 20, '\n') + ".\r\n"
            << 0 << 16 << ""
            << "-" << QStringList{Failed("reply too large")} << 0;
    }
    void queryReplies() {
        QFETCH(QByteArray, body);
        QFETCH(int, rightOne);
        QFETCH(int, state);
        QFETCH(QString, category);
        QFETCH(QString, discId);
        QFETCH(QStringList, statuses);
        QFETCH(int, matchCalls);
        Session s;
        s.rightOne = rightOne;
        // Passes the body's bytes with their size, so an empty body is a view of length 0.
        s.Reply(kQuerySent, std::string_view(body.constData(), body.size()));
        QCOMPARE(s.cddb.RequestState, state);
        QCOMPARE(Q(s.cddb.CDInfo.Category), category);
        QCOMPARE(Q(s.cddb.CDInfo.DiscID), discId);
        QCOMPARE(s.statuses, statuses);
        QCOMPARE(s.matchCalls, matchCalls);
        // Only a chosen match can be read.
        s.statuses.clear();
        // ReadParameters is empty, and reports CMCantPerformWithoutQuery, unless a match was
        // chosen.
        QCOMPARE(s.cddb.ReadParameters().empty(), state != kMatchChosen);
        if (state != kMatchChosen)
            QCOMPARE(s.statuses, QStringList{Q(CMCantPerformWithoutQuery)});
    }

    void matchLines() {
        Session s;
        const TMatchArray* seen = nullptr;
        // Records which array the handler got, to check it is MatchLines itself.
        s.cddb.OnMatch = [&](const TMatchArray& matches, int&) { seen = &matches; };
        // Blanks and a tab surround the first match, then 120 more lines follow: 122 match lines
        // in all.
        std::string body = "211 x\r\n   rock 0d0aab03 Caf\xe9  \t\r\n  jazz abcdef01 B\r\n";
        for (int i = 0; i < 120; ++i)
            body += "misc " + std::to_string(10000000 + i) + " More\r\n";
        // Text after the terminator must be ignored.
        s.Reply(kQuerySent, body + ".\r\n<p>after the end</p>\r\n");
        QVERIFY(seen == &s.cddb.MatchLines);
        // Trimmed, Latin-1 as UTF-8; 100 kept; nothing after the end is read.
        QCOMPARE(Q(s.cddb.MatchLines[0]), QString("rock 0d0aab03 Caf\u00e9"));
        QCOMPARE(Q(s.cddb.MatchLines[1]), "jazz abcdef01 B");
        // Slot 99 holds the 100th line, loop i = 97; the lines after it are dropped.
        QCOMPARE(Q(s.cddb.MatchLines[99]), "misc 10000097 More");
        // The status line, 122 match lines and the terminator are each reported untrimmed; nothing
        // after the end is reported.
        QCOMPARE(s.exchanged.size(), 1 + 122 + 1);
        QCOMPARE(s.exchanged[1], QString("   rock 0d0aab03 Caf\u00e9  \t"));
        QCOMPARE(s.cddb.RequestState, kMatchChosen);

        // Without a handler the first match is taken.
        Session quiet;
        // With no handlers at all, the client must not call empty functions, and it takes index 0.
        quiet.cddb.OnMatch = nullptr;
        quiet.cddb.OnStatusMessage = nullptr;
        quiet.cddb.OnDataExchange = nullptr;
        quiet.Reply(kQuerySent, "211 x\r\njazz abcdef01 B\r\n.\r\n");
        QCOMPARE(Q(quiet.cddb.CDInfo.Category), "jazz");
        QCOMPARE(quiet.cddb.RequestState, kMatchChosen);
    }

    void readsTheEntry() {
        Session s;
        s.Matched();
        // The TOC before the read, to compare with the entry's own offsets.
        const TCdToc drive = s.cddb.CDInfo.TOC;
        s.Reply(kReadSent, ReadReply());
        QCOMPARE(s.cddb.RequestState, kEntryRead);
        QCOMPARE(s.statuses, QStringList({Q(CMDataBaseEntryFollows), Q(CMEntryRead)}));
        QCOMPARE(s.statuses.last(), "Entry read");
        const TCDInfo& info = s.cddb.CDInfo;
        QCOMPARE(Q(info.Artist), "Some Band");
        QCOMPARE(Q(info.AlbumTitle), "Live at the Hall");
        QCOMPARE(Q(info.Year), "1987");
        QCOMPARE(Q(info.Genre), "Rock");
        QCOMPARE(Q(info.TrackTitles[1]), QString("Song \u00e9t\u00e9"));
        QCOMPARE(info.Revision, 4);
        // The disc in the drive keeps its TOC and ID; the category is the query's.
        QCOMPARE(info.TOC.Tracks, drive.Tracks);
        // The entry's 3000 seconds and three offsets do not replace the drive's TOC.
        QCOMPARE(info.TOC.LeadOut.Min, drive.LeadOut.Min);
        QCOMPARE(Q(info.DiscID), "0d0aab02");
        QCOMPARE(Q(info.Category), "rock");
        QCOMPARE(Q(s.cddb.EntryLines[0]), "# xmcd");
        // OnDataExchange gets the continuation line raw, with its leading blank.
        QVERIFY(s.exchanged.contains("DTITLE= the Hall")); // lines as they came

        // A corrupt entry is still read, and said to be corrupt.
        std::string noPlayOrder = kEntry;
        // Cuts the entry before PLAYORDER. Its absence marks the entry corrupt, yet the rest is
        // still parsed.
        noPlayOrder.resize(noPlayOrder.find("PLAYORDER"));
        s.statuses.clear();
        s.Reply(kReadSent, ReadReply(noPlayOrder));
        QCOMPARE(s.statuses,
                 QStringList({Q(CMDataBaseEntryFollows), Q(CMEntryRead), Q(CMEntryIsCorrupt)}));
        QCOMPARE(Q(s.cddb.CDInfo.TrackTitles[2]), "End");
    }

    // Each row gives a read reply body, the state expected (13 where no entry results, 16 where
    // the request fails) and the statuses.
    void failedReads_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("401") << QByteArray("401 rock 0d0aab02 No such CD entry in database.\r\n")
                             << 13 << QStringList{"Specified CDDB entry not found"};
        QTest::newRow("403") << QByteArray("403 Database entry is corrupt.\r\n") << 13
                             << QStringList{Q(CMEntryCorrupt)};
        QTest::newRow("409") << QByteArray("409 No handshake.\r\n") << 13
                             << QStringList{Q(CMNoHandshake)};
        // A 402 during a read reports no status.
        QTest::newRow("402") << QByteArray("402 Server error.\r\n") << 13 << QStringList{};
        // A line that is neither a comment nor KEY=value makes the reply invalid.
        QTest::newRow("unexpected line")
            << QByteArray("210 rock 0d0aab02\r\n# xmcd\r\nGarbage\r\n.\r\n") << 13
            << QStringList{Q(CMDataBaseEntryFollows), Q(CMInvalidReply)};
        QTest::newRow("stop without entry")
            << QByteArray(".\r\n") << 13 << QStringList{Q(CMInvalidReply)};
        QTest::newRow("entry lines without header")
            << QByteArray("DTITLE=x\r\n.\r\n") << 13 << QStringList{Q(CMInvalidReply)};
        // A header and comments but no DTITLE: the entry is corrupt and nothing from it is taken.
        QTest::newRow("entry without a title line")
            << QByteArray("210 rock 0d0aab02\r\n# xmcd\r\n#\r\nDISCID=0d0aab02\r\n.\r\n") << 13
            << QStringList{Q(CMDataBaseEntryFollows), Q(CMEntryIsCorrupt)};
        QTest::newRow("empty entry") << QByteArray("210 rock 0d0aab02\r\n.\r\n") << 13
                                     << QStringList{Q(CMDataBaseEntryFollows), Q(CMEntryIsCorrupt)};
        // No final CRLF and no terminator, so the request fails.
        QTest::newRow("cut short")
            << QByteArray("210 rock 0d0aab02\r\n# xmcd\r\nDTITLE=New / One") << 16
            << QStringList{Q(CMDataBaseEntryFollows), Failed("incomplete reply")};
    }
    void failedReads() {
        QFETCH(QByteArray, body);
        QFETCH(int, state);
        QFETCH(QStringList, statuses);
        Session s;
        s.Matched();
        // A marker that a failed read must leave alone.
        s.cddb.CDInfo.Artist = "before";
        s.Reply(kReadSent, std::string_view(body.constData(), body.size()));
        QCOMPARE(s.cddb.RequestState, state);
        QCOMPARE(s.statuses, statuses);
        QCOMPARE(Q(s.cddb.CDInfo.Artist), "before"); // nothing parsed
        // The query's match still stands: the read may be sent again.
        QVERIFY(!s.cddb.ReadParameters().empty());
    }

    // 1024 lines fill every slot; one more makes the entry corrupt.
    void entryLimit() {
        // With extra 0 the lines fill slots 0 to 1023 exactly; with extra 1 a 1025th line is
        // added.
        for (const int extra : {0, 1}) {
            Session s;
            s.Matched();
            std::string entry = kEntry;
            // kEntry has 25 lines, so the EXTD lines take i from 25 upward. Slot 1023 then holds
            // EXTD=(1023 % 10), which is EXTD=3.
            const int lines = int(std::count(kEntry.begin(), kEntry.end(), '\n'));
            for (int i = lines; i < 1024 + extra; ++i)
                entry += "EXTD=" + std::to_string(i % 10) + "\r\n";
            s.Reply(kReadSent, ReadReply(entry));
            QCOMPARE(s.cddb.RequestState, kEntryRead);
            QCOMPARE(Q(s.cddb.EntryLines[1023]), "EXTD=3");
            QCOMPARE(s.statuses.contains(Q(CMEntryIsCorrupt)), extra == 1);
            // In both rounds the size is 1024 - 25 = 999; the line past the slots adds nothing.
            QCOMPARE(s.cddb.CDInfo.ExtendedData.size(), std::size_t(1024 - lines));
        }
    }

    void requestParameters() {
        Session s;
        // The query string comes from the TOC. hello turns @ into a blank and escapes dots as %2E.
        QCOMPARE(Q(s.cddb.QueryParameters()),
                 "cmd=cddb+query+0d0aab02+2+150+12345+2733"
                 "&hello=me+example%2Eorg+testprogram+0%2E001&proto=5");
        // Without an @, the user and host part of hello is empty, so it begins with a blank (+).
        s.cddb.EmailUser = "nobody";
        QCOMPARE(Q(s.cddb.QueryParameters()),
                 "cmd=cddb+query+0d0aab02+2+150+12345+2733&hello=+testprogram+0%2E001&proto=5");
        // The read names the query's category and the computed disc ID.
        QVERIFY(s.cddb.ReadParameters().empty());
        s.Matched();
        // Blanks around the category are trimmed in the read.
        s.cddb.CDInfo.Category = " rock ";
        QCOMPARE(Q(s.cddb.ReadParameters()),
                 "cmd=cddb+read+rock+0d0aab02&hello=+testprogram+0%2E001&proto=5");
        // A record set by the caller with an empty category is refused.
        TCDInfo info = s.cddb.CDInfo;
        info.Category.clear();
        // A record set with no category makes the read impossible, as if no query had been made.
        s.cddb.SetCDInfo(info);
        QVERIFY(s.cddb.ReadParameters().empty());
        QCOMPARE(s.statuses, QStringList{Q(CMCantPerformWithoutQuery)});
        // Line servers take no HTTP request.
        s.cddb.ServerType = CDDBP;
        s.statuses.clear();
        QVERIFY(s.cddb.QueryParameters().empty());
        QCOMPARE(s.statuses, QStringList{Q(CMServerNotHTTP)});
        // A new query forgets the old match.
        s.cddb.ServerType = HTTP;
        s.cddb.CDInfo.Category = "rock";
        // BeginRequest for a new query drops the chosen match, even with Category set again.
        s.cddb.BeginRequest(kQuerySent);
        QVERIFY(s.cddb.ReadParameters().empty());
    }

    // Three fake drives: the example disc, an empty tray, and a one-track disc of 210 seconds.
    void drives() {
        SetCdDrivesForTesting(
            {TocDrive({150, 12345}, 2733 * 75), TocDrive({}, 0), TocDrive({150}, 210 * 75)});
        Session s;
        // Clears the hand-set TOC so that only ChangeActiveDrive fills it.
        s.cddb.CDInfo = TCDInfo{};
        QVERIFY(s.cddb.ChangeActiveDrive(2));
        QCOMPARE(Q(s.cddb.CDInfo.DiscID), "0200d001");
        QCOMPARE(s.cddb.GetActiveDrive(), 2);
        QVERIFY(s.cddb.ChangeActiveDrive(0));
        QCOMPARE(Q(s.cddb.CDInfo.DiscID), "0d0aab02");
        // 12345 in minute:second:frame form is 2:44:45, so its Frame is 45.
        QCOMPARE(s.cddb.CDInfo.TOC.Entries[1].Frame, 45);
        QCOMPARE(s.cddb.CdRoms.Count, 3);
        QVERIFY(s.statuses.isEmpty());
        // RefreshDrives succeeds with the fake drives in place.
        QVERIFY(s.cddb.RefreshDrives());

        // No drive of that number: nothing changes, nothing is said.
        QVERIFY(!s.cddb.ChangeActiveDrive(3));
        QCOMPARE(Q(s.cddb.CDInfo.DiscID), "0d0aab02");
        QCOMPARE(s.cddb.GetActiveDrive(), 0);
        QVERIFY(s.statuses.isEmpty());

        // An empty drive becomes active with an empty TOC.
        QVERIFY(!s.cddb.ChangeActiveDrive(1));
        QCOMPARE(s.statuses, QStringList{Q(CMNoDiscInDrive)});
        QCOMPARE(s.cddb.GetActiveDrive(), 1);
        QCOMPARE(s.cddb.CDInfo.TOC.Tracks, 0);
        QCOMPARE(Q(s.cddb.CDInfo.DiscID), "00000000");

        // With the internal TOC reading off, changing drive fails with CMNoInterface.
        s.cddb.InternalTOCRetrieve = false;
        s.statuses.clear();
        QVERIFY(!s.cddb.ChangeActiveDrive(0));
        QCOMPARE(s.statuses, QStringList{Q(CMNoInterface)});

        // Leaves no fake drives behind for later tests.
        SetCdDrivesForTesting({});
    }

    void properties() {
        TCddbCore cddb;
        // A note longer than 70 characters is cut to 70.
        cddb.SetNoteToUser(std::string(100, 'n'));
        QCOMPARE(cddb.GetNoteToUser().size(), std::size_t(70));
        std::string wide;
        for (int i = 0; i < 80; ++i)
            wide += "\xC3\xA9";
        cddb.SetNoteToUser(wide);
        // 80 é take 160 UTF-8 bytes; the cut keeps 70 whole characters, not 70 bytes.
        QCOMPARE(Q(cddb.GetNoteToUser()), QString(70, QChar(0xE9)));

        QCOMPARE(cddb.GetLocalCDDBType(), lctUNIX);
        cddb.SetLocalCDDBType(lctWIN);
        QCOMPARE(cddb.GetLocalCDDBType(), lctWIN);
        cddb.SetLocalCDDBType(static_cast<TLocalCDDBType>(7)); // not a layout: no change
        QCOMPARE(cddb.GetLocalCDDBType(), lctWIN);

        // Slots run from 0 to 1023. Writes outside them are ignored, and reads outside them give
        // an empty string.
        cddb.SetEntryLine(1023, "last");
        cddb.SetEntryLine(1024, "beyond");
        cddb.SetEntryLine(-1, "before");
        QCOMPARE(Q(cddb.GetEntryLine(1023)), "last");
        QCOMPARE(Q(cddb.GetEntryLine(1024)), "");
        QCOMPARE(Q(cddb.GetEntryLine(-1)), "");

        // The defaults of a new client.
        QCOMPARE(Q(cddb.ServerAddr), "gnudb.gnudb.org");
        QCOMPARE(Q(cddb.ServerAdditionalAddr), "/~cddb/cddb.cgi");
        QCOMPARE(cddb.RequestState, kNoSession);
    }

    void formEntry() {
        Session s;
        s.cddb.ClientComments = "tests";
        s.cddb.CDInfo.TrackTitles[0] = "One";
        // Slot 9 is the "Submitted via" comment: client name, version and ClientComments.
        QCOMPARE(s.cddb.FormEntry(), kEntryValid);
        QCOMPARE(Q(s.cddb.EntryLines[9]), "# Submitted via: testprogram 0.001 tests");
        // 99 titles of 3000 characters, about 297000 bytes, overflow the entry and report
        // CMBufferTooSmall.
        s.cddb.CDInfo.TOC.Tracks = 99;
        for (int i = 0; i < 99; ++i)
            s.cddb.CDInfo.TrackTitles[i] = std::string(3000, 'x');
        QCOMPARE(s.cddb.FormEntry(), kEntryTooLong);
        QCOMPARE(s.statuses, QStringList{Q(CMBufferTooSmall)});
    }
};

// Runs without a GUI.
QTEST_GUILESS_MAIN(TestCddbReplies)
#include "tst_cddbreplies.moc"
