#pragma once

// A CD drive that only holds a table of contents, for the disc lookup's tests.

#include "platform/CdDrive.h"

#include <vector>

class FakeCdDrive : public CdDrive {
public:
    // Track starts and the lead-out as absolute frame positions (LBA, first track usually 150);
    // no starts: an empty drive.
    FakeCdDrive(std::vector<int32_t> starts, int32_t leadOut) {
        toc_.firstTrack = starts.empty() ? 0 : 1;
        toc_.lastTrack = static_cast<int>(starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i)
            toc_.tracks.push_back({static_cast<int>(i + 1), starts[i] - kCdLeadInSectors, true});
        toc_.leadOutLsn = leadOut - kCdLeadInSectors;
    }

    CdDriveInfo Info() const override { return {"/dev/fake", "Fake", "Drive", "1.0"}; }
    bool ReadToc(CdTableOfContents& toc, std::string& error) override {
        if (toc_.lastTrack == 0) {
            error = "no disc";
            return false;
        }
        toc = toc_;
        return true;
    }
    bool ReadSectors(int32_t, int, uint8_t*, std::string& error) override {
        error = "no audio in a fake drive";
        return false;
    }

private:
    CdTableOfContents toc_;
};
