#pragma once

// The CD extraction library of the rip windows: the drive list, an open drive, its table of
// contents, raw audio reads and the last error, over the drives of platform/cddrive. Plain C++.

#include "cd/AspiCD.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CdDrive;
struct CdDriveInfo;

// A read request and its result: a header of six numbers, then room for maxLen bytes. The data
// of a read lies at buf + startOffset and is len bytes long.
struct TRACKBUF {
    uint32_t startFrame = 0; // first sector (LSN)
    uint32_t numFrames = 0;  // sectors to read
    uint32_t maxLen = 0;     // capacity in bytes
    uint32_t len = 0;        // bytes read
    uint32_t status = 0;
    uint32_t startOffset = 0;
    std::unique_ptr<uint8_t[]> buf;
};

// An open drive; destroying it closes the drive (the tray can be opened again).
class CdHandle {
public:
    explicit CdHandle(std::shared_ptr<CdDrive> drive);
    ~CdHandle();
    CdHandle(const CdHandle&) = delete;
    CdHandle& operator=(const CdHandle&) = delete;

    // The table of contents with sector numbers (LSN) as addresses: the rip windows always
    // read addresses as sector numbers. False when there is no disc (see LastErrorText).
    bool ReadTOC(WCDTOC& toc);
    // Reads buf.numFrames sectors from buf.startFrame; sets len and startOffset.
    bool ReadCDAudioLBA(TRACKBUF& buf);

    // Of the last failure: libcdio's return code, the drive's sense key, the reason in words.
    int GetAspiLibError() const { return lastError_; }
    int GetAspiLibAspiError() const { return lastStatus_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

    CdDrive& Drive() const { return *drive_; }

private:
    std::shared_ptr<CdDrive> drive_;
    int lastError_ = 0;
    int lastStatus_ = 0;
    std::string lastErrorText_;
};
using HCDROM = std::unique_ptr<CdHandle>;

// The name the drive box shows: "Vendor Model Revision (/dev/sr0)", or the image's file name.
std::string CdDriveName(const CdDriveInfo& info);
// The names of ListCdDrives(), in its order.
std::vector<std::string> GetCdDriveNames();
// Opens the drive at index of ListCdDrives(); null when there is no such drive.
HCDROM OpenCdDrive(int index);
