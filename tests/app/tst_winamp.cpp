#include "AppTestSupport.h"
#include "FakeMprisPlayer.h"
#include "app/Main.h"
#include "platform/MediaPlayer.h"
#include "platform/MessageBox.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

const QString kTrack = QStringLiteral("/org/sonivale/track/1");

// One tick of the watch timer, waited for until the player's answers are in.
bool Tick() {
    frmMain->TimerWinampTimer();
    return QTest::qWaitFor([] { return !frmMain->Player->Refreshing(); });
}

QString Panel1Text() {
    return frmMain->StatusPanel1->format();
}

int Panel1Bar() {
    return frmMain->StatusPanel1->value();
}

QString Panel2Text() {
    return frmMain->StatusPanel2->text();
}

struct Commands {
    bool play, pause, stop;
    bool operator==(const Commands&) const = default;
};

Commands MenuCommands() {
    return {frmMain->mPlay->isEnabled(), frmMain->mPause->isEnabled(), frmMain->mStop->isEnabled()};
}

Commands TrayCommands() {
    return {frmMain->pTrPlay->isEnabled(), frmMain->pTrPause->isEnabled(),
            frmMain->pTrStop->isEnabled()};
}

void SetCommands(const Commands& c) {
    for (QAction* a : {frmMain->mPlay, frmMain->pTrPlay})
        a->setEnabled(c.play);
    for (QAction* a : {frmMain->mPause, frmMain->pTrPause})
        a->setEnabled(c.pause);
    for (QAction* a : {frmMain->mStop, frmMain->pTrStop})
        a->setEnabled(c.stop);
}

// The player items of the main window by name.
QAction* Item(const QString& name) {
    const QHash<QString, QAction*> items{
        {"mPlay", frmMain->mPlay},         {"mPause", frmMain->mPause},
        {"mStop", frmMain->mStop},         {"pTrPlay", frmMain->pTrPlay},
        {"pTrPause", frmMain->pTrPause},   {"pTrStop", frmMain->pTrStop},
        {"mPlayFile", frmMain->mPlayFile}, {"pPlaySelItem", frmMain->pPlaySelItem},
        {"mPlayNext", frmMain->mPlayNext}, {"mPlayPrevious", frmMain->mPlayPrevious}};
    return items.value(name);
}

// A local x of panel 1 at `percent` of its seek stretch.
QPoint PanelPoint(int percent) {
    const QProgressBar* panel = frmMain->StatusPanel1;
    return {(panel->width() - 100) / 2 + percent, panel->height() / 2};
}

// A file `name` in `folder` holding `text`.
QString MakeFile(const QString& folder, const QString& name, const QByteArray& text) {
    const QString path = folder + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

// An executable file `name` in `folder` holding `text`.
QString MakeScript(const QString& folder, const QString& name, const QByteArray& text) {
    const QString path = MakeFile(folder, name, text);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

// Ends the players on the bus: the real ones the program started outlive it.
void EndPlayersOnBus() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (const QString& name : bus->registeredServiceNames().value())
        if (name.startsWith("org.mpris.MediaPlayer2."))
            if (const uint pid = bus->servicePid(name).value(); pid > 0)
                ::kill(pid_t(pid), SIGTERM);
}

// Whether `program` is found in PATH.
bool Installed(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// VLC refuses to run as root: as root the current row runs again in a child process as "nobody",
// on a bus of its own. True when it did.
bool RanAsNobody() {
    if (::geteuid() != 0)
        return false;
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("SONIVALE_PRIVATE_BUS");
    RunCurrentRowAsNobody();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qputenv("SONIVALE_PRIVATE_BUS", "1");
    return true;
}

// A WAV file of `seconds` of a tone, which every player plays.
QString MakeSong(const QString& folder, int seconds = 60) {
    const QString song = folder + "/01-alpha.wav";
    const int made =
        QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", song, "synth",
                                  QString::number(seconds), "sine", "440", "vol", "0.1"});
    return made == 0 ? song : QString();
}

// A file no player can play, of a kind: "text", "empty", or "cut" (an MP3 cut off inside its
// first frame), named "<kind> file.mp3" in `folder`.
QString MakeUnplayable(const QString& folder, const QString& kind) {
    if (kind == "text")
        return MakeFile(folder, kind + " file.mp3", "These are the notes of the band.\n");
    if (kind == "empty")
        return MakeFile(folder, kind + " file.mp3", {});
    const QString whole = folder + "/whole.mp3";
    QProcess::execute("sh", {"-c",
                             "sox -n -r 44100 -c 2 -t wav - synth 1 sine 440 | lame "
                             "--quiet - \"$0\"",
                             whole});
    QFile mp3(whole);
    if (!mp3.open(QIODevice::ReadOnly))
        return {};
    return MakeFile(folder, kind + " file.mp3", mp3.read(200));
}

QString FileUri(const QString& file) {
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}

// A program that writes each of its arguments, NUL-terminated, into `log`, and then runs on
// for a while as a player does (one that ends at once is told as a failure).
QString MakeArgumentLogger(const QString& folder, const QString& log) {
    return MakeScript(folder, "logargs",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" +
                          log.toUtf8() + ".part\"\nmv \"" + log.toUtf8() + ".part\" \"" +
                          log.toUtf8() + "\"\nexec sleep 8\n");
}

// The lines a fake player process wrote to its log.
QStringList LogLines(const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The fake player program under the name of a player, "fakeplayer", in `folder`; the processes
// started from it, which write "start <pid>" to their log, end with this object.
class FakePlayerProgram {
public:
    FakePlayerProgram(const QString& folder, const QString& log)
        : path_(folder + "/fakeplayer"), log_(log) {
        QFile::link(BuildDir() + "/tests/app/fake_mpris_player", path_);
    }
    ~FakePlayerProgram() {
        for (const pid_t pid : Started()) {
            ::kill(pid, SIGTERM);
            ::kill(pid, SIGCONT); // should it be stalled
        }
    }
    QString Command(const QString& options = {}) const {
        return path_ + " --name fakeplayer --log " + log_ +
               (options.isEmpty() ? "" : " " + options);
    }
    QList<pid_t> Started() const {
        QList<pid_t> pids;
        for (const QString& line : LogLines(log_))
            if (line.startsWith("start "))
                pids << pid_t(line.section(' ', 1, 1).toInt());
        return pids;
    }

private:
    QString path_, log_;
};

// Stops process `pid` as a hung player is, until Wake() or the end of this object.
class Stall {
public:
    explicit Stall(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~Stall() { Wake(); }
    void Wake() {
        if (std::exchange(stalled_, false))
            ::kill(pid_, SIGCONT);
    }
    bool Stalled() const { return stalled_; }

private:
    pid_t pid_;
    bool stalled_ = true;
};

// One file in the list, selected, for Play File.
QString ListOneFile(const QString& folder, const QString& name) {
    QFile f(folder + "/" + name);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    FillList({{folder + "/", name}});
    frmMain->sg->setCurrentCell(0, colName);
    return f.fileName();
}

QStringList LoggedArguments(const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray& a : file.readAll().split('\0'))
        args << QString::fromUtf8(a);
    args.removeLast(); // after the last terminator
    return args;
}

// The fake player (with `options`), started by Play File of "a song.mp3" in `folder`, once it
// is watched playing: its pid, else 0.
pid_t StartWatchedPlayer(const FakePlayerProgram& fake, const QString& folder,
                         const QString& options = {}) {
    ListOneFile(folder, "a song.mp3");
    frmOptions->edWinAmp->setText(fake.Command(options));
    frmMain->mPlayFileClick();
    const bool watched = QTest::qWaitFor([&] {
        return !fake.Started().isEmpty() && Tick() && Panel2Text() == "Playing: a song.mp3";
    });
    return watched ? fake.Started().first() : 0;
}

} // namespace

Q_DECLARE_METATYPE(Commands)

