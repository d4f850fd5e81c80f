// The extraction on its worker thread: signals in the window's thread, Stop and Skip, the run's
// progress in the title.

#include "FakeCdDrive.h"
#include "app/Main.h"
#include "cd/RipCDWorker.h"
#include "convert/Progress.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

namespace {
// Reads bytes 40 to 43 of the 44-byte WAV header, the data size as a little-endian 32-bit value.
// The zeroed buffer makes a missing or short file give 0. The top byte is widened first so the
// shift does not go into int's sign bit.
uint32_t DataSizeOf(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    unsigned char header[44] = {};
    in.read(reinterpret_cast<char*>(header), 44);
    return header[40] | header[41] << 8 | header[42] << 16 | uint32_t(header[43]) << 24;
}
} // namespace

// One temporary folder serves all the tests for their WAV files.
class TestRipWorker : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void interruptions_data() {
        QTest::addColumn<bool>("skip");
        QTest::newRow("stop") << false;
        QTest::newRow("skip") << true;
    }
    // Pressed while a chunk is being read, Stop (or Skip) ends the extraction after that chunk
    // at the latest; the window's events run all along.
    void interruptions() {
        QFETCH(bool, skip);
        // The 5 ms delay per read keeps the run slow enough for the request to arrive while a
        // chunk is being read.
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 100000));
        fake->SetReadDelay(std::chrono::milliseconds(5));
        TRipExtraction extraction;
        QStringList log;
        connect(&extraction, &TRipExtraction::logLine, [&](const QString& l) { log << l; });
        bool requested = false;
        size_t readsAtRequest = 0;
        // The request is made once, at the first file bar update, and the reads done so far are
        // counted at that moment.
        connect(&extraction, &TRipExtraction::fileBarChanged, [&](int) {
            if (requested)
                return;
            requested = true;
            readsAtRequest = fake->Reads().size();
            skip ? extraction.RequestSkip() : extraction.RequestStop();
        });
        const QString wav = dir.filePath("stopped.wav");
        // Run works on the calling thread, so the signal handler above runs between chunks. 26 ×
        // 400 = 10400 sectors.
        const RipResult result = extraction.Run(std::make_unique<CdHandle>(fake), 0, 26 * 400, wav);
        QCOMPARE(int(result.outcome), int(RipResult::Interrupted));
        // At most the chunk in progress is read after the request.
        QVERIFY(fake->Reads().size() <= readsAtRequest + 1);
        QCOMPARE(extraction.StopRequested(), !skip);
        QCOMPARE(extraction.SkipRequested(), skip);
        // The sectors actually written are those asked for minus those left. The header's data
        // size and the file size (44 bytes plus the data) must both match them.
        const int read = 26 * 400 - result.sectorsLeft;
        QCOMPARE(DataSizeOf(wav), uint32_t(read) * kCdSectorBytes);
        QCOMPARE(QFileInfo(wav).size(), 44 + qint64(read) * kCdSectorBytes);
        QCOMPARE(log.first(), QString("Beginning to rip 10400 sectors starting at sector 0"));
        // The stop line is the second to last one; the last line comes after it.
        QCOMPARE(log.at(log.size() - 2), QString("Ripping stopped at %1").arg(result.sectorsLeft));
        QVERIFY(!extraction.Running());
        QVERIFY(fake->Releases() >= 1); // the drive is closed at the end
    }

    // The display every fifth chunk: file bar, output size, and the run's units, total bar and
    // title as the conversion shows them.
    void progressOfTheRun() {
        ProgramUnderTest program;
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 100000));
        // The run adds its progress to these globals, so they are reset first; 200 units stand for
        // the whole conversion.
        TotalUnits = 200;
        DoneUnits = 0;
        PhasePercent = 0;
        TRipExtraction extraction;
        QSignalSpy file(&extraction, &TRipExtraction::fileBarChanged);
        QSignalSpy size(&extraction, &TRipExtraction::outputSizeChanged);
        QSignalSpy total(&extraction, &TRipExtraction::totalBarChanged);
        QSignalSpy done(&extraction, &TRipExtraction::finished);
        // 26 × 12 = 312 sectors make 12 chunks. The display updates at chunks 0, 5 and 10: 0, 5/12
        // → 41 and 10/12 → 83 percent. 41 and 83 of 200 units give the totals 20 and 41.
        extraction.Start(std::make_unique<CdHandle>(fake), 0, 26 * 12, dir.filePath("run.wav"));
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().at(0).toInt(), int(RipResult::Complete));
        QList<int> bars, totals;
        for (const auto& args : file)
            bars << args.at(0).toInt();
        for (const auto& args : total)
            totals << args.at(0).toInt();
        QCOMPARE(bars, (QList<int>{0, 41, 83}));
        QCOMPARE(totals, (QList<int>{0, 20, 41}));
        QCOMPARE(size.last().at(0).toString(), QString("0.64 MB"));
        // The last update comes at chunk 10, so the globals stay at 83 although the run completes.
        QCOMPARE(DoneUnits, 83);
        QCOMPARE(PhasePercent, 83);
        // The main window's title shows the total percent of the run.
        QCOMPARE(frmMain->windowTitle(), QString("41% Complete - Sonivale"));
    }

    void failureReachesTheWindow() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 1000));
        TRipExtraction extraction;
        QSignalSpy done(&extraction, &TRipExtraction::finished);
        // The folder does not exist, so creating the file fails. The failure text names the path
        // and no file is left behind.
        const QString wav = dir.filePath("missing folder/x.wav");
        extraction.Start(std::make_unique<CdHandle>(fake), 0, 100, wav);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().at(0).toInt(), int(RipResult::Failed));
        QVERIFY(done.first().at(1).toString().contains(wav));
        QVERIFY(!QFile::exists(wav));

        // A null drive handle is reported through finished as a failure, like any other.
        extraction.Start(nullptr, 0, 100, dir.filePath("y.wav")); // no drive
        QVERIFY(done.wait(10000));
        QCOMPARE(done.last().at(0).toInt(), int(RipResult::Failed));
    }

    // A window closed while its extraction runs stops it and waits for it.
    void destroyedWhileRunning() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 100000));
        fake->SetReadDelay(std::chrono::milliseconds(5));
        {
            // Leaving the scope destroys the extraction while it reads, so its destructor has to
            // stop the run and wait for it.
            TRipExtraction extraction;
            extraction.Start(std::make_unique<CdHandle>(fake), 0, 26 * 1000,
                             dir.filePath("closed.wav"));
            QTRY_VERIFY(!fake->Reads().empty());
        }
        // Far fewer than the 1000 chunks were read, and the header's data size still matches the
        // chunks read, 26 sectors each.
        QVERIFY(fake->Reads().size() < 1000);
        QCOMPARE(DataSizeOf(dir.filePath("closed.wav")),
                 uint32_t(fake->Reads().size()) * 26 * kCdSectorBytes);
    }
};

QTEST_MAIN(TestRipWorker)
#include "tst_ripworker.moc"
