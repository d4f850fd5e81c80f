// The line session, the site list and the two submissions against servers of the test's own on
// 127.0.0.1: a scripted CDDB line server, an HTTP server and a mail server.

#include "cd/Cddb.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Answers each line received with the reply `script` gives (greeting on connection); records
// everything received.
class LineServer : public QObject {
public:
    using Script = std::function<QByteArray(const QByteArray& line)>;
    LineServer(QByteArray greeting, Script script)
        : greeting_(std::move(greeting)), script_(std::move(script)) {
        QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                socket->write(greeting_);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // received keeps every byte, and done_ marks how far lines have been taken. A
                    // line split across reads therefore waits for its CRLF.
                    received += socket->readAll();
                    while (received.indexOf("\r\n", done_) >= 0) {
                        const qsizetype end = received.indexOf("\r\n", done_);
                        const QByteArray line = received.mid(done_, end - done_);
                        done_ = end + 2;
                        if (dataMode_) {
                            // A "." line ends the data and gets the script's answer; in
                            // mailSubmission that answer is 250 ok.
                            dataMode_ = line != ".";
                            if (!dataMode_)
                                socket->write(script_(line));
                            continue;
                        }
                        const QByteArray answer = script_(line);
                        dataMode_ = answer.startsWith("354");
                        socket->write(answer);
                        // Closing after QUIT's 221 or the CDDB quit lets the client see the
                        // session end.
                        if (answer.startsWith("221") || line == "quit")
                            socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    // The chosen port as text, for ServerPort or MailServerPort.
    std::string Port() const { return std::to_string(server_.serverPort()); }
    QByteArray received;

private:
    QTcpServer server_;
    QByteArray greeting_;
    Script script_;
    // Offset in received of the first byte not yet taken as a line. All connections share it.
    qsizetype done_ = 0;
    // True between a 354 reply and the "." that ends the message.
    bool dataMode_ = false;
};

// A client whose TOC and disc ID are set by hand, so no drive is read.
struct Session {
    TCddb cddb;
    QStringList texts;
    Session() {
        cddb.OnStatusMessage = [this](const std::string& s) { texts << QString::fromStdString(s); };
        cddb.EmailUser = "me@example.org";
        cddb.ClientName = "testprogram";
        cddb.ClientVersion = "0.001";
        cddb.CDInfo.TOC.Tracks = 2;
        // The fields are minute, second and frame. 0:02:00 is frame 150, and 2:44:45 is 2 × 4500 +
        // 44 × 75 + 45 = 12345. The lead-out 45:33 is 2733 seconds, so the query sends "2 150
        // 12345 2733".
        cddb.CDInfo.TOC.Entries[0] = {0, 2, 0, true};
        cddb.CDInfo.TOC.Entries[1] = {2, 44, 45, true};
        cddb.CDInfo.TOC.LeadOut = {45, 33, 0, false};
        cddb.CDInfo.DiscID = "0d0aab02";
    }
    // Spins the event loop until RequestState equals state, for up to 5 s; returns false on
    // time-out.
    bool WaitState(std::int32_t state) {
        return QTest::qWaitFor([&] { return cddb.RequestState == state; }, 5000);
    }
};

} // namespace

class TestCddbLine : public QObject {
    Q_OBJECT
private slots:
    // Walks one whole CDDBP session in order: greeting, hello, proto, query, read, sites, quit.
    // Each step waits for the state its reply sets before the next command goes out.
    void lineSession() {
        LineServer server("201 test CDDBP server ready\r\n", [](const QByteArray& line) {
            if (line.startsWith("cddb hello"))
                return QByteArray("200 Hello and welcome\r\n");
            if (line == "proto 5")
                return QByteArray("201 OK, protocol version now: 5\r\n");
            if (line.startsWith("cddb query"))
                return QByteArray("200 rock 0d0aab02 Artist / Album\r\n");
            if (line == "cddb read rock 0d0aab02")
                return QByteArray("210 rock 0d0aab02\r\n# xmcd\r\nDTITLE=A / B\r\n.\r\n");
            if (line == "sites")
                return QByteArray("210 OK\r\nfreedb.example.org HTTP 80 /~cddb/cddb.cgi N000.00 "
                                  "W000.00 A test site with words\r\n.\r\n");
            if (line == "quit")
                return QByteArray("230 Goodbye\r\n");
            return QByteArray("500 Unknown\r\n");
        });
        Session s;
        s.cddb.ServerType = CDDBP;
        s.cddb.ServerAddr = "127.0.0.1";
        s.cddb.ServerPort = server.Port();
        s.cddb.Connect();
        // The 201 greeting signs on read-only. No hello has been sent yet, so Query is refused.
        QVERIFY(s.WaitState(kSignedOnReadOnly));
        QCOMPARE(s.texts.last(), "OK, read only");
        QCOMPARE(s.cddb.Query(), -1);
        QCOMPARE(s.texts.last(), "Not logged in");
        // SendHello and the commands after it return a positive value once sent; the outcome
        // arrives with the reply.
        QVERIFY(s.cddb.SendHello() > 0);
        QVERIFY(s.WaitState(kHandshakeDone));
        QVERIFY(s.cddb.LoggedIn);
        QVERIFY(s.cddb.Proto() > 0);
        QVERIFY(s.WaitState(kProtoSet));
        QVERIFY(s.cddb.Query() > 0);
        QVERIFY(s.WaitState(kMatchChosen));
        QCOMPARE(s.cddb.CDInfo.Category, "rock");
        QVERIFY(s.cddb.Read() > 0);
        QVERIFY(s.WaitState(kEntryRead));
        // EntryLines[0] is "# xmcd": the 210 status line is not stored among the entry lines.
        QCOMPARE(s.cddb.EntryLines[1], "DTITLE=A / B");
        QVERIFY(s.cddb.GetSites() > 0);
        QVERIFY(s.WaitState(kSitesReceived));
        // The sites line gives host, protocol, port, path, two coordinates and a description of
        // several words.
        const TServer* site = s.cddb.GetServerByIndex(0);
        QCOMPARE(site->Site, "freedb.example.org");
        QVERIFY(site->IsHTTP);
        QCOMPARE(site->Port, 80);
        QCOMPARE(site->Location.Description, "A test site with words");
        QVERIFY(s.cddb.Quit() > 0);
        QVERIFY(s.WaitState(kNoSession));
        // As in the HTTP form, the @ has become a blank in the hello line.
        QVERIFY(server.received.contains("cddb hello me example.org testprogram 0.001\r\n"));
        QVERIFY(server.received.contains("cddb query 0d0aab02 2 150 12345 2733\r\n"));
    }

