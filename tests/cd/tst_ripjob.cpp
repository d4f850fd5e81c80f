// Whole rips: a generated BIN/CUE image in the image drive, its entry from a CDDB server of the
// test's own on 127.0.0.1, the real Plugins tools (or stand-ins where a tool must hang).

#include "FakeCdDrive.h"
#include "app/ProgramEnd.h"
#include "audioinfo/FLACfile.h"
#include "audioinfo/ID3v2.h"
#include "cd/RipCD.h"
#include "cd/RipJob.h"
#include "cd/RipProgress.h"
#include "common/Shared.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "convert/RunReport.h"
#include "convert/RunReportDialog.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <filesystem>
#include <sys/mount.h>
#include <utility>

namespace {

constexpr int kTracks = 12;
constexpr int32_t kTrackSectors = 150; // 2 s
constexpr int kConvBeep = 3;           // item of cbConvComplete

// A CDDB server on 127.0.0.1 that knows one disc: the query finds it, the read gives its entry
// with `titles` (track 7 is "Some Song" unless told otherwise).
class OneDiscServer : public QObject {
public:
    OneDiscServer() {
        titles.clear();
        for (int t = 1; t <= kTracks; ++t)
            titles << QStringLiteral("Song %1").arg(t);
        titles[6] = QStringLiteral("Some Song");
        QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
            }
        });
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    QStringList titles;

private:
    void Answer(QTcpSocket* socket) {
        QByteArray& request = buffers_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
        // "cmd=cddb+query+<disc ID>+..." or "cmd=cddb+read+<category>+<disc ID>".
        QByteArray cmdText = target.mid(target.indexOf("cmd=") + 4);
        cmdText = cmdText.left(cmdText.indexOf('&'));
        const QStringList cmd =
            QString::fromUtf8(QByteArray::fromPercentEncoding(cmdText.replace('+', ' ')))
                .split(' ');
        QByteArray body;
        if (cmd.value(1) == QLatin1String("query")) {
            discId_ = cmd.value(2).toUtf8();
            body = "200 rock " + discId_ + " Some Artist / Some Album\r\n";
        } else {
            body = "210 rock " + discId_ +
                   " CD database entry follows\r\n# xmcd\r\n#\r\n"
                   "# Track frame offsets:\r\n";
            for (int t = 0; t < kTracks; ++t)
                body += "#\t" + QByteArray::number(150 + t * kTrackSectors) + "\r\n";
            body +=
                "#\r\n# Disc length: " + QByteArray::number((150 + kTracks * kTrackSectors) / 75) +
                " seconds\r\n#\r\n# Revision: 1\r\n#\r\nDISCID=" + discId_ +
                "\r\nDTITLE=Some Artist / Some Album\r\nDYEAR=1999\r\nDGENRE=Rock\r\n";
            for (int t = 0; t < kTracks; ++t)
                body += "TTITLE" + QByteArray::number(t) + "=" + titles[t].toUtf8() + "\r\n";
            body += "EXTD=\r\n";
            for (int t = 0; t < kTracks; ++t)
                body += "EXTT" + QByteArray::number(t) + "=\r\n";
            body += "PLAYORDER=\r\n.\r\n";
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
        request.clear();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QByteArray discId_;
};

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The tags ffprobe reads from a file, as "key=value" lines in lower-case keys.
QMap<QString, QString> ProbeTags(const QString& file) {
    QMap<QString, QString> tags;
    const QString out =
        Run(QStringLiteral("ffprobe"), {"-v", "quiet", "-show_entries", "format_tags", "-of",
                                        "default=noprint_wrappers=1", file});
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const int eq = line.indexOf('=');
        tags[line.left(eq).section(':', -1).toLower()] = line.mid(eq + 1).trimmed();
    }
    return tags;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The audio of a WAV or FLAC file as 16-bit PCM: a WAV's data as it stands, a FLAC decoded by
// ffmpeg.
QByteArray AudioOf(const QString& file) {
    if (file.endsWith(".wav"))
        return FileBytes(file).mid(44);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-f", "s16le", "-"});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// Answers the dialog for an existing output each time it shows: `overwrite` or Skip, and
// whether the answer is kept for the rest of the job.
class DialogAnswer : public QObject {
public:
    DialogAnswer() { frmNewFileName->installEventFilter(this); }
    ~DialogAnswer() override { frmNewFileName->removeEventFilter(this); }
    bool overwrite = true;
    bool keep = false;
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            ++shown;
            TfrmNewFileName* d = frmNewFileName;
            QTimer::singleShot(0, d, [this, d] {
                (overwrite ? d->rbOverwrite : d->rbSkip)->click();
                d->chbDontShow->setChecked(keep);
                d->btnOK->click();
            });
        }
        return false;
    }
};

// The top colour of a row's gradient.
QColor RowTop(int row) {
    const QGradient* gradient = frmRipCD->sg->item(row, 0)->background().gradient();
    return gradient ? gradient->stops().value(0).second : QColor();
}

} // namespace

