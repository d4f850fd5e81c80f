// Extraction of audio sectors into WAV files, from images and from the fake drive.

#include "FakeCdDrive.h"
#include "cd/RipCDExtract.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace {

// Records what the extraction tells its window; can interrupt after a number of chunks.
struct Recorder : RipListener {
    // Log lines in the order the extraction sent them.
    std::vector<RipLogLine> lines;
    std::vector<std::pair<int, int>> progress; // file percent, chunks begun
    int interruptAfter = -1;                   // chunks
    int polls = 0;

    void Log(const RipLogLine& line) override { lines.push_back(line); }
    void Progress(int filePercent, int chunksBegun) override {
        progress.emplace_back(filePercent, chunksBegun);
    }
    // Returns true only on the call whose count equals interruptAfter. Polls count from 1, so the
    // default -1 never matches and the rip is never stopped. With interruptAfter 3, the third poll
    // stops it.
    bool Interrupted() override { return ++polls == interruptAfter; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& line : lines)
            texts.push_back(RipLogText(line));
        return texts;
    }
    int Count(RipLogLine::Kind kind) const {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [kind](const RipLogLine& l) { return l.kind == kind; }));
    }
};

// Reads the whole file as bytes, in binary mode so no newline is translated.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the little-endian 32-bit value at the offset. Each char goes through uint8_t first, so
// bytes of 0x80 and above are not sign-extended. For example, the bytes 44 AC 00 00 give 44100.
uint32_t Le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// A file that a WAV reader takes: header fields consistent with the data that follows.
void CheckWav(const std::string& wav, uint32_t dataBytes) {
    // The 44-byte header plus the data, with nothing more.
    QCOMPARE(wav.size(), size_t(kWavHeaderBytes) + dataBytes);
    QCOMPARE(wav.substr(0, 4), std::string("RIFF"));
    // The RIFF size counts everything after its own 8 bytes: the 36 further header bytes plus the
    // data.
    QCOMPARE(Le32(wav, 4), dataBytes + 36);
    QCOMPARE(wav.substr(8, 8), std::string("WAVEfmt "));
    QCOMPARE(Le32(wav, 16), 16u);
    QCOMPARE(Le32(wav, 20), 1u | 2u << 16); // PCM, 2 channels
    QCOMPARE(Le32(wav, 24), 44100u);
    // Byte rate: 44100 samples × 2 channels × 2 bytes = 176400.
    QCOMPARE(Le32(wav, 28), 176400u);
    QCOMPARE(Le32(wav, 32), 4u | 16u << 16); // block size 4, 16 bits
    QCOMPARE(wav.substr(36, 4), std::string("data"));
    QCOMPARE(Le32(wav, 40), dataBytes);
}

// The bytes the fake drive returns for count sectors from lsn, in order, used as the expected data
// of a rip.
std::string FakeSectors(int32_t lsn, int count, int disc = 1) {
    std::string data(size_t(count) * kCdSectorBytes, '\0');
    for (int i = 0; i < count; ++i)
        FakeCdDrive::FillSector(
            lsn + i, disc, reinterpret_cast<uint8_t*>(data.data()) + size_t(i) * kCdSectorBytes);
    return data;
}

} // namespace

