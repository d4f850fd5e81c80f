// The real program under a real X server with a window manager: a conversion sent to the
// background comes back whichever of its windows the window manager brings back (as a task-bar
// click does), with the progress window in front and its Stop button working. With a tray, the
// main window goes into it, and the tray icon brings the run back; a run that ends there brings
// the main window back.
#include "XSession.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 30000;
const QString kProgressTitle = QStringLiteral("Converting...");
const QString kRipTitle = QStringLiteral("Rip AudioCD");
const QString kRipProgressTitle = QStringLiteral("Ripping...");
const QStringList kSongs = {"song1", "song2", "song3"};

int Field(const QString& text, const QString& name) {
    const QRegularExpression re(QRegularExpression::escape(name) + ":\\s*(-?\\d+)");
    return re.match(text).captured(1).toInt();
}

} // namespace

class TestRunBackground : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    XSession x;
    QProcess program;
    QProcess tray;
    pid_t frozenGroup = 0;
    pid_t frozenTool = 0; // stays named after the thaw, so that its end can be waited for
    // The outputs finished before the tool was frozen (on a busy machine the first file's tool
    // can end before it is caught): a stopped run keeps them, and leaves nothing else.
    QString finishedBeforeFreeze;

    QString In() const { return home.filePath("in"); }
    QString Out() const { return home.filePath("out"); }
    QString Disc() const { return home.filePath("disc/disc.cue"); }

    // The window of that title, or of a title ending in it, as the window manager lists it.
    QString WindowId(const QString& title, bool ending = false) {
        for (const QString& line : x.Run("wmctrl", {"-l"}).split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split(' ', Qt::SkipEmptyParts);
            const QString name = f.mid(3).join(' ');
            if (f.size() > 3 && (ending ? name.endsWith(title) : name == title))
                return f[0];
        }
        return {};
    }
    QString MainId() { return WindowId(QStringLiteral("Sonivale"), true); }
    QString ProgressId() { return WindowId(kProgressTitle); }

    bool Iconic(const QString& id) {
        return x.Run("xprop", {"-id", id, "WM_STATE"}).contains("Iconic");
    }
    bool Viewable(const QString& id) {
        return x.Run("xwininfo", {"-id", id}).contains("IsViewable");
    }
    // In the tray: unmapped, not merely minimised.
    bool InTray(const QString& id) { return !Viewable(id) && !Iconic(id); }

    // The program's tray icon: its window that is shown but not managed by the window manager.
    QString TrayIconId() {
        QList<uint> managed;
        for (const QString& line : x.Run("wmctrl", {"-l"}).split('\n', Qt::SkipEmptyParts))
            managed << line.section(' ', 0, 0).toUInt(nullptr, 16);
        for (const QString& line : x.Run("xwininfo", {"-root", "-tree"}).split('\n')) {
            if (!line.contains("(\"sonivale\" \"Sonivale\")"))
                continue;
            const QString id = line.trimmed().section(' ', 0, 0);
            if (!managed.contains(id.toUInt(nullptr, 16)) && Viewable(id))
                return id;
        }
        return {};
    }
    // Clicks the tray icon `count` times with `button` (1 left, 3 right).
    void ClickTrayIcon(int button, int count) {
        const QString icon = x.Run("xwininfo", {"-id", TrayIconId()});
        x.Run("xdotool",
              {"mousemove",
               QString::number(Field(icon, "Absolute upper-left X") + Field(icon, "Width") / 2),
               QString::number(Field(icon, "Absolute upper-left Y") + Field(icon, "Height") / 2),
               "click", "--repeat", QString::number(count), "--delay", "100",
               QString::number(button)});
    }
    void Key(const QString& key) {
        x.Run("xdotool", {"key", key});
        x.Run("xdotool", {"keyup", key});
    }
    // Mapped, in the normal state and not hidden.
    bool Shown(const QString& id) {
        return x.Run("xwininfo", {"-id", id}).contains("IsViewable") &&
               x.Run("xprop", {"-id", id, "WM_STATE"}).contains("Normal") &&
               !x.Run("xprop", {"-id", id, "_NET_WM_STATE"}).contains("HIDDEN");
    }
    bool Active(const QString& id) {
        const QString root = x.Run("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
        return root.section('#', 1).trimmed().toUInt(nullptr, 16) == id.toUInt(nullptr, 16);
    }

    // The place of a window once it stands still: the window manager animates a window coming
    // back.
    QString SettledPlace(const QString& id) {
        QString info = x.Run("xwininfo", {"-id", id});
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(100);
            const QString now = x.Run("xwininfo", {"-id", id});
            if (now == info)
                break;
            info = now;
        }
        return info;
    }

    // Clicks one of the progress window's three buttons (0 Stop, 1 Skip, 2 Background), laid
    // out side by side at its bottom, equally wide.
    void ClickButton(int index) {
        const QString info = SettledPlace(ProgressId());
        const int width = Field(info, "Width");
        const int buttonWidth = width > 350 ? (width - 26) / 3 : 108;
        x.Run("xdotool",
              {"mousemove",
               QString::number(Field(info, "Absolute upper-left X") + 8 +
                               index * (buttonWidth + 5) + buttonWidth / 2),
               QString::number(Field(info, "Absolute upper-left Y") + 166), "click", "1"});
    }
    // The same in the rip job's window, where they share its width below the log.
    void ClickRipButton(int index) {
        const QString info = SettledPlace(WindowId(kRipProgressTitle));
        x.Run("xdotool",
              {"mousemove",
               QString::number(Field(info, "Absolute upper-left X") +
                               Field(info, "Width") * (2 * index + 1) / 6),
               QString::number(Field(info, "Absolute upper-left Y") + Field(info, "Height") - 22),
               "click", "1"});
    }

    // The output folder's files, hidden ones too, named in one line.
    QString OutputFiles() const {
        return QDir(Out()).entryList(QDir::Files | QDir::Hidden).join(", ");
    }

    // Holds the run's encoder, with the tools it started, where it is: however fast this
    // machine encodes, the run is still going while its windows are looked at.
    bool FreezeTool() {
        for (int attempt = 0; attempt < 200; ++attempt) {
            // Only a tool of this test's program, which starts each in a session of its own:
            // a Plugins tool another test runs may share the test runner's process group.
            const pid_t pid = x.Run("pgrep", {"-n", "-P", QString::number(program.processId()),
                                              "-f", '^' + BuildDir() + "/Plugins/"})
                                  .trimmed()
                                  .toInt();
            const pid_t group = pid > 0 ? getpgid(pid) : -1;
            if (group == pid && group != getpgrp() && kill(-group, SIGSTOP) == 0) {
                frozenGroup = frozenTool = group;
                if (QTest::qWaitFor([&] { return ProcessState(pid) == 'T'; }, 2000)) {
                    finishedBeforeFreeze = QDir(Out()).entryList(QDir::Files).join(", ");
                    return true;
                }
                Thaw();
            }
            QTest::qWait(20);
        }
        return false;
    }
    void Thaw() {
        if (frozenGroup > 0)
            kill(-frozenGroup, SIGCONT);
        frozenGroup = 0;
    }

    // The hand-over of the sibling program, shown: the list of the three WAVs, OGG and the
    // output folder, nothing started.
    void HandOverList() {
        const QString data = home.filePath("data/Quillfern/");
        QVERIFY(QDir().mkpath(data));
        QFile list(data + "convertlist.lst");
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text =
            "8,4\r\ncw 0,20\r\ncw 1,170\r\n0,0,#\r\n1,0,File Name\r\n2,0,File Folder\r\n";
        for (int row = 1; row <= kSongs.size(); ++row)
            text += QStringLiteral("0,%1,%1.\r\n1,%1,%2.wav\r\n2,%1,%3/\r\n")
                        .arg(row)
                        .arg(kSongs[row - 1], In())
                        .toUtf8();
        list.write(text);
        list.close();
        IniFile ini(home.filePath("config/Sonivale/Sonivale.ini"));
        ini.BeginUpdate();
        ini.WriteString("", "QVConvertFromLarkspire", "1");
        ini.WriteString("", "QVConvertHidden", "0");
        ini.WriteString("", "QVConvertOutputFormat", "OGG");
        ini.WriteString("", "QVConvertOutputDir", Out());
        ini.WriteString("", "QVConvertListFileName", "");
        QVERIFY(ini.EndUpdate());
    }

    // The program started, its main window shown and active.
    void StartProgram(const QProcessEnvironment& env) {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(BuildDir() + "/sonivale", {});
        QVERIFY(program.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!MainId().isEmpty() && Shown(MainId()), kWaitMs);
        x.Run("wmctrl", {"-i", "-a", MainId()});
        QTRY_VERIFY_WITH_TIMEOUT(Active(MainId()), kWaitMs);
    }

    // The program with the hand-over list, a run started (F4) and held at its first tool.
    void StartRun() {
        QDir(Out()).removeRecursively();
        QVERIFY(QDir().mkpath(Out()));
        HandOverList();
        StartProgram(x.ProgramEnvironment(home.path()));
        Key("F4");
        QVERIFY(FreezeTool());
        QTRY_VERIFY_WITH_TIMEOUT(!ProgressId().isEmpty() && Shown(ProgressId()), kWaitMs);
    }

    // A tray that is there before the program, as a desktop's panel is.
    void StartTray() {
        tray.setProcessEnvironment(x.ProgramEnvironment(home.path()));
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel",
                              "--width", "120", "--height", "24"});
        QVERIFY(tray.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(x.Run("xwininfo", {"-root", "-tree"}).contains("\"trayer\""),
                                 kWaitMs);
    }

    // Background with a tray: the main window goes into it, the progress window is minimised.
    void SendToTray(const QString& mainId, const QString& progressId) {
        ClickButton(2);
        QTRY_VERIFY_WITH_TIMEOUT(Iconic(progressId) && InTray(mainId), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!TrayIconId().isEmpty(), kWaitMs);
    }

