/*
 * Bridges the drives of platform/cddrive to the drive table and TOC structures of the disc lookup.
 * ReadCdTOC reads one drive's table, has FillTocReply turn it into a READ TOC style reply with MSF
 * addresses, and has ConvertTOC turn that into a TCdToc. GetCdRomDrives copies the vendor, model,
 * revision and device path of each listed drive into the table of 26. Both calls take drive
 * indexes in the order ListCdDrives() gives at the time of the call. ReadCdTOC returns true on
 * failure and false on success.
 */
#include "cd/AspiCD.h"

#include "platform/cddrive/CdDrive.h"

#include <algorithm>

namespace {

// Control bits masked with 0xD give 0, 1, 8 or 9 for audio: the data bit (4) is clear.
bool IsAudioControl(uint8_t adrControl) {
    return (adrControl & 0x04) == 0;
}

void FillEntry(WCDTOCEntry& entry, int number, int32_t lsn, bool audio, bool msf) {
    entry = WCDTOCEntry{};
    // The high nibble 1 is ADR 1, and control 4 marks a data track. The lead-out is always written
    // as data.
    entry.AdrControl = static_cast<uint8_t>(0x10 | (audio ? 0x0 : 0x4)); // ADR 1: position
    entry.TrackNumber = static_cast<uint8_t>(number);
    if (msf) {
        // MSF form: kCdLeadInSectors is added to the LSN, and a negative result is clamped to 0.
        // Minutes are capped at 255 to fit the byte. For example, an address of 9150 gives 2:02:00
        // in bytes 1 to 3, and byte 0 stays 0.
        const int32_t lba = std::max<int32_t>(0, lsn + kCdLeadInSectors);
        entry.Address[1] = static_cast<uint8_t>(std::min<int32_t>(lba / (75 * 60), 255));
        entry.Address[2] = static_cast<uint8_t>(lba / 75 % 60);
        entry.Address[3] = static_cast<uint8_t>(lba % 75);
    } else {
        // Sector form: the LSN goes most significant byte first. 0x00012345 gives 00 01 23 45, and
        // a negative LSN keeps its two's complement bytes.
        const auto value = static_cast<uint32_t>(lsn);
        for (int i = 0; i < 4; ++i)
            entry.Address[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// Reads bytes 1 to 3 as minutes, seconds and frames, so it fits only replies filled with msf true,
// which is how ReadCdTOC fills them.
TocEntry FromReply(const WCDTOCEntry& entry, bool audio) {
    TocEntry e;
    e.Min = entry.Address[1];
    e.Sec = entry.Address[2];
    e.Frame = entry.Address[3];
    e.Audio = audio;
    return e;
}

} // namespace

void FillTocReply(const CdTableOfContents& toc, bool msf, WCDTOC& reply) {
    reply = WCDTOC{};
    // The last entry is kept for the lead-out.
    const size_t count = std::min(toc.tracks.size(), reply.Entries.size() - 1);
    // No tracks: the reply stays all zero, with first and last track 0, which ConvertTOC takes as
    // an empty disc.
    if (count == 0)
        return;
    reply.FirstTrack = static_cast<uint8_t>(toc.tracks.front().number);
    reply.LastTrack = static_cast<uint8_t>(toc.tracks[count - 1].number);
    // Length counts the bytes after the Length field: 2 for the first and last track, plus 8 for
    // each entry, the lead-out included. Three tracks give 2 + 8 * 4 = 34, stored big-endian as
    // 0x00, 0x22.
    const unsigned length = 2 + 8 * (count + 1);
    reply.Length[0] = static_cast<uint8_t>(length >> 8);
    reply.Length[1] = static_cast<uint8_t>(length & 0xFF);
    for (size_t i = 0; i < count; ++i)
        FillEntry(reply.Entries[i], toc.tracks[i].number, toc.tracks[i].startLsn,
                  toc.tracks[i].audio, msf);
    FillEntry(reply.Entries[count], 0xAA, toc.leadOutLsn, false, msf);
}

void ConvertTOC(const WCDTOC& reply, TCdToc& table) {
    table = TCdToc{};
    if (reply.LastTrack < reply.FirstTrack || reply.FirstTrack == 0)
        return;
    // The lead-out entry must lie inside the reply: at most 99 tracks.
    const int tracks = std::min(reply.LastTrack - reply.FirstTrack + 1, 99);
    table.Tracks = static_cast<uint8_t>(tracks);
    for (int i = 0; i < tracks; ++i)
        table.Entries[i] = FromReply(reply.Entries[i], IsAudioControl(reply.Entries[i].AdrControl));
    table.LeadOut = FromReply(reply.Entries[tracks], false);
}

// The interface argument is not used. The table stops filling at 26 drives. Description joins
// vendor, model and revision with no separator.
bool GetCdRomDrives(TCdRoms& cdroms, TCDInterface) {
    const auto drives = ListCdDrives();
    cdroms.Count = 0;
    for (const auto& drive : drives) {
        if (cdroms.Count >= cdroms.Drives.size())
            break;
        const CdDriveInfo info = drive->Info();
        TCdRom& rom = cdroms.Drives[cdroms.Count++];
        rom = TCdRom{};
        rom.Vendor = info.vendor;
        rom.ProductId = info.model;
        rom.Revision = info.revision;
        rom.Description = info.vendor + info.model + info.revision;
        rom.DevicePath = info.devicePath;
    }
    return cdroms.Count > 0;
}

bool ReadCdTOC(const TCdRoms& cdroms, int drive, TCdToc& toc, TCDInterface how) {
    std::string error;
    return ReadCdTOC(cdroms, drive, toc, how, error);
}

// Returns true on failure. The index must lie inside both the table and the drive list as read
// now, which may differ from the list the table was filled from.
bool ReadCdTOC(const TCdRoms& cdroms, int drive, TCdToc& toc, TCDInterface, std::string& error) {
    toc = TCdToc{};
    const auto drives = ListCdDrives();
    if (drive < 0 || drive >= cdroms.Count || drive >= static_cast<int>(drives.size())) {
        error = "There is no CD drive number " + std::to_string(drive + 1);
        return true;
    }
    CdTableOfContents contents;
    const bool read = drives[drive]->ReadToc(contents, error);
    // Release comes before the result is checked, so the drive is released whether the read worked
    // or not.
    drives[drive]->Release();
    if (!read)
        return true;
    WCDTOC reply;
    FillTocReply(contents, true, reply);
    ConvertTOC(reply, toc);
    // A disc whose table holds no track is reported as a failure with its own text.
    if (toc.Tracks == 0) {
        error = "The disc in " + drives[drive]->Info().devicePath + " holds no track";
        return true;
    }
    return false;
}
