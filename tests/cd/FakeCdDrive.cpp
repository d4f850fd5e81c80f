/*
 * Implements the scripted test drive and the disc image helpers. FakeCdDrive keeps its TOC, disc
 * number, tray, delay, failure scripts and read log behind one mutex, so tests can script it from
 * one thread while a rip reads on another. ReadSectors logs each request, then runs the hook and
 * the delay without the lock, then checks the tray, the scripted failures and the sector range, in
 * that order, before filling the buffer. WriteImageSectors writes the same bytes into an image, so
 * sectors read from an image can be compared with the fake drive's. HookedImageDrive passes every
 * call to the image from OpenCdImage and runs its hook before each read.
 */
#include "FakeCdDrive.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// Tracks are numbered 1..n in vector order, and the starts are taken as given. An empty list gives
// firstTrack 0 and lastTrack 0.
CdTableOfContents MakeToc(const std::vector<FakeTrack>& tracks, int32_t leadOutLsn) {
    CdTableOfContents toc;
    for (const FakeTrack& t : tracks)
        toc.tracks.push_back({static_cast<int>(toc.tracks.size()) + 1, t.startLsn, t.audio});
    toc.firstTrack = tracks.empty() ? 0 : 1;
    toc.lastTrack = static_cast<int>(tracks.size());
    toc.leadOutLsn = leadOutLsn;
    return toc;
}

FakeCdDrive::FakeCdDrive(CdTableOfContents toc, CdDriveInfo info)
    : toc_(std::move(toc)), info_(std::move(info)) {}

// The seed mixes the address and the disc number, then each xorshift step yields one byte. The +1
// makes the seed for lsn 0 on disc 0 equal 1 instead of 0, since xorshift would keep a 0 seed at 0
// forever.
void FakeCdDrive::FillSector(int32_t lsn, int disc, uint8_t* out) {
    uint32_t x =
        static_cast<uint32_t>(lsn) * 2654435761u + static_cast<uint32_t>(disc) * 40503u + 1;
    for (int i = 0; i < kCdSectorBytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<uint8_t>(x);
    }
}

int FakeCdDrive::Disc() const {
    std::lock_guard lock(mutex_);
    return disc_;
}

void FakeCdDrive::FailReads(int32_t lsn, int times) {
    std::lock_guard lock(mutex_);
    failures_.emplace_back(lsn, times);
}

void FakeCdDrive::SetReadDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

void FakeCdDrive::SetTrayEmpty(bool empty) {
    std::lock_guard lock(mutex_);
    trayEmpty_ = empty;
}

// Raising disc_ changes the seed FillSector gets, so every sector reads differently after the
// change. The tray is also closed again.
void FakeCdDrive::ChangeDisc(CdTableOfContents toc) {
    std::lock_guard lock(mutex_);
    toc_ = std::move(toc);
    ++disc_;
    trayEmpty_ = false;
}

void FakeCdDrive::SetReadHook(std::function<void(int32_t, int)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<std::pair<int32_t, int>> FakeCdDrive::Reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

int FakeCdDrive::Releases() const {
    std::lock_guard lock(mutex_);
    return releases_;
}

CdDriveInfo FakeCdDrive::Info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

bool FakeCdDrive::ReadToc(CdTableOfContents& toc, std::string& error) {
    std::lock_guard lock(mutex_);
    if (trayEmpty_) {
        toc = CdTableOfContents{};
        error = "No disc in " + info_.devicePath;
        return false;
    }
    toc = toc_;
    return true;
}

bool FakeCdDrive::ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) {
    // The hook and the delay are copied under the lock and then used without it. std::mutex is not
    // recursive, so a hook that calls ChangeDisc or SetTrayEmpty would deadlock if the lock were
    // held. The delay also leaves other callers unblocked while it runs.
    std::function<void(int32_t, int)> hook;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        reads_.emplace_back(lsn, count);
        hook = hook_;
        delay = delay_;
    }
    if (hook)
        hook(lsn, count);
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    // The state is checked only after the hook has run, so an empty tray or a disc change made by
    // the hook applies to this very read.
    std::lock_guard lock(mutex_);
    lastError_ = 0;
    lastSense_ = 0;
    if (trayEmpty_) {
        lastError_ = -1; // DRIVER_OP_ERROR
        lastSense_ = 2;  // not ready
        error = "No disc in " + info_.devicePath;
        return false;
    }
    // Scripts are checked in the order FailReads added them. The first one whose sector lies in
    // [lsn, lsn+count) and has reads left fails the read. For example, after FailReads(100, 2),
    // two reads of (90, 20) fail and the third succeeds, while a count of -1 never runs out.
    for (auto& [at, left] : failures_) {
        if (at >= lsn && at < lsn + count && left != 0) {
            if (left > 0)
                --left;
            lastError_ = -1;
            lastSense_ = 3; // medium error
            error = "Cannot read sector " + std::to_string(at) + " of " + info_.devicePath;
            return false;
        }
    }
    // This check comes after the failure scripts, so a scripted sector outside the disc reports a
    // medium error. A read may end exactly at the lead-out.
    if (lsn < 0 || count < 0 || lsn + count > toc_.leadOutLsn) {
        lastError_ = -6; // DRIVER_OP_BAD_PARAMETER
        error = "Sectors outside the disc";
        return false;
    }
    // The buffer must hold count * kCdSectorBytes bytes.
    for (int i = 0; i < count; ++i)
        FillSector(lsn + i, disc_, buffer + size_t(i) * kCdSectorBytes);
    return true;
}

