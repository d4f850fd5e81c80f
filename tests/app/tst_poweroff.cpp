// The completion action "Shutdown computer" through the real desktop layer, with a stand-in for
// the system's power service (logind) on a private bus that this test takes for the system bus:
// the program closes only once the power-off was accepted; a refusal, or no power service at
// all, leaves it open and says why.
#include "common/JobOptions.h"
#include "convert/ConversionHost.h"
#include "convert/Progress.h"
#include "platform/MessageBox.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <QtTest>

namespace {

constexpr int kWaitMs = 20000;
const QString kService = QStringLiteral("org.freedesktop.login1");

// The power service's manager object: it logs each request and accepts or refuses it as the
// real one does when the user may not power off without a password.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    bool refuse = false;

    QStringList Calls() {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

public slots:
    void PowerOff(bool interactive) { Take("PowerOff", interactive); }
    void Reboot(bool interactive) { Take("Reboot", interactive); }

private:
    void Take(const QString& member, bool interactive) {
        {
            QMutexLocker lock(&mutex_);
            calls_ << member + (interactive ? " interactive" : "");
        }
        if (refuse)
            sendErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
                QStringLiteral("Interactive authentication required."));
    }

    QMutex mutex_;
    QStringList calls_;
};

// The window whose run ended: it only notes whether it was closed, and what the power service
// had been asked by then.
class Host : public QWidget, public ConversionHost {
public:
    explicit Host(FakeLogind& logind) : logind_(logind) {}
    QStringList callsWhenClosed;
    bool closed = false;

    QWidget* HostWindow() override { return this; }
    bool IsRowTicked(int) const override { return false; }
    void ColourRow(int, RowOutcome) override {}
    void ScrollToRow(int) override {}
    int TopRow() const override { return 0; }
    void SetTopRow(int) override {}
    void RemoveConvertedRows(const QList<int>&) override {}
    void SetListLocked(bool) override {}
    void ShowTitle(const QString&) override {}
    QString FitText(const QString& text, int) override { return text; }
    bool MinimizeHost() override { return false; }
    void RestoreHost() override {}
    void OutputFolderMade() override {}
    void RunEnded() override {}
    bool CloseHost() override {
        closed = true;
        callsWhenClosed = logind_.Calls();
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
    }

    void cleanupTestCase() {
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
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("box"); // empty: none, and the program closes
        QTest::newRow("no power service") << false << false
                                          << "Sonivale stays open: the computer could not be shut "
                                             "down (its power service, logind, cannot be reached).";
        QTest::newRow("refused") << true << true
                                 << "Sonivale stays open: the computer could not be shut down "
                                    "(Interactive authentication required).";
        QTest::newRow("accepted") << true << false << QString();
    }
    void shutdown() {
        QFETCH(bool, serviceThere);
        QFETCH(bool, refuse);
        QFETCH(QString, box);
        logind->refuse = refuse;
        const QStringList before = logind->Calls();
        if (serviceThere)
            QVERIFY(logindBus.registerService(kService));
        MessageBoxRecorder boxes;
        Host host(*logind);

        RunCompletion(caShutdown, host, false, [] {});

        if (serviceThere)
            QVERIFY(logindBus.unregisterService(kService));
        const QStringList asked = logind->Calls().mid(before.size());
        QCOMPARE(asked, serviceThere ? QStringList{"PowerOff"} : QStringList());
        QCOMPARE(host.closed, box.isEmpty());
        if (host.closed) // closed once the power-off was accepted, not before
            QCOMPARE(host.callsWhenClosed.mid(before.size()), QStringList{"PowerOff"});
        QCOMPARE(boxes.Texts(), box.isEmpty() ? QStringList() : QStringList{box});
        if (!box.isEmpty()) {
            QCOMPARE(boxes.boxes[0].parent, static_cast<QWidget*>(&host));
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
        }
    }
};

QTEST_MAIN(TestPowerOff)
#include "tst_poweroff.moc"
