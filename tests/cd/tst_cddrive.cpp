// The drive layer: images and the fake drive, the drive table and the tables of contents.

#include "FakeCdDrive.h"
#include "cd/AspiCD.h"
#include "cd/CdExtractLib.h"
#include "cd/RipCDExtract.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

// The disc of the freedb example: tracks at LBA 150 and 12345, lead-out at 45:33.00.
const std::vector<FakeTrack> kExampleTracks = {{0, true}, {12195, true}};
// 2733 seconds at 75 frames a second is 204975, and taking away the 150-sector lead-in gives LSN
// 204825, the value that exampleImageAddresses expects.
const int32_t kExampleLeadOut = (45 * 60 + 33) * 75 - kCdLeadInSectors;

// The freedb disc ID of a table (digit sums of the start seconds, length, track count).
uint32_t DiscIdOf(const TCdToc& toc) {
    auto seconds = [](const TocEntry& e) { return e.Min * 60 + e.Sec; };
    auto digitSum = [](int n) {
        int sum = 0;
        for (; n > 0; n /= 10)
            sum += n % 10;
        return sum;
    };
    int n = 0;
    for (int i = 0; i < toc.Tracks; ++i)
        n += digitSum(seconds(toc.Entries[i]));
    const int t = seconds(toc.LeadOut) - seconds(toc.Entries[0]);
    // For the example disc, track 1 starts at 00:02 and track 2 at 02:44, so the digit sums are 2
    // and 1+6+4=11. That makes n=13 (0x0d), and t=2733-2=2731 (0x0aab), which with 2 tracks packs
    // to 0d0aab02. A track starting at 00:00 adds 0, since digitSum returns 0 for 0.
    return uint32_t(n % 0xFF) << 24 | uint32_t(t) << 8 | toc.Tracks;
}

QString Msf(const TocEntry& e) {
    return QString::asprintf("%02d:%02d:%02d", e.Min, e.Sec, e.Frame);
}

// Points the drive list at the given images for one scope. Resetting the testing drives here makes
// the next listing read the variable again.
struct EnvImages {
    explicit EnvImages(const std::string& value) {
        setenv("SONIVALE_CD_IMAGES", value.c_str(), 1);
        SetCdDrivesForTesting({});
    }
    // Only the variable is unset. The drive table is reset by cleanup(), which Qt Test runs after
    // every slot.
    ~EnvImages() { unsetenv("SONIVALE_CD_IMAGES"); }
};

} // namespace

class TestCdDrive : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::string Dir() const { return dir.path().toStdString(); }