class TestWinamp : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    QTemporaryDir tmp;
    std::vector<std::unique_ptr<FakeMprisPlayer>> players;

    FakeMprisPlayer& AddPlayer(const QString& name) {
        players.push_back(std::make_unique<FakeMprisPlayer>(name));
        return *players.back();
    }

    // `setting` plays a WAV file, and is given a damaged MP3: one box names `program` and a
    // reason that holds `cause` (%1: the damaged file).
    void RealPlayerGivenDamagedFile(const QString& setting, const QString& program,
                                    const QString& cause) {
        QTemporaryDir dir;
        QVERIFY(!MakeSong(dir.path()).isEmpty());
        const QString bad = MakeFile(dir.path(), "bad.mp3", QByteArray(20000, '\0'));
        FillList({{dir.path() + "/", "01-alpha.wav"}, {dir.path() + "/", "bad.mp3"}});
        frmMain->sg->setCurrentCell(0, colName);
        frmOptions->edWinAmp->setText(setting);
        MessageBoxRecorder boxes;
        frmMain->mPlayFileClick();
        const bool playing =
            QTest::qWaitFor([] { return Tick() && Panel2Text().startsWith("Playing: "); }, 30000);
        QVERIFY2(playing, qPrintable(boxes.Texts().join('|')));

        frmMain->mPlayNextClick();

        QTRY_VERIFY_WITH_TIMEOUT(!boxes.boxes.empty(), 15000);
        QTest::qWait(500); // no second box follows
        EndPlayersOnBus();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        const QString text = boxes.Texts()[0];
        const QString head = "The player '" + program + "' could not play the file: ";
        QVERIFY2(text.startsWith(head) && text.contains(QString(cause).replace("%1", bad)),
                 qPrintable(text));
    }

    FakeMprisPlayer& PlayingTrack(qint64 lengthUs) {
        FakeMprisPlayer& p = AddPlayer("fake");
        p.status = "Playing";
        p.artist = QStringList{"Some Band"};
        p.title = "Some Song";
        p.lengthUs = lengthUs;
        p.positionUs = 10'000'000;
        return p;
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        program = std::make_unique<ProgramUnderTest>();
        QVERIFY(frmMain);
        QVERIFY(frmMain->TimerWinamp->isActive()); // watching is on from the start
        frmMain->resize(800, 400);
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        QVERIFY(Tick());
        // The fake players answer from this thread: leave them time on a busy machine.
        frmMain->Player->SetTimeouts(1000, MediaPlayer::kAnswerWaitMs);
    }

    void cleanupTestCase() { program.reset(); }

    // Each test ticks the watch itself.
    void init() {
        frmMain->mWatchWinamp->setChecked(true);
        frmMain->mWatchWinampClick();
        frmMain->TimerWinamp->stop();
        frmOptions->edWinAmp->clear();
        FillList({});
    }

    void cleanup() {
        frmMain->Player->SetTimeouts(1000, MediaPlayer::kAnswerWaitMs);
        frmMain->PlayerNoticeKept = QDeadlineTimer();
        frmMain->PlayerNoticeState.clear();
        players.clear();
        QVERIFY(Tick()); // forget the players of the test
    }

    // Panel 2 shows the state and "artist - title"; the commands follow the state, whatever
    // the title.
    void statePanel_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<Commands>("commands");
        const QStringList band{"Some Band"};
        QTest::newRow("playing") << "Playing" << band << "Some Song"
                                 << ""
                                 << "Playing: Some Band - Some Song" << Commands{false, true, true};
        QTest::newRow("paused") << "Paused" << band << "Some Song"
                                << ""
                                << "Paused: Some Band - Some Song" << Commands{true, true, true};
        QTest::newRow("stopped") << "Stopped" << band << "Some Song"
                                 << ""
                                 << "Stoped: Some Band - Some Song" << Commands{true, true, false};
        QTest::newRow("title only") << "Playing" << QStringList() << "Some Song"
                                    << ""
                                    << "Playing: Some Song" << Commands{false, true, true};
        QTest::newRow("two artists") << "Paused" << QStringList{"A", "B"} << "Duet"
                                     << ""
                                     << "Paused: A, B - Duet" << Commands{true, true, true};
        QTest::newRow("file name when untitled")
            << "Playing" << QStringList() << ""
            << "file:///music/Track%2001.flac"
            << "Playing: Track 01.flac" << Commands{false, true, true};
        QTest::newRow("markup shown as text")
            << "Playing" << QStringList{"<b>Band</b>"} << "<i>Song</i>"
            << ""
            << "Playing: <b>Band</b> - <i>Song</i>" << Commands{false, true, true};
        QTest::newRow("nothing to show") << "Stopped" << QStringList() << ""
                                         << ""
                                         << "" << Commands{true, true, false};
    }

    void statePanel() {
        QFETCH(QString, status);
        QFETCH(QStringList, artist);
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, panel);
        QFETCH(Commands, commands);
        FakeMprisPlayer& p = AddPlayer("fake");
        p.status = status;
        p.artist = artist;
        p.title = title;
        p.url = url;
        SetCommands({!commands.play, !commands.pause, !commands.stop});
        frmMain->StatusPanel2->setText("old");

        QVERIFY(Tick());

        QCOMPARE(Panel2Text(), panel);
        QCOMPARE(frmMain->StatusPanel2->textFormat(), Qt::PlainText);
        QCOMPARE(MenuCommands(), commands);
        QCOMPARE(TrayCommands(), commands);
        QVERIFY(frmMain->StatusPanel1->styleSheet().isEmpty()); // the bar has its border
    }

    // A title wider than panel 2 is cut short with "…", and its hint shows it whole.
    void longTitleIsShortened() {
        FakeMprisPlayer& p = PlayingTrack(200'000'000);
        p.title = QString("A Very Long Song Title ").repeated(10).trimmed();
        QVERIFY(Tick());
        const QString whole = "Playing: Some Band - " + p.title;
        QLabel* panel = frmMain->StatusPanel2;
        QCOMPARE(panel->toolTip(), whole);
        QVERIFY(panel->text().endsWith(QChar(0x2026)));
        QVERIFY(whole.startsWith(panel->text().chopped(1)));
        QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->width());
    }

    // Panel 1 shows "position - length" and the share played.
    void positionPanel_data() {
        QTest::addColumn<qint64>("positionUs");
        QTest::addColumn<qint64>("lengthUs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("trackLength");
        QTest::newRow("65.432 s of 245 s")
            << qint64(65'432'000) << qint64(245'000'000) << "01:05 - 04:05" << 26 << 245;
        QTest::newRow("no length") << qint64(65'432'000) << qint64(-1) << "01:05 - 00:00" << 0 << 0;
        QTest::newRow("length 0") << qint64(3'000'000) << qint64(0) << "00:03 - 00:00" << 0 << 0;
        QTest::newRow("start") << qint64(0) << qint64(200'000'000) << "00:00 - 03:20" << 0 << 200;
        QTest::newRow("end") << qint64(200'000'000) << qint64(200'000'000) << "03:20 - 03:20" << 100
                             << 200;
        QTest::newRow("past the length")
            << qint64(90'000'000) << qint64(60'000'000) << "01:30 - 01:00" << 100 << 60;
        QTest::newRow("over 99 minutes")
            << qint64(6'000'000'000) << qint64(7'200'000'000) << "100:00 - 120:00" << 83 << 7200;
        QTest::newRow("part second of length")
            << qint64(500'000) << qint64(999'999) << "00:00 - 00:00" << 0 << 0;
    }

    void positionPanel() {
        QFETCH(qint64, positionUs);
        QFETCH(qint64, lengthUs);
        QFETCH(QString, text);
        QFETCH(int, bar);
        QFETCH(int, trackLength);
        FakeMprisPlayer& p = AddPlayer("fake");
        p.status = "Playing";
        p.positionUs = positionUs;
        p.lengthUs = lengthUs;
        frmMain->StatusPanel1->setValue(50);

        QVERIFY(Tick());

        QCOMPARE(Panel1Text(), text);
        QCOMPARE(Panel1Bar(), bar);
        QCOMPARE(frmMain->WinampTrackLength, trackLength);
    }

    // Dragging in panel 1 shows the new position and, on release, moves the track there.
    void seekByDragging_data() {
        QTest::addColumn<qint64>("lengthUs");
        QTest::addColumn<bool>("canSeek");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<int>("dragTo"); // percent of the stretch; may lie outside it
        QTest::addColumn<QString>("dragText");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("past the end")
            << qint64(200'000'000) << true << kTrack << 250 << "03:20 - 03:20"
            << QStringList{"SetPosition " + kTrack + " 200000000"};
        QTest::newRow("before the start")
            << qint64(200'000'000) << true << kTrack << -80 << "00:00 - 03:20"
            << QStringList{"SetPosition " + kTrack + " 0"};
        QTest::newRow("a quarter") << qint64(200'000'000) << true << kTrack << 25 << "00:50 - 03:20"
                                   << QStringList{"SetPosition " + kTrack + " 50000000"};
        QTest::newRow("no track id, relative") << qint64(200'000'000) << true << "" << 100
                                               << "03:20 - 03:20" << QStringList{"Seek 190000000"};
        QTest::newRow("unknown length")
            << qint64(-1) << true << kTrack << 250 << "00:10 - 00:00" << QStringList();
        QTest::newRow("cannot seek")
            << qint64(200'000'000) << false << kTrack << 250 << "00:10 - 03:20" << QStringList();
    }

    void seekByDragging() {
        QFETCH(qint64, lengthUs);
        QFETCH(bool, canSeek);
        QFETCH(QString, trackId);
        QFETCH(int, dragTo);
        QFETCH(QString, dragText);
        QFETCH(QStringList, calls);
        FakeMprisPlayer& p = PlayingTrack(lengthUs);
        p.canSeek = canSeek;
        p.trackId = trackId;
        QVERIFY(Tick());

        QProgressBar* panel = frmMain->StatusPanel1;
        QTest::mousePress(panel, Qt::LeftButton, {}, PanelPoint(50));
        QTest::mouseMove(panel, PanelPoint(dragTo));
        QCOMPARE(Panel1Text(), dragText);
        QVERIFY(Tick()); // the watch leaves a dragged position alone
        QCOMPARE(Panel1Text(), dragText);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, PanelPoint(dragTo));

        QVERIFY(!frmMain->SeekDragging);
        // A command sent after the release arrives after anything the release sent.
        frmMain->mStopClick();
        QTRY_COMPARE(p.calls, calls + QStringList{"Stop"});
    }

    // Clicks outside the stretch, or with watching off, do not seek.
    void noSeekOutsideStretchOrUnwatched_data() {
        QTest::addColumn<int>("pressAt");
        QTest::addColumn<bool>("watching");
        QTest::newRow("left of the stretch") << -3 << true;
        QTest::newRow("right of the stretch") << 101 << true;
        QTest::newRow("not watching") << 50 << false;
    }

    void noSeekOutsideStretchOrUnwatched() {
        QFETCH(int, pressAt);
        QFETCH(bool, watching);
        FakeMprisPlayer& p = PlayingTrack(200'000'000);
        QVERIFY(Tick());
        frmMain->mWatchWinamp->setChecked(watching);
        frmMain->mWatchWinampClick();

        QProgressBar* panel = frmMain->StatusPanel1;
        QTest::mousePress(panel, Qt::LeftButton, {}, PanelPoint(pressAt));
        QVERIFY(!frmMain->SeekDragging);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, PanelPoint(pressAt));
        frmMain->mStopClick();
        QTRY_COMPARE(p.calls, QStringList{"Stop"});
    }

    // The Player menu and the tray send their commands to the player.
    void commandsReachThePlayer_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("call");
        QTest::newRow("menu play") << "mPlay"
                                   << "Play";
        QTest::newRow("menu pause") << "mPause"
                                    << "Pause";
        QTest::newRow("menu stop") << "mStop"
                                   << "Stop";
        QTest::newRow("tray play") << "pTrPlay"
                                   << "Play";
        QTest::newRow("tray pause") << "pTrPause"
                                    << "Pause";
        QTest::newRow("tray stop") << "pTrStop"
                                   << "Stop";
    }

    void commandsReachThePlayer() {
        QFETCH(QString, item);
        QFETCH(QString, call);
        FakeMprisPlayer& p = PlayingTrack(200'000'000);
        frmMain->TimerWinamp->start(); // commands do not depend on the watch
        frmMain->mWatchWinamp->setChecked(false);
        frmMain->mWatchWinampClick();
        QAction* action = Item(item);
        QVERIFY(action);
        action->setEnabled(true);
        action->trigger();
        QTRY_COMPARE(p.calls, QStringList{call});
    }

    // The player whose name matches the configured program, else a playing one, else the first.
    void choosesThePlayer_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("betaStatus");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("identity matches the program") << "/usr/bin/alpha"
                                                      << "Playing"
                                                      << "org.mpris.MediaPlayer2.alpha";
        QTest::newRow("desktop entry matches") << "beta"
                                               << "Stopped"
                                               << "org.mpris.MediaPlayer2.beta";
        QTest::newRow("windows path of the program") << "C:\\Program Files\\Alpha\\Alpha.exe"
                                                     << "Playing"
                                                     << "org.mpris.MediaPlayer2.alpha";
        QTest::newRow("no match: the playing one") << "/usr/bin/other"
                                                   << "Playing"
                                                   << "org.mpris.MediaPlayer2.beta";
        QTest::newRow("no program: the playing one") << ""
                                                     << "Playing"
                                                     << "org.mpris.MediaPlayer2.beta";
        QTest::newRow("none playing: the first") << "other"
                                                 << "Paused"
                                                 << "org.mpris.MediaPlayer2.alpha";
    }

    void choosesThePlayer() {
        QFETCH(QString, program);
        QFETCH(QString, betaStatus);
        QFETCH(QString, chosen);
        FakeMprisPlayer& beta = AddPlayer("beta");
        beta.identity = "Beta Music Player";
        beta.desktopEntry = "org.example.Beta";
        beta.status = betaStatus;
        FakeMprisPlayer& alpha = AddPlayer("alpha");
        alpha.identity = "Alpha";
        alpha.desktopEntry = "alpha-player";
        alpha.status = "Stopped";
        frmOptions->edWinAmp->setText(program);

        QVERIFY(Tick());
        QCOMPARE(frmMain->Player->State().service, chosen);

        frmMain->mStopClick();
        FakeMprisPlayer& target = chosen == alpha.Service() ? alpha : beta;
        QTRY_COMPARE(target.calls, QStringList{"Stop"});
        QVERIFY((chosen == alpha.Service() ? beta : alpha).calls.isEmpty());
    }

    // Without a player the panels are empty and the commands do nothing.
    void noPlayer() {
        MessageBoxRecorder boxes;
        frmMain->StatusPanel2->setText("Playing: old");
        frmMain->StatusPanel1->setFormat("00:01 - 00:02");
        frmMain->StatusPanel1->setValue(50);

        QVERIFY(Tick());

        QVERIFY(!frmMain->Player->State().found);
        QCOMPARE(Panel2Text(), QString());
        QCOMPARE(Panel1Text(), QString());
        QCOMPARE(Panel1Bar(), 0);
        QVERIFY(!frmMain->StatusPanel1->styleSheet().isEmpty()); // flat, without the border

        frmMain->mPlayClick();
        frmMain->mPauseClick();
        frmMain->mStopClick();
        QTest::mousePress(frmMain->StatusPanel1, Qt::LeftButton, {}, PanelPoint(50));
        QVERIFY(!frmMain->SeekDragging);
        QTest::mouseRelease(frmMain->StatusPanel1, Qt::LeftButton, {}, PanelPoint(50));
        frmMain->mStop->setEnabled(true);
        frmMain->mPlayerClick();
        QVERIFY(QTest::qWaitFor([] { return !frmMain->Player->Refreshing(); }));
        QVERIFY(!frmMain->mStop->isEnabled());
        QVERIFY(boxes.boxes.empty());
    }

    // A command finds only a player that does not answer: the status bar says so.
    void onlyASilentPlayer() {
        frmMain->Player->SetTimeouts(1000, 1000);
        AddPlayer("stuck").hung = true;
        QVERIFY(Tick());
        QVERIFY(!frmMain->Player->State().found);
        frmMain->mPlayClick();
        QTRY_COMPARE(Panel2Text(), QString("The player did not answer"));
    }

    // Opening the Player menu enables Stop exactly for a player that plays or pauses.
    void playerMenuStop_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("stop");
        QTest::newRow("playing") << "Playing" << true;
        QTest::newRow("paused") << "Paused" << true;
        QTest::newRow("stopped") << "Stopped" << false;
    }

    void playerMenuStop() {
        QFETCH(QString, status);
        QFETCH(bool, stop);
        AddPlayer("fake").status = status;
        frmMain->mWatchWinamp->setChecked(false); // the menu asks the player itself
        frmMain->mWatchWinampClick();
        frmMain->mStop->setEnabled(!stop);
        frmMain->mPlayerClick();
        QTRY_COMPARE(frmMain->mStop->isEnabled(), stop);
    }

    // Switching the watch off stops the timer and empties the panels, also when an answer
    // to the last tick comes in afterwards; switching it on starts the timer again.
    void watchToggle() {
        PlayingTrack(200'000'000);
        QVERIFY(Tick());
        QVERIFY(!Panel2Text().isEmpty());
        frmMain->TimerWinamp->start();

        frmMain->TimerWinampTimer();
        frmMain->mWatchWinamp->trigger(); // off
        QVERIFY(!frmMain->mWatchWinamp->isChecked());
        QVERIFY(!frmMain->TimerWinamp->isActive());
        QVERIFY(QTest::qWaitFor([] { return !frmMain->Player->Refreshing(); }));
        QCOMPARE(Panel2Text(), QString());
        QCOMPARE(Panel1Text(), QString());
        QCOMPARE(Panel1Bar(), 0);
        QVERIFY(!frmMain->StatusPanel1->styleSheet().isEmpty());

        frmMain->mWatchWinamp->trigger(); // on
        QVERIFY(frmMain->TimerWinamp->isActive());
        QCOMPARE(frmMain->TimerWinamp->interval(), 1000);
        QVERIFY(frmMain->StatusPanel1->styleSheet().isEmpty());
    }

    // A player that takes calls and never answers holds up neither the watch nor the commands:
    // the window goes on at once, and the player is passed over once the calls time out.
    void hungPlayer() {
        FakeMprisPlayer& healthy = PlayingTrack(200'000'000);
        FakeMprisPlayer& stuck = AddPlayer("stuck");
        stuck.status = "Playing";
        stuck.hung = true;
        frmOptions->edWinAmp->setText("stuck"); // it would be the one chosen

        frmMain->TimerWinampTimer();
        QVERIFY(frmMain->Player->Refreshing()); // back before the player answered
        frmMain->mPlayClick();
        QVERIFY(frmMain->Player->Refreshing());

        QVERIFY(QTest::qWaitFor([] { return !frmMain->Player->Refreshing(); }));
        QCOMPARE(frmMain->Player->State().service, healthy.Service());
        QCOMPARE(Panel2Text(), QString("Playing: Some Band - Some Song"));
        QTRY_COMPARE(healthy.calls, QStringList{"Play"});

        // Now the player watched does not answer: it is shown greyed with its last state, not
        // as gone, until it answers again.
        healthy.hung = true;
        for (int read = 0; read < 2; ++read) {
            QVERIFY(Tick());
            QVERIFY(frmMain->Player->State().found);
            QCOMPARE(Panel2Text(), QString("Playing: Some Band - Some Song"));
            QVERIFY(frmMain->StatusPanel2->toolTip().endsWith(
                "The player does not answer; this is what it said last."));
            for (QWidget* panel : {static_cast<QWidget*>(frmMain->StatusPanel1),
                                   static_cast<QWidget*>(frmMain->StatusPanel2)}) {
                QVERIFY(!panel->isEnabled());
                QVERIFY(panel->graphicsEffect()); // faded
            }
            QCOMPARE(MenuCommands(), (Commands{false, true, true}));
        }
        healthy.hung = false;
        QVERIFY(Tick());
        for (QWidget* panel : {static_cast<QWidget*>(frmMain->StatusPanel1),
                               static_cast<QWidget*>(frmMain->StatusPanel2)}) {
            QVERIFY(panel->isEnabled());
            QVERIFY(!panel->graphicsEffect());
        }
        QCOMPARE(frmMain->StatusPanel2->toolTip(), QString("Playing: Some Band - Some Song"));
    }

    // Play File hands the file to a running instance that opens files over the bus; else it
    // starts the program and watches the instance it started, even when a newer one of the
    // same player comes up; the commands go to the instance watched.
    void playFileReachesThePlayerSeen_data() {
        QTest::addColumn<bool>("runningOpensFiles");
        QTest::newRow("running instance opens the file") << true;
        QTest::newRow("started instance is watched") << false;
    }

    void playFileReachesThePlayerSeen() {
        QFETCH(bool, runningOpensFiles);
        QTemporaryDir dir;
        const QString log = dir.filePath("player.log");
        FakeMprisPlayer& running = AddPlayer("fakeplayer");
        running.desktopEntry = "fakeplayer";
        running.status = "Paused";
        if (!runningOpensFiles)
            running.uriSchemes.clear();
        QVERIFY(Tick());
        QCOMPARE(frmMain->Player->State().service, running.Service());
        const QString file = ListOneFile(dir.path(), "a song.mp3");
        const FakePlayerProgram fake(dir.path(), log);
        frmOptions->edWinAmp->setText(fake.Command());
        MessageBoxRecorder boxes;

        frmMain->mPlayFileClick();

        if (runningOpensFiles) {
            QTRY_COMPARE(running.calls, QStringList{"OpenUri " + QUrl::fromLocalFile(file).toString(
                                                                     QUrl::FullyEncoded)});
            frmMain->mPauseClick();
            QTRY_COMPARE(running.calls.size(), 2);
            QCOMPARE(running.calls.last(), QString("Pause"));
            QVERIFY(!QFile::exists(log)); // nothing was started
        } else {
            QTRY_VERIFY(!LogLines(log).isEmpty());
            const QString started = LogLines(log).first();
            QCOMPARE(started.section(' ', 2), file);
            const QString service =
                "org.mpris.MediaPlayer2.fakeplayer.instance" + started.section(' ', 1, 1);
            QTRY_VERIFY((Tick(), frmMain->Player->State().service == service));
            FakeMprisPlayer& newer = AddPlayer("fakeplayer.newer");
            newer.status = "Playing";
            QVERIFY(Tick());
            QCOMPARE(frmMain->Player->State().service, service);
            QCOMPARE(Panel2Text(), QString("Playing: a song.mp3"));
            frmMain->mPauseClick();
            QTRY_VERIFY(LogLines(log).contains("Pause"));
            QVERIFY(running.calls.isEmpty());
            QVERIFY(newer.calls.isEmpty());
            // Once the setting names another player, that one is watched.
            FakeMprisPlayer& other = AddPlayer("other");
            frmOptions->edWinAmp->setText("other");
            QVERIFY(Tick());
            QCOMPARE(frmMain->Player->State().service, other.Service());
        }
        QVERIFY(boxes.boxes.empty());
    }

    // A player busy for a second still gets its command, whether it was watched before or is
    // looked for first.
    void busyPlayerGetsTheCommand_data() {
        QTest::addColumn<bool>("seenBefore");
        QTest::newRow("watched") << true;
        QTest::newRow("not yet seen") << false;
    }

    void busyPlayerGetsTheCommand() {
        QFETCH(bool, seenBefore);
        FakeMprisPlayer& p = PlayingTrack(200'000'000);
        if (seenBefore)
            QVERIFY(Tick());
        p.answerDelayMs = 1000;
        frmMain->mPauseClick();
        QTRY_COMPARE_WITH_TIMEOUT(p.calls, QStringList{"Pause"}, 20000);
    }

    // Play File gets the new file playing, also in a player that keeps its pause when it opens a
    // file (mpv); a player that plays already is not told to play again.
    void playFileMakesItPlay_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("openKeepsPause");
        QTest::addColumn<bool>("playSent");
        QTest::newRow("paused, stays paused on open") << "Paused" << true << true;
        QTest::newRow("paused, plays on open") << "Paused" << false << false;
        QTest::newRow("playing") << "Playing" << true << false;
    }

    void playFileMakesItPlay() {
        QFETCH(QString, status);
        QFETCH(bool, openKeepsPause);
        QFETCH(bool, playSent);
        QTemporaryDir dir;
        FakeMprisPlayer& p = AddPlayer("fakeplayer");
        p.status = status;
        p.openKeepsPause = openKeepsPause;
        const QString file = ListOneFile(dir.path(), "new.mp3");
        const FakePlayerProgram fake(dir.path(), dir.filePath("player.log"));
        frmOptions->edWinAmp->setText(fake.Command());

        frmMain->mPlayFileClick();
        frmMain->mStopClick(); // served after Play File, all of it

        const QString open = "OpenUri " + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        QTRY_VERIFY(p.calls.contains("Stop"));
        const QStringList expected =
            playSent ? QStringList{open, "Play", "Stop"} : QStringList{open, "Stop"};
        QCOMPARE(p.calls, expected);
    }

    // A command given while the player is stalled reaches it when it wakes within the wait;
    // one it leaves waiting longer is reported in the status bar, and never reaches it later.
    // Meanwhile the player is shown greyed as it was.
    void commandDuringStall() {
        QTemporaryDir dir;
        const QString log = dir.filePath("player.log");
        const FakePlayerProgram fake(dir.path(), log);
        const pid_t pid = StartWatchedPlayer(fake, dir.path());
        QVERIFY(pid > 0);
        constexpr int kStallMs = 7000;
        constexpr int kSecondCommandMs = 3000; // more than the wait before the wake
        static_assert(kStallMs - kSecondCommandMs < MediaPlayer::kAnswerWaitMs &&
                      kStallMs > MediaPlayer::kAnswerWaitMs);
        QElapsedTimer clock;
        Stall stall(pid);
        clock.start();

        frmMain->mPauseClick();
        QVERIFY(Tick());
        QVERIFY(frmMain->Player->State().found);
        QCOMPARE(Panel2Text(), QString("Playing: a song.mp3"));
        QVERIFY(!frmMain->StatusPanel1->isEnabled());
        QVERIFY(!frmMain->StatusPanel2->isEnabled());
        QCOMPARE(MenuCommands(), (Commands{false, true, true}));
        QTest::qWait(int(kSecondCommandMs - clock.elapsed()));
        frmMain->mStopClick();

        QTRY_COMPARE_WITH_TIMEOUT(Panel2Text(), QString("The player did not answer"), 4000);
        QVERIFY(frmMain->StatusPanel2->isEnabled());
        QTest::qWait(int(kStallMs - clock.elapsed()));
        stall.Wake();
        QTRY_VERIFY(LogLines(log).contains("Stop"));
        QVERIFY(!LogLines(log).contains("Pause"));
        QVERIFY(Tick());
        QVERIFY(frmMain->Player->State().answering);
        QVERIFY(frmMain->StatusPanel1->isEnabled());
    }

    // Play File while the player started is stalled waits for it, and starts no other beside
    // it: the file is opened when it wakes within the wait, else the status bar says so.
    void playFileDuringStall_data() {
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("opened");
        QTest::newRow("wakes within the wait") << 1200 << true;
        QTest::newRow("stalled past the wait") << 2500 << false;
    }

    void playFileDuringStall() {
        QFETCH(int, stallMs);
        QFETCH(bool, opened);
        frmMain->Player->SetTimeouts(1000, 2000);
        QTemporaryDir dir;
        const QString log = dir.filePath("player.log");
        const FakePlayerProgram fake(dir.path(), log);
        const pid_t pid = StartWatchedPlayer(fake, dir.path());
        QVERIFY(pid > 0);
        const QString open =
            "OpenUri " +
            QUrl::fromLocalFile(dir.filePath("a song.mp3")).toString(QUrl::FullyEncoded);
        Stall stall(pid);
        QTimer::singleShot(stallMs, this, [&stall] { stall.Wake(); });

        frmMain->mPlayFileClick();

        if (opened) {
            QTRY_VERIFY(LogLines(log).contains(open));
        } else {
            QTRY_COMPARE(Panel2Text(), QString("The player did not answer"));
            QTRY_VERIFY(!stall.Stalled());
            QTest::qWait(300); // time for anything sent to arrive
            QVERIFY(!LogLines(log).contains(open));
        }
        QCOMPARE(fake.Started(), QList<pid_t>{pid});
    }

    // A word that the player did not answer stays while the player stays as it was, however
    // long, and goes once it answers again, or at once when the user turns to the player again.
    void noticeStaysUntilThePlayerChanges() {
        frmMain->Player->SetTimeouts(1000, 2000);
        QTemporaryDir dir;
        const FakePlayerProgram fake(dir.path(), dir.filePath("player.log"));
        const pid_t pid = StartWatchedPlayer(fake, dir.path());
        QVERIFY(pid > 0);
        const QString next = MakeFile(dir.path(), "next.mp3", "");
        const QString notice = "The player did not answer";
        frmMain->TimerWinamp->start(); // the watch goes on, as in the program
        Stall stall(pid);

        frmMain->PlayInWinamp(next, frmMain);

        QTRY_COMPARE_WITH_TIMEOUT(Panel2Text(), notice, 10000);
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 6000) { // longer than the least time it shows
            QTest::qWait(100);
            QCOMPARE(Panel2Text(), notice);
            QVERIFY(frmMain->StatusPanel2->isEnabled()); // not greyed with the old state
        }
        stall.Wake();
        QTRY_COMPARE(Panel2Text(), QString("Playing: a song.mp3"));
        QVERIFY(frmMain->StatusPanel2->isEnabled());

        Stall again(pid);
        frmMain->mPauseClick();
        QTRY_COMPARE_WITH_TIMEOUT(Panel2Text(), notice, 10000);
        frmMain->mStopClick();
        QCOMPARE(Panel2Text(), QString("Playing: a song.mp3")); // as it was, greyed
        QVERIFY(!frmMain->StatusPanel2->isEnabled());
    }

    // A file given to the running player that the program started, which the player cannot
    // play: a player that ends at once (as mpv does) or drops it (as VLC does) is reported as
    // one started for the file is, with what it printed about it since; one that plays it, or
    // that plays what it was given before, is not reported.
    void handedFileNotPlayed_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("reason"); // %1: the file; empty: no box
        const QString vlc = "avformat demux error: Could not open %1: Invalid argument";
        QTest::newRow("ends, as mpv")
            << "--status-line --quit-on-damaged" << true << "Failed to recognize file format.";
        QTest::newRow("drops it, as VLC") << "" << true << vlc;
        QTest::newRow("drops it after a status line") << "--status-line" << true << vlc;
        QTest::newRow("plays it") << "--status-line --quit-on-damaged" << false << "";
    }

    void handedFileNotPlayed() {
        QFETCH(QString, options);
        QFETCH(bool, damaged);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString log = dir.filePath("player.log");
        const FakePlayerProgram fake(dir.path(), log);
        QVERIFY(StartWatchedPlayer(fake, dir.path(), options) > 0);
        const QString file = MakeFile(dir.path(), "next song.mp3", damaged ? "damaged" : "sound");
        QTest::qWait(300); // its status line is drawn meanwhile
        MessageBoxRecorder boxes;

        frmMain->PlayInWinamp(file, frmMain);

        QTRY_VERIFY(LogLines(log).contains("OpenUri " + FileUri(file)));
        if (reason.isEmpty()) {
            QTest::qWait(MediaPlayer::kDroppedAfterMs + 1000);
            QVERIFY2(boxes.boxes.empty(), qPrintable(boxes.Texts().join('|')));
            QVERIFY(Tick());
            QCOMPARE(Panel2Text(), QString("Playing: next song.mp3"));
        } else {
            QTRY_COMPARE(boxes.Texts(),
                         QStringList{"The player 'fakeplayer' could not play the file: " +
                                     QString(reason).replace("%1", file)});
            QCOMPARE(boxes.boxes[0].parent, static_cast<QWidget*>(frmMain));
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        }
        QCOMPARE(fake.Started().size(), 1);
    }

    // A player the program did not start, given a file it cannot play, is reported when it
    // stops or ends at once: it printed nothing the program could read.
    void otherPlayerDropsTheFile_data() {
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("unanswered"); // it ends before it answers that it opens the file
        QTest::addColumn<QString>("reason");
        QTest::newRow("stops") << false << false << "it stopped at once without saying why";
        QTest::newRow("ends") << true << false << "it ended at once without saying why";
        QTest::newRow("ends before it answers")
            << true << true << "it ended at once without saying why";
    }

    void otherPlayerDropsTheFile() {
        QFETCH(bool, ends);
        QFETCH(bool, unanswered);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        FakeMprisPlayer& p = PlayingTrack(200'000'000);
        p.desktopEntry = "fakeplayer";
        p.leavesUnanswered = unanswered;
        if (ends)
            p.onDamaged = [this](const QString&) {
                QTimer::singleShot(0, this, [this] { players.clear(); });
            };
        const FakePlayerProgram fake(dir.path(), dir.filePath("player.log"));
        frmOptions->edWinAmp->setText(fake.Command());
        const QString file = MakeFile(dir.path(), "bad.mp3", "damaged");
        MessageBoxRecorder boxes;

        frmMain->PlayInWinamp(file, frmMain);

        QTRY_COMPARE(boxes.Texts(),
                     QStringList{"The player 'fakeplayer' could not play the file: " + reason});
        if (!ends) // not told to play it again
            QCOMPARE(p.calls, QStringList{"OpenUri " + FileUri(file)});
        QVERIFY(fake.Started().isEmpty());
        QVERIFY(Panel2Text() != "The player did not answer"); // it did, by leaving
    }

    // The real players, started by the program for a WAV file and then given a damaged MP3
    // from the list: mpv ends, VLC drops it; each is reported with what it said about it.
    void mpvGivenDamagedFile() {
        if (!Installed("mpv"))
            QSKIP("mpv is not installed");
        RealPlayerGivenDamagedFile("mpv --ao=null", "mpv", "Failed to recognize file format.");
    }

    // VLC refuses to run as root: as root this test runs again in a child process as "nobody",
    // on a bus of its own.
    void vlcGivenDamagedFile() {
        if (!Installed("vlc"))
            QSKIP("VLC is not installed");
        if (RanAsNobody())
            return;
        RealPlayerGivenDamagedFile("vlc -I dummy --aout=dummy", "vlc",
                                   "avformat demux error: Could not open %1: Invalid argument");
    }

    // The real players given a file they cannot play: started by the program for it, started by
    // the program and then given it, or started by someone else and then given it. One box
    // tells it every time, in plain words that hold `reason` (%1: the file). VLC started as on a
    // desktop, without its window's plug-in, ends at once on any file, and is told too.
    void realPlayerCannotPlay_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("kind"); // of file: "text", "empty", "cut" or "song"
        QTest::addColumn<QString>("reason");
        const QString mpv = "mpv --ao=null", vlc = "vlc -I dummy --aout=dummy",
                      audacious = "audacious -H";
        const QString stopped = "it stopped at once without saying why";
        const QString vlcCannotOpen = "Could not open %1: Invalid argument";
        const QString audaciousCannotDecode = "The file could not be decoded. It may be invalid, "
                                              "corrupt, or in an unsupported format.";
        for (const QString kind : {"text", "empty", "cut"}) {
            const auto row = [&](const QString& player, const QString& way) {
                return &QTest::addRow("%s %s, %s", qPrintable(player.section(' ', 0, 0)),
                                      qPrintable(way), qPrintable(kind));
            };
            if (kind == "text") // the start is the same whatever the file
                *row(mpv, "started for it")
                    << mpv << "for it" << kind << "Failed to recognize file format.";
            *row(mpv, "then given it")
                << mpv << "then" << kind << "Failed to recognize file format.";
            *row(mpv, "started by someone else")
                << mpv << "other" << kind << "it ended at once without saying why";
            const QString vlcSays = kind == "text"    ? vlcCannotOpen
                                    : kind == "empty" ? "VLC is unable to open the MRL"
                                                      : stopped;
            if (kind == "text")
                *row(vlc, "started for it") << vlc << "for it" << kind << vlcSays;
            *row(vlc, "then given it") << vlc << "then" << kind << vlcSays;
            *row(vlc, "started by someone else") << vlc << "other" << kind << stopped;
            if (kind == "text")
                *row(audacious, "started for it")
                    << audacious << "for it" << kind << audaciousCannotDecode;
            *row(audacious, "then given it")
                << audacious << "then" << kind << audaciousCannotDecode;
            *row(audacious, "started by someone else") << audacious << "other" << kind << stopped;
        }
        QTest::newRow("vlc without its window's plug-in")
            << "vlc --aout=dummy"
            << "for it"
            << "song"
            << "it ended at once without taking the file (main interface error: no suitable "
               "interface module)";
    }

    void realPlayerCannotPlay() {
        QFETCH(QString, setting);
        QFETCH(QString, way);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QStringList words = setting.split(' ');
        const QString program = words.first();
        if (!Installed(program))
            QSKIP("the player is not installed");
        if (program == "vlc" && RanAsNobody())
            return;
        QTemporaryDir dir;
        const QString song = MakeSong(dir.path(), 30);
        QVERIFY(!song.isEmpty());
        const QString file = kind == "song" ? song : MakeUnplayable(dir.path(), kind);
        // The players keep their settings and playlists apart from other rows'.
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", config); });
        QVERIFY(!file.isEmpty());
        frmOptions->edWinAmp->setText(setting);
        QProcess other;
        if (way != "for it") {
            if (way == "other")
                other.start(program, words.mid(1) + QStringList{song});
            else
                frmMain->PlayInWinamp(song, frmMain);
            const bool playing = QTest::qWaitFor(
                [] { return Tick() && Panel2Text().startsWith("Playing: "); }, 30000);
            QVERIFY(playing);
        }
        MessageBoxRecorder boxes;

        frmMain->PlayInWinamp(file, frmMain);

        QTRY_VERIFY_WITH_TIMEOUT(!boxes.boxes.empty(), 20000);
        QTest::qWait(500); // no second box follows
        EndPlayersOnBus();
        other.waitForFinished(5000);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        const QString head = "The player '" + program + "' could not play the file: ";
        const QString text = boxes.Texts()[0];
        QVERIFY2(text.startsWith(head) && text.contains(QString(reason).replace("%1", file)),
                 qPrintable(text));
    }

    // A file or a command given while the player started for a file has not come on the bus
    // yet goes to that player once it is there; no second player is started beside it.
    void playerStartingGetsWhatFollows_data() {
        QTest::addColumn<bool>("file");
        QTest::newRow("next file") << true;
        QTest::newRow("pause") << false;
    }

    void playerStartingGetsWhatFollows() {
        QFETCH(bool, file);
        frmMain->Player->SetTimeouts(1000, 30'000);
        QTemporaryDir dir;
        const QString log = dir.filePath("player.log");
        const FakePlayerProgram fake(dir.path(), log);
        // The fake player, held back before it goes on the bus until "go" exists.
        QVERIFY(QDir(dir.path()).mkdir("slow"));
        const QString go = dir.filePath("go"), spawned = dir.filePath("spawned");
        const QString slow = MakeScript(dir.filePath("slow"), "fakeplayer",
                                        ("#!/bin/sh\necho $$ >> '" + spawned + "'\nwhile [ ! -e '" +
                                         go + "' ]; do sleep 0.05; done\nexec '" +
                                         dir.filePath("fakeplayer") + "' \"$@\"\n")
                                            .toUtf8());
        frmOptions->edWinAmp->setText(slow + " --name fakeplayer --log " + log);
        QStringList files;
        for (const QString name : {"one.mp3", "two.mp3"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            files << f.fileName();
        }
        MessageBoxRecorder boxes;

        frmMain->PlayInWinamp(files[0], frmMain);
        if (file)
            frmMain->PlayInWinamp(files[1], frmMain);
        else
            frmMain->mPauseClick();
        QTRY_VERIFY(QFile::exists(spawned));
        QTest::qWait(300); // time for the second request to be served
        QFile(go).open(QIODevice::WriteOnly);

        const QString expected =
            file ? "OpenUri " + QUrl::fromLocalFile(files[1]).toString(QUrl::FullyEncoded)
                 : QString("Pause");
        QTRY_VERIFY(LogLines(log).contains(expected));
        QCOMPARE(fake.Started().size(), 1);
        QCOMPARE(LogLines(spawned).size(), 1);
        QVERIFY(boxes.boxes.empty());
    }

    // The setting is a program with its arguments, split as a shell would and never run by one.
    void playerWithArguments_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("an option") << "--one-instance" << QStringList{"--one-instance"};
        QTest::newRow("quoted words")
            << "--title \"two words\"" << QStringList{"--title", "two words"};
        QTest::newRow("shell signs are plain text")
            << "; touch pwned $(id) `id` | x"
            << QStringList{";", "touch", "pwned", "$(id)", "`id`", "|", "x"};
    }

    void playerWithArguments() {
        QFETCH(QString, arguments);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString folder = dir.filePath("my player");
        QVERIFY(QDir().mkpath(folder));
        const QString log = dir.filePath("args");
        const QString logger = MakeArgumentLogger(folder, log);
        const QString file = ListOneFile(dir.path(), "song.mp3");
        frmOptions->edWinAmp->setText("\"" + logger + "\" " + arguments);
        MessageBoxRecorder boxes;

        frmMain->mPlayFileClick();

        QTRY_VERIFY(QFile::exists(log));
        QCOMPARE(LoggedArguments(log), expected + QStringList{file});
        QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
        QVERIFY(boxes.boxes.empty());
    }

    // A player that cannot start, or ends at once with an error, is reported with the last line
    // it printed, else with how it ended.
    void playerFailsAtOnce_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("reason");
        QTest::newRow("error printed")
            << QByteArray("#!/bin/sh\necho starting\necho\necho 'cannot open display :7' >&2\n"
                          "echo >&2\nexit 1\n")
            << "cannot open display :7";
        QTest::newRow("hint to the help after the cause (VLC)")
            << QByteArray(
                   "#!/bin/sh\necho \"vlc: unknown option or missing mandatory argument "
                   "\\`--bogus'\" >&2\necho \"Try \\`vlc --help' for more information.\" >&2\n"
                   "exit 1\n")
            << "vlc: unknown option or missing mandatory argument `--bogus'";
        QTest::newRow("closing word after two lines of cause (mpv)")
            << QByteArray("#!/bin/sh\necho 'Error parsing option bogus (option not found)'\n"
                          "echo 'Setting commandline option --bogus=1 failed.'\n"
                          "echo 'Exiting... (Fatal error)'\nexit 1\n")
            << "Error parsing option bogus (option not found) Setting commandline option "
               "--bogus=1 failed.";
        QTest::newRow("cause of four lines, assertions after it")
            << QByteArray(
                   "#!/bin/sh\necho 'Playing x.'\necho\necho 'Not run as root. Sorry.'\n"
                   "echo 'If you need to, you can use'\necho 'a wrapper (make sure it'\n"
                   "echo 'is safe).'\necho\necho '(process:12): GLib-GIO-CRITICAL **: 03:53:15.1: "
                   "g_x: assertion '\"'\"'G_IS_X (c)'\"'\"' failed'\nexit 2\n")
            << "Not run as root. Sorry. If you need to, you can use a wrapper (make sure it is "
               "safe).";
        QTest::newRow("silent failure") << QByteArray("#!/bin/sh\nexit 3\n") << "exit status 3";
        QTest::newRow("killed") << QByteArray("#!/bin/sh\nkill -9 $$\n") << "exit status 137";
        QTest::newRow("no such interpreter") << QByteArray("#!/nonexistent/interpreter\n")
                                             << QString::fromLocal8Bit(std::strerror(ENOENT));
    }

    void playerFailsAtOnce() {
        QFETCH(QByteArray, script);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString program = MakeScript(dir.path(), "badplayer", script);
        ListOneFile(dir.path(), "song.mp3");
        frmOptions->edWinAmp->setText(program + " --ao=null");
        MessageBoxRecorder boxes;

        frmMain->mPlayFileClick();

        QTRY_COMPARE(boxes.Texts(),
                     QStringList{"The player 'badplayer' could not play the file: " + reason});
        QCOMPARE(boxes.boxes[0].parent, static_cast<QWidget*>(frmMain));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
    }

    // What real players printed (Debian 12: VLC 3.0, mpv 0.35, Audacious 4.2), replayed with
    // their exit status: the box names the line that gives the cause, and a player that had
    // begun to play and was then ended is no failure to play the file.
    void realPlayersEnd_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason"); // empty: no box
        QTest::newRow("vlc --nosuch-option")
            << QByteArray("vlc: unknown option or missing mandatory argument `--nosuch-option'\n"
                          "Try `vlc --help' for more information.\n")
            << 1 << "vlc: unknown option or missing mandatory argument `--nosuch-option'";
        QTest::newRow("vlc run as root")
            << QByteArray("VLC is not supposed to be run as root. Sorry.\nIf you need to use "
                          "real-time priorities and/or privileged TCP ports\nyou can use "
                          "vlc-wrapper (make sure it is Set-UID root and\ncannot be run by "
                          "non-trusted users first).\n")
            << 1
            << "VLC is not supposed to be run as root. Sorry. If you need to use real-time "
               "priorities and/or privileged TCP ports you can use vlc-wrapper (make sure it is "
               "Set-UID root and cannot be run by non-trusted users first).";
        QTest::newRow("mpv --nosuch-option")
            << QByteArray("Error parsing option nosuch-option (option not found)\nSetting "
                          "commandline option --nosuch-option= failed.\nExiting... (Fatal "
                          "error)\n")
            << 1
            << "Error parsing option nosuch-option (option not found) Setting commandline "
               "option --nosuch-option= failed.";
        QTest::newRow("mpv with a missing file")
            << QByteArray("[file] Cannot open file '/nonexistent.wav': No such file or "
                          "directory\nFailed to open /nonexistent.wav.\n\nExiting... (Errors "
                          "when loading file)\n")
            << 2
            << "Cannot open file '/nonexistent.wav': No such file or directory Failed "
               "to open /nonexistent.wav.";
        QTest::newRow("audacious --nosuch-option")
            << QByteArray("Unknown option: --nosuch-option\nUsage: audacious [OPTION] ... "
                          "[FILE] ...\n\n  -1, -2, -3, etc.          Select instance to "
                          "run/control\n  -h, --help                Show command-line help\n"
                          "  -v, --version             Show version\n  -H, --headless        "
                          "    Start without a graphical interface\n  -Q, --qt               "
                          "   Run in Qt mode\n\n")
            << 1 << "Unknown option: --nosuch-option";
        // Ended by SIGTERM 2 s after it began to play.
        QTest::newRow("mpv ended while it played")
            << QByteArray(" (+) Audio --aid=1 (pcm_s32le 2ch 44100Hz)\nAO: [null] 44100Hz stereo "
                          "2ch s32\n\r\x1b[KA: 00:00:00 / 00:00:10 (0%)\r\r\x1b[KA: 00:00:00 / "
                          "00:00:10 (1%)\r\r\x1b[KA: 00:00:00 / 00:00:10 (2%)\r\r\x1b[KA: 00:00:00"
                          " / 00:00:10 (3%)\r\n\nExiting... (Quit)\n")
            << 4 << QString();
        QTest::newRow("mpv ended while it opened the file")
            << QByteArray(" (+) Audio --aid=1 (pcm_s32le 2ch 44100Hz)\n\nExiting... (Quit)\n") << 4
            << QString();
        // Started as on a desktop without its window's plug-in, it runs its text interface, which
        // ends at once on the closed input.
        QTest::newRow("vlc without an interface to run")
            << QByteArray("[000055b10a6d4820] main interface error: no suitable interface module\n"
                          "[000055b10a639cd0] main libvlc error: interface \"globalhotkeys,none\" "
                          "initialization failed\n[000055b10a639cd0] main libvlc: Running vlc with "
                          "the default interface. Use 'cvlc' to use vlc without interface.\n"
                          "[000055b10a6d4820] [cli] lua interface: Listening on host "
                          "\"*console\".\nVLC media player 3.0.24 Vetinari\nCommand Line "
                          "Interface initialized. Type `help' for help.\n> Shutting down.\n"
                          "[000055b10a6d4820] [cli] lua interface: Requested shutdown.\n"
                          "[00007f62d8000e50] mjpeg demux error: cannot peek\n")
            << 0
            << "it ended at once without taking the file (main interface error: no suitable "
               "interface module)";
        QTest::newRow("ended well, silent")
            << QByteArray() << 0 << "it ended at once without taking the file";
        // Made up: a cause printed in colour, after a window title and a line ending in CR LF.
        QTest::newRow("terminal control around the cause")
            << QByteArray("\x1b]0;player\x07starting\r\n\r\n"
                          "\x1b[1;31mcannot open display :7\x1b[0m\x1b(B\n")
            << 1 << "cannot open display :7";
    }

    void realPlayersEnd() {
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QFile said(dir.filePath("player.out"));
        QVERIFY(said.open(QIODevice::WriteOnly));
        said.write(output);
        said.close();
        const QString program = MakeScript(dir.path(), "player",
                                           "#!/bin/sh\ncat \"$0.out\"\ntouch \"$0.ended\"\nexit " +
                                               QByteArray::number(status) + "\n");
        ListOneFile(dir.path(), "song.mp3");
        frmOptions->edWinAmp->setText(program);
        MessageBoxRecorder boxes;

        frmMain->mPlayFileClick();

        QTRY_VERIFY(QFile::exists(program + ".ended"));
        if (reason.isEmpty()) {
            // The launcher looks for ended players five times a second.
            QTest::qWait(1000);
            QVERIFY2(boxes.boxes.empty(), qPrintable(boxes.Texts().join('|')));
            return;
        }
        QTRY_COMPARE(boxes.Texts(),
                     QStringList{"The player 'player' could not play the file: " + reason});
    }

    // Play is open whenever the player is absent or not playing: after it is gone, and with
    // the watch off after a pause made in the player.
    void playOpenUnlessPlaying() {
        auto& p = PlayingTrack(200'000'000);
        QVERIFY(Tick());
        QVERIFY(!frmMain->mPlay->isEnabled());
        QVERIFY(!frmMain->pTrPlay->isEnabled());
        players.clear(); // closed
        QVERIFY(Tick());
        QVERIFY(frmMain->mPlay->isEnabled());
        QVERIFY(frmMain->pTrPlay->isEnabled());

        FakeMprisPlayer& again = PlayingTrack(200'000'000);
        QVERIFY(Tick());
        QVERIFY(!frmMain->mPlay->isEnabled());
        frmMain->mWatchWinamp->trigger(); // off
        QVERIFY(frmMain->mPlay->isEnabled());
        QVERIFY(frmMain->pTrPlay->isEnabled());
        frmMain->mPlayerClick(); // the menu opens while it plays
        QTRY_VERIFY(!frmMain->mPlay->isEnabled());
        again.status = "Paused"; // paused in the player
        frmMain->mPlayerClick();
        QTRY_VERIFY(frmMain->mPlay->isEnabled());
        Q_UNUSED(p);
    }

    // The status bar keeps one height whether a player is watched or not.
    void statusBarKeepsItsHeight() {
        QVERIFY(Tick()); // no player: panel 1 is flat
        const int flat = frmMain->StatusBar->sizeHint().height();
        PlayingTrack(200'000'000);
        QVERIFY(Tick()); // panel 1 has its border
        QVERIFY(frmMain->StatusPanel1->styleSheet().isEmpty());
        QCOMPARE(frmMain->StatusBar->sizeHint().height(), flat);
        players.clear();
        QVERIFY(Tick());
        QCOMPARE(frmMain->StatusBar->sizeHint().height(), flat);
    }

    // The browse button starts where programs live unless a player is named.
    void browseStartsWithPrograms_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("folder");
        QTest::newRow("design default") << "C:\\Program Files\\Winamp\\Winamp.exe"
                                        << "/usr/bin";
        QTest::newRow("a player with arguments") << "sh -c x"
                                                 << "";
    }

    void browseStartsWithPrograms() {
        QFETCH(QString, setting);
        QFETCH(QString, folder);
        if (folder.isEmpty())
            folder = QFileInfo(QStandardPaths::findExecutable("sh")).absolutePath();
        frmOptions->edWinAmp->setText(setting);
        ModalCloser closer;
        frmOptions->btnWinAmpBrowseClick();
        QFileDialog* dialog = frmOptions->OpenDialog;
        QCOMPARE(closer.shown, QList<QDialog*>{dialog});
        QCOMPARE(dialog->directory().absolutePath(), folder);
        QCOMPARE(dialog->nameFilters(), QStringList{"Programs (*)"});
        QCOMPARE(frmOptions->edWinAmp->text(), setting); // closed without a choice
    }

    // It lists folders and programs, not other files.
    void browseListsPrograms() {
        QTemporaryDir dir;
        const QString player = MakeScript(dir.path(), "player", "#!/bin/sh\n");
        QFile notes(dir.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        frmOptions->edWinAmp->setText(player);
        QFileDialog* dialog = frmOptions->OpenDialog;
        QStringList listed;
        int polls = 0;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&] {
            const auto* view = dialog->findChild<QAbstractItemView*>("treeView");
            if (!dialog->isVisible() || !view)
                return;
            const QAbstractItemModel* model = view->model();
            const QModelIndex root = view->rootIndex();
            if (model->rowCount(root) < 2 && ++polls < 200) // the folder is read in the background
                return;
            for (int row = 0; row < model->rowCount(root); ++row)
                listed << model->index(row, 0, root).data().toString();
            dialog->reject();
        });
        poll.start();
        frmOptions->btnWinAmpBrowseClick();
        listed.sort();
        QCOMPARE(listed, (QStringList{"player", "sub"}));
    }

    // Play File with a missing file or a missing program, and the arguments the program gets.
    void playFileErrors_data() {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("browsed");
        QTest::newRow("missing file") << false << "logger" << 0 << "File '%1' Not Found" << false;
        QTest::newRow("missing program, no")
            << true << "/nonexistent/player" << int(MsgNo)
            << "Winamp not found. Adjust the way to WinAmp now?" << false;
        QTest::newRow("empty program, yes")
            << true << "" << int(MsgYes) << "Winamp not found. Adjust the way to WinAmp now?"
            << true;
        QTest::newRow("design default program")
            << true << "C:\\Program Files\\Winamp\\Winamp.exe" << int(MsgNo)
            << "Winamp not found. Adjust the way to WinAmp now?" << false;
    }

    void playFileErrors() {
        QFETCH(bool, fileExists);
        QFETCH(QString, program);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(bool, browsed);
        QTemporaryDir dir;
        const QString log = dir.filePath("args");
        const QString logger = MakeArgumentLogger(dir.path(), log);
        const QString file = dir.filePath("song.mp3");
        if (fileExists) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        frmOptions->edWinAmp->setText(program == "logger" ? logger : program);
        FillList({{dir.path() + "/", "song.mp3"}});
        MessageBoxRecorder boxes;
        boxes.answers = {answer};
        ModalCloser closer;

        frmMain->mPlayFileClick();

        QCOMPARE(boxes.Texts(), QStringList{fileExists ? box : box.arg(file)});
        QCOMPARE(boxes.boxes[0].parent, static_cast<QWidget*>(frmMain));
        if (fileExists) {
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
            QCOMPARE(boxes.boxes[0].buttons, MsgYes | MsgNo);
        } else {
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        }
        QCOMPARE(closer.shown.contains(static_cast<QDialog*>(frmOptions->OpenDialog)), browsed);
        QTest::qWait(100);
        QVERIFY(!QFile::exists(log));
    }

    // The program gets the file's path as its one argument, however the path is spelled.
    void playFileArguments_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("select");
        QTest::addColumn<int>("played");  // -1: nothing
        QTest::addColumn<bool>("byName"); // the program named without a folder, found in PATH
        const QString odd = "blank 'single' \"double\" $HOME `x`;|&";
        QTest::newRow("play file") << odd << "a $1 \"b\".mp3"
                                   << "mPlayFile" << 1 << 1 << false;
        QTest::newRow("pop-up item") << "plain"
                                     << "x.ogg"
                                     << "pPlaySelItem" << 0 << 0 << false;
        QTest::newRow("next") << odd << "n.mp3"
                              << "mPlayNext" << 0 << 1 << true;
        QTest::newRow("previous") << odd << "p.mp3"
                                  << "mPlayPrevious" << 2 << 1 << false;
        QTest::newRow("next on the last row") << "plain"
                                              << "l.mp3"
                                              << "mPlayNext" << 2 << -1 << false;
        QTest::newRow("previous on the first row") << "plain"
                                                   << "f.mp3"
                                                   << "mPlayPrevious" << 0 << -1 << false;
    }

    void playFileArguments() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(int, select);
        QFETCH(int, played);
        QFETCH(bool, byName);
        QTemporaryDir dir;
        const QString log = dir.filePath("args");
        const QString logger = MakeArgumentLogger(dir.path(), log);
        const QString music = dir.filePath(folder) + "/";
        QVERIFY(QDir().mkpath(music));
        const QStringList names{"0-" + name, "1-" + name, "2-" + name};
        QList<ListRow> rows;
        for (const QString& n : names) {
            QFile f(music + n);
            QVERIFY(f.open(QIODevice::WriteOnly));
            rows.append({music, n});
        }
        FillList(rows);
        frmMain->sg->setCurrentCell(select, colName);
        const QByteArray path = qgetenv("PATH");
        if (byName)
            qputenv("PATH", dir.path().toUtf8() + ":" + path);
        frmOptions->edWinAmp->setText(byName ? QString("logargs") : logger);
        MessageBoxRecorder boxes;

        QAction* action = Item(command);
        QVERIFY(action);
        action->trigger();
        qputenv("PATH", path);

        QVERIFY(boxes.boxes.empty());
        if (played < 0) {
            QTest::qWait(100);
            QVERIFY(!QFile::exists(log));
            return;
        }
        QTRY_VERIFY(QFile::exists(log));
        QCOMPARE(LoggedArguments(log), QStringList{music + names[played]});
    }
};

int main(int argc, char** argv) {
    RunOnPrivateBus(argc, argv);
    QApplication app(argc, argv);
    TestWinamp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_winamp.moc"
