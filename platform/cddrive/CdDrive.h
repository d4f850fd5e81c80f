#pragma once

// One CD drive, or a disc image that acts as one. Plain C++ (no Qt), so that the disc code in
// cd/ can be tested and fuzzed on its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Raw audio sectors are 2352 bytes: 588 stereo 16-bit samples.
inline constexpr int kCdSectorBytes = 2352;
// Addresses are logical sector numbers (LSN, first audio sector of a normal disc = 0);
// the disc ID and MSF times count LBA = LSN + 150.
inline constexpr int kCdLeadInSectors = 150;

struct CdTrack {
    int number = 0;       // 1..99
    int32_t startLsn = 0; // first sector
    bool audio = true;    // false for a data track
};

struct CdTableOfContents {
    int firstTrack = 0; // 0 with lastTrack 0: no disc
    int lastTrack = 0;
    std::vector<CdTrack> tracks; // in order, firstTrack..lastTrack
    int32_t leadOutLsn = 0;      // the sector after the last track
};

struct CdDriveInfo {
    std::string devicePath; // "/dev/sr0", or the .cue file of an image
    std::string vendor;     // inquiry data, trimmed; empty for an image
    std::string model;
    std::string revision;
};

class CdDrive {
public:
    virtual ~CdDrive() = default;
    virtual CdDriveInfo Info() const = 0;
    // False with a plain-words reason (no disc, no permission on the device, ...).
    virtual bool ReadToc(CdTableOfContents& toc, std::string& error) = 0;
    // Reads count raw sectors from lsn into buffer (count * kCdSectorBytes bytes).
    virtual bool ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) = 0;
    // Closes the device until the next read, so that its tray can be opened again.
    virtual void Release() {}
    // After a failed ReadSectors: libcdio's return code (driver_return_code_t) and the drive's
    // sense key (0 when the drive gave none).
    virtual int LastErrorCode() const { return 0; }
    virtual int LastSenseKey() const { return 0; }
};

// A drive for one device node (/dev/sr0) or one disc image (a .cue file, whose data libcdio
// reads from the .bin file of the same name beside it). A drive that cannot be opened is still
// made: its reads fail with the reason.
std::shared_ptr<CdDrive> OpenCdDevice(const std::string& devicePath);
std::shared_ptr<CdDrive> OpenCdImage(const std::string& cuePath);

// The machine's CD drives followed by the images named in SONIVALE_CD_IMAGES (a colon-separated
// list of .cue files, and of folders whose .cue files are all listed), in that order; every
// caller sees the same list.
std::vector<std::shared_ptr<CdDrive>> ListCdDrives();

// Tests put their own drives (fakes, images) in place of the machine's; an empty list brings
// the machine's back.
void SetCdDrivesForTesting(std::vector<std::shared_ptr<CdDrive>> drives);
