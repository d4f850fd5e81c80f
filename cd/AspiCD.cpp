#include "cd/AspiCD.h"

#include "platform/CdDrive.h"

namespace {
TocEntry EntryAt(int32_t lsn, bool audio) {
    const int32_t lba = lsn + kCdLeadInSectors;
    TocEntry e;
    e.Min = static_cast<uint8_t>(lba / (75 * 60));
    e.Sec = static_cast<uint8_t>(lba / 75 % 60);
    e.Frame = static_cast<uint8_t>(lba % 75);
    e.Audio = audio;
    return e;
}
} // namespace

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

bool ReadCdTOC(const TCdRoms& cdroms, int drive, TCdToc& toc, TCDInterface) {
    toc = TCdToc{};
    const auto drives = ListCdDrives();
    if (drive < 0 || drive >= cdroms.Count || drive >= static_cast<int>(drives.size()))
        return true;
    CdTableOfContents contents;
    std::string error;
    if (!drives[drive]->ReadToc(contents, error) || contents.lastTrack == 0)
        return true;
    size_t i = 0;
    for (const CdTrack& track : contents.tracks) {
        if (i >= toc.Entries.size())
            break;
        toc.Entries[i++] = EntryAt(track.startLsn, track.audio);
    }
    toc.Tracks = static_cast<uint8_t>(i);
    toc.LeadOut = EntryAt(contents.leadOutLsn, false);
    return false;
}
