// The freedb client over HTTP against a CDDB server of the test's own on 127.0.0.1, the disc in
// a fake drive.

#include "FakeCddbServer.h"
#include "TocDrive.h"
#include "cd/Cddb.h"
#include "platform/MessageBox.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Builds the status expected from a failed HTTP request: the CMHttpCliGetFail prefix, the reason,
// then a closing double quote. For example, Failed("timed out") is what timeOut expects.
QString Failed(const QString& reason) {
    return Q(CMHttpCliGetFail) + reason + "\"";
}

// A 211 reply with two match lines and the "." terminator. \xe9 is a single Latin-1 byte, which
// the client must hand on decoded as é.
const QByteArray kMatches = "211 Found inexact matches, list follows (until terminating `.')\r\n"
                            "rock 0d0aab03 The Band / Caf\xe9 Songs\r\n"
                            "jazz abcdef01 Other / Disc\r\n"
                            ".\r\n";

// A whole 210 read reply. DTITLE runs over two lines that must be joined, and the joined text is
// split at " / " into artist and album; track titles keep their own slashes.
const QByteArray kEntry = "210 rock 0d0aab03 CD database entry follows (until terminating `.')\r\n"
                          "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t12345\r\n#\r\n"
                          "# Disc length: 2733 seconds\r\n#\r\n# Revision: 3\r\n"
                          "# Submitted via: x 1\r\n#\r\nDISCID=0d0aab03\r\n"
                          "DTITLE=The Band / Caf\xe9 Songs, a title long enough to go on\r\n"
                          "DTITLE= over a second line\r\nDYEAR=1971\r\nDGENRE=Rock\r\n"
                          "TTITLE0=First Song\r\nTTITLE1=Second / Song\r\nEXTD=\r\nEXTT0=\r\n"
                          "EXTT1=\r\nPLAYORDER=\r\n.\r\n";

// The client as the rip window sets it up, the two-track example disc in drive 0.
struct Client {
    // The client under test, set up like the rip window's.
    TCddb cddb;
    // Every text OnStatusMessage reports, in order; most tests look at the last one.
    QStringList statuses;
    // Every line OnDataExchange reports: first the request URL ending in CRLF, then each reply
    // line as it came.
    QStringList exchanged;
    // One list per OnMatch call, so the list's size counts the calls.
    QList<QStringList> matchLists;

    // Builds the client against the fake server's port.
    explicit Client(quint16 port) {
        cddb.OnStatusMessage = [this](const std::string& s) { statuses << Q(s); };
        cddb.OnDataExchange = [this](const std::string& s) { exchanged << Q(s); };
        // The handler leaves the choice as it gets it, so the client takes match 0. It copies the
        // offered matches up to the first empty one.
        cddb.OnMatch = [this](const TMatchArray& matches, int&) {
            QStringList list;
            for (const std::string& m : matches) {
                if (m.empty())
                    break;
                list << Q(m);
            }
            matchLists << list;
        };
        // The @ of this address becomes a blank in the hello parameter, as queryThenRead checks.
        cddb.EmailUser = "me@example.org";
        cddb.ServerAddr = "127.0.0.1";
        cddb.ServerAdditionalAddr = "/~cddb/cddb.cgi";
        cddb.ServerType = HTTP;
        cddb.ServerPort = std::to_string(port);
        cddb.ClientName = "testprogram";
        cddb.ClientVersion = "0.001";
        // Reads the TOC of fake drive 0, which initTestCase installs, so a Client must be built
        // after that. This gives the disc ID 0d0aab02 and the offsets that the query sends.
        cddb.ChangeActiveDrive(0);
    }
};

} // namespace

