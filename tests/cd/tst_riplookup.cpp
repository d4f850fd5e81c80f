// The rip window's disc lookup against CDDB servers of the test's own on 127.0.0.1, well and
// badly behaved: every request ends in words in the status bar, with the buttons usable again.

#include "FakeCddbServer.h"
#include "TocDrive.h"
#include "cd/Cddb.h"
#include "cd/RipCD.h"
#include "cd/RipJob.h"
#include "common/Shared.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// The disc of the server's entries: two tracks, disc ID 0d0aab02.
const QByteArray kEntryHead = "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t12345\r\n#\r\n"
                              "# Disc length: 2733 seconds\r\n#\r\n# Revision: 1\r\n#\r\n";

// Builds a full "210" read reply: the status line, the xmcd header of the test disc, DISCID, a
// DTITLE whose album part is "Album " plus the disc ID, the given title lines, empty extended
// fields and the lone "." that ends a CDDB multi-line reply. The tests read the album back as
// "Album <id>" to see which entry was used.
QByteArray Entry(const QByteArray& discId, const QByteArray& titleLines) {
    return "210 rock " + discId + " CD database entry follows\r\n" + kEntryHead +
           "DISCID=" + discId + "\r\nDTITLE=Some Artist / Album " + discId + "\r\n" + titleLines +
           "EXTD=\r\nEXTT0=\r\nEXTT1=\r\nPLAYORDER=\r\n.\r\n";
}

// Two TTITLE lines, for track 0 and track 1, which matches the two rows of the test disc.
QByteArray Titles(const QByteArray& first, const QByteArray& second) {
    return "TTITLE0=" + first + "\r\nTTITLE1=" + second + "\r\n";
}

// Tells a query (Get Albums) from a read (Get Titles) by its cmd parameter, so one respond
// callback can answer both kinds of request.
bool IsQuery(const FakeCddbServer::Request& r) {
    return r.parameters["cmd"].startsWith("cddb query");
}

// A "200" reply is a single exact match, so the album list gets one entry and Get Titles becomes
// usable.
const QByteArray kOneMatch = "200 rock 0d0aab02 Some Artist / Album\r\n";

// A cell without an item yields an empty string instead of a null dereference, so a failing
// compare shows a readable value.
QString Cell(int row, int col) {
    const QTableWidgetItem* item = frmRipCD->sg->item(row, col);
    return item ? item->text() : QString();
}

} // namespace

// Each test function gets a fresh program, message box recorder and fake server from init(), and
// cleanup() drops them again, so no lookup state carries from one test to the next.
class TestRipLookup : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    // Records every message box shown; failedQueries requires it to stay empty, so failures are
    // reported only in the status bar.
    std::unique_ptr<MessageBoxRecorder> boxes;
    // Reset inside failedQueries for the closed-port row, so its port no longer accepts
    // connections.
    std::unique_ptr<FakeCddbServer> server;

    // Shows the window and points the address box at the fake server's port on 127.0.0.1.
    void OpenWindow(quint16 port) {
        frmRipCD->cbCheckDrive->setChecked(false);
        frmRipCD->show();
        // The two rows come from the two-track drive that init() installs before the program
        // starts.
        QCOMPARE(frmRipCD->sg->rowCount(), 2);
        frmRipCD->cbAddress->setEditText(QStringLiteral("127.0.0.1:%1").arg(port));
    }

    // Presses the button and waits until the request has ended.
    static void Press(QPushButton* button) {
        // A click on a disabled Qt button does nothing, so without this check the wait below could
        // pass at once without any request being sent.
        QVERIFY(button->isEnabled());
        button->click();
        // Waits on both the lookup's busy flag and Get Albums being enabled again. The 30 s limit
        // leaves room for the rows that end only by time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!frmRipCD->cddb->IsBusy() && frmRipCD->btnGetAlbums->isEnabled(),
                                 30000);
    }

    // Queries, then reads the match that the album list selects first, and expects the success
    // status.
    void ReadFirstMatch() {
        Press(frmRipCD->btnGetAlbums);
        Press(frmRipCD->btnGetTitles);
        QCOMPARE(frmRipCD->StatusText(), QString("Entry read"));
    }

