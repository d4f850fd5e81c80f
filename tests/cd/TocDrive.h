#pragma once

// A fake drive made from a disc's track starts as the disc ID counts them (absolute frame
// positions, the first track usually at 150); no starts: an empty tray.

#include "FakeCdDrive.h"

#include <memory>
#include <vector>

inline std::shared_ptr<FakeCdDrive> TocDrive(const std::vector<int32_t>& starts, int32_t leadOut) {
    std::vector<FakeTrack> tracks;
    for (int32_t start : starts)
        tracks.push_back({start - kCdLeadInSectors, true});
    auto drive = std::make_shared<FakeCdDrive>(MakeToc(tracks, leadOut - kCdLeadInSectors));
    drive->SetTrayEmpty(starts.empty());
    return drive;
}
