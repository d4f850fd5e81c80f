/*
 * Wraps one drive of ListCdDrives() in a CdHandle for the rip windows. ReadTOC gives the disc's
 * table as a READ TOC style reply with sector numbers as addresses. ReadCDAudioLBA reads raw
 * sectors into a TRACKBUF. Each failure leaves a code, a status and a text that the getters read
 * back. The handle shares the drive and releases it when destroyed. CdDriveName, GetCdDriveNames
 * and OpenCdDrive all use the same list order, so a name's position is the index to open.
 */
#include "cd/CdExtractLib.h"

#include "platform/cddrive/CdDrive.h"

#include <filesystem>

CdHandle::CdHandle(std::shared_ptr<CdDrive> drive) : drive_(std::move(drive)) {}

CdHandle::~CdHandle() {
    drive_->Release();
}

bool CdHandle::ReadTOC(WCDTOC& toc) {
    CdTableOfContents contents;
    std::string error;
    if (!drive_->ReadToc(contents, error)) {
        // On failure the reply is cleared, so a caller that ignores the result sees first and last
        // track 0. The value -1 marks a failed table read.
        toc = WCDTOC{};
        lastError_ = -1;
        lastStatus_ = 0;
        lastErrorText_ = error;
        return false;
    }
    FillTocReply(contents, false, toc);
    return true;
}

bool CdHandle::ReadCDAudioLBA(TRACKBUF& buf) {
    buf.len = 0;
    buf.startOffset = 0;
    // The capacity check is done in 64 bits, so a large numFrames times kCdSectorBytes cannot wrap
    // around below maxLen. A missing buffer or too small a capacity fails with -2 and no read.
    if (!buf.buf || uint64_t(buf.numFrames) * kCdSectorBytes > buf.maxLen) {
        lastError_ = -2;
        lastStatus_ = 0;
        lastErrorText_ =
            "The read buffer is too small for " + std::to_string(buf.numFrames) + " sectors";
        return false;
    }
    std::string error;
    if (!drive_->ReadSectors(static_cast<int32_t>(buf.startFrame), static_cast<int>(buf.numFrames),
                             buf.buf.get(), error)) {
        lastError_ = drive_->LastErrorCode();
        lastStatus_ = drive_->LastSenseKey();
        lastErrorText_ = error;
        return false;
    }
    // len is set only on success. startOffset stays 0, so the data begins at buf.
    buf.len = buf.numFrames * kCdSectorBytes;
    return true;
}

std::string CdDriveName(const CdDriveInfo& info) {
    std::string name;
    // Joins the non-empty parts with one space each. Vendor "ACME", an empty model and revision
    // "1.0" give "ACME 1.0".
    for (const std::string* part : {&info.vendor, &info.model, &info.revision}) {
        if (part->empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += *part;
    }
    if (name.empty()) {
        const std::filesystem::path path(info.devicePath);
        // With no vendor, model or revision, a .cue image shows its file name, and anything else
        // shows its device path alone.
        return path.extension() == ".cue" ? path.filename().string() : info.devicePath;
    }
    return name + " (" + info.devicePath + ")";
}

std::vector<std::string> GetCdDriveNames() {
    std::vector<std::string> names;
    for (const auto& drive : ListCdDrives())
        names.push_back(CdDriveName(drive->Info()));
    return names;
}

HCDROM OpenCdDrive(int index) {
    const auto drives = ListCdDrives();
    if (index < 0 || index >= static_cast<int>(drives.size()))
        return nullptr;
    return std::make_unique<CdHandle>(drives[index]);
}
