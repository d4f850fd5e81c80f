// The completion action "Shutdown computer" of the real main window through the real desktop
// layer, with a stand-in for the system's power service (logind) on a private bus that this test
// takes for the system bus: the settings and the list are saved before the service is asked, the
// windows go on answering while it takes its time, and the program closes only once the
// power-off was accepted; otherwise it stays open and says whether the service was missing,
// refused, or did not answer.
#include "AppTestSupport.h"
#include "app/Main.h"
#include "common/JobOptions.h"
#include "common/Shared.h"
#include "convert/Progress.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int kWaitMs = 20000;
const QString kService = QStringLiteral("org.freedesktop.login1");

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The power service's manager object. It logs each request with what the program's settings
// file and list held at that moment, and accepts it, refuses it as the real one does when the
// user may not power off without a password, or never answers.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    enum class Answer { Accept, Refuse, Never };

    struct Call {
        QString member;
        QByteArray settings, list; // the files' contents when the call came
    };

    void Expect(Answer answer, const QString& settingsFile, const QString& listFile) {
        QMutexLocker lock(&mutex_);
        answer_ = answer;
        settingsFile_ = settingsFile;
        listFile_ = listFile;
    }
    QList<Call> Calls() {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

public slots:
    void PowerOff(bool interactive) { Take("PowerOff", interactive); }
    void Reboot(bool interactive) { Take("Reboot", interactive); }

private:
    void Take(const QString& member, bool interactive) {
        QMutexLocker lock(&mutex_);
        calls_.push_back({member + (interactive ? " interactive" : ""), Contents(settingsFile_),
                          Contents(listFile_)});
        switch (answer_) {
        case Answer::Accept:
            break;
        case Answer::Refuse:
            sendErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                QStringLiteral("Interactive authentication required."));
            break;
        case Answer::Never:
            setDelayedReply(true);
            unanswered_ << message();
            break;
        }
    }

    QMutex mutex_;
    Answer answer_ = Answer::Accept;
    QString settingsFile_, listFile_;
    QList<Call> calls_;
    QList<QDBusMessage> unanswered_;
};

// Notes a close of the main window, and how many requests the power service had had by then,
// and keeps the window open for the next test.
class CloseCatcher : public QObject {
public:
    explicit CloseCatcher(FakeLogind& logind) : logind_(logind) {
        frmMain->installEventFilter(this);
    }
    ~CloseCatcher() override { frmMain->removeEventFilter(this); }
    bool closed = false;
    qsizetype callsWhenClosed = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close)
            return false;
        closed = true;
        callsWhenClosed = logind_.Calls().size();
        e->ignore();
        return true;
    }

private:
    FakeLogind& logind_;
};

} // namespace

class TestPowerOff : public QObject {
    Q_OBJECT

    QProcess bus;
    QString address;
    QThread logindThread;
    FakeLogind* logind = nullptr; // lives in logindThread
    QDBusConnection logindBus{QString()};
    std::unique_ptr<ProgramUnderTest> program;
    int format = 0; // the output format chosen last, a new one for each test

private slots:
    void initTestCase() {
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QVERIFY(bus.waitForStarted(kWaitMs));
        QVERIFY(bus.waitForReadyRead(kWaitMs));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        // Read by the program's first use of the system bus, which comes after this.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

        logindThread.start();
        logind = new FakeLogind;
        logind->moveToThread(&logindThread);
        logindBus = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
        QVERIFY(logindBus.isConnected());
        QVERIFY(logindBus.registerObject(QStringLiteral("/org/freedesktop/login1"), logind,
                                         QDBusConnection::ExportAllSlots));
        program = std::make_unique<ProgramUnderTest>();
    }

    void cleanupTestCase() {
        program.reset();
        logindBus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QMetaObject::invokeMethod(logind, &QObject::deleteLater);
        logindThread.quit();
        logindThread.wait();
        bus.terminate();
        bus.waitForFinished();
    }