private slots:
    void initTestCase() {
        if (const QString tool = XSession::MissingTool(
                {"wmctrl", "xwininfo", "xprop", "xdotool", "pgrep", "sox", "trayer"});
            !tool.isEmpty())
            QSKIP(qPrintable(tool + " is not installed"));
        QVERIFY(home.isValid());
        QVERIFY(QDir().mkpath(In()));
        for (int i = 0; i < kSongs.size(); ++i)
            QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2",
                                               In() + '/' + kSongs[i] + ".wav", "synth", "90",
                                               "pinknoise", "vol", QString::number(0.2 + i * 0.1)}),
                     0);
        // A disc image of three tracks of 40 s.
        QVERIFY(QDir().mkpath(home.filePath("disc")));
        QCOMPARE(QProcess::execute("sox", {"-n", "-t", "raw", "-r", "44100", "-c", "2", "-b", "16",
                                           "-e", "signed", "-L", home.filePath("disc/disc.bin"),
                                           "synth", "120", "pinknoise", "vol", "0.3"}),
                 0);
        QFile cue(Disc());
        QVERIFY(cue.open(QIODevice::WriteOnly));
        cue.write("FILE \"disc.bin\" BINARY\n"
                  "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                  "  TRACK 02 AUDIO\n    INDEX 01 00:40:00\n"
                  "  TRACK 03 AUDIO\n    INDEX 01 01:20:00\n");
        cue.close();
        QVERIFY(x.Start(home.path()));
    }

    void cleanup() {
        Thaw();
        for (QProcess* p : {&program, &tray}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    void windowBroughtBack_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("main window activated") << true;
        QTest::newRow("progress window activated") << false;
    }
    void windowBroughtBack() {
        QFETCH(bool, mainWindow);
        StartRun();
        const QString mainId = MainId();
        const QString progressId = ProgressId();
        ClickButton(2);
        QTRY_VERIFY_WITH_TIMEOUT(Iconic(progressId) && Iconic(mainId), kWaitMs);

        // One of them brought back as a task-bar click does: both are back, the progress
        // window in front.
        x.Run("wmctrl", {"-i", "-a", mainWindow ? mainId : progressId});
        QTRY_VERIFY_WITH_TIMEOUT(Shown(mainId) && Shown(progressId) && Active(progressId), kWaitMs);

        // Stop ends the run: the window goes, the title is the program's again, the tool is
        // ended (still frozen, at the end of its grace) and what it left has gone with it.
        ClickButton(0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgressId().isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(WindowId("Sonivale"), mainId, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState(frozenTool) == 0, kWaitMs);
        QCOMPARE(OutputFiles(), finishedBeforeFreeze);
        Thaw();

        x.Run("wmctrl", {"-i", "-c", mainId});
        QVERIFY(program.waitForFinished(kWaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // In the tray, the run comes back by a click, a double click or the tray menu's first item
    // ("Show Sonivale"), or by its progress window activated from the task bar, at once and after
    // a while: both windows, the progress window in front; its Stop then leaves the main window
    // on screen.
    void trayBringsRunBack_data() {
        QTest::addColumn<int>("button"); // 0: the progress window activated instead
        QTest::addColumn<int>("clicks");
        QTest::newRow("click") << 1 << 1;
        QTest::newRow("double click") << 1 << 2;
        QTest::newRow("menu") << 3 << 1;
        QTest::newRow("progress window activated") << 0 << 0;
    }
    void trayBringsRunBack() {
        QFETCH(int, button);
        QFETCH(int, clicks);
        StartTray();
        StartRun();
        const QString mainId = MainId();
        const QString progressId = ProgressId();
        for (int round = 0; round < 2; ++round) {
            SendToTray(mainId, progressId);
            QTest::qWait(round * 3000);
            if (button == 0)
                x.Run("wmctrl", {"-i", "-a", progressId});
            else
                ClickTrayIcon(button, clicks);
            if (button == 3) {
                QTest::qWait(300); // the menu opens under the pointer, its first item default
                Key("Down");
                Key("Return");
            }
            QTRY_VERIFY_WITH_TIMEOUT(Shown(mainId) && Shown(progressId) && Active(progressId),
                                     kWaitMs);
        }

        ClickButton(0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgressId().isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(WindowId("Sonivale") == mainId && Shown(mainId), kWaitMs);
        Thaw();
        // The tool, thawed, ends as on Stop (or is killed first, when the thaw comes after its
        // grace): once it has gone, nothing of it is left.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState(frozenTool) == 0, kWaitMs);
        QCOMPARE(OutputFiles(), finishedBeforeFreeze);
    }

    // A run that ends while the program is in the tray brings the main window back.
    void runEndsInTheTray() {
        StartTray();
        StartRun();
        const QString mainId = MainId();
        const QString progressId = ProgressId();
        SendToTray(mainId, progressId);
        QTest::qWait(3000); // the user turns to other work
        Thaw();
        QTRY_VERIFY_WITH_TIMEOUT(ProgressId().isEmpty(), 3 * kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(WindowId("Sonivale") == mainId && Shown(mainId), kWaitMs);
        QCOMPARE(QDir(Out()).entryList(QDir::Files),
                 QStringList({"song1.ogg", "song2.ogg", "song3.ogg"}));
    }

    // The main window minimised into the tray during a run, then Background pressed or not: the
    // run that ends there brings the main window back, on screen and active.
    void minimisedIntoTrayDuringRun_data() {
        QTest::addColumn<bool>("background");
        QTest::newRow("minimised, then Background") << true;
        QTest::newRow("minimised") << false;
    }
    void minimisedIntoTrayDuringRun() {
        QFETCH(bool, background);
        StartTray();
        StartRun();
        const QString mainId = MainId();
        const QString progressId = ProgressId();
        x.Run("xdotool", {"windowminimize", mainId});
        QTRY_VERIFY_WITH_TIMEOUT(InTray(mainId), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!TrayIconId().isEmpty(), kWaitMs);
        if (background) {
            if (!Shown(progressId)) // the window manager took it along
                x.Run("wmctrl", {"-i", "-a", progressId});
            QTRY_VERIFY_WITH_TIMEOUT(Shown(progressId), kWaitMs);
            ClickButton(2);
            QTRY_VERIFY_WITH_TIMEOUT(Iconic(progressId), kWaitMs);
            QVERIFY(InTray(mainId));
        }
        QTest::qWait(1000); // the user turns to other work
        Thaw();
        QTRY_VERIFY_WITH_TIMEOUT(ProgressId().isEmpty(), 3 * kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(WindowId("Sonivale") == mainId && Shown(mainId) && Active(mainId),
                                 kWaitMs);
        QCOMPARE(QDir(Out()).entryList(QDir::Files),
                 QStringList({"song1.ogg", "song2.ogg", "song3.ogg"}));
    }

    // A rip job goes into the tray the same way: a click brings back the main window, the rip
    // window and the job's window in front; a job that ends there brings back the other two.
    void ripInTheTray() {
        QDir(Out()).removeRecursively();
        QVERIFY(QDir().mkpath(Out()));
        IniFile ini(home.filePath("config/Sonivale/Sonivale.ini"));
        ini.BeginUpdate();
        ini.WriteString("", "QVConvertFromLarkspire", "0");
        ini.WriteString("RipCD", "OutFormat", "3"); // OGG
        ini.WriteString("RipCD", "OutDir", Out());
        QVERIFY(ini.EndUpdate());
        StartTray();
        QProcessEnvironment env = x.ProgramEnvironment(home.path());
        env.insert("SONIVALE_CD_IMAGES", Disc());
        StartProgram(env);
        const QString mainId = MainId();
        Key("ctrl+r");
        QTRY_VERIFY_WITH_TIMEOUT(!WindowId(kRipTitle).isEmpty() && Active(WindowId(kRipTitle)),
                                 kWaitMs);
        const QString ripId = WindowId(kRipTitle);
        // Rip CD: the second button back from the first control.
        Key("shift+Tab");
        Key("shift+Tab");
        Key("space");
        QVERIFY(FreezeTool());
        QTRY_VERIFY_WITH_TIMEOUT(!WindowId(kRipProgressTitle).isEmpty(), kWaitMs);
        const QString jobId = WindowId(kRipProgressTitle);

        ClickRipButton(2);
        QTRY_VERIFY_WITH_TIMEOUT(Iconic(jobId) && Iconic(ripId) && InTray(mainId), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!TrayIconId().isEmpty(), kWaitMs);
        ClickTrayIcon(1, 1);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(mainId) && Shown(ripId) && Shown(jobId) && Active(jobId),
                                 kWaitMs);

        ClickRipButton(2);
        QTRY_VERIFY_WITH_TIMEOUT(Iconic(jobId) && Iconic(ripId) && InTray(mainId), kWaitMs);
        QTest::qWait(3000);
        Thaw();
        QTRY_VERIFY_WITH_TIMEOUT(WindowId(kRipProgressTitle).isEmpty(), 3 * kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(mainId) && Shown(ripId), kWaitMs);
        QCOMPARE(QDir(Out()).entryList(QDir::Files),
                 QStringList({"Track01.ogg", "Track02.ogg", "Track03.ogg"}));
    }
};

QTEST_GUILESS_MAIN(TestRunBackground)
#include "tst_runbackground.moc"