class TestCddb : public QObject {
    Q_OBJECT
private slots:
    // Removes the proxy variables so no proxy from the environment carries requests meant for the
    // local fake server.
    void initTestCase() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        // One drive with tracks at frames 150 and 12345 and a lead-out of 2733 × 75 = 204975
        // frames, which is 2733 seconds. These are the numbers in the query string below.
        SetCdDrivesForTesting({TocDrive({150, 12345}, 2733 * 75)});
    }
    // Removes the fake drive again.
    void cleanupTestCase() { SetCdDrivesForTesting({}); }

    // Query, a list of matches, the first one read: the rip window's way.
    void queryThenRead() {
        FakeCddbServer server;
        // Query and read share one server, so the cmd parameter decides which reply is given.
        server.respond = [](const FakeCddbServer::Request& r) {
            return Text(r.parameters["cmd"].startsWith("cddb query") ? kMatches : kEntry);
        };
        Client client(server.Port());
        const QString port = QString::number(server.Port());

        // http_query returns 0 once the request is sent. The reply is handled later in the event
        // loop, so the state is still kQuerySent here.
        QCOMPARE(client.cddb.http_query(), 0);
        QCOMPARE(client.cddb.RequestState, kQuerySent);
        // QTRY spins the event loop until the reply has been handled; the 20 s is only an upper
        // bound.
        QTRY_VERIFY_WITH_TIMEOUT(!client.cddb.IsBusy(), 20000);
        // In the hello, @ has become a blank and each dot is escaped as %2E. The disc ID, track
        // count, offsets and length come from the fake drive.
        const QString queryUrl = "http://127.0.0.1:" + port +
                                 "/~cddb/cddb.cgi?cmd=cddb+query+0d0aab02+2+150+12345+2733"
                                 "&hello=me+example%2Eorg+testprogram+0%2E001&proto=5";
        // exchanged[0] is the URL with its CRLF; the reply lines follow it.
        QCOMPARE(client.exchanged.value(0), queryUrl + "\r\n");
        QCOMPARE(server.requests.size(), 1);
        const FakeCddbServer::Request& query = server.requests[0];
        QCOMPARE(query.path, "/~cddb/cddb.cgi");
        QCOMPARE(query.parameters["cmd"], "cddb query 0d0aab02 2 150 12345 2733");
        QCOMPARE(query.parameters["hello"], "me example.org testprogram 0.001");
        QCOMPARE(query.parameters["proto"], "5");
        QVERIFY(query.headers.contains("User-Agent: Mozilla/4.0 (compatible; ICS)"));
        // Every reply line goes out as it came (Latin-1 read as such), the matches to OnMatch.
        QCOMPARE(client.exchanged.mid(1, 2),
                 QStringList({"211 Found inexact matches, list follows (until terminating `.')",
                              QString("rock 0d0aab03 The Band / Caf\u00e9 Songs")}));
        // OnMatch ran once and got both lines, with the Latin-1 é decoded.
        QCOMPARE(client.matchLists.size(), 1);
        QCOMPARE(client.matchLists[0],
                 QStringList({QString("rock 0d0aab03 The Band / Caf\u00e9 Songs"),
                              "jazz abcdef01 Other / Disc"}));
        // Choice 0 picked "rock 0d0aab03", which the read below asks for.
        QCOMPARE(client.cddb.RequestState, kMatchChosen);

        // Cleared so that exchanged[0] becomes the read's URL.
        client.exchanged.clear();
        // The read names the chosen match's category and disc ID, not the computed one.
        QCOMPARE(client.cddb.http_read(), 0);
        QCOMPARE(client.cddb.RequestState, kReadSent);
        QTRY_VERIFY_WITH_TIMEOUT(!client.cddb.IsBusy(), 20000);
        QCOMPARE(client.exchanged.value(0),
                 "http://127.0.0.1:" + port +
                     "/~cddb/cddb.cgi?cmd=cddb+read+rock+0d0aab03"
                     "&hello=me+example%2Eorg+testprogram+0%2E001&proto=5\r\n");
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests[1].parameters["cmd"], "cddb read rock 0d0aab03");
        QCOMPARE(client.cddb.RequestState, kEntryRead);
        // The last status after a successful read.
        QCOMPARE(client.statuses.last(), "Entry read");

        // Artist and AlbumTitle come from the two DTITLE lines joined and then split at " / ".
        const TCDInfo* info = client.cddb.GetCDInfo();
        QCOMPARE(Q(info->Artist), "The Band");
        QCOMPARE(Q(info->AlbumTitle),
                 QString("Caf\u00e9 Songs, a title long enough to go on over a second line"));
        QCOMPARE(Q(info->Year), "1971");
        QCOMPARE(Q(info->Genre), "Rock");
        QCOMPARE(Q(info->TrackTitles[0]), "First Song");
        QCOMPARE(Q(info->TrackTitles[1]), "Second / Song");
        QCOMPARE(info->Revision, 3);
        QCOMPARE(Q(info->Category), "rock");
        // The read asked for 0d0aab03, yet the record keeps the ID computed from the drive's TOC.
        QCOMPARE(Q(info->DiscID), "0d0aab02"); // the disc in the drive
    }

    // Each row gives the server's one reply to a query, the RequestState expected, and the last
    // status. The status is empty when the network library words the failure.
    void replies_data() {
        QTest::addColumn<QVariant>("response");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("status");
        // Wraps a Response in a QVariant so it can serve as a data column.
        const auto R = [](Response r) { return QVariant::fromValue(r); };
        // A 200 line is a single exact match, so OnMatch runs once.
        QTest::newRow("single exact match") << R(Text("200 rock 12345678 The Band / Album\r\n"))
                                            << int(kMatchChosen) << Q(CMExactMatch);
        QTest::newRow("no match") << R(Text("202 No match for disc ID 0d0aab02.\r\n"))
                                  << int(kNoUsableMatch) << Q(CMNoMatch);
        // A 500 status line is still an answer from the server. The request has not failed, but no
        // match is usable.
        QTest::newRow("server's syntax error")
            << R(Text("500 Command syntax error\r\n")) << int(kNoUsableMatch) << Q(CMSyntaxError);
        // An HTTP error status fails the request, with the code and phrase as the reason.
        QTest::newRow("HTTP 500") << R(Response{500, "Internal Server Error", "oops"})
                                  << int(kRequestFailed) << Failed("500 Internal Server Error");
        // This body holds a line that starts with a full stop, yet the 404 status alone fails the
        // request.
        QTest::newRow("HTML 404 page")
            << R(Response{404, "Not Found", "<html><body><h1>Not Found</h1>\n.x\n</body></html>",
                          Response::Answer, "text/html"})
            << int(kRequestFailed) << Failed("404 Not Found");
        // Served with 200, the HTML page reaches the parser. The parser finds no status line, so
        // the result is no usable match with CMInvalidReply, even though one line is a lone ".".
        QTest::newRow("HTML page as 200")
            << R(Response{200, "OK", "<html>\n<body>\n.\n</body></html>", Response::Answer,
                          "text/html"})
            << int(kNoUsableMatch) << Q(CMInvalidReply);
        // Drops the final ".\r\n" (3 bytes), so the list has no terminator and the reply counts as
        // incomplete.
        QTest::newRow("list without its end") << R(Text(kMatches.left(kMatches.size() - 3)))
                                              << int(kRequestFailed) << Failed("incomplete reply");
        // Only the first 80 bytes of the list arrive before the connection ends. The failure text
        // then comes from the network library, hence the empty status.
        QTest::newRow("body cut short")
            << R(Response{200, "OK", kMatches.left(80), Response::CutShort}) << int(kRequestFailed)
            << QString();
        // Repeats one match line until the body passes 2 MiB (2 × 2^20 bytes).
        QByteArray huge = "211 Found inexact matches\r\n";
        while (huge.size() < 2 * (1 << 20))
            huge += "rock 12345678 The Band / The Same Album Again And Again\r\n";
        // Sent with its length known in advance.
        QTest::newRow("huge reply")
            << R(Text(huge + ".\r\n")) << int(kRequestFailed) << Failed("reply too large");
        // Sent as a stream, so the size only becomes known while reading; the same limit must
        // still apply.
        QTest::newRow("huge reply, no length")
            << R(Response{200, "OK", huge + ".\r\n", Response::Streamed}) << int(kRequestFailed)
            << Failed("reply too large");
        // The whole list came, but the chunked transfer never ended: the reply is not complete.
        QTest::newRow("chunked body cut off")
            << R(Response{200, "OK", "1000\r\n" + kMatches, Response::Streamed, "text/plain",
                          "Transfer-Encoding: chunked\r\n"})
            << int(kRequestFailed) << QString();
        // A small compressed body that would unpack to 64 MB.
        const QByteArray line = "rock 12345678 The Band / The Same Album Again And Again\r\n";
        // A 64 MiB match list (64 << 20 bytes divided by the line length). qCompress level 9 is
        // applied, and mid(4) drops qCompress's 4-byte length prefix, leaving the zlib stream that
        // Content-Encoding: deflate carries.
        const QByteArray bomb =
            "211 Found inexact matches\r\n" + line.repeated((64 << 20) / line.size());
        QTest::newRow("compressed huge reply")
            << R(Response{200, "OK", qCompress(bomb + ".\r\n", 9).mid(4), Response::Answer,
                          "text/plain", "Content-Encoding: deflate\r\n"})
            << int(kRequestFailed) << QString();
    }
    // Sends one query, waits, then checks the state, the last status and whether OnMatch ran.
    void replies() {
        QFETCH(QVariant, response);
        QFETCH(int, state);
        QFETCH(QString, status);
        FakeCddbServer server;
        // Every request gets the row's response.
        server.respond = [&](const FakeCddbServer::Request&) { return response.value<Response>(); };
        Client client(server.Port());
        QCOMPARE(client.cddb.http_query(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!client.cddb.IsBusy(), 20000);
        QCOMPARE(client.cddb.RequestState, state);
        if (status.isEmpty()) // the words are the network library's
            QVERIFY2(client.statuses.last().startsWith(Q(CMHttpCliGetFail)),
                     qPrintable(client.statuses.last()));
        else
            QCOMPARE(client.statuses.last(), status);
        // OnMatch runs only when a match was chosen, as in the single-exact-match row.
        QCOMPARE(client.matchLists.size(), state == kMatchChosen ? 1 : 0);
    }

    // A server that never answers: the request fails after the time-out, and the next one works.
    void timeOut() {
        FakeCddbServer server;
        server.respond = [](const FakeCddbServer::Request&) { return Silent(); };
        Client client(server.Port());
        // 300 ms makes the silent server fail the request quickly; the QTRY bound is far larger.
        client.cddb.TimeoutMs = 300;
        QCOMPARE(client.cddb.http_query(), 0);
        // Still busy straight after sending: the time-out only runs out later.
        QVERIFY(client.cddb.IsBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!client.cddb.IsBusy(), 20000);
        QCOMPARE(client.cddb.RequestState, kRequestFailed);
        QCOMPARE(client.statuses.last(), Failed("timed out"));

        // Swapping the reply on the same server and client shows the failed request left nothing
        // stuck.
        server.respond = [](const FakeCddbServer::Request&) {
            return Text("200 rock 12345678 The Band / Album\r\n");
        };
        QCOMPARE(client.cddb.http_query(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!client.cddb.IsBusy(), 20000);
        QCOMPARE(client.cddb.RequestState, kMatchChosen);
    }

    // One request at a time; an abort fails the running one.
    void busyAndAbort() {
        FakeCddbServer server;
        server.respond = [](const FakeCddbServer::Request&) { return Silent(); };
        Client client(server.Port());
        QCOMPARE(client.cddb.http_query(), 0);
        // A second query while the first one waits is refused with -1, and the first keeps
        // running.
        QCOMPARE(client.cddb.http_query(), -1);
        QCOMPARE(client.statuses.last(), Failed("another request is running"));
        QCOMPARE(client.cddb.RequestState, kQuerySent); // still waiting for the first
        // http_Abort ends the wait at once: IsBusy is false without any event loop running.
        client.cddb.http_Abort();
        QVERIFY(!client.cddb.IsBusy());
        QCOMPARE(client.cddb.RequestState, kRequestFailed);
        QCOMPARE(client.statuses.last(), Failed("aborted"));
    }

    // Requests that are not sent: nothing reaches the server.
    void refused_data() {
        // Each row gives ServerAddr, ServerType, whether to read instead of query, and the single
        // status expected.
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("status");
        // CDDBP is the line protocol, which neither http_query nor http_read sends.
        QTest::newRow("line server") << "127.0.0.1" << int(CDDBP) << false << Q(CMServerNotHTTP);
        // No match has been chosen yet, so a read has nothing to name.
        QTest::newRow("read before a query")
            << "127.0.0.1" << int(HTTP) << true << Q(CMCantPerformWithoutQuery);
        // ServerAddr may hold only a host and an optional port. A path, a blank, port 99999, a
        // non-numeric port, an unclosed bracket, a missing host or an empty string are each
        // refused before anything is sent.
        QTest::newRow("path in the host")
            << "127.0.0.1/x?cmd=y" << int(HTTP) << false << Q(CMInvalidServer);
        QTest::newRow("blank in the host")
            << "127.0.0.1 x" << int(HTTP) << false << Q(CMInvalidServer);
        QTest::newRow("port too large")
            << "127.0.0.1:99999" << int(HTTP) << false << Q(CMInvalidServer);
        QTest::newRow("port not a number")
            << "127.0.0.1:http" << int(HTTP) << false << Q(CMInvalidServer);
        QTest::newRow("unclosed bracket") << "[::1" << int(HTTP) << false << Q(CMInvalidServer);
        QTest::newRow("no host") << ":8080" << int(HTTP) << false << Q(CMInvalidServer);
        QTest::newRow("empty") << "" << int(HTTP) << false << Q(CMInvalidServer);
    }
    // Applies the row's address and type to a freshly built client, then checks that nothing at
    // all happened.
    void refused() {
        QFETCH(QString, address);
        QFETCH(int, type);
        QFETCH(bool, read);
        QFETCH(QString, status);
        FakeCddbServer server;
        Client client(server.Port());
        client.cddb.ServerAddr = address.toStdString();
        client.cddb.ServerType = TServerType(type);
        // Cleared so that only the statuses from the call below are compared.
        client.statuses.clear();
        // The refusal is immediate: -1 and one status, with no request running afterwards.
        QCOMPARE(read ? client.cddb.http_read() : client.cddb.http_query(), -1);
        QCOMPARE(client.statuses, QStringList{status});
        QVERIFY(client.exchanged.isEmpty());
        QVERIFY(!client.cddb.IsBusy());
        QCOMPARE(client.cddb.RequestState, kNoSession);
        // Gives any stray connection 50 ms to reach the server before checking that none did.
        QTest::qWait(50);
        QVERIFY(server.requests.isEmpty());
    }

    // The server box may name a port of its own; it stands for ServerPort.
    void portInTheAddress() {
        FakeCddbServer server;
        server.respond = [](const FakeCddbServer::Request&) { return Text("202 No match\r\n"); };
        Client client(server.Port());
        // The port in ServerAddr wins over ServerPort 80, which would miss the fake server.
        client.cddb.ServerAddr = "127.0.0.1:" + std::to_string(server.Port());
        client.cddb.ServerPort = "80";
        QCOMPARE(client.cddb.http_query(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!client.cddb.IsBusy(), 20000);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(client.cddb.RequestState, kNoUsableMatch);
        QVERIFY(client.exchanged.value(0).startsWith(
            QString("http://127.0.0.1:%1/~cddb/cddb.cgi?cmd=").arg(server.Port())));
    }

    // A proxy named in the properties carries the request.
    void proxy() {
        FakeCddbServer server;
        server.respond = [](const FakeCddbServer::Request&) { return Text("202 No match\r\n"); };
        Client client(server.Port());
        client.cddb.ServerAddr = "127.0.0.2";
        client.cddb.ServerPort = "8880";
        client.cddb.ProxyAddress = "127.0.0.1";
        client.cddb.ProxyPort = std::to_string(server.Port());
        QCOMPARE(client.cddb.http_query(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!client.cddb.IsBusy(), 20000);
        QCOMPARE(server.requests.size(), 1);
        // A proxy receives the absolute URL as the request target, so the named server appears in
        // it.
        QVERIFY(server.requests[0].target.startsWith("http://127.0.0.2:8880/~cddb/cddb.cgi?"));
        QCOMPARE(client.cddb.RequestState, kNoUsableMatch);
    }

    // A client destroyed while its request runs tells its handlers nothing more.
    void destroyedWhileRunning() {
        FakeCddbServer server;
        server.respond = [](const FakeCddbServer::Request&) { return Silent(); };
        auto client = std::make_unique<Client>(server.Port());
        bool told = false;
        client->cddb.OnStatusMessage = [&](const std::string&) { told = true; };
        QCOMPARE(client->cddb.http_query(), 0);
        // Waits until the request really reached the server before destroying the client.
        QTRY_COMPARE(server.requests.size(), 1);
        // Forgets statuses from sending, so only those after the reset count.
        told = false;
        client.reset();
        // Runs the event loop for 50 ms so any late callback, from a socket or a timer, would have
        // fired.
        QTest::qWait(50);
        QVERIFY(!told);
    }

    // The local database's log that cannot be created shows the box, titled "Error".
    void localLogFailureShowsABox() {
        QTemporaryDir dir;
        // A directory named index.log sits where the log file would be created, so creating the
        // file fails.
        QVERIFY(QDir(dir.path()).mkdir("index.log"));
        // Records message boxes instead of showing them.
        MessageBoxRecorder boxes;
        TCddb cddb;
        cddb.LocalCDDBPath = dir.path().toStdString();
        // The expected error text names Cat.idx under the local path.
        cddb.ReadInfoFromLocalCDDB();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].caption, QString("Error"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        QCOMPARE(boxes.boxes[0].text, "Couldn't create log file!\nError message was: "
                                      "'Error => Cannot find the file " +
                                          dir.path() + "/Cat.idx'");
    }
};

// Runs without a GUI; sockets and timers only need the event loop.
QTEST_GUILESS_MAIN(TestCddb)
#include "tst_cddb.moc"
