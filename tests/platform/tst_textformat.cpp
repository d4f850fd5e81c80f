/*
 * Checks FormatText, which fills a translation's printf-style placeholders with the given values.
 * It uses the default text instead when the translation's placeholders do not fit the values. Each
 * row gives a translation, its values and the expected result against the default "File '%s' not
 * found".
 */
#include "platform/TextFormat.h"

#include <QtTest>

class TestTextFormat : public QObject {
    Q_OBJECT
private slots:
    void formats_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");
        const QString def = "File '%s' not found";
        QTest::newRow("translated")
            << "Fichier '%s' introuvable" << QVariantList{"/a b"} << "Fichier '/a b' introuvable";
        // Two %s for one value does not fit, so the default is formatted instead, giving "File
        // '/x' not found".
        QTest::newRow("too many placeholders falls back")
            << "Datei %s %s" << QVariantList{"/x"} << "File '/x' not found";
        QTest::newRow("number where text expected falls back")
            << "Datei %d" << QVariantList{"/x"} << "File '/x' not found";
        QTest::newRow("percent sign") << "100%% of %s" << QVariantList{"x"} << "100% of x";
        QTest::newRow("unknown placeholder falls back")
            << "%n%s" << QVariantList{"/x"} << "File '/x' not found";
        QTest::newRow("number") << "%d files" << QVariantList{3} << "3 files";
    }
    void formats() {
        QFETCH(QString, text);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        QCOMPARE(FormatText(text, "File '%s' not found", args), expected);
    }
};

QTEST_GUILESS_MAIN(TestTextFormat)
#include "tst_textformat.moc"