void FakeCdDrive::Release() {
    std::lock_guard lock(mutex_);
    ++releases_;
}

int FakeCdDrive::LastErrorCode() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

int FakeCdDrive::LastSenseKey() const {
    std::lock_guard lock(mutex_);
    return lastSense_;
}

namespace {
std::string BinOf(const std::string& cuePath) {
    return std::filesystem::path(cuePath).replace_extension(".bin").string();
}
} // namespace

std::string MakeCdImage(const std::string& dir, const std::string& name,
                        const std::vector<FakeTrack>& tracks, int32_t leadOutLsn) {
    const std::string cuePath = dir + "/" + name + ".cue";
    std::ofstream cue(cuePath, std::ios::trunc);
    cue << "FILE \"" << name << ".bin\" BINARY\n";
    int number = 0;
    for (const FakeTrack& t : tracks) {
        char line[96];
        // The INDEX time is the start LSN written as minutes:seconds:frames, at 4500 sectors per
        // minute and 75 per second, with no offset added. For example, 18000 gives 04:00:00.
        std::snprintf(line, sizeof line, "  TRACK %02d %s\n    INDEX 01 %02d:%02d:%02d\n", ++number,
                      t.audio ? "AUDIO" : "MODE1/2352", t.startLsn / 4500, t.startLsn / 75 % 60,
                      t.startLsn % 75);
        cue << line;
    }
    if (!cue.flush())
        throw std::runtime_error("cannot write " + cuePath);
    // The file must exist before resize_file can be called, so it is created empty first.
    std::ofstream(BinOf(cuePath), std::ios::trunc).close();
    // Sparse: a disc of 45 minutes takes no room until sectors are written.
    std::filesystem::resize_file(BinOf(cuePath), uintmax_t(leadOutLsn) * kCdSectorBytes);
    return cuePath;
}

void WriteImageSectors(const std::string& cuePath, int32_t lsn, int count, int disc) {
    // Opening with in|out and no trunc keeps the rest of the image, so only the sectors given are
    // overwritten.
    std::fstream bin(BinOf(cuePath), std::ios::in | std::ios::out | std::ios::binary);
    bin.seekp(std::streamoff(lsn) * kCdSectorBytes);
    std::vector<uint8_t> sector(kCdSectorBytes);
    for (int i = 0; i < count; ++i) {
        FakeCdDrive::FillSector(lsn + i, disc, sector.data());
        bin.write(reinterpret_cast<const char*>(sector.data()), kCdSectorBytes);
    }
    if (!bin.flush())
        throw std::runtime_error("cannot write " + BinOf(cuePath));
}

std::string ReadImageSectors(const std::string& cuePath, int32_t lsn, int count) {
    std::ifstream bin(BinOf(cuePath), std::ios::binary);
    bin.seekg(std::streamoff(lsn) * kCdSectorBytes);
    std::string data(size_t(count) * kCdSectorBytes, '\0');
    bin.read(data.data(), std::streamsize(data.size()));
    // The result is cut to the bytes actually read, so a range past the end of the .bin yields
    // fewer sectors, or an empty string.
    data.resize(size_t(bin.gcount()));
    return data;
}

HookedImageDrive::HookedImageDrive(const std::string& cuePath) : image_(OpenCdImage(cuePath)) {}

void HookedImageDrive::SetReadHook(std::function<void(int32_t, int)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

CdDriveInfo HookedImageDrive::Info() const {
    return image_->Info();
}

bool HookedImageDrive::ReadToc(CdTableOfContents& toc, std::string& error) {
    return image_->ReadToc(toc, error);
}

bool HookedImageDrive::ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) {
    std::function<void(int32_t, int)> hook;
    {
        std::lock_guard lock(mutex_);
        // The hook is copied under the lock and called without it, so it can rewrite the image
        // file before this read reaches it.
        hook = hook_;
    }
    if (hook)
        hook(lsn, count);
    return image_->ReadSectors(lsn, count, buffer, error);
}

void HookedImageDrive::Release() {
    image_->Release();
}

int HookedImageDrive::LastErrorCode() const {
    return image_->LastErrorCode();
}

int HookedImageDrive::LastSenseKey() const {
    return image_->LastSenseKey();
}