class TestRipExtract : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::string exampleCue;
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The freedb example disc; sectors with data at the start of both tracks.
        exampleCue =
            MakeCdImage(dir.path().toStdString(), "example", {{0, true}, {12195, true}}, 204825);
        // Only the first 400 sectors of each track are written, and the rip rows stay inside them.
        WriteImageSectors(exampleCue, 0, 400);
        WriteImageSectors(exampleCue, 12195, 400);
    }
    void cleanup() { SetCdDrivesForTesting({}); }

    void ripFromImage_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("fileSize");
        // Nothing gives the header alone, 44 bytes. 27 sectors give 44 + 27 × 2352 = 63548. 52
        // sectors are two whole chunks of 26.
        QTest::newRow("nothing") << 0 << 0 << 44;
        QTest::newRow("one chunk and one sector") << 0 << 27 << 63548;
        QTest::newRow("one sector") << 12195 << 1 << 44 + 2352;
        QTest::newRow("whole chunks") << 12195 << 52 << 44 + 52 * 2352;
        QTest::newRow("two seconds of track 2") << 12195 + 25 << 150 << 44 + 150 * 2352;
    }
    void ripFromImage() {
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, fileSize);
        HCDROM drive = std::make_unique<CdHandle>(OpenCdImage(exampleCue));
        Recorder recorder;
        const std::string wav = Path("image.wav");
        const RipResult result = RipSectorsToWav(*drive, start, count, wav, recorder);
        QCOMPARE(int(result.outcome), int(RipResult::Complete));
        const std::string bytes = ReadFile(wav);
        QCOMPARE(int(bytes.size()), fileSize);
        CheckWav(bytes, uint32_t(count) * kCdSectorBytes);
        // After the 44-byte header, the file matches the image sectors byte for byte.
        QVERIFY(bytes.substr(44) == ReadImageSectors(exampleCue, start, count));
        // The log has the start line with the count and the first sector, the finish line, and a
        // separator of 72 dashes.
        const std::vector<std::string> expected = {"Beginning to rip " + std::to_string(count) +
                                                       " sectors starting at sector " +
                                                       std::to_string(start),
                                                   "Ripping finished", std::string(72, '-')};
        QCOMPARE(recorder.Texts(), expected);
    }

    // 27 sectors are one read of 26 and one of 1; the display moves on chunks 1, 6, 11, ...
    void chunksAndDisplay() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 10000));
        CdHandle drive(fake);
        Recorder recorder;
        RipSectorsToWav(drive, 100, 27, Path("chunks.wav"), recorder);
        // Reads take at most 26 sectors, so 27 sectors from 100 are 100–125 and then 126 alone.
        const std::vector<std::pair<int32_t, int>> reads = {{100, 26}, {126, 1}};
        QCOMPARE(fake->Reads(), reads);
        QCOMPARE(ReadFile(Path("chunks.wav")).substr(44), FakeSectors(100, 27));

        Recorder longer;
        RipSectorsToWav(drive, 0, 26 * 12, Path("display.wav"), longer);
        // 26 × 12 = 312 sectors make 12 chunks. Progress is reported as chunks 1, 6 and 11 begin,
        // with the share already done, rounded down: 5 chunks are 130 of 312, or 41.7, shown as
        // 41; 10 chunks are 260 of 312, or 83.3, shown as 83.
        const std::vector<std::pair<int, int>> shown = {{0, 1}, {41, 6}, {83, 11}};
        QCOMPARE(longer.progress, shown);
        QCOMPARE(RipOutputSizeText(1), std::string("0.06 MB"));
        QCOMPARE(RipOutputSizeText(6), std::string("0.35 MB"));
        QCOMPARE(RipOutputSizeText(1000), std::string("58.30 MB"));
    }

    void countProgress() {
        // A run of two tracks of 200 units each: the file bar of the first moves 0, 50, 100.
        int done = 0, phase = 0, last = -1;
        QCOMPARE(CountRipProgress(0, done, phase, 400, last), 0);
        QCOMPARE(CountRipProgress(0, done, phase, 400, last), -1); // unchanged: no title update
        // 50 units of a 400-unit run are 12.5 percent, returned as 12.
        QCOMPARE(CountRipProgress(50, done, phase, 400, last), 12);
        // 51 units give the same whole 12 as the value returned last, so the result is -1.
        QCOMPARE(CountRipProgress(51, done, phase, 400, last), -1);
        // At 100 the file is finished, and both done and phase move up to 100.
        QCOMPARE(CountRipProgress(100, done, phase, 400, last), 25);
        QCOMPARE(done, 100);
        QCOMPARE(phase, 100);
        // A run total of 0 returns -1 without dividing.
        QCOMPARE(CountRipProgress(10, done, phase, 0, last), -1); // no run: no division
    }

    // A read is tried three times; a chunk that still fails is read again sector by sector,
    // three tries each: every sector that reads is kept, and only those that do not are left
    // out, counted and placed. The rip is 27 sectors from 1000: chunks 1000-1025 and 1026.
    void readFailures_data() {
        // For each failing sector, x is the sector and y is how many of its reads fail.
        QTest::addColumn<QList<QPoint>>("failures"); // sector, reads that fail (-1: every one)
        QTest::addColumn<QList<QPoint>>("lost");     // first sector, count
        QTest::addColumn<int>("errorLines");
        using L = QList<QPoint>;
        QTest::newRow("a chunk's first sector") << L{{1000, -1}} << L{{1000, 1}} << 1;
        QTest::newRow("a chunk's middle sector") << L{{1010, -1}} << L{{1010, 1}} << 1;
        QTest::newRow("a chunk's last sector") << L{{1025, -1}} << L{{1025, 1}} << 1;
        // Sector 1026 is alone in the second chunk, so a single read of one sector fails.
        QTest::newRow("the short last chunk") << L{{1026, -1}} << L{{1026, 1}} << 1;
        // Neighbouring lost sectors make one run, {1012, 2}, with one error line.
        QTest::newRow("neighbours") << L{{1012, -1}, {1013, -1}} << L{{1012, 2}} << 1;
        // Two lost sectors apart in one chunk make two runs and two lines.
        QTest::newRow("apart in one chunk")
            << L{{1003, -1}, {1020, -1}} << L{{1003, 1}, {1020, 1}} << 2;
        // One place in the report, one log line in each chunk.
        QTest::newRow("a run over two chunks")
            << L{{1024, -1}, {1025, -1}, {1026, -1}} << L{{1024, 3}} << 2;
        L wholeChunk;
        for (int lsn = 1000; lsn < 1026; ++lsn)
            wholeChunk << QPoint(lsn, -1);
        QTest::newRow("the whole chunk") << wholeChunk << L{{1000, 26}} << 1;
        // With 3 failures, all three chunk tries fail, and the first read of sector 1010 alone
        // succeeds.
        QTest::newRow("read on the chunk's fourth try") << L{{1010, 3}} << L{} << 0;
        // With 5 failures, 3 chunk tries and 2 single tries fail, and the third single try reads
        // the sector.
        QTest::newRow("read on the sector's third try") << L{{1010, 5}} << L{} << 0;
        // With 6 failures every try fails, so the sector is lost.
        QTest::newRow("three tries of the sector fail") << L{{1010, 6}} << L{{1010, 1}} << 1;
    }
    void readFailures() {
        QFETCH(QList<QPoint>, failures);
        QFETCH(QList<QPoint>, lost);
        QFETCH(int, errorLines);
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 10000));
        // y = -1 makes every read of that sector fail.
        for (const QPoint& failure : failures)
            fake->FailReads(failure.x(), failure.y());
        CdHandle drive(fake);
        Recorder recorder;
        const RipResult result = RipSectorsToWav(drive, 1000, 27, Path("errors.wav"), recorder);
        QCOMPARE(int(result.outcome), int(RipResult::Complete));

        // The file holds every other sector, in order.
        std::string kept;
        int lostSectors = 0;
        // The expected data is built sector by sector, skipping any sector inside a lost run, so
        // the file holds the other sectors back to back with nothing in the gaps.
        for (int32_t lsn = 1000; lsn < 1027; ++lsn) {
            const bool gone = std::any_of(lost.begin(), lost.end(), [lsn](const QPoint& run) {
                return lsn >= run.x() && lsn < run.x() + run.y();
            });
            lostSectors += gone;
            if (!gone)
                kept += FakeSectors(lsn, 1);
        }
        const std::string wav = ReadFile(Path("errors.wav"));
        CheckWav(wav, uint32_t(kept.size()));
        QVERIFY(wav.substr(44) == kept);

        QCOMPARE(result.lostSectors, lostSectors);
        QList<QPoint> runs;
        for (const RipLostRun& run : result.lost)
            runs << QPoint(run.first, run.count);
        QCOMPARE(runs, lost);
        QCOMPARE(recorder.Count(RipLogLine::ReadError), errorLines);
        if (!lost.isEmpty())
            QCOMPARE(recorder.Texts()[1],
                     "Error at " + std::to_string(lost.front().x()) + " (-1:3)");
        // A sector left out was asked for alone three times, never more.
        const auto reads = fake->Reads();
        for (const QPoint& run : lost)
            for (int32_t lsn = run.x(); lsn < run.x() + run.y(); ++lsn)
                QCOMPARE(std::count(reads.begin(), reads.end(), std::make_pair(lsn, 1)), 3);
        // The separator still ends the log when sectors were lost.
        QCOMPARE(recorder.lines.back().kind, RipLogLine::Separator);
    }

    // Lost sectors of neighbouring chunks are one place in the report; a gap starts another.
    void lostRunsJoin() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 10000));
        // With one argument, FailReads makes each read of these sectors fail.
        for (int32_t lsn : {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 104})
            fake->FailReads(lsn);
        CdHandle drive(fake);
        Recorder recorder;
        // 130 sectors from 0 are the chunks 0–25, 26–51, …, 104–129. Sectors 20–25 end chunk 1 and
        // 26–30 start chunk 2, so they join into one run of 11. Sector 104 starts a second run.
        const RipResult result = RipSectorsToWav(drive, 0, 130, Path("runs.wav"), recorder);
        QCOMPARE(result.lostSectors, 12);
        QCOMPARE(int(result.lost.size()), 2);
        QCOMPARE(result.lost[0].first, 20);
        QCOMPARE(result.lost[0].count, 11);
        QCOMPARE(result.lost[1].first, 104);
        QCOMPARE(result.lost[1].count, 1);
        // 130 − 12 = 118 sectors are written.
        QCOMPARE(result.dataBytes, uint32_t(118 * kCdSectorBytes));
    }

    // Stop while a bad chunk is read sector by sector: heard after the sector being read; the
    // sectors not tried yet are left to read, not lost.
    void stopBetweenSectors() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 10000));
        // Every sector of the first chunk fails, so that chunk is read one sector at a time.
        for (int32_t lsn = 1000; lsn < 1026; ++lsn)
            fake->FailReads(lsn);
        CdHandle drive(fake);
        Recorder recorder;
        recorder.interruptAfter = 5;
        const RipResult result = RipSectorsToWav(drive, 1000, 100, Path("between.wav"), recorder);
        QCOMPARE(int(result.outcome), int(RipResult::Interrupted));
        QCOMPARE(result.lostSectors, 5);
        // 100 − 5: the sectors not yet tried count as left, not as lost.
        QCOMPARE(result.sectorsLeft, 95);
        // 3 chunk tries, then 5 sectors × 3 tries each, make 18 reads before the stop.
        QCOMPARE(int(fake->Reads().size()), 3 + 5 * 3);
        // No sector was read, so the WAV holds no data.
        CheckWav(ReadFile(Path("between.wav")), 0);
        const auto texts = recorder.Texts();
        // The stop line carries the number of sectors left.
        QCOMPARE(texts[texts.size() - 2], std::string("Ripping stopped at 95"));
    }

    // An image whose data ends inside a track, read through libcdio: every sector the image
    // holds whole is kept, byte for byte, and the sectors counted lost are exactly the rest.
    void cutImageKeepsEveryReadableSector_data() {
        QTest::addColumn<qint64>("binBytes");
        QTest::addColumn<int>("kept"); // of track 2's 150 sectors, from 150
        // The image ends at sector 176. Track 2 starts at 150, so 26 sectors are kept, and the
        // lost run covers 176 to the track's end, 124 sectors.
        QTest::newRow("at a chunk's start") << qint64(176) * kCdSectorBytes << 26;
        QTest::newRow("in a chunk's middle") << qint64(189) * kCdSectorBytes << 39;
        QTest::newRow("before a chunk's last sector") << qint64(201) * kCdSectorBytes << 51;
        QTest::newRow("in the short last chunk") << qint64(290) * kCdSectorBytes << 140;
        // The cut inside sector 220 leaves that sector partial, so it is not kept: 70 sectors
        // remain.
        QTest::newRow("inside a sector") << qint64(220) * kCdSectorBytes + 1000 << 70;
        QTest::newRow("at the track's start") << qint64(150) * kCdSectorBytes << 0;
        // A cut at the track's end keeps all 150 sectors, with no lost run.
        QTest::newRow("at the track's end") << qint64(300) * kCdSectorBytes << 150;
    }
    void cutImageKeepsEveryReadableSector() {
        QFETCH(qint64, binBytes);
        QFETCH(int, kept);
        const std::string cue = MakeCdImage(dir.path().toStdString(), "cut",
                                            {{0, true}, {150, true}, {300, true}}, 450);
        WriteImageSectors(cue, 0, 450);
        // The .bin file is cut after all 450 sectors have been written.
        std::filesystem::resize_file(dir.filePath("cut.bin").toStdString(), uintmax_t(binBytes));
        CdHandle drive(OpenCdImage(cue));
        Recorder recorder;
        const RipResult result = RipSectorsToWav(drive, 150, 150, Path("cut.wav"), recorder);
        QCOMPARE(int(result.outcome), int(RipResult::Complete));
        const std::string wav = ReadFile(Path("cut.wav"));
        CheckWav(wav, uint32_t(kept) * kCdSectorBytes);
        QVERIFY(wav.substr(44) == ReadImageSectors(cue, 150, kept));
        QCOMPARE(result.lostSectors, 150 - kept);
        // There is at most one lost run, from the cut to the end of track 2.
        QCOMPARE(int(result.lost.size()), kept < 150 ? 1 : 0);
        if (kept < 150) {
            QCOMPARE(result.lost[0].first, 150 + kept);
            QCOMPARE(result.lost[0].count, 150 - kept);
        }
    }

    // Stop after the third chunk: a valid WAV of the sectors read so far.
    void stopMidTrack() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 10000));
        CdHandle drive(fake);
        Recorder recorder;
        // The third poll stops the rip.
        recorder.interruptAfter = 3;
        const RipResult result = RipSectorsToWav(drive, 500, 400, Path("stopped.wav"), recorder);
        QCOMPARE(int(result.outcome), int(RipResult::Interrupted));
        // Three chunks of 26 are 78 sectors written, leaving 322, the number in the stop line.
        QCOMPARE(result.sectorsLeft, 400 - 78);
        const std::string wav = ReadFile(Path("stopped.wav"));
        CheckWav(wav, 78 * kCdSectorBytes);
        QVERIFY(wav.substr(44) == FakeSectors(500, 78));
        const auto texts = recorder.Texts();
        QCOMPARE(texts[texts.size() - 2], std::string("Ripping stopped at 322"));
        // A stopped rip logs no completion line.
        QCOMPARE(recorder.Count(RipLogLine::Complete), 0);
    }

    // The tray opened during a rip: every read fails; the file holds the header only.
    void trayEmptyDuringRip() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 10000));
        CdHandle drive(fake);
        // The hook runs on each read. A read at sector 26 or later empties the tray, so chunk 0–25
        // reads and chunks 26–51 and 52–77 fail.
        fake->SetReadHook([&fake](int32_t lsn, int) {
            if (lsn >= 26)
                fake->SetTrayEmpty(true);
        });
        Recorder recorder;
        RipSectorsToWav(drive, 0, 78, Path("tray.wav"), recorder);
        // Only the first chunk's 26 sectors reach the file.
        CheckWav(ReadFile(Path("tray.wav")), 26 * kCdSectorBytes);
        // One error line for each failed chunk.
        QCOMPARE(recorder.Count(RipLogLine::ReadError), 2);
        QCOMPARE(recorder.Texts()[1], std::string("Error at 26 (-1:2)"));
    }

    void fileThatCannotBeCreated() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 10000));
        CdHandle drive(fake);
        Recorder recorder;
        const std::string wav = Path("no such folder/track.wav");
        const RipResult result = RipSectorsToWav(drive, 0, 30, wav, recorder);
        QCOMPARE(int(result.outcome), int(RipResult::Failed));
        QVERIFY2(result.error.find(wav) != std::string::npos, result.error.c_str());
        // No file, no log line and no read: the output file is opened before the drive is read.
        QVERIFY(!QFile::exists(QString::fromStdString(wav)));
        QVERIFY(recorder.lines.empty());
        QVERIFY(fake->Reads().empty());
    }

    // A disk that fills up during the rip: the track fails and leaves no half file behind.
    void fileThatCannotBeWritten() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 10000));
        CdHandle drive(fake);
        Recorder recorder;
        const std::string wav = Path("full.wav");
        // The current soft and hard limits are saved, to be put back after the rip.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending
        // the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // A limit of 200000 bytes, while 3000 sectors × 2352 bytes come to about 7 MB, so the
        // writes go past it.
        small.rlim_cur = 200000;
        setrlimit(RLIMIT_FSIZE, &small);
        const RipResult result = RipSectorsToWav(drive, 0, 3000, wav, recorder);
        // The limit and the handler are put back straight after the rip, before any QCOMPARE can
        // leave the function early.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(int(result.outcome), int(RipResult::Failed));
        QVERIFY2(result.error.find(wav) != std::string::npos, result.error.c_str());
        // The partly written file is removed.
        QVERIFY(!QFile::exists(QString::fromStdString(wav)));
    }

    void helpers() {
        const uint8_t bytes[][4] = {
            {0, 0, 0, 0}, {0, 0, 0x2F, 0xA3}, {0x12, 0x34, 0x56, 0x78}, {0xFF, 0xFF, 0xFF, 0xFF}};
        const uint32_t values[] = {0, 12195, 0x12345678, 0xFFFFFFFF};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ReadBigEndian32(bytes[i]), values[i]);

        const auto buffer = AllocTrackBuffer(26);
        QVERIFY(buffer);
        // 26 sectors × 2352 bytes = 61152.
        QCOMPARE(buffer->maxLen, 61152u);
        QCOMPARE(buffer->startFrame + buffer->numFrames + buffer->len + buffer->status +
                     buffer->startOffset,
                 0u);
        QVERIFY(std::all_of(buffer->buf.get(), buffer->buf.get() + 61152,
                            [](uint8_t b) { return b == 0; }));
        // A negative sector count gives no buffer.
        QVERIFY(!AllocTrackBuffer(-1));

        WriteWavHeader(nullptr, 100); // ignored
        std::stringstream stream;
        stream << std::string(100, 'x');
        // The stream already holds 100 bytes, and the header for 56 data bytes is written. The
        // result is 44 + 56 = 100 bytes, so the header goes over the start of the stream instead
        // of being appended.
        WriteWavHeader(&stream, 56);
        CheckWav(stream.str(), 56);
    }
};

// No application object is built, since these tests use no widgets.
QTEST_APPLESS_MAIN(TestRipExtract)
#include "tst_ripextract.moc"
