#include "platform/CdDrive.h"

namespace {
std::vector<std::shared_ptr<CdDrive>>& TestDrives() {
    static std::vector<std::shared_ptr<CdDrive>> drives;
    return drives;
}
} // namespace

std::vector<std::shared_ptr<CdDrive>> ListCdDrives() {
    if (!TestDrives().empty())
        return TestDrives();
    return {}; // the real drives and the images come with the drive layer
}

void SetCdDrivesForTesting(std::vector<std::shared_ptr<CdDrive>> drives) {
    TestDrives() = std::move(drives);
}
