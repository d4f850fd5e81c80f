// The inputs kept for the fuzz targets of the parsers (tests/data/fuzz/fuzz_<parser>/: seeds,
// and inputs that once made a parser fault), read by their parsers of ParserTable.h, so that the
// sanitizer build goes over them at every run.

#include "ParserTable.h"

#include <QtTest>

#include <filesystem>

class TestFuzzCases : public QObject {
    Q_OBJECT

private slots:
    void keptInputs_data();
    void keptInputs();
};

void TestFuzzCases::keptInputs_data() {
    QTest::addColumn<QString>("parser");
    QTest::addColumn<QString>("file");
    const std::filesystem::path kept =
        std::filesystem::path(qgetenv("SONIVALE_SOURCE_DIR").toStdString()) / "tests/data/fuzz";
    for (const ParserEntry& entry : kParsers) {
        const std::filesystem::path dir = kept / ("fuzz_" + std::string(entry.name));
        if (!std::filesystem::is_directory(dir))
            continue;
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            const QString name = QString::fromStdString(file.path().filename().string());
            QTest::newRow(qPrintable(QString::fromUtf8(entry.name) + "/" + name))
                << QString::fromUtf8(entry.name) << QString::fromStdString(file.path().string());
        }
    }
}

// Each parser returns on each, whatever it makes of it.
void TestFuzzCases::keptInputs() {
    QFETCH(QString, parser);
    QFETCH(QString, file);
    const ParserEntry* entry = FindParser(parser.toStdString());
    QVERIFY(entry != nullptr);
    entry->read(file.toStdString());
}

QTEST_GUILESS_MAIN(TestFuzzCases)
#include "tst_fuzzcases.moc"
