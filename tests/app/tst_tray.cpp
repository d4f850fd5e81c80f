// The real program under a real X server with a window manager and a tray that comes up after
// the program, as a panel started later at login does: minimised, the main window goes into
// the tray with its icon, a double click on the icon brings it back, and so does the end of
// the tray.
#include "XSession.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWaitMs = 30000;
const QString kTitle = QStringLiteral("Sonivale");

int Field(const QString& text, const QString& name) {
    const QRegularExpression re(QRegularExpression::escape(name) + ":\\s*(-?\\d+)");
    return re.match(text).captured(1).toInt();
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    XSession x;
    QProcess program;
    QProcess tray;

    // The windows of the program's class: the main window, and its tray icon once it has one.
    QStringList ProgramWindows() {
        QStringList ids;
        for (const QString& line : x.Run("xwininfo", {"-root", "-tree"}).split('\n'))
            if (line.contains("(\"sonivale\" \"Sonivale\")"))
                ids << line.trimmed().section(' ', 0, 0);
        return ids;
    }
    QString MainId() {
        for (const QString& line : x.Run("wmctrl", {"-l"}).split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split(' ', Qt::SkipEmptyParts);
            if (f.size() > 3 && f.mid(3).join(' ') == kTitle)
                return f[0];
        }
        return {};
    }
    bool Viewable(const QString& id) {
        return x.Run("xwininfo", {"-id", id}).contains("IsViewable");
    }
    bool Iconic(const QString& id) {
        return x.Run("xprop", {"-id", id, "WM_STATE"}).contains("Iconic");
    }

private slots:
    void initTestCase() {
        if (const QString tool =
                XSession::MissingTool({"wmctrl", "xwininfo", "xprop", "xdotool", "trayer"});
            !tool.isEmpty())
            QSKIP(qPrintable(tool + " is not installed"));
        QVERIFY(home.isValid());
        QVERIFY(x.Start(home.path()));
    }

    void cleanupTestCase() {
        for (QProcess* p : {&program, &tray}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    void minimisedIntoATrayThatCameLater() {
        const QProcessEnvironment env = x.ProgramEnvironment(home.path());
        program.setProcessEnvironment(env);
        program.start(BuildDir() + "/sonivale", {});
        QVERIFY(program.waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!MainId().isEmpty() && Viewable(MainId()), kWaitMs);
        const QString mainId = MainId();
        tray.setProcessEnvironment(env);
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel",
                              "--width", "120", "--height", "24"});
        QVERIFY(tray.waitForStarted(kWaitMs));

        // Minimised before the tray is there, the window is only iconified: try again.
        QString iconId;
        for (int attempt = 0; attempt < 50 && iconId.isEmpty(); ++attempt) {
            x.Run("xdotool", {"windowminimize", mainId});
            QTRY_VERIFY_WITH_TIMEOUT(!Viewable(mainId), kWaitMs);
            if (Iconic(mainId)) {
                x.Run("wmctrl", {"-i", "-a", mainId});
                QTRY_VERIFY_WITH_TIMEOUT(Viewable(mainId), kWaitMs);
                QTest::qWait(200);
                continue;
            }
            // Hidden into the tray: its icon must be there, else nothing brings it back.
            QTRY_VERIFY_WITH_TIMEOUT(ProgramWindows().size() == 2, kWaitMs);
            const QStringList ids = ProgramWindows();
            iconId = ids.at(ids.at(0).toUInt(nullptr, 16) == mainId.toUInt(nullptr, 16) ? 1 : 0);
        }
        QVERIFY(!iconId.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(Viewable(iconId), kWaitMs); // docked
        const QString icon = x.Run("xwininfo", {"-id", iconId});
        x.Run("xdotool",
              {"mousemove",
               QString::number(Field(icon, "Absolute upper-left X") + Field(icon, "Width") / 2),
               QString::number(Field(icon, "Absolute upper-left Y") + Field(icon, "Height") / 2),
               "click", "--repeat", "2", "--delay", "100", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(Viewable(mainId), kWaitMs);

        // In the tray again, and the tray ends: the window comes back.
        x.Run("xdotool", {"windowminimize", mainId});
        QTRY_VERIFY_WITH_TIMEOUT(!Viewable(mainId), kWaitMs);
        QVERIFY(!Iconic(mainId));
        tray.terminate();
        QVERIFY(tray.waitForFinished(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(Viewable(mainId), kWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestTray)
#include "tst_tray.moc"
