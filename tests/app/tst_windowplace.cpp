// The real program under a real X server with a window manager: the main window comes back at
// the place, size and state it was closed in, however often it is started, and a stored place
// beyond the screen is brought onto it. The settings' hand-over values written while the window
// is open survive its closing.
#include "XSession.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kTitle = QStringLiteral("Sonivale");
constexpr int kWaitMs = 30000;

int Field(const QString& text, const QString& name) {
    const QRegularExpression re(QRegularExpression::escape(name) + ":\\s*(-?\\d+)");
    return re.match(text).captured(1).toInt();
}

// Where the window is, as the X server sees it.
struct Place {
    QRect client;
    bool maximised = false;
    QList<int> frame; // left, right, top, bottom
    bool operator==(const Place& o) const { return client == o.client && maximised == o.maximised; }
};

char* toString(const Place& p) {
    return qstrdup(QStringLiteral("(%1,%2 %3x%4%5)")
                       .arg(p.client.x())
                       .arg(p.client.y())
                       .arg(p.client.width())
                       .arg(p.client.height())
                       .arg(p.maximised ? " maximised" : "")
                       .toUtf8());
}

} // namespace

class TestWindowPlace : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    XSession x;
    QProcess program;

    QString RunX(const QString& program, const QStringList& args, int* exitCode = nullptr) {
        return x.Run(program, args, exitCode);
    }

    Place WindowPlace() {
        const QString info = RunX("xwininfo", {"-name", kTitle});
        Place p;
        p.client = QRect(Field(info, "Absolute upper-left X"), Field(info, "Absolute upper-left Y"),
                         Field(info, "Width"), Field(info, "Height"));
        const QString state = RunX("xprop", {"-name", kTitle, "_NET_WM_STATE"});
        p.maximised = state.contains("_NET_WM_STATE_MAXIMIZED_VERT") &&
                      state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
        const QString extents = RunX("xprop", {"-name", kTitle, "_NET_FRAME_EXTENTS"});
        for (const QString& n : extents.section('=', 1).split(',', Qt::SkipEmptyParts))
            p.frame << n.trimmed().toInt();
        return p;
    }

    bool WindowShown() {
        int code = 0;
        const QString info = RunX("xwininfo", {"-name", kTitle}, &code);
        return code == 0 && info.contains("IsViewable") &&
               RunX("xprop", {"-name", kTitle, "_NET_FRAME_EXTENTS"}).contains('=');
    }

    // The place once the window manager has framed the window and it stopped moving.
    Place SettledPlace() {
        Place last = WindowPlace();
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(200);
            const Place now = WindowPlace();
            if (now == last && now.frame.size() == 4)
                return now;
            last = now;
        }
        return last;
    }

    void Start() {
        program.setProcessEnvironment(x.ProgramEnvironment(home.path()));
        program.start(BuildDir() + "/sonivale", {});
        QVERIFY(program.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(WindowShown(), kWaitMs);
    }

    // Closes the window as its close box does, and waits for the program to end.
    void Close() {
        RunX("wmctrl", {"-c", kTitle});
        QVERIFY(program.waitForFinished(kWaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The window as it is now, closed and started five times: each start finds it so.
    void CloseAndRestartFiveTimes() {
        const Place closedAt = SettledPlace();
        Close();
        for (int start = 1; start <= 5; ++start) {
            Start();
            QCOMPARE(SettledPlace(), closedAt);
            Close();
        }
    }

    QString SettingsFile() const { return home.filePath("config/Sonivale/Sonivale.ini"); }

private slots:
    void initTestCase() {
        if (const QString tool = XSession::MissingTool({"wmctrl", "xwininfo", "xprop"});
            !tool.isEmpty())
            QSKIP(qPrintable(tool + " is not installed"));
        QVERIFY(home.isValid());
        QVERIFY(x.Start(home.path()));
    }

    void cleanupTestCase() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    void normalPlaceKeptOverRestarts() {
        Start();
        RunX("wmctrl", {"-r", kTitle, "-e", "0,100,150,700,500"});
        QTRY_VERIFY_WITH_TIMEOUT(WindowPlace().client.size() == QSize(700, 500), kWaitMs);
        CloseAndRestartFiveTimes();
    }

    // Maximised five times over, and the normal place still known behind it.
    void maximisedKeptOverRestarts() {
        Start();
        const Place normal = SettledPlace();
        RunX("wmctrl", {"-r", kTitle, "-b", "add,maximized_vert,maximized_horz"});
        QTRY_VERIFY_WITH_TIMEOUT(WindowPlace().maximised, kWaitMs);
        CloseAndRestartFiveTimes();
        Start();
        RunX("wmctrl", {"-r", kTitle, "-b", "remove,maximized_vert,maximized_horz"});
        QTRY_VERIFY_WITH_TIMEOUT(!WindowPlace().maximised, kWaitMs);
        QCOMPARE(SettledPlace(), normal);
        Close();
    }

    // A place stored on a larger screen: the whole window, frame and title bar, on this one.
    void placeBeyondTheScreenIsBroughtOnIt() {
        {
            IniFile ini(SettingsFile());
            ini.BeginUpdate();
            ini.WriteInteger("General", "PosLeft", 2900);
            ini.WriteInteger("General", "PosTop", -40);
            ini.WriteInteger("General", "SizeWidth", 1900);
            ini.WriteInteger("General", "SizeHeight", 600);
            ini.WriteBool("General", "Maximized", false);
            QVERIFY(ini.EndUpdate());
        }
        Start();
        const Place p = SettledPlace();
        QCOMPARE(p.frame.size(), 4);
        const QRect frame = p.client.adjusted(-p.frame[0], -p.frame[2], p.frame[1], p.frame[3]);
        QVERIFY2(QRect(0, 0, 1280, 800).contains(frame), toString(p));
        Close();
    }

    // The sibling program hands over while the window is open; closing the window keeps it.
    void handOverWrittenMeanwhileIsKept() {
        Start();
        {
            IniFile ini(SettingsFile());
            ini.BeginUpdate();
            ini.WriteString("", "QVConvertFromLarkspire", "1");
            ini.WriteString("", "QVConvertHidden", "1");
            ini.WriteString("", "QVConvertOutputFormat", "FLAC");
            ini.WriteString("", "QVConvertOutputDir", "/music/out");
            ini.WriteString("", "QVConvertListFileName", "/music/list.lst");
            QVERIFY(ini.EndUpdate());
        }
        Close();
        const IniFile after(SettingsFile());
        QCOMPARE(after.ReadString("", "QVConvertFromLarkspire", ""), QString("1"));
        QCOMPARE(after.ReadString("", "QVConvertHidden", ""), QString("1"));
        QCOMPARE(after.ReadString("", "QVConvertOutputFormat", ""), QString("FLAC"));
        QCOMPARE(after.ReadString("", "QVConvertOutputDir", ""), QString("/music/out"));
        QCOMPARE(after.ReadString("", "QVConvertListFileName", ""), QString("/music/list.lst"));
        // Its own values were written too.
        QVERIFY(after.ValueExists("General", "PosLeft"));
        QVERIFY(!after.ReadString("", "ProgramPath", "").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"
