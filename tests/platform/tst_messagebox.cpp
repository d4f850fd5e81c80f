// The real message box: texts from language files and tools show as they are.
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    void textIsPlain() {
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        // ShowMessageBox blocks in the modal box's event loop, so this zero-delay timer runs
        // inside it, records what the box shows and clicks Ok to let the call return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->text();
            format = box->textFormat();
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(!MessageBoxesReplaced());
        QCOMPARE(ShowMessageBox(nullptr, "<b>Fehler</b> &amp;", "Sonivale", MsgIcon::Warning),
                 int(MsgOk));
        // PlainText makes the box show markup and entities such as &amp; literally instead of
        // rendering them.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, "<b>Fehler</b> &amp;");
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