    // A minimal HTTP server. Once the header end and at least 12 body bytes have arrived, it
    // answers 200 with an accepted-submission body and closes.
    void httpSubmission() {
        QTcpServer http;
        QVERIFY(http.listen(QHostAddress::LocalHost, 0));
        QByteArray request;
        connect(&http, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = http.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
                request += socket->readAll();
                const qsizetype end = request.indexOf("\r\n\r\n");
                if (end >= 0 && request.size() - end - 4 >= 12) {
                    socket->write("HTTP/1.0 200 OK\r\nContent-Length: 27\r\n\r\n200 OK, submission "
                                  "sent\r\n.\r\n");
                    socket->disconnectFromHost();
                }
            });
        });
        Session s;
        s.cddb.ServerType = HTTP;
        s.cddb.ServerAddr = "127.0.0.1";
        s.cddb.ServerPort = std::to_string(http.serverPort());
        s.cddb.CDInfo.Category = "rock";
        // The CR LF inside the note must not start a header of its own.
        s.cddb.SetNoteToUser("a note\r\nInjected: yes");
        s.cddb.EntryLines[0] = "# xmcd";
        s.cddb.EntryLines[1] = "DTITLE=A / B";
        // A line of one blank ends the HTTP body, so slot 3 must not be sent.
        s.cddb.EntryLines[2] = " ";
        s.cddb.EntryLines[3] = "not sent";
        QCOMPARE(s.cddb.http_submit(), 0);
        QVERIFY(s.WaitState(kSubmissionAccepted));
        QVERIFY(request.startsWith("POST /~cddb/submit.cgi "));
        for (const char* header :
             {"Category: rock\r\n", "Discid: 0d0aab02\r\n", "User-Email: me@example.org\r\n",
              "Submit-Mode: test\r\n", "X-Cddbd-Note: a note  Injected: yes\r\n"})
            QVERIFY2(request.contains(header), header);
        // The CR and LF each became a blank, keeping the note on one header line. The body follows
        // the headers' blank line and stops before the blank-only entry line.
        QVERIFY(request.endsWith("\r\n\r\n# xmcd\r\nDTITLE=A / B\r\n"));
        QCOMPARE(s.texts.last(), "OK, submission has been sent.");
    }

    // A mail server that answers 354 to DATA, 221 to QUIT and 250 to everything else.
    void mailSubmission() {
        LineServer mail("220 mail ready\r\n", [](const QByteArray& line) {
            if (line == "DATA")
                return QByteArray("354 go on\r\n");
            if (line == "QUIT")
                return QByteArray("221 bye\r\n");
            return QByteArray("250 ok\r\n");
        });
        Session s;
        s.cddb.MailServerAddress = "127.0.0.1";
        s.cddb.MailServerPort = mail.Port();
        s.cddb.CDInfo.Category = "rock";
        // With EmailTestSubmit set, the mail goes to this address, and the first status reports a
        // test submission.
        s.cddb.EmailTestSubmit = "test@example.org";
        s.cddb.EntryLines[0] = "# xmcd";
        // Here the blank line is sent and the unset slot 2 is skipped, so DTITLE in slot 3 still
        // goes out.
        s.cddb.EntryLines[1] = " ";
        s.cddb.EntryLines[3] = "DTITLE=A / B";
        QCOMPARE(s.cddb.smtp_submit(), 0);
        QVERIFY(s.WaitState(kSubmissionAccepted));
        QCOMPARE(s.texts.first(), "Test-submitting CD info");
        QVERIFY(mail.received.contains("RCPT TO:<test@example.org>\r\n"));
        QVERIFY(mail.received.contains("From: me@example.org <me@example.org>\r\nX-Cddbd-Note: "));
        QVERIFY(mail.received.contains("Subject: cddb rock 0d0aab02\r\n"));
        // The entry follows the headers' blank line and is ended by the SMTP "." line.
        QVERIFY(mail.received.contains("\r\n\r\n# xmcd\r\n \r\nDTITLE=A / B\r\n.\r\n"));
    }
};

// Runs without a GUI; only the event loop is needed.
QTEST_GUILESS_MAIN(TestCddbLine)
#include "tst_cddbline.moc"
