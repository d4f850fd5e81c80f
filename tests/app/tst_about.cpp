/*
 * Checks the About box of the running program. One ProgramUnderTest is made for all the slots, so
 * every slot works on the same frmAbout and frmMain. State one slot leaves behind, such as the
 * hint pause, is still there for the next slot.
 */
#include "AppTestSupport.h"
#include "app/About.h"
#include "app/HintPause.h"
#include "app/Main.h"
#include "platform/Desktop.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

class TestAbout : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;

    // Delivers a synthetic event straight to the widget, so hover handlers run without a real
    // pointer.
    static void Send(QWidget* w, QEvent::Type type) {
        QEvent e(type);
        QApplication::sendEvent(w, &e);
    }

private slots:
    void initTestCase() { program = std::make_unique<ProgramUnderTest>(); }
    void cleanupTestCase() { program.reset(); }

    void showsProductFacts() {
        QCOMPARE(frmAbout->windowTitle(), QString("About..."));
        QCOMPARE(frmAbout->lblName->text(), QString("Sonivale"));
        QCOMPARE(frmAbout->lblVersion->text(), QString("2.6"));
        QCOMPARE(frmAbout->lblReleaseDate->text(), QString("May 17, 2014"));
        QVERIFY(!frmAbout->lblHomepage->text().contains("://"));
        QCOMPARE(frmAbout->size(), QSize(342, 296));
        QCOMPARE(frmAbout->imgLngEnglish->toolTip(), QString("Language: English\nVersion: 2.6"));
        QVERIFY(frmAbout->imgLngPolish->toolTip().startsWith(
            "Language: Polish\nVersion: 2.6\nThanks to: "));
    }

    // The site opens with a scheme, else nothing would open; the label and the logo both lead
    // there.
    void linkOpensWebSite_data() {
        QTest::addColumn<bool>("logo");
        QTest::newRow("label") << false;
        QTest::newRow("logo") << true;
    }

    void linkOpensWebSite() {
        QFETCH(bool, logo);
        DesktopRecorder desktop;
        QWidget* target = logo ? static_cast<QWidget*>(frmAbout->imgLogotype)
                               : static_cast<QWidget*>(frmAbout->lblHomepage);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(desktop.calls, QStringList{"OpenUrl http://" + frmAbout->lblHomepage->text() +
                                            "/index.php?refer=VeskAbout&v=2.6"});
    }

    void flagsHoldHintsLonger() {
        // Traced: the pause starts at 5000. Entering French keeps 5000, entering Russian gives
        // 10000, and leaving either one gives 3000 rather than the 5000 set first.
        SetHintHidePause(5000);
        Send(frmAbout->imgLngFrench, QEvent::Enter);
        QCOMPARE(HintHidePause(), 5000);
        Send(frmAbout->imgLngRussian, QEvent::Enter);
        QCOMPARE(HintHidePause(), 10000);
        Send(frmAbout->imgLngRussian, QEvent::Leave);
        QCOMPARE(HintHidePause(), 3000);
        Send(frmAbout->imgLngFrench, QEvent::Leave);
        QCOMPARE(HintHidePause(), 3000);
    }

    void homepageTakesHotColourOnHover() {
        Send(frmAbout->lblHomepage, QEvent::Enter);
        // The hover colour is the Highlight of the main window's status bar palette, not of the
        // box's own palette.
        QCOMPARE(frmAbout->lblHomepage->palette().color(QPalette::WindowText),
                 frmMain->StatusBar->palette().color(QPalette::Highlight));
        Send(frmAbout->lblHomepage, QEvent::Leave);
        QCOMPARE(frmAbout->lblHomepage->palette().color(QPalette::WindowText),
                 frmAbout->palette().color(QPalette::WindowText));
    }

    void okClosesTheBox() {
        // The click is queued because exec blocks. It runs once the dialog's own event loop
        // starts, and makes exec return Accepted.
        QTimer::singleShot(0, frmAbout->btnOK, &QPushButton::click);
        QCOMPARE(frmAbout->exec(), int(QDialog::Accepted));
        QCOMPARE(frmAbout->parentWidget(), static_cast<QWidget*>(frmMain));
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
