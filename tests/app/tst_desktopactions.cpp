// Every desktop action of the windows through the real desktop layer, with a stand-in opener on
// PATH: each one asks the opener for its target, and when the opener fails or is missing, a box
// names the target and says why. An opener that exits 0, or is still busy after a while, opened.
#include "AppTestSupport.h"
#include "app/About.h"
#include "app/Main.h"
#include "common/DesktopActions.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

constexpr int kWaitMs = 20000;

struct Action {
    const char* name;
    std::function<void()> run;
    std::function<QString()> target; // what the opener is asked for and the box names
};

} // namespace

class TestDesktopActions : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    QTemporaryDir tmp;
    QString file; // a file the list shows
    QString help; // the help page beside the program

    QList<Action> Actions() {
        const QString site = frmAbout->lblHomepage->text();
        const QString version = frmAbout->lblVersion->text();
        return {
            {"web link", [] { frmMain->mOnWebClick(); },
             [=] { return "http://" + site + "/index.php?refer=VeskLarkspire&v=" + version; }},
            {"tell a friend", [] { frmMain->mTellFriendClick(); },
             [] { return QString("mailto:?subject=Take a look at Sonivale: ") + MakerWebAddress; }},
            {"about box link", [] { frmAbout->lblHomepageClick(); },
             [=] { return "http://" + site + "/index.php?refer=VeskAbout&v=" + version; }},
            // Without a file manager on the bus, the opener shows the file's folder.
            {"explore", [] { frmMain->mExploreClick(); }, [this] { return tmp.path(); }},
            {"open output folder",
             [this] { OpenPathOrTell(frmMain, QFileInfo(file).absolutePath()); },
             [this] { return tmp.path(); }},
            {"help", [] { frmMain->mProgHelpClick(); }, [this] { return help; }},
        };
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        program = std::make_unique<ProgramUnderTest>();
        file = tmp.filePath("shown.mp3");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        help = ProgramFolder() + "/Sonivale.html";
        QFile::remove(help);
        QVERIFY(QFile::copy(BuildDir() + "/Sonivale.html", help));
    }

    void cleanupTestCase() {
        program.reset();
        QFile::remove(help);
    }

    void init() {
        FillList({{tmp.path() + "/", "shown.mp3"}});
        frmMain->sg->setCurrentCell(0, colName);
    }

    void failuresAreNamed_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("opener fails") << 3 << "ended with status 3";
        QTest::newRow("opener missing") << -1 << "could not be started";
    }

    void failuresAreNamed() {
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        for (const Action& action : Actions()) {
            OpenerStandIn opener(exitCode);
            MessageBoxRecorder boxes;
            action.run();
            QTRY_COMPARE_WITH_TIMEOUT(int(boxes.boxes.size()), 1, kWaitMs);
            const MessageBoxRequest& box = boxes.boxes[0];
            const QString target = action.target();
            QVERIFY2(box.text.contains('"' + target + '"'),
                     qPrintable(action.name + (": " + box.text)));
            QVERIFY2(box.text.contains(reason), qPrintable(box.text));
            QVERIFY2(box.text.contains("by hand"), qPrintable(box.text));
            QCOMPARE(box.icon, MsgIcon::Error);
            if (exitCode >= 0)
                QCOMPARE(opener.Targets(), QStringList{target});
        }
    }

    // The window goes on while the opener works: the answer comes from the event loop.
    void openerDoesNotBlock() {
        OpenerStandIn opener(3);
        MessageBoxRecorder boxes;
        frmMain->mOnWebClick();
        QVERIFY(boxes.boxes.empty());
        QTRY_COMPARE_WITH_TIMEOUT(int(boxes.boxes.size()), 1, kWaitMs);
    }

    void openedSaysNothing() {
        OpenerStandIn opener(0);
        MessageBoxRecorder boxes;
        bool answered = false;
        TheDesktop().OpenUrl("http://localhost/", [&](const DesktopOutcome& outcome) {
            answered = true;
            QVERIFY(outcome.Opened());
        });
        frmMain->mOnWebClick();
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(opener.Targets().size(), 2, kWaitMs);
        QTest::qWait(200);
        QVERIFY(boxes.boxes.empty());
    }

    // An opener that runs on (a browser started in the foreground) counts as opened.
    void busyOpenerCountsAsOpened() {
        QTemporaryDir bin;
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 30\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", (bin.path() + ":/bin:/usr/bin").toUtf8());
        std::optional<DesktopOutcome> outcome;
        TheDesktop().OpenUrl("http://localhost/", [&](const DesktopOutcome& o) { outcome = o; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), kWaitMs);
        QVERIFY(outcome->Opened());
        qputenv("PATH", path);
    }
};

QTEST_MAIN(TestDesktopActions)
#include "tst_desktopactions.moc"