    void shutdown_data() {
        QTest::addColumn<bool>("serviceThere");
        QTest::addColumn<int>("answer");  // FakeLogind::Answer
        QTest::addColumn<QString>("box"); // empty: none, and the program closes
        const QString stays = "Sonivale stays open: the computer could not be shut down (%1).";
        QTest::newRow("no power service") << false << int(FakeLogind::Answer::Accept)
                                          << stays.arg("its power service, logind, is not running");
        QTest::newRow("refused")
            << true << int(FakeLogind::Answer::Refuse)
            << stays.arg("its power service, logind, refused: Interactive authentication required");
        QTest::newRow("never answers")
            << true << int(FakeLogind::Answer::Never)
            << stays.arg("its power service, logind, did not answer within 10 seconds");
        QTest::newRow("accepted") << true << int(FakeLogind::Answer::Accept) << QString();
    }
    void shutdown() {
        QFETCH(bool, serviceThere);
        QFETCH(int, answer);
        QFETCH(QString, box);
        // What the save must hold: a list row and an output format of this test alone.
        const QString settingsFile = SettingsReg->FileName();
        const QString listFile = DataFolder + "SonivaleRecent.lst";
        QFile::remove(settingsFile);
        QFile::remove(listFile);
        const QString song = QStringLiteral("%1 song.mp3").arg(QTest::currentDataTag());
        FillList({{"/music/", song}});
        format = format % 10 + 1;
        frmMain->cbFormatSel->setCurrentIndex(format);
        const QByteArray formatLine = "OutFormat=" + QByteArray::number(format);
        logind->Expect(FakeLogind::Answer(answer), settingsFile, listFile);
        const qsizetype callsBefore = logind->Calls().size();
        if (serviceThere)
            QVERIFY(logindBus.registerService(kService));
        MessageBoxRecorder boxes;
        CloseCatcher close(*logind);

        // The event loop must keep turning while the service is asked: a timer measures it.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, this,
                [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticker.start();
        QElapsedTimer clock;
        clock.start();
        RunCompletion(caShutdown, *frmMain, false, [] {});
        // Saved already, and the answer is still to come: the call did not wait for it.
        QVERIFY(Contents(settingsFile).contains(formatLine));
        QVERIFY(Contents(listFile).contains(song.toUtf8()));
        QVERIFY(!close.closed && boxes.boxes.empty());
        QTRY_VERIFY_WITH_TIMEOUT(close.closed || !boxes.boxes.empty(), kWaitMs);
        const qint64 answeredAfter = clock.elapsed();
        longestGap = std::max(longestGap, sinceTick.elapsed());
        ticker.stop();
        if (serviceThere)
            QVERIFY(logindBus.unregisterService(kService));

        QVERIFY2(answeredAfter <= 11000, qPrintable(QString::number(answeredAfter)));
        // A window that waited on the call would have stood still for as long as it lasted.
        QVERIFY2(longestGap < 2000, qPrintable(QString::number(longestGap)));
        const QList<FakeLogind::Call> calls = logind->Calls().mid(callsBefore);
        QCOMPARE(calls.size(), serviceThere ? 1 : 0);
        if (serviceThere) {
            QCOMPARE(calls[0].member, QStringLiteral("PowerOff"));
            QVERIFY(calls[0].settings.contains(formatLine));
            QVERIFY(calls[0].list.contains(song.toUtf8()));
        }
        QCOMPARE(close.closed, box.isEmpty());
        if (close.closed) // once the power-off was accepted, not before
            QCOMPARE(close.callsWhenClosed, callsBefore + 1);
        QCOMPARE(boxes.Texts(), box.isEmpty() ? QStringList() : QStringList{box});
        if (!box.isEmpty()) {
            QCOMPARE(boxes.boxes[0].parent, static_cast<QWidget*>(frmMain));
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
        }
    }
};

QTEST_MAIN(TestPowerOff)
#include "tst_poweroff.moc"