class TestRipJob : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<DesktopRecorder> desktop;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<RunReportRecorder> reports;
    std::unique_ptr<OneDiscServer> server;
    std::string cue;
    QString out; // the output folder, ending in "/"
    QStringList counters;
    QList<int> totalUnitsSeen;
    bool immutable = false; // a file of the test was made unchangeable

    void UseImage() {
        cue = MakeCdImage(tmp->path().toStdString(), "disc", Tracks(), kTracks * kTrackSectors);
        for (int t = 0; t < kTracks; ++t)
            WriteImageSectors(cue, t * kTrackSectors, kTrackSectors);
        qputenv("SONIVALE_CD_IMAGES", QByteArray::fromStdString(cue));
    }

    static std::vector<FakeTrack> Tracks() {
        std::vector<FakeTrack> tracks;
        for (int t = 0; t < kTracks; ++t)
            tracks.push_back({t * kTrackSectors, true});
        return tracks;
    }

    void OpenWindow() {
        frmRipCD->show();
        QCOMPARE(frmRipCD->sg->rowCount(), kTracks);
        frmRipCD->edOutDir->setText(out);
    }

    void ReadEntry() {
        frmRipCD->cbAddress->setEditText(server->Address());
        frmRipCD->btnGetAlbums->click();
        QTRY_VERIFY(frmRipCD->btnGetTitles->isEnabled());
        frmRipCD->btnGetTitles->click();
        QTRY_VERIFY(frmRipCD->EntryRead());
        QCOMPARE(frmRipCD->StatusText(), QString("Entry read"));
    }

    void TickOnly(QList<int> rows) {
        for (int row = 0; row < frmRipCD->sg->rowCount(); ++row)
            frmRipCD->sg->item(row, TfrmRipCD::colTick)
                ->setCheckState(rows.contains(row) ? Qt::Checked : Qt::Unchecked);
    }

    // The run-end report's rows as "file: reason".
    QStringList ReportLines() const {
        QStringList lines;
        for (const RunReportRow& row : reports->Rows())
            lines << row.file + ": " + row.reason;
        return lines;
    }

    // Returns when the job window has closed; a window that waits after its report is closed.
    void Rip(int format) {
        frmRipCD->cbFormatSel->setCurrentIndex(format);
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [] {
            if (frmRipProgress->isVisible() && !frmRipProgress->Job()->Running() &&
                !frmRipProgress->btnSkip->isEnabled())
                frmRipProgress->btnStop->click();
        });
        closer.start();
        frmRipCD->btnRipCD->click();
    }

    QStringList OutputFiles() const {
        return QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    QByteArray ImageTrack(int track) const {
        return QByteArray::fromStdString(
            ReadImageSectors(cue, track * kTrackSectors, kTrackSectors));
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        out = tmp->filePath("out") + '/';
        QVERIFY(QDir().mkpath(out));
        UseImage();
        program = std::make_unique<ProgramUnderTest>();
        SetPluginsDir(BuildDir() + QStringLiteral("/Plugins/"));
        QVERIFY(QFileInfo(PluginsDir() + "lame").isExecutable());
        desktop = std::make_unique<DesktopRecorder>();
        boxes = std::make_unique<MessageBoxRecorder>();
        reports = std::make_unique<RunReportRecorder>();
        server = std::make_unique<OneDiscServer>();
        frmOptions->cbConvComplete->setCurrentIndex(kConvBeep);
        frmOptions->cbOutputExists->setCurrentIndex(0); // Rename
        frmOptions->chbPrCopyTags->setChecked(true);
        counters.clear();
        totalUnitsSeen.clear();
        RipJob* job = frmRipProgress->Job();
        connect(job, &RipJob::TrackCounter, this, [this](int number, int count) {
            counters << QStringLiteral("%1/%2").arg(number).arg(count);
        });
        connect(job, &RipJob::TrackStarted, this, [this] { totalUnitsSeen << TotalUnits; });
    }

    void cleanup() {
        if (immutable)
            QProcess::execute("chattr", {"-i", out + "Track011.wav"});
        immutable = false;
        frmRipCD->close();
        server.reset();
        reports.reset();
        boxes.reset();
        desktop.reset();
        program.reset();
        SetCdDrivesForTesting({});
        SetPluginsDir({});
        qunsetenv("SONIVALE_CD_IMAGES");
        tmp.reset();
    }

    // Three ticked tracks of twelve, named and tagged from the entry.
    void threeTracksTaggedFromEntry_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("MP3") << 0 << "mp3";
        QTest::newRow("FLAC") << 4 << "flac";
    }

    void threeTracksTaggedFromEntry() {
        QFETCH(int, format);
        QFETCH(QString, extension);
        OpenWindow();
        ReadEntry();
        QCOMPARE(frmRipCD->sg->item(6, TfrmRipCD::colTitle)->text(), QString("Some Song"));
        QCOMPARE(frmRipCD->sg->item(6, TfrmRipCD::colArtist)->text(), QString("Some Artist"));
        TickOnly({2, 6, 10});
        Rip(format);

        counters.removeDuplicates();
        QCOMPARE(counters, QStringList({"1/3", "2/3", "3/3"}));
        QCOMPARE(totalUnitsSeen.value(0), 600);
        const QStringList expected{"03 - Some Artist - Song 3." + extension,
                                   "07 - Some Artist - Some Song." + extension,
                                   "11 - Some Artist - Song 11." + extension};
        QCOMPARE(OutputFiles(), expected);
        const QString song = out + expected[1];
        const QMap<QString, QString> tags = ProbeTags(song);
        QCOMPARE(tags.value("artist"), QString("Some Artist"));
        QCOMPARE(tags.value("title"), QString("Some Song"));
        QCOMPARE(tags.value("album"), QString("Some Album"));
        QCOMPARE(tags.value("genre"), QString("Rock"));
        QVERIFY2(tags.value("date").startsWith("1999") || tags.value("year") == "1999",
                 qPrintable(tags.keys().join(',')));
        QVERIFY(tags.value("track").startsWith("7"));
        if (format == 0) {
            TID3v2 id3;
            QVERIFY(id3.ReadFromFile(song.toStdString()));
            QCOMPARE(QString::fromStdString(id3.Artist), QString("Some Artist"));
            QCOMPARE(QString::fromStdString(id3.Title), QString("Some Song"));
            QCOMPARE(QString::fromStdString(id3.Album), QString("Some Album"));
            QCOMPARE(int(id3.Track), 7);
        } else {
            TFLACfile flac;
            QVERIFY(flac.ReadFromFile(song.toStdString()));
            QCOMPARE(QString::fromStdString(flac.Title), QString("Some Song"));
            QCOMPARE(QString::fromStdString(flac.Year), QString("1999"));
            QCOMPARE(QString::fromStdString(flac.Genre), QString("Rock"));
        }
        QCOMPARE(desktop->calls, QStringList{"Beep"});
        QVERIFY(boxes->boxes.empty());
    }

    // WAV output is the extraction itself: the data as the disc holds it, no intermediate.
    void wavIsTheDiscData() {
        OpenWindow();
        ReadEntry();
        TickOnly({0, 6});
        Rip(1);
        QCOMPARE(OutputFiles(), QStringList({"01 - Some Artist - Song 1.wav",
                                             "07 - Some Artist - Some Song.wav"}));
        const QByteArray wav = FileBytes(out + "07 - Some Artist - Some Song.wav");
        QCOMPARE(wav.size(), 44 + kTrackSectors * 2352);
        QVERIFY(wav.mid(44) == ImageTrack(6));
        QCOMPARE(desktop->calls, QStringList{"Beep"});
    }

    void noEntryGivesTrackNames() {
        OpenWindow();
        TickOnly({0});
        Rip(0);
        QCOMPARE(OutputFiles(), QStringList{"Track01.mp3"});
        const QMap<QString, QString> tags = ProbeTags(out + "Track01.mp3");
        QCOMPARE(tags.value("artist"), QString());
        QCOMPARE(tags.value("title"), QString());
    }

    // Characters that file systems of sticks and shares refuse become "_".
    void unsafeTitleStaysInTheFolder() {
        server->titles[0] = QStringLiteral("../AC/DC \"Live\" a\\b:c*d?e<f>g|h");
        OpenWindow();
        ReadEntry();
        TickOnly({0});
        Rip(0);
        QCOMPARE(OutputFiles(),
                 QStringList{"01 - Some Artist - .._AC_DC _Live_ a_b_c_d_e_f_g_h.mp3"});
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList({"disc.bin", "disc.cue"}));
    }

    void wholeDiscAsOneTrack() {
        OpenWindow();
        ReadEntry();
        TickOnly({});
        frmRipCD->cbRipOneTrack->setChecked(true);
        Rip(1);
        QCOMPARE(counters.last(), QString("1/1"));
        QCOMPARE(OutputFiles(), QStringList{"Some Artist - Some Album.wav"});
        const QByteArray wav = FileBytes(out + "Some Artist - Some Album.wav");
        QCOMPARE(wav.size(), 44 + kTracks * kTrackSectors * 2352);
        QVERIFY(wav.mid(44) ==
                QByteArray::fromStdString(ReadImageSectors(cue, 0, kTracks * kTrackSectors)));
    }

    // A track that does not fit on the output's disk is named with the words conversions use
    // for a full disk: the output's for a WAV rip, the intermediate WAV's for an encoded one.
    void fullDiskNamed_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("disk");
        QTest::addColumn<QString>("words");
        // Room for less than one track of 2 s (345 KiB), or for no file at all.
        for (const QByteArray disk : {"size=200k", "size=10m,nr_inodes=1"}) {
            QTest::addRow("WAV, %s", disk.constData())
                << 1 << disk << "the disk of the output is full";
            QTest::addRow("MP3, %s", disk.constData())
                << 0 << disk << "the disk of the intermediate WAV file is full";
        }
    }
    void fullDiskNamed() {
        QFETCH(int, format);
        QFETCH(QByteArray, disk);
        QFETCH(QString, words);
        if (::mount("tmpfs", QFile::encodeName(out).constData(), "tmpfs", 0, disk.constData()) != 0)
            QSKIP("needs a small file system of its own");
        const auto unmount =
            qScopeGuard([this] { ::umount2(QFile::encodeName(out).constData(), MNT_DETACH); });
        OpenWindow();
        TickOnly({0, 4});
        Rip(format);
        const QString full = words + ": no space is left in " + QDir::cleanPath(out);
        QCOMPARE(ReportLines(), QStringList({"Track01.cda: " + full, "Track05.cda: " + full}));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A slow drive: Stop after a few reads ends the job with no encoder started and nothing left.
    void stopDuringExtraction() {
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        int reads = 0;
        drive->SetReadHook([&reads](int32_t, int) {
            if (++reads == 3)
                QMetaObject::invokeMethod(frmRipProgress, &TfrmRipProgress::btnStopClick,
                                          Qt::QueuedConnection);
        });
        drive->SetReadDelay(std::chrono::milliseconds(5));
        SetCdDrivesForTesting({drive});
        OpenWindow();
        TickOnly({0, 1});
        Rip(0);
        QVERIFY(frmRipProgress->Job()->StopRequested());
        QCOMPARE(OutputFiles(), QStringList());
        QCOMPARE(desktop->calls, QStringList());
        QVERIFY(!frmRipProgress->isVisible());
    }

    // The program ends while it asks about a track's existing output: the question is answered
    // as Stop answers it, nothing is read, the file stays and no completion action follows.
    void programEndWhileAskedReadsNothing() {
        frmOptions->cbOutputExists->setCurrentIndex(oePolicyAsk);
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        SetCdDrivesForTesting({drive});
        WriteFile(out + "Track01.mp3", "kept");
        int shown = 0;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!frmNewFileName->isVisible())
                return;
            ++shown;
            poll.stop();
            EndRunsForExit();
            // Whatever answer the question is left with, a stopped job reads nothing.
            frmNewFileName->rbOverwrite->setChecked(true);
        });
        poll.start();
        OpenWindow();
        TickOnly({0, 1});
        Rip(0);
        boxes = std::make_unique<MessageBoxRecorder>(); // the program's end put the real ones back
        QCOMPARE(shown, 1);
        QVERIFY(!frmRipProgress->Job()->Running());
        QVERIFY(!frmRipProgress->Job()->Extracting());
        QVERIFY(drive->Reads().empty());
        QCOMPARE(OutputFiles(), QStringList{"Track01.mp3"});
        QCOMPARE(FileBytes(out + "Track01.mp3"), QByteArray("kept"));
        QCOMPARE(desktop->calls, QStringList());
    }

    // Skip while track 2 is being encoded: track 2 ends, track 3 is extracted and encoded whole.
    void skipDuringEncode() {
        QTemporaryDir plugins;
        for (const char* tool : {"lame", "flac", "oggenc"})
            QVERIFY(QFile::link(QStringLiteral(FAKE_PLUGIN), plugins.filePath(tool)));
        SetPluginsDir(plugins.path() + '/');
        const QString log = tmp->filePath("tools.log");
        qputenv("FAKE_PLUGIN_LOG", log.toUtf8());
        qputenv("FAKE_PLUGIN_MODE", "lame=hang@Track02");
        // Skip once the encoder of track 2 is at work (it has logged its arguments).
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&poll, log] {
            if (FileBytes(log).contains("Track02.mp3")) {
                poll.stop();
                frmRipProgress->btnSkipClick();
            }
        });
        connect(frmRipProgress->Job()->Engine(), &ConversionRun::PassStarted, &poll,
                [&poll](const QString&, const QString& output, const QString&) {
                    if (output.contains("Track02"))
                        poll.start();
                });
        OpenWindow();
        TickOnly({0, 1, 2});
        Rip(0);
        qunsetenv("FAKE_PLUGIN_MODE");
        qunsetenv("FAKE_PLUGIN_LOG");
        const QStringList calls = QString::fromUtf8(FileBytes(log)).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(calls.size() == 3, qPrintable(calls.join('\n') + boxes->Texts().join('|')));
        QVERIFY(calls[2].contains("Track031.wav"));
        QVERIFY(QFileInfo::exists(out + "Track03.mp3"));
        QVERIFY(!OutputFiles().join(',').contains(".wav"));
        QCOMPARE(desktop->calls, QStringList{"Beep"});
    }

    // A reply arriving while the job runs leaves the names the job took.
    void replyDuringRipChangesNothing() {
        OpenWindow();
        ReadEntry();
        TickOnly({0, 1});
        connect(frmRipProgress->Job(), &RipJob::TrackStarted, this, [] {
            std::vector<RipRowTexts> rows(kTracks, {"Other", "Other", "Other", "2000", "Pop"});
            frmRipCD->FillRowsFromEntry(rows);
        });
        Rip(1);
        QCOMPARE(OutputFiles(),
                 QStringList({"01 - Some Artist - Song 1.wav", "02 - Some Artist - Song 2.wav"}));
    }

    void discChangeResetsTheEntry() {
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        SetCdDrivesForTesting({drive});
        OpenWindow();
        ReadEntry();
        QVERIFY(frmRipCD->cbAlbums->count() > 0);
        frmRipCD->TimerCheckTimer(); // the same disc: nothing changes
        QVERIFY(frmRipCD->EntryRead());
        drive->ChangeDisc(MakeToc({{0, true}, {900, true}}, 2000));
        frmRipCD->TimerCheckTimer();
        QCOMPARE(frmRipCD->sg->rowCount(), 2);
        QVERIFY(!frmRipCD->EntryRead());
        QVERIFY(!frmRipCD->btnGetTitles->isEnabled());
        QCOMPARE(frmRipCD->cbAlbums->count(), 0);
        QCOMPARE(frmRipCD->sg->item(0, TfrmRipCD::colTitle)->text(), QString());
        QVERIFY(frmRipCD->btnGetAlbums->isEnabled());
    }

    // A file of the user's takes a track's name while the track is read: it stays as it is, and
    // the track takes the next numbered name, its row saying so. With Overwrite only the older
    // output that stood there when the name was settled may be replaced, and the user's file
    // has replaced it meanwhile; so with Overwrite answered under Ask and kept for the rest of
    // the rip, which asks nothing more.
    void aFileTakesTheTracksName_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("policy");
        for (const auto& [format, extension] : {std::pair(0, "mp3"), std::pair(1, "wav")}) {
            QTest::addRow("%s, Rename", extension) << format << extension << int(oePolicyRename);
            QTest::addRow("%s, Overwrite an older output", extension)
                << format << extension << int(oePolicyOverwrite);
            QTest::addRow("%s, Ask, Overwrite kept", extension)
                << format << extension << int(oePolicyAsk);
        }
    }
    void aFileTakesTheTracksName() {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(int, policy);
        const QString name = out + "Track01." + extension;
        if (policy != oePolicyRename)
            WriteFile(name, "older");
        frmOptions->cbOutputExists->setCurrentIndex(policy);
        DialogAnswer answer;
        answer.keep = true;
        bool moved = false;
        connect(frmRipProgress->Job(), &RipJob::TrackStarted, this, [&] {
            if (std::exchange(moved, true))
                return;
            WriteFile(out + "theirs", "the user's");
            QCOMPARE(::rename(QFile::encodeName(out + "theirs").constData(),
                              QFile::encodeName(name).constData()),
                     0);
        });
        OpenWindow();
        TickOnly({0});
        Rip(format);
        const QString numbered = out + "Track01[2]." + extension;
        QCOMPARE(OutputFiles(), QStringList({"Track01." + extension, "Track01[2]." + extension}));
        QCOMPARE(FileBytes(name), QByteArray("the user's"));
        if (format == 1)
            QVERIFY(FileBytes(numbered).mid(44) == ImageTrack(0));
        else
            QVERIFY(QFileInfo(numbered).size() > 10000);
        QCOMPARE(ReportLines(),
                 QStringList{"Track01.cda: saved as " + numbered +
                             ", as another file took the name " + name + " meanwhile"});
        QCOMPARE(reports->Rows().front().outcome, RunOutcome::Renamed);
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QCOMPARE(answer.shown, policy == oePolicyAsk ? 1 : 0);
    }

    // An answer kept in one rip ("don't show this dialog") is asked again in the next: the
    // second folder's own file stays as it was.
    void keptAnswerEndsWithTheRip() {
        frmOptions->cbOutputExists->setCurrentIndex(oePolicyAsk);
        const QString second = tmp->filePath("second") + '/';
        QVERIFY(QDir().mkpath(second));
        WriteFile(out + "Track01.wav", "old rip");
        WriteFile(second + "Track01.wav", "the user's own file");
        DialogAnswer answer;
        answer.keep = true;
        OpenWindow();
        TickOnly({0});
        Rip(1);
        QCOMPARE(answer.shown, 1);
        QVERIFY(FileBytes(out + "Track01.wav").mid(44) == ImageTrack(0));

        answer.overwrite = false; // Skip
        frmRipCD->edOutDir->setText(second);
        Rip(1);
        QCOMPARE(answer.shown, 2);
        QCOMPARE(FileBytes(second + "Track01.wav"), QByteArray("the user's own file"));
        QCOMPARE(QDir(second).entryList(QDir::Files), QStringList{"Track01.wav"});
    }

    // Asked before anything is read: Skip reads nothing of the track.
    void skipAnsweredBeforeReading() {
        frmOptions->cbOutputExists->setCurrentIndex(oePolicyAsk);
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        SetCdDrivesForTesting({drive});
        WriteFile(out + "Track01.mp3", "kept");
        DialogAnswer answer;
        answer.overwrite = false;
        OpenWindow();
        TickOnly({0});
        Rip(0);
        QCOMPARE(answer.shown, 1);
        QVERIFY(!frmRipProgress->Job()->Extracting());
        QVERIFY(drive->Reads().empty());
        QCOMPARE(OutputFiles(), QStringList{"Track01.mp3"});
        QCOMPARE(FileBytes(out + "Track01.mp3"), QByteArray("kept"));
    }

    // Another disc put in after the last refresh: nothing is ripped from it.
    void discSwappedBeforeRip() {
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        SetCdDrivesForTesting({drive});
        frmRipCD->cbCheckDrive->setChecked(false);
        OpenWindow();
        drive->ChangeDisc(MakeToc({{0, true}, {900, true}}, 2000));
        Rip(1);
        QVERIFY(!frmRipProgress->isVisible());
        QCOMPARE(OutputFiles(), QStringList());
        QVERIFY(!frmRipProgress->Job()->Extracting());
        QVERIFY(drive->Reads().empty());
        const QString expected = "The list shows 12 tracks (0:24); the drive now holds 2 tracks "
                                 "(0:26). The disc was changed; press Refresh";
        QCOMPARE(boxes->Texts(), QStringList{expected});
        QCOMPARE(frmRipCD->StatusText(), expected);
    }

    // A disc changed between two tracks of a rip ends the job before the next track is read.
    void discSwappedDuringRip() {
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        SetCdDrivesForTesting({drive});
        OpenWindow();
        TickOnly({0, 1, 2});
        QMetaObject::Connection swap =
            connect(frmRipProgress->Job(), &RipJob::TrackSucceeded, this, [&drive] {
                drive->ChangeDisc(MakeToc({{0, true}}, 900));
            });
        Rip(1);
        disconnect(swap);
        QCOMPARE(OutputFiles(), QStringList{"Track01.wav"});
        for (const auto& [lsn, count] : drive->Reads())
            QVERIFY(lsn + count <= kTrackSectors);
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        QCOMPARE(ReportLines(),
                 QStringList{"Track02.cda: The list shows 12 tracks (0:24); the drive "
                             "now holds 1 track (0:12). The disc was changed; "
                             "press Refresh"});
        QCOMPARE(desktop->calls, QStringList());
    }

    // A track with unreadable sectors before a track read whole: the report names the damage,
    // and the completion action follows the report as after a rip without findings.
    void completionFollowsTheReport_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("beep") << int(caBeep) << QStringList{"Report", "Beep"};
        QTest::newRow("shutdown") << int(caShutdown) << QStringList{"Report", "PowerOff 0"};
    }
    void completionFollowsTheReport() {
        QFETCH(int, action);
        QFETCH(QStringList, expected);
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        drive->FailReads(kTrackSectors + 40);
        SetCdDrivesForTesting({drive});
        frmOptions->cbConvComplete->setCurrentIndex(action);
        SetRunReportHandler([this](const RunReportRequest& request) {
            desktop->calls << "Report";
            reports->reports.push_back(request);
        });
        OpenWindow();
        TickOnly({0, 1, 2});
        Rip(0);
        QCOMPARE(OutputFiles(), QStringList({"Track01.mp3", "Track02.mp3", "Track03.mp3"}));
        const QStringList lines = ReportLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Track02.cda: ") && lines[0].contains("could not be read"),
                 qPrintable(lines[0]));
        QCOMPARE(desktop->calls, expected);
        QVERIFY(!frmRipProgress->isVisible());
    }

    // Sectors of track 2 that cannot be read: the report counts them as a number is read and
    // names every place, in the row and in the text the Copy button copies, and the dialog's
    // row holds all of it.
    void everyLostPlaceIsNamed_data() {
        QTest::addColumn<QList<int>>("lost"); // sectors of track 2, each a place of its own
        QTest::addColumn<QString>("reason");
        QTest::newRow("one") << QList<int>{40} << "1 sector could not be read, at 0:00.40-0:00.41";
        QTest::newRow("nine") << QList<int>{5, 20, 35, 50, 65, 80, 95, 110, 140}
                              << "9 sectors could not be read, at 0:00.05-0:00.06, "
                                 "0:00.20-0:00.21, 0:00.35-0:00.36, 0:00.50-0:00.51, "
                                 "0:00.65-0:00.66, 0:01.05-0:01.06, 0:01.20-0:01.21, "
                                 "0:01.35-0:01.36, 0:01.65-0:01.66";
    }
    void everyLostPlaceIsNamed() {
        QFETCH(QList<int>, lost);
        QFETCH(QString, reason);
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        for (const int sector : lost)
            drive->FailReads(kTrackSectors + sector);
        SetCdDrivesForTesting({drive});
        OpenWindow();
        TickOnly({1});
        Rip(1);
        QCOMPARE(OutputFiles(), QStringList{"Track02.wav"});
        QCOMPARE(ReportLines(), QStringList{"Track02.cda: " + reason});
        QCOMPARE(RunReportSummary(reports->Rows()), QString("1 track ripped with errors"));
        QVERIFY(RunReportText(reports->Rows()).contains(reason));

        RunReportDialog dialog(nullptr, AppCaption, reports->Rows());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QTableWidget* grid = dialog.sgReport;
        QCOMPARE(grid->item(0, 2)->text(), reason);
        const QRect wrapped = grid->fontMetrics().boundingRect(
            QRect(0, 0, grid->columnWidth(2) - 8, 100000), Qt::TextWordWrap, reason);
        QVERIFY2(grid->rowHeight(0) >= wrapped.height(),
                 qPrintable(QString("%1 < %2").arg(grid->rowHeight(0)).arg(wrapped.height())));
    }

    // The grid scrolls with the rip and comes back to where it was.
    void topRowComesBack() {
        OpenWindow();
        frmRipCD->resize(frmRipCD->width(), frmRipCD->minimumSizeHint().height());
        QTest::qWait(20);
        QVERIFY(frmRipCD->sg->rowAt(frmRipCD->sg->viewport()->height() - 1) < kTracks - 1);
        int lowestTop = 0;
        connect(frmRipProgress->Job(), &RipJob::TrackStarted, this,
                [&lowestTop] { lowestTop = std::max(lowestTop, frmRipCD->sg->rowAt(0)); });
        Rip(1);
        QVERIFY(lowestTop > 0);
        QCOMPARE(frmRipCD->sg->rowAt(0), 0);
    }

    // The track's WAV cannot be deleted after its encode: a row of the report names it under
    // the track, the rip goes on, and its last track decides the completion action.
    void undeletableTrackWavIsReported() {
        const QString wav = out + "Track011.wav";
        bool made = false;
        connect(frmRipProgress->Job(), &RipJob::ActionText, this, [&](const QString& action) {
            if (action == EncodingText && !immutable && QFileInfo::exists(wav)) {
                made = QProcess::execute("chattr", {"+i", wav}) == 0;
                immutable = true;
            }
        });
        OpenWindow();
        TickOnly({0, 1});
        Rip(0);
        if (!made)
            QSKIP("the file system takes no immutable files");
        QProcess::execute("chattr", {"-i", wav});
        QCOMPARE(OutputFiles(), QStringList({"Track01.mp3", "Track011.wav", "Track02.mp3"}));
        const QStringList lines = ReportLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("Track01.cda: The track's WAV file " + wav +
                                     " could not be deleted: "),
                 qPrintable(lines[0]));
        QCOMPARE(reports->Rows().front().outcome, RunOutcome::Warning);
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        QCOMPARE(desktop->calls, QStringList{"Beep"});
    }

    // An image whose data ends inside track 2: the track keeps every sector the image holds,
    // byte for byte (a FLAC output decoded again), the report counts and places exactly the
    // sectors lost, the tracks past the data fail, and each is named with what was lost.
    void cutImage_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<qint64>("binBytes");
        QTest::addColumn<int>("kept"); // of track 2's 150 sectors
        QTest::addColumn<QString>("lostAt");
        QTest::newRow("WAV, at a chunk's start")
            << 1 << "wav" << qint64(176) * kCdSectorBytes << 26 << "0:00.26-0:02.00";
        QTest::newRow("WAV, in a chunk's middle")
            << 1 << "wav" << qint64(189) * kCdSectorBytes << 39 << "0:00.39-0:02.00";
        QTest::newRow("FLAC, before a chunk's last sector")
            << 4 << "flac" << qint64(201) * kCdSectorBytes << 51 << "0:00.51-0:02.00";
        QTest::newRow("FLAC, inside a sector")
            << 4 << "flac" << qint64(220) * kCdSectorBytes + 1000 << 70 << "0:00.70-0:02.00";
    }

    void cutImage() {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(qint64, binBytes);
        QFETCH(int, kept);
        QFETCH(QString, lostAt);
        const std::string bin = cue.substr(0, cue.size() - 4) + ".bin";
        std::filesystem::resize_file(bin, uintmax_t(binBytes));
        OpenWindow();
        TickOnly({0, 1, 2, 11});
        Rip(format);
        QCOMPARE(OutputFiles(), QStringList({"Track01." + extension, "Track02." + extension}));
        QVERIFY(AudioOf(out + "Track01." + extension) == ImageTrack(0));
        QVERIFY(AudioOf(out + "Track02." + extension) ==
                QByteArray::fromStdString(ReadImageSectors(cue, kTrackSectors, kept)));
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        QCOMPARE(reports->reports.size(), std::size_t(1));
        QCOMPARE(ReportLines(),
                 QStringList({QStringLiteral("Track02.cda: %1 sectors could not be read, at %2")
                                  .arg(kTrackSectors - kept)
                                  .arg(lostAt),
                              "Track03.cda: None of the track's 150 sectors could be read",
                              "Track12.cda: The track lies past the end of the disc's data"}));
        // The window's action line ends on how the rip went, not on the last track's step.
        QCOMPARE(frmRipProgress->lblAction->text(), RunReportSummary(reports->Rows()));
        QCOMPARE(RowTop(0), RowColour(RowOutcome::Converted));
        QCOMPARE(RowTop(1), QColor(236, 226, 255));
        QCOMPARE(RowTop(2), RowColour(RowOutcome::Failed));
        QCOMPARE(desktop->calls, QStringList());
    }

    // The disc changes while track 3 is read (the scripted drive swaps it; the image is
    // rewritten in place with another disc): track 3 is not kept, the report names it with the
    // change, the rip ends there and no completion action follows.
    void discChangedDuringTrack_data() {
        QTest::addColumn<bool>("image");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("scripted drive, WAV") << false << 1 << "wav";
        QTest::newRow("image rewritten in place, WAV") << true << 1 << "wav";
        QTest::newRow("image rewritten in place, MP3") << true << 0 << "mp3";
    }

    void discChangedDuringTrack() {
        QFETCH(bool, image);
        QFETCH(int, format);
        QFETCH(QString, extension);
        const std::vector<FakeTrack> other = {{0, true}, {900, true}};
        const int32_t changeAt = 2 * kTrackSectors + 26; // track 3's second chunk
        std::atomic<bool> changed{false};
        std::atomic<int32_t> end{0}; // the sector after the last one asked for
        const auto watch = [&end](int32_t lsn, int count) {
            end = std::max<int32_t>(end, lsn + count);
        };
        if (image) {
            auto drive = std::make_shared<HookedImageDrive>(cue);
            drive->SetReadHook([&, dir = tmp->path().toStdString()](int32_t lsn, int count) {
                watch(lsn, count);
                if (lsn >= changeAt && !changed.exchange(true)) {
                    MakeCdImage(dir, "disc", other, 2000);
                    WriteImageSectors(cue, 0, 2000, 2);
                }
            });
            SetCdDrivesForTesting({drive});
        } else {
            auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
            drive->SetReadHook([&, fake = drive.get()](int32_t lsn, int count) {
                watch(lsn, count);
                if (lsn >= changeAt && !changed.exchange(true))
                    fake->ChangeDisc(MakeToc(other, 2000));
            });
            SetCdDrivesForTesting({drive});
        }
        OpenWindow();
        TickOnly({0, 1, 2, 3});
        Rip(format);
        QVERIFY(changed);
        QCOMPARE(OutputFiles(), QStringList({"Track01." + extension, "Track02." + extension}));
        QVERIFY(end <= 3 * kTrackSectors); // nothing of track 4 was read
        QCOMPARE(ReportLines(),
                 QStringList{"Track03.cda: The list shows 12 tracks (0:24); the drive now holds "
                             "2 tracks (0:26). The disc was changed; press Refresh"});
        QCOMPARE(reports->Rows().front().outcome, RunOutcome::Failed);
        QCOMPARE(RowTop(1), RowColour(RowOutcome::Converted));
        QCOMPARE(RowTop(2), RowColour(RowOutcome::Failed));
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        QCOMPARE(desktop->calls, QStringList());
        SetCdDrivesForTesting({}); // the hooks refer to this function's variables
    }

    // After a stopped rip the rows it did not reach are plain again, also those an earlier rip
    // coloured: only the rows it reached show how they went.
    void rowsNotReachedArePlain() {
        auto drive = std::make_shared<FakeCdDrive>(MakeToc(Tracks(), kTracks * kTrackSectors));
        SetCdDrivesForTesting({drive});
        OpenWindow();
        TickOnly({0, 1, 2, 3});
        Rip(1);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(RowTop(row), RowColour(RowOutcome::Converted));

        std::atomic<bool> stopping{false};
        drive->SetReadHook([&stopping](int32_t lsn, int) {
            if (lsn >= kTrackSectors && !stopping.exchange(true))
                QMetaObject::invokeMethod(frmRipProgress, &TfrmRipProgress::btnStopClick,
                                          Qt::QueuedConnection);
        });
        drive->SetReadDelay(std::chrono::milliseconds(5));
        TickOnly({0, 1, 2});
        Rip(1);
        drive->SetReadHook({});
        QVERIFY(frmRipProgress->Job()->StopRequested());
        QCOMPARE(RowTop(0), RowColour(RowOutcome::Converted));
        for (int row = 2; row < 4; ++row)
            QCOMPARE(RowTop(row), QColor());
    }
};

QTEST_MAIN(TestRipJob)
#include "tst_ripjob.moc"