private slots:
    void cleanup() { SetCdDrivesForTesting({}); }

    // The same image through every reader: LSN for extraction, LBA (LSN + 150) in MSF times.
    void exampleImageAddresses() {
        const std::string cue = MakeCdImage(Dir(), "example", kExampleTracks, kExampleLeadOut);
        EnvImages env(cue);

        CdTableOfContents contents;
        std::string error;
        QVERIFY(OpenCdImage(cue)->ReadToc(contents, error));
        QCOMPARE(contents.firstTrack, 1);
        QCOMPARE(contents.lastTrack, 2);
        QCOMPARE(contents.tracks.size(), size_t(2));
        QCOMPARE(contents.tracks[0].startLsn, 0);
        QCOMPARE(contents.tracks[1].startLsn, 12195);
        // LSN and LBA differ by the 150-sector lead-in: LSN 12195 is LBA 12345.
        QCOMPARE(contents.tracks[1].startLsn + kCdLeadInSectors, 12345);
        QCOMPARE(contents.leadOutLsn, 204825);
        QVERIFY(contents.tracks[0].audio && contents.tracks[1].audio);

        TCdRoms roms;
        QVERIFY(GetCdRomDrives(roms));
        // Images are listed after the machine's drives, so the only image here is the last entry.
        const int image = roms.Count - 1;
        QCOMPARE(roms.Drives[image].DevicePath, cue);
        TCdToc toc;
        // ReadCdTOC returns nonzero on failure, so a successful read is checked with a negation.
        // The four-argument calls below expect true for their failures.
        QVERIFY(!ReadCdTOC(roms, image, toc));
        QCOMPARE(int(toc.Tracks), 2);
        QCOMPARE(Msf(toc.Entries[0]), QString("00:02:00"));
        // LBA 12345 is 164 seconds and 45 frames (164*75+45), which is 02:44:45.
        QCOMPARE(Msf(toc.Entries[1]), QString("02:44:45"));
        QCOMPARE(Msf(toc.LeadOut), QString("45:33:00"));
        QVERIFY(toc.Entries[0].Audio && !toc.LeadOut.Audio);
        QCOMPARE(QString::number(DiscIdOf(toc), 16).rightJustified(8, '0'), QString("0d0aab02"));

        // The rip windows' table: sector numbers, most significant byte first.
        HCDROM handle = OpenSelectedDrive(image);
        QVERIFY(handle);
        WCDTOC reply;
        QVERIFY(handle->ReadTOC(reply));
        QCOMPARE(int(reply.FirstTrack), 1);
        QCOMPARE(int(reply.LastTrack), 2);
        // The third entry is the lead-out, numbered 0xAA, and its address is the lead-out LSN.
        const int numbers[] = {1, 2, 0xAA};
        const uint32_t addresses[] = {0, 12195, 204825};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(reply.Entries[i].TrackNumber), numbers[i]);
            QCOMPARE(ReadBigEndian32(reply.Entries[i].Address), addresses[i]);
        }
    }

    void dataTrackIsData() {
        const std::string cue =
            MakeCdImage(Dir(), "mixed", {{0, true}, {300, false}, {600, true}}, 900);
        CdTableOfContents contents;
        std::string error;
        QVERIFY(OpenCdImage(cue)->ReadToc(contents, error));
        QCOMPARE(contents.tracks.size(), size_t(3));
        QVERIFY(contents.tracks[0].audio);
        QVERIFY(!contents.tracks[1].audio);
        QVERIFY(contents.tracks[2].audio);

        WCDTOC reply;
        FillTocReply(contents, true, reply);
        TCdToc toc;
        ConvertTOC(reply, toc);
        QCOMPARE(int(toc.Tracks), 3);
        QVERIFY(toc.Entries[0].Audio);
        QVERIFY(!toc.Entries[1].Audio);
        QVERIFY(toc.Entries[2].Audio);
    }

    void brokenImages_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no cue") << "missing"
                                << "does not exist";
        QTest::newRow("no bin") << "nobin"
                                << "has no data file";
        QTest::newRow("not a cue sheet") << "garbage"
                                         << "cannot be read";
        QTest::newRow("tracks out of order") << "order"
                                             << "puts track 3 before track 2";
    }
    void brokenImages() {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        // The "missing" row writes nothing, so its cue path does not exist.
        const std::string cue = Dir() + "/" + what.toStdString() + ".cue";
        if (what == "nobin")
            std::ofstream(cue)
                << "FILE \"nobin.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        if (what == "garbage") {
            std::ofstream(cue) << "this is no cue sheet\n";
            std::ofstream(Dir() + "/garbage.bin") << std::string(kCdSectorBytes * 200, 'x');
        }
        if (what == "order") {
            std::ofstream(cue) << "FILE \"order.bin\" BINARY\n"
                                  "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
                                  "  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n";
            std::ofstream(Dir() + "/order.bin") << std::string(kCdSectorBytes * 300, '\0');
        }
        const auto drive = OpenCdImage(cue);
        CdTableOfContents contents;
        std::string error;
        QVERIFY(!drive->ReadToc(contents, error));
        QVERIFY2(error.find(cue) != std::string::npos, error.c_str());
        QVERIFY2(error.find(reason.toStdString()) != std::string::npos, error.c_str());
        // The sectors of an image out of order are there; only its table is refused.
        std::vector<uint8_t> sector(kCdSectorBytes);
        // Only the "order" row leaves a readable cue sheet and a data file, so it alone reads
        // sector 0. The "garbage" row has a data file, but its sheet cannot be parsed.
        QCOMPARE(drive->ReadSectors(0, 1, sector.data(), error), what == "order");
    }

    void imageReadsStayOnTheDisc() {
        // The disc is 100 sectors long (LSN 0 to 99), so sectors 98 and 99 are the last two.
        const std::string cue = MakeCdImage(Dir(), "short", {{0, true}}, 100);
        WriteImageSectors(cue, 98, 2);
        const auto drive = OpenCdImage(cue);
        std::vector<uint8_t> data(3 * kCdSectorBytes);
        std::string error;
        QVERIFY(drive->ReadSectors(98, 2, data.data(), error));
        QCOMPARE(std::string(reinterpret_cast<char*>(data.data()), 2 * kCdSectorBytes),
                 ReadImageSectors(cue, 98, 2));
        // Three sectors from 98 would reach sector 100, one past the end. Sector -1 is before the
        // start. Both reads fail and leave an error code.
        QVERIFY(!drive->ReadSectors(98, 3, data.data(), error));
        QVERIFY(!drive->ReadSectors(-1, 1, data.data(), error));
        QVERIFY(drive->LastErrorCode() != 0);
    }

    // Images follow the machine's drives, in the order the variable names them; empty parts
    // are passed over, and a missing image is listed (its reads say why they fail).
    void imagesFromTheEnvironment() {
        const std::string a = MakeCdImage(Dir(), "first", {{0, true}}, 200);
        const std::string b = Dir() + "/absent.cue";
        // The parts are split on ':', so the empty parts between and after the two paths are
        // skipped. That leaves exactly two images, the second of which does not exist.
        EnvImages env(a + "::" + b + ":");
        const auto drives = ListCdDrives();
        QVERIFY(drives.size() >= 2);
        QCOMPARE(drives[drives.size() - 2]->Info().devicePath, a);
        QCOMPARE(drives.back()->Info().devicePath, b);
        const auto names = GetCdDriveNames();
        QCOMPARE(names.back(), std::string("absent.cue"));
        // Listing twice gives the same shared drive object, not a new one.
        QCOMPARE(ListCdDrives().back(), drives.back()); // one list, the same drives each time

        TCdRoms roms;
        QVERIFY(GetCdRomDrives(roms));
        TCdToc toc;
        std::string error;
        // The drive for the absent image is still listed. Reading its table fails, names the path
        // and leaves zero tracks.
        QVERIFY(ReadCdTOC(roms, roms.Count - 1, toc, cdiAutoDetect, error));
        QVERIFY2(error.find(b) != std::string::npos, error.c_str());
        QCOMPARE(int(toc.Tracks), 0);
    }

    // A folder in the variable stands for the cue sheets in it, in name order.
    void imageFolderInTheEnvironment() {
        const std::string folder = Dir() + "/images";
        std::filesystem::create_directory(folder);
        // b is made before a, yet a is listed first. This shows the order comes from the names,
        // not from creation.
        const std::string b = MakeCdImage(folder, "b", {{0, true}}, 200);
        const std::string a = MakeCdImage(folder, "a", {{0, true}}, 200);
        EnvImages env(folder);
        const auto drives = ListCdDrives();
        QVERIFY(drives.size() >= 2);
        QCOMPARE(drives[drives.size() - 2]->Info().devicePath, a);
        QCOMPARE(drives.back()->Info().devicePath, b);
        CdTableOfContents toc;
        std::string error;
        QVERIFY2(drives.back()->ReadToc(toc, error), error.c_str());
    }

    void deviceProblemsNameTheDevice() {
        const std::string node = Dir() + "/sr9";
        std::ofstream(node) << "x";
        ::chmod(node.c_str(), 0);
        // The file has mode 0, so a user who is not root cannot open it. The expected message then
        // blames membership of the cdrom group.
        const std::pair<std::string, std::string> cases[] = {
            {Dir() + "/nothing", "No such file"},
            {node, geteuid() == 0 ? "" : "not in the group \"cdrom\""},
        };
        for (const auto& [path, reason] : cases) {
            // An empty reason marks the case as not checkable when running as root.
            if (reason.empty())
                continue; // root may open anything
            CdTableOfContents contents;
            std::string error;
            QVERIFY(!OpenCdDevice(path)->ReadToc(contents, error));
            QVERIFY2(error.find(path) != std::string::npos, error.c_str());
            QVERIFY2(error.find(reason) != std::string::npos, error.c_str());
        }
    }

    void convertToc_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("tracks");
        QTest::newRow("one to three") << 1 << 3 << 3;
        QTest::newRow("from track 2") << 2 << 4 << 3;
        QTest::newRow("no disc") << 0 << 0 << 0;
        QTest::newRow("first after last") << 5 << 3 << 0;
        // The track count is last-first+1, capped at 99; when first is after last, the count is 0.
        QTest::newRow("last track over 99") << 1 << 120 << 99;
    }
    void convertToc() {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, tracks);
        WCDTOC reply;
        reply.FirstTrack = uint8_t(first);
        reply.LastTrack = uint8_t(last);
        for (int i = 0; i < 100; ++i) {
            reply.Entries[i].TrackNumber = uint8_t(first + i);
            reply.Entries[i].AdrControl = i % 2 ? 0x14 : 0x10; // every other one is data
            // Address[1] becomes the minute, so entry i reads as minute i. The lead-out is taken
            // from the entry after the last track, which reads as minute equal to the track count.
            // All 100 entries are filled so that this holds even for 99 tracks.
            reply.Entries[i].Address[1] = uint8_t(i);
            reply.Entries[i].Address[2] = 2;
            reply.Entries[i].Address[3] = 7;
        }
        TCdToc toc;
        ConvertTOC(reply, toc);
        QCOMPARE(int(toc.Tracks), tracks);
        for (int i = 0; i < tracks; ++i) {
            QCOMPARE(int(toc.Entries[i].Min), i);
            QCOMPARE(toc.Entries[i].Audio, i % 2 == 0);
        }
        if (tracks > 0) {
            QCOMPARE(int(toc.LeadOut.Min), tracks);
            QVERIFY(!toc.LeadOut.Audio);
        }
    }

    void driveTableIsBounded() {
        std::vector<std::shared_ptr<CdDrive>> drives;
        for (int i = 0; i < 30; ++i)
            drives.push_back(std::make_shared<FakeCdDrive>(
                MakeToc({{0, true}}, 1000 + i), CdDriveInfo{"/dev/fake" + std::to_string(i), "FAKE",
                                                            "Drive" + std::to_string(i), "1"}));
        SetCdDrivesForTesting(drives);
        TCdRoms roms;
        QVERIFY(GetCdRomDrives(roms));
        // Thirty drives are given, but the table holds only the first 26 (indexes 0 to 25).
        QCOMPARE(int(roms.Count), 26);
        QCOMPARE(roms.Drives[25].DevicePath, std::string("/dev/fake25"));
        // The description joins vendor, product and revision without spaces: "FAKE" + "Drive3" +
        // "1" gives FAKEDrive31.
        QCOMPARE(roms.Drives[3].Description, std::string("FAKEDrive31"));
        TCdToc toc;
        QVERIFY(!ReadCdTOC(roms, 25, toc));
        QCOMPARE(Msf(toc.LeadOut), QString("00:15:50")); // LSN 1025 is LBA 1175
        for (int bad : {-1, 26, 29, 1000}) {
            std::string error;
            QVERIFY(ReadCdTOC(roms, bad, toc, cdiAutoDetect, error));
            QCOMPARE(int(toc.Tracks), 0);
            QVERIFY(!error.empty());
        }
        // OpenSelectedDrive indexes the full list of 30 drives, not the 26-entry table. So index
        // 29 opens here, although ReadCdTOC refused it above.
        QVERIFY(!OpenSelectedDrive(30));
        QVERIFY(!OpenSelectedDrive(-1));
        QVERIFY(OpenSelectedDrive(29));
        // The name is vendor, product and revision separated by spaces, followed by the device
        // path in parentheses.
        QCOMPARE(CdDriveName(drives[2]->Info()), std::string("FAKE Drive2 1 (/dev/fake2)"));
    }

    // An empty tray, a disc put in, another disc: each reading of the TOC sees the tray as it is.
    void trayAndDiscChange() {
        auto fake = std::make_shared<FakeCdDrive>(MakeToc({{0, true}}, 5000));
        SetCdDrivesForTesting({fake});
        TCdRoms roms;
        QVERIFY(GetCdRomDrives(roms));
        TCdToc toc;
        std::string error;

        fake->SetTrayEmpty(true);
        QVERIFY(ReadCdTOC(roms, 0, toc, cdiAutoDetect, error));
        QCOMPARE(error, std::string("No disc in /dev/fake0"));
        HCDROM handle = OpenSelectedDrive(0);
        WCDTOC reply;
        QVERIFY(!handle->ReadTOC(reply));
        QCOMPARE(handle->LastErrorText(), std::string("No disc in /dev/fake0"));
        QCOMPARE(int(reply.LastTrack), 0);

        // The handle opened while the tray was empty is kept. Its next read sees the new disc,
        // with no need to reopen it.
        fake->ChangeDisc(MakeToc({{0, true}, {4000, true}}, 9000));
        QVERIFY(!ReadCdTOC(roms, 0, toc));
        QCOMPARE(int(toc.Tracks), 2);
        QVERIFY(handle->ReadTOC(reply));
        // With two tracks, entry 2 is the lead-out at LSN 9000.
        QCOMPARE(ReadBigEndian32(reply.Entries[2].Address), 9000u);

        // Releases counts how often the fake device has been freed; it is compared before and
        // after the handle goes away.
        const int releases = fake->Releases();
        handle.reset();
        QCOMPARE(fake->Releases(), releases + 1); // closing the handle frees the device
    }
};

// No application object is created; these tests use no event loop.
QTEST_APPLESS_MAIN(TestCdDrive)
#include "tst_cddrive.moc"
