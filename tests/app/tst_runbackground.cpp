// The real program under a real X server with a window manager: a conversion sent to the
// background comes back whichever of its windows the window manager brings back (as a task-bar
// click does), with the progress window in front and its Stop button working.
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
const QStringList kSongs = {"song1", "song2", "song3"};

int Field(const QString& text, const QString& name) {
    const QRegularExpression re(QRegularExpression::escape(name) + ":\\s*(-?\\d+)");
    return re.match(text).captured(1).toInt();
}

// The state letter of a process ('T' stopped, 'Z' ended), or 0 when there is none.
char ProcessState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() ? text[end + 2] : 0;
}

} // namespace

class TestRunBackground : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    XSession x;
    QProcess program;
    pid_t frozenGroup = 0;

    QString In() const { return home.filePath("in"); }
    QString Out() const { return home.filePath("out"); }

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

    // Clicks one of the progress window's three buttons (0 Stop, 1 Skip, 2 Background), laid
    // out side by side at its bottom, equally wide. The window manager animates a window coming
    // back: the click waits until it stands still.
    void ClickButton(int index) {
        QString info = x.Run("xwininfo", {"-id", ProgressId()});
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(100);
            const QString now = x.Run("xwininfo", {"-id", ProgressId()});
            if (now == info)
                break;
            info = now;
        }
        const int width = Field(info, "Width");
        const int buttonWidth = width > 350 ? (width - 26) / 3 : 108;
        x.Run("xdotool",
              {"mousemove",
               QString::number(Field(info, "Absolute upper-left X") + 8 +
                               index * (buttonWidth + 5) + buttonWidth / 2),
               QString::number(Field(info, "Absolute upper-left Y") + 166), "click", "1"});
    }

    // Holds the run's encoder, with the tools it started, where it is: however fast this
    // machine encodes, the run is still going while its windows are looked at.
    bool FreezeTool() {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const QString child = x.Run("pgrep", {"-P", QString::number(program.processId())})
                                      .section('\n', 0, 0)
                                      .trimmed();
            const pid_t pid = child.toInt();
            const pid_t group = pid > 0 ? getpgid(pid) : -1;
            if (group > 0 && kill(-group, SIGSTOP) == 0) {
                frozenGroup = group;
                if (QTest::qWaitFor([&] { return ProcessState(pid) == 'T'; }, 2000))
                    return true;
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

private slots:
    void initTestCase() {
        if (const QString tool =
                XSession::MissingTool({"wmctrl", "xwininfo", "xprop", "xdotool", "pgrep", "sox"});
            !tool.isEmpty())
            QSKIP(qPrintable(tool + " is not installed"));
        QVERIFY(home.isValid());
        QVERIFY(QDir().mkpath(In()));
        for (int i = 0; i < kSongs.size(); ++i)
            QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2",
                                               In() + '/' + kSongs[i] + ".wav", "synth", "90",
                                               "pinknoise", "vol", QString::number(0.2 + i * 0.1)}),
                     0);
        QVERIFY(x.Start(home.path()));
    }

    void cleanup() {
        Thaw();
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    void windowBroughtBack_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("main window activated") << true;
        QTest::newRow("progress window activated") << false;
    }
    void windowBroughtBack() {
        QFETCH(bool, mainWindow);
        QDir(Out()).removeRecursively();
        QVERIFY(QDir().mkpath(Out()));
        HandOverList();
        program.setProcessEnvironment(x.ProgramEnvironment(home.path()));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(BuildDir() + "/sonivale", {});
        QVERIFY(program.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!MainId().isEmpty() && Shown(MainId()), kWaitMs);

        // Convert (F4), then Background.
        x.Run("wmctrl", {"-i", "-a", MainId()});
        QTRY_VERIFY_WITH_TIMEOUT(Active(MainId()), kWaitMs);
        x.Run("xdotool", {"key", "F4"});
        x.Run("xdotool", {"keyup", "F4"});
        QVERIFY(FreezeTool());
        QTRY_VERIFY_WITH_TIMEOUT(!ProgressId().isEmpty() && Shown(ProgressId()), kWaitMs);
        const QString mainId = MainId();
        const QString progressId = ProgressId();
        ClickButton(2);
        QTRY_VERIFY_WITH_TIMEOUT(Iconic(progressId) && Iconic(mainId), kWaitMs);

        // One of them brought back as a task-bar click does: both are back, the progress
        // window in front.
        x.Run("wmctrl", {"-i", "-a", mainWindow ? mainId : progressId});
        QTRY_VERIFY_WITH_TIMEOUT(Shown(mainId) && Shown(progressId) && Active(progressId), kWaitMs);

        // Stop ends the run: the window goes, the title is the program's again, the tool is
        // ended and nothing was written.
        ClickButton(0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgressId().isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(WindowId("Sonivale"), mainId, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            x.Run("pgrep", {"-P", QString::number(program.processId())}).trimmed().isEmpty(),
            kWaitMs);
        Thaw();
        QCOMPARE(QDir(Out()).entryList(QDir::Files | QDir::Hidden), QStringList());

        x.Run("wmctrl", {"-i", "-c", mainId});
        QVERIFY(program.waitForFinished(kWaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRunBackground)
#include "tst_runbackground.moc"
