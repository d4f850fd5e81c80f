#pragma once

// The drive table and table of contents that the disc lookup and the rip windows read, over the
// drives of platform/CdDrive. Plain C++.

#include <array>
#include <cstdint>
#include <string>

enum TCDInterface { cdiAutoDetect = 0, cdiASPI = 1, cdiNTSCSI = 2 };

struct TocEntry {
    uint8_t Min = 0;
    uint8_t Sec = 0;
    uint8_t Frame = 0; // 75 frames a second
    bool Audio = false;
};

struct TCdToc {
    uint8_t Tracks = 0;
    TocEntry LeadOut;
    std::array<TocEntry, 100> Entries{}; // the tracks in order
};

struct TCdRom {
    uint8_t HaId = 0;
    uint8_t Target = 0;
    uint8_t Lun = 0;
    std::string Vendor, ProductId, Revision, VendorSpecific, Description;
    std::string DevicePath; // stands where a drive letter would
};

struct TCdRoms {
    uint8_t ActiveDrive = 0;
    uint8_t Count = 0;
    std::array<TCdRom, 26> Drives{};
};

// Fills the table from ListCdDrives(); true when at least one drive was found.
bool GetCdRomDrives(TCdRoms& cdroms, TCDInterface how = cdiAutoDetect);
// True when no TOC could be read (no disc), false when toc holds the disc's table.
bool ReadCdTOC(const TCdRoms& cdroms, int drive, TCdToc& toc, TCDInterface how = cdiAutoDetect);
