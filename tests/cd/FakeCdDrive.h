#pragma once

// Test drives for the CD side: a scripted fake drive (read errors on chosen sectors, slow reads,
// an empty tray, a disc change) and BIN/CUE images written by the test. Plain C++; link
// sonivale_cdtestsupport.

#include "platform/cddrive/CdDrive.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Builds a table of contents: tracks numbered from 1 at the given starts.
struct FakeTrack {
    int32_t startLsn = 0;
    bool audio = true;
};
CdTableOfContents MakeToc(const std::vector<FakeTrack>& tracks, int32_t leadOutLsn);

class FakeCdDrive : public CdDrive {
public:
    explicit FakeCdDrive(CdTableOfContents toc,
                         CdDriveInfo info = {"/dev/fake0", "FAKE", "CD-ROM", "1.0"});

    // Every sector holds bytes made from its address and the disc's number, so that any two
    // sectors (and the sectors of two discs) differ.
    static void FillSector(int32_t lsn, int disc, uint8_t* out);
    int Disc() const;

    // The next `times` reads that include lsn fail (-1: every one).
    void FailReads(int32_t lsn, int times = -1);
    // Each read takes this long.
    void SetReadDelay(std::chrono::milliseconds delay);
    // No disc: the TOC and every read fail with "No disc in ...".
    void SetTrayEmpty(bool empty);
    // Another disc: a new TOC and other sector contents.
    void ChangeDisc(CdTableOfContents toc);
    // Called at the start of every read (on the reading thread).
    void SetReadHook(std::function<void(int32_t lsn, int count)> hook);

    // The reads asked for so far: (lsn, count), failed ones included.
    std::vector<std::pair<int32_t, int>> Reads() const;
    int Releases() const;

    CdDriveInfo Info() const override;
    bool ReadToc(CdTableOfContents& toc, std::string& error) override;
    bool ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) override;
    void Release() override;
    int LastErrorCode() const override;
    int LastSenseKey() const override;

private:
    mutable std::mutex mutex_;
    CdTableOfContents toc_;
    CdDriveInfo info_;
    int disc_ = 1;
    bool trayEmpty_ = false;
    std::chrono::milliseconds delay_{0};
    std::vector<std::pair<int32_t, int>> failures_; // lsn, reads left to fail (-1: all)
    std::function<void(int32_t, int)> hook_;
    std::vector<std::pair<int32_t, int>> reads_;
    int releases_ = 0;
    int lastError_ = 0;
    int lastSense_ = 0;
};

// Writes dir/name.cue and a sparse dir/name.bin that ends at the lead-out; returns the cue's
// path. Data tracks are MODE1/2352.
std::string MakeCdImage(const std::string& dir, const std::string& name,
                        const std::vector<FakeTrack>& tracks, int32_t leadOutLsn);
// Writes count sectors from lsn into an image's .bin, as FakeCdDrive::FillSector of that disc
// makes them.
void WriteImageSectors(const std::string& cuePath, int32_t lsn, int count, int disc = 1);
// Reads count sectors from lsn out of an image's .bin.
std::string ReadImageSectors(const std::string& cuePath, int32_t lsn, int count);

// A disc image read through libcdio as OpenCdImage reads it, with a hook called at the start of
// every read (on the reading thread): the test can rewrite the image in the middle of a rip.
class HookedImageDrive : public CdDrive {
public:
    explicit HookedImageDrive(const std::string& cuePath);
    void SetReadHook(std::function<void(int32_t lsn, int count)> hook);

    CdDriveInfo Info() const override;
    bool ReadToc(CdTableOfContents& toc, std::string& error) override;
    bool ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) override;
    void Release() override;
    int LastErrorCode() const override;
    int LastSenseKey() const override;

private:
    std::shared_ptr<CdDrive> image_;
    std::mutex mutex_;
    std::function<void(int32_t, int)> hook_;
};
