#pragma once

// The drive table and table of contents that the disc lookup and the rip windows read, over the
// drives of platform/cddrive. Plain C++.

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

// The table of contents as a drive returns it (the reply of READ TOC): first and last track,
// then one entry per track and the lead-out after them. Addresses hold 0, minutes, seconds,
// frames (LBA), or, where a reader asks for sector numbers, the LSN most significant byte first.
struct WCDTOCEntry {
    uint8_t Reserved = 0;
    uint8_t AdrControl = 0; // control in the low 4 bits: 4 = data track
    uint8_t TrackNumber = 0;
    uint8_t Reserved2 = 0;
    uint8_t Address[4] = {};
};
struct WCDTOC {
    uint8_t Length[2] = {};
    uint8_t FirstTrack = 0;
    uint8_t LastTrack = 0;
    std::array<WCDTOCEntry, 100> Entries{};
};
static_assert(sizeof(WCDTOC) == 804);

struct CdTableOfContents;
// Writes toc into reply, addresses as MSF or as big-endian sector numbers; the lead-out entry
// has track number 0xAA. An empty toc (no disc) gives first and last track 0.
void FillTocReply(const CdTableOfContents& toc, bool msf, WCDTOC& reply);
// Fills table from a reply: Tracks = last - first + 1 (0 when the reply holds no track, at most
// 99), the lead-out from the entry after the tracks.
void ConvertTOC(const WCDTOC& reply, TCdToc& table);

// Fills the table from ListCdDrives(); true when at least one drive was found.
bool GetCdRomDrives(TCdRoms& cdroms, TCDInterface how = cdiAutoDetect);
// True when no TOC could be read (no disc), false when toc holds the disc's table.
bool ReadCdTOC(const TCdRoms& cdroms, int drive, TCdToc& toc, TCDInterface how = cdiAutoDetect);
// The same, with the reason when no TOC could be read ("No disc in /dev/sr0", ...).
bool ReadCdTOC(const TCdRoms& cdroms, int drive, TCdToc& toc, TCDInterface how, std::string& error);
