/*
 * ScriptedDisc rebuilds its TOC from its public fields on every ReadToc, so a test can change the
 * lengths, audio flags or tray between calls. DrivesInPlace installs the given drives for its
 * lifetime and installs an empty list when destroyed.
 */
#include "ScriptedDisc.h"

#include <cstring>

ScriptedDisc::ScriptedDisc(std::vector<int32_t> trackLengths, std::string drivePath)
    : lengths(std::move(trackLengths)), path(std::move(drivePath)) {}

CdDriveInfo ScriptedDisc::Info() const {
    CdDriveInfo info;
    info.devicePath = path;
    info.vendor = "FAKE";
    info.model = "DRIVE";
    info.revision = "1.0";
    return info;
}

bool ScriptedDisc::ReadToc(CdTableOfContents& toc, std::string& error) {
    toc = {};
    if (trayEmpty || lengths.empty()) {
        error = "no disc in " + path;
        return false;
    }
    // Tracks are laid end to end from sector 0, and the lead-out is the sum of the lengths. For
    // example, lengths {100, 50} give starts 0 and 100 and a lead-out of 150.
    int32_t lsn = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        const bool isAudio = i >= audio.size() || audio[i];
        toc.tracks.push_back({int(i) + 1, lsn, isAudio});
        lsn += lengths[i];
    }
    toc.firstTrack = 1;
    toc.lastTrack = int(lengths.size());
    toc.leadOutLsn = lsn;
    return true;
}

bool ScriptedDisc::ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) {
    if (trayEmpty) {
        error = "no disc";
        return false;
    }
    // Each sector is filled with the low byte of its address, so lsn 300 reads as 0x2C throughout.
    // There is no check against the TOC.
    for (int s = 0; s < count; ++s)
        std::memset(buffer + size_t(s) * kCdSectorBytes, (lsn + s) & 0xFF, kCdSectorBytes);
    return true;
}

DrivesInPlace::DrivesInPlace(std::vector<std::shared_ptr<CdDrive>> drives) {
    SetCdDrivesForTesting(std::move(drives));
}

DrivesInPlace::~DrivesInPlace() {
    SetCdDrivesForTesting({});
}

std::vector<int32_t> TwelveTracks() {
    // At 75 sectors per second, 18000 sectors are 240 s and 13458 are 179 s plus 33 frames. resize
    // appends ten tracks of 150 sectors each.
    std::vector<int32_t> lengths{18000, 13458};
    lengths.resize(12, 150);
    return lengths;
}