private slots:
    // Clears the proxy variables of the environment, so no proxy stands between the window and the
    // fake server on 127.0.0.1.
    void initTestCase() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }

    void init() {
        // Two tracks at frame offsets 150 and 12345, and a lead-out of 2733 seconds at 75 frames a
        // second. This is the disc that kEntryHead describes. It is set before the program is
        // created.
        SetCdDrivesForTesting({TocDrive({150, 12345}, 2733 * 75)});
        program = std::make_unique<ProgramUnderTest>();
        boxes = std::make_unique<MessageBoxRecorder>();
        server = std::make_unique<FakeCddbServer>();
    }

    // Closes the window and drops any translation before the server, the recorder and the program
    // go. The test drives are cleared last.
    void cleanup() {
        frmRipCD->close();
        // entryStaysUsable loads a translation into LangIni; resetting it keeps the next test in
        // English.
        LangIni.reset();
        server.reset();
        boxes.reset();
        program.reset();
        SetCdDrivesForTesting({});
    }

    // Each way a query can go wrong ends in its own words, and Get Albums works again.
    void failedQueries_data() {
        // An invalid QVariant in this column marks the closed-port row. Every other row holds the
        // Response the server sends.
        QTest::addColumn<QVariant>("response");
        QTest::addColumn<QString>("status");
        const auto R = [](Response r) { return QVariant::fromValue(r); };
        // Only this row's status is followed by more text, the connection error, which is why
        // failedQueries compares by prefix.
        QTest::newRow("closed port") << QVariant() << "No connection to the CDDB server: ";
        QTest::newRow("garbage") << R(Text("hello, world\r\n"))
                                 << "The server's reply is not a CDDB reply (hello, world)";
        QTest::newRow("HTML page, 200")
            << R(Response{200, "OK", "<html>\n<body>\n.\n</body></html>", Response::Answer,
                          "text/html"})
            << "The server's reply is not a CDDB reply (<html>)";
        QTest::newRow("HTML page, 404")
            << R(Response{404, "Not Found", "<html><h1>Not Found</h1></html>", Response::Answer,
                          "text/html"})
            << "The server's reply is not a CDDB reply (404 Not Found)";
        QTest::newRow("HTTP 500") << R(Response{500, "Internal Server Error", "oops"})
                                  << "The server says: 500 Internal Server Error";
        QTest::newRow("empty reply")
            << R(Text({})) << "The server's reply is not a CDDB reply (empty reply)";
        // 50 << 20 bytes is 50 MiB. The endless row never finishes either, so both must be stopped
        // by a size limit and not by the time-out.
        QTest::newRow("50 MB reply") << R(Text(QByteArray(50 << 20, 'x')))
                                     << "The server's reply is too large to be a CDDB reply";
        QTest::newRow("endless stream")
            << R(Response{200, "OK", "211 Found inexact matches\r\n", Response::Endless})
            << "The server's reply is too large to be a CDDB reply";
        // The drip row sends a partial line slowly and never completes, so it ends by time-out.
        QTest::newRow("slow drip") << R(Response{200, "OK", "211 Found", Response::Drip})
                                   << "The CDDB server did not answer in time";
        // A 302 with a Location header is reported with its own status line, so the redirect's
        // empty body is not taken as an answer.
        QTest::newRow("redirect loop") << R(Response{302, "Found", "", Response::Answer,
                                                     "text/plain", "Location: /~cddb/cddb.cgi\r\n"})
                                       << "The server's reply is not a CDDB reply (302 Found)";
        // CDDB code 202 means no match for the disc ID.
        QTest::newRow("no match") << R(Text("202 No match for disc ID 0d0aab02.\r\n"))
                                  << "No match found";
        // Silent: the server accepts the connection and never replies.
        QTest::newRow("time-out") << R(Silent()) << "The CDDB server did not answer in time";
        QTest::newRow("server's error line")
            << R(Text("500 Command syntax error: unknown command\r\n"))
            << "The server says: 500 Command syntax error: unknown command";
    }

    void failedQueries() {
        QFETCH(QVariant, response);
        QFETCH(QString, status);
        quint16 port = server->Port();
        if (response.isValid()) {
            // Every request gets the row's Response, whatever its command.
            server->respond = [&](const FakeCddbServer::Request&) {
                return response.value<Response>();
            };
        } else {
            // The port was read before the reset, so the window dials a port that nothing listens
            // on.
            server.reset(); // its port is closed now
        }
        OpenWindow(port);
        // Short for the servers that never finish; the others answer whole.
        if (status.contains("in time"))
            frmRipCD->cddb->TimeoutMs = 500;
        Press(frmRipCD->btnGetAlbums);
        // The actual status is printed if the check fails.
        QVERIFY2(frmRipCD->StatusText().startsWith(status), qPrintable(frmRipCD->StatusText()));
        QVERIFY(frmRipCD->btnGetAlbums->isEnabled());
        // With no match listed, Get Titles stays disabled and the album label counts 0.
        QVERIFY(!frmRipCD->btnGetTitles->isEnabled());
        QCOMPARE(frmRipCD->lblAlbums->text(), QString("Albums [0]:"));
        QVERIFY(boxes->boxes.empty());
    }

    // A read the server refuses, or answers with no entry, says so; the rows keep their titles
    // and both buttons work again.
    void failedRead_data() {
        // A 401 refusal, an entry with a header but no DISCID or titles, and a 210 reply with no
        // lines before its end marker.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::newRow("refused") << QByteArray("401 rock 0d0aab02 No such CD entry.\r\n")
                                 << "The server says: 401 rock 0d0aab02 No such CD entry.";
        QTest::newRow("entry without titles")
            << QByteArray("210 rock 0d0aab02 CD database entry follows\r\n") + kEntryHead + ".\r\n"
            << "The server's reply is not a CDDB reply (The entry is corrupt)";
        QTest::newRow("empty entry")
            << QByteArray("210 rock 0d0aab02 follows\r\n.\r\n")
            << "The server's reply is not a CDDB reply (The entry is corrupt)";
    }
    void failedRead() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        server->respond = [&](const FakeCddbServer::Request& r) {
            return Text(IsQuery(r) ? kOneMatch : reply);
        };
        OpenWindow(server->Port());
        // A title typed by hand into row 0 must survive the failed read.
        frmRipCD->sg->item(0, TfrmRipCD::colTitle)->setText("Typed Title");
        Press(frmRipCD->btnGetAlbums);
        // The single match from kOneMatch enables Get Titles.
        QVERIFY(frmRipCD->btnGetTitles->isEnabled());
        Press(frmRipCD->btnGetTitles);
        QCOMPARE(frmRipCD->StatusText(), status);
        QVERIFY(frmRipCD->btnGetTitles->isEnabled());
        // Nothing of the bad entry counts as read, so renaming files from it stays disabled.
        QVERIFY(!frmRipCD->EntryRead());
        QVERIFY(!frmRipCD->cbRenameFiles->isEnabled());
        QCOMPARE(Cell(0, TfrmRipCD::colTitle), QString("Typed Title"));
    }

    // A 211 reply lists three inexact matches. The second one is picked, and Get Titles is pressed
    // twice, so exactly one query and two reads must reach the server.
    void pickedMatchIsRead() {
        server->respond = [](const FakeCddbServer::Request& r) {
            if (IsQuery(r))
                return Text("211 Found inexact matches\r\nrock 11111111 First / One\r\n"
                            "jazz 22222222 Second / Two\r\nblues 33333333 Third / Three\r\n.\r\n");
            // "cddb read jazz 22222222" splits into words where value(2) is the category and
            // value(3) the disc ID. That is how the entry shows which match was read: title "A
            // jazz" and album "Album 22222222".
            const QStringList cmd = r.parameters["cmd"].split(' ');
            return Text(Entry(cmd.value(3).toUtf8(), Titles("A " + cmd.value(2).toUtf8(), "B")));
        };
        OpenWindow(server->Port());
        Press(frmRipCD->btnGetAlbums);
        QCOMPARE(frmRipCD->cbAlbums->count(), 3);
        QCOMPARE(frmRipCD->lblAlbums->text(), QString("Albums [3]:"));
        frmRipCD->cbAlbums->setCurrentIndex(1);
        Press(frmRipCD->btnGetTitles);
        // Pressing again repeats the same read of the picked match; it does not fall back to the
        // first match.
        Press(frmRipCD->btnGetTitles);
        QCOMPARE(server->requests.size(), 3);
        QCOMPARE(server->requests[1].parameters["cmd"], QString("cddb read jazz 22222222"));
        QCOMPARE(server->requests[2].parameters["cmd"], QString("cddb read jazz 22222222"));
        QCOMPARE(Cell(0, TfrmRipCD::colTitle), QString("A jazz"));
        QCOMPARE(Cell(0, TfrmRipCD::colAlbum), QString("Album 22222222"));
    }

    // A title continued on a second line joins as it stands: the blank at the break stays.
    void titleOverTwoLines() {
        // The two TTITLE0 lines join into one title; TTITLE1 stays separate.
        server->respond = [](const FakeCddbServer::Request& r) {
            return Text(IsQuery(r) ? kOneMatch
                                   : Entry("0d0aab02", "TTITLE0=A title that goes \r\n"
                                                       "TTITLE0=on to a second line\r\n"
                                                       "TTITLE1=Short\r\n"));
        };
        OpenWindow(server->Port());
        ReadFirstMatch();
        QCOMPARE(Cell(0, TfrmRipCD::colTitle), QString("A title that goes on to a second line"));
    }

    // What the window shows is what a rip uses: after reopening, and after a language change.
    void entryStaysUsable() {
        // One match, and an entry with the titles One and Two.
        server->respond = [](const FakeCddbServer::Request& r) {
            return Text(IsQuery(r) ? kOneMatch : Entry("0d0aab02", Titles("One", "Two")));
        };
        OpenWindow(server->Port());
        ReadFirstMatch();
        QVERIFY(frmRipCD->cbRenameFiles->isEnabled());
        // Closing and reopening the window must keep the rows and the read entry.
        frmRipCD->close();
        frmRipCD->show();
        QCOMPARE(Cell(1, TfrmRipCD::colTitle), QString("Two"));
        QVERIFY(frmRipCD->EntryRead());
        QVERIFY(frmRipCD->cbRenameFiles->isEnabled());
        QVERIFY(frmRipCD->btnGetTitles->isEnabled());
        // The artist comes from the DTITLE part before " / ", and the track number is padded to
        // two digits.
        QCOMPARE(frmRipCD->TakeRipJob().tracks.at(1).outputBaseName,
                 QString("02 - Some Artist - Two"));

        // A translation: its texts are taken, except one whose placeholders differ.
        QTemporaryDir dir;
        const QString lng = dir.filePath("Test.lng");
        QFile file(lng);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Key 9 is the albums label. Key 54 carries a %s, and the status below stays "Entry read",
        // so that text was refused.
        file.write("[RipCD]\n9=Alben:\n54=Eintrag %s gelesen\n");
        file.close();
        LangIni = std::make_unique<IniFile>(lng);
        frmRipCD->ApplyLanguageTexts();
        // The count of the one match is put before the colon of the translated label.
        QCOMPARE(frmRipCD->lblAlbums->text(), QString("Alben [1]:"));
        QCOMPARE(frmRipCD->StatusText(), QString("Entry read"));
        QVERIFY(frmRipCD->cbRenameFiles->isEnabled());
    }
};

QTEST_MAIN(TestRipLookup)
#include "tst_riplookup.moc"
