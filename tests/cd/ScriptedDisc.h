#pragma once

#include "platform/CdDrive.h"

#include <memory>
#include <vector>

// A drive for the rip window's tests: a disc of tracks of the given lengths (in sectors, from
// sector 0), or an empty tray. Sectors read as a pattern of their address.
class ScriptedDisc : public CdDrive {
public:
    explicit ScriptedDisc(std::vector<int32_t> lengths, std::string path = "/dev/fake0");

    std::vector<int32_t> lengths;
    std::vector<bool> audio; // per track; missing entries are audio
    bool trayEmpty = false;
    std::string path;

    CdDriveInfo Info() const override;
    bool ReadToc(CdTableOfContents& toc, std::string& error) override;
    bool ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) override;
};

// Puts the drives in place of the machine's for the scope.
class DrivesInPlace {
public:
    explicit DrivesInPlace(std::vector<std::shared_ptr<CdDrive>> drives);
    ~DrivesInPlace();
    DrivesInPlace(const DrivesInPlace&) = delete;
    DrivesInPlace& operator=(const DrivesInPlace&) = delete;
};

// Twelve tracks: the first two 4:00.00 and 2:59.33 long, the rest 2 s each.
std::vector<int32_t> TwelveTracks();
