#include "platform/cddrive/CdDrive.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Trimmed(const char* text) {
    std::string s(text);
    const auto begin = s.find_first_not_of(' ');
    const auto end = s.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

// libcdio's own log handler ends the program on an error (a bad cue sheet is enough) and prints
// warnings to standard error; the reasons reach the user through our errors instead.
void IgnoreCdioLog(cdio_log_level_t, const char*) {}

void QuietCdio() {
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(IgnoreCdioLog); });
}

// Why a device node gives no table of contents, in plain words; empty when it may hold a disc.
std::string DeviceProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            return "No permission to read " + path +
                   ": the user is not in the group \"cdrom\" (log in again after adding it)";
        if (err == ENOMEDIUM)
            return "No disc in " + path;
        return "Cannot open " + path + ": " + std::strerror(err);
    }
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    switch (status) {
    case CDS_NO_DISC:
        return "No disc in " + path;
    case CDS_TRAY_OPEN:
        return "The tray of " + path + " is open";
    case CDS_DRIVE_NOT_READY:
        return path + " is not ready yet (the disc is still spinning up)";
    default:
        return {};
    }
}

// One drive or image through libcdio. The device stays open from a table of contents to the
// next Release, so that a rip reads its sectors without opening the device for every chunk.
class LibcdioDrive : public CdDrive {
public:
    LibcdioDrive(std::string path, bool image) : path_(std::move(path)), image_(image) {
        QuietCdio();
        info_.devicePath = path_;
        // A device the user may not read has no inquiry data to give; its reads say why.
        if (!image_ && ::access(path_.c_str(), R_OK) == 0) {
            if (CdIo_t* cdio = cdio_open(path_.c_str(), DRIVER_DEVICE)) {
                cdio_hwinfo_t hw{};
                if (cdio_get_hwinfo(cdio, &hw)) {
                    info_.vendor = Trimmed(hw.psz_vendor);
                    info_.model = Trimmed(hw.psz_model);
                    info_.revision = Trimmed(hw.psz_revision);
                }
                cdio_destroy(cdio);
            }
        }
    }
    ~LibcdioDrive() override { Release(); }

    CdDriveInfo Info() const override { return info_; }

    bool ReadToc(CdTableOfContents& toc, std::string& error) override {
        std::lock_guard lock(mutex_);
        toc = CdTableOfContents{};
        CloseLocked();
        if (!OpenLocked(error))
            return false;
        const track_t first = cdio_get_first_track_num(cdio_);
        const track_t count = cdio_get_num_tracks(cdio_);
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
            error = "No disc in " + path_ + ", or its table of contents cannot be read";
            CloseLocked();
            return false;
        }
        const int last = first + count - 1;
        if (first < 1 || last > 99) {
            error = "The table of contents of " + path_ + " names tracks outside 1 to 99";
            CloseLocked();
            return false;
        }
        toc.firstTrack = first;
        toc.lastTrack = last;
        for (int t = first; t <= last; ++t) {
            CdTrack track;
            track.number = t;
            track.startLsn = cdio_get_track_lsn(cdio_, static_cast<track_t>(t));
            track.audio =
                cdio_get_track_format(cdio_, static_cast<track_t>(t)) == TRACK_FORMAT_AUDIO;
            // A track cannot begin before the one it follows (a hand-made cue sheet can say so).
            if (!toc.tracks.empty() && track.startLsn < toc.tracks.back().startLsn) {
                error = "The table of contents of " + path_ + " puts track " + std::to_string(t) +
                        " before track " + std::to_string(t - 1);
                toc = CdTableOfContents{};
                CloseLocked();
                return false;
            }
            toc.tracks.push_back(track);
        }
        toc.leadOutLsn = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
        leadOutLsn_ = toc.leadOutLsn;
        return true;
    }

    bool ReadSectors(int32_t lsn, int count, uint8_t* buffer, std::string& error) override {
        std::lock_guard lock(mutex_);
        lastError_ = 0;
        lastSense_ = 0;
        if (!cdio_) {
            if (!OpenLocked(error)) {
                lastError_ = DRIVER_OP_ERROR;
                return false;
            }
            if (image_)
                leadOutLsn_ = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
        }
        // An image would hand out whatever lies past its end; a drive refuses that itself.
        if (count <= 0 || lsn < 0 || (image_ && lsn + count > leadOutLsn_)) {
            lastError_ = DRIVER_OP_BAD_PARAMETER;
            error = "Sectors " + std::to_string(lsn) + " to " + std::to_string(lsn + count - 1) +
                    " lie outside the disc in " + path_;
            return false;
        }
        const driver_return_code_t rc =
            cdio_read_audio_sectors(cdio_, buffer, lsn, static_cast<uint32_t>(count));
        if (rc == DRIVER_OP_SUCCESS)
            return true;
        lastError_ = rc;
        if (!image_) {
            cdio_mmc_request_sense_t* sense = nullptr;
            if (mmc_last_cmd_sense(cdio_, &sense) > 2 && sense)
                lastSense_ = sense->sense_key;
            cdio_free(sense);
        }
        error = "Cannot read sector " + std::to_string(lsn) + " of " + path_ + ": " +
                cdio_driver_errmsg(rc);
        return false;
    }

    void Release() override {
        std::lock_guard lock(mutex_);
        CloseLocked();
    }

    int LastErrorCode() const override { return lastError_; }
    int LastSenseKey() const override { return lastSense_; }

private:
    bool OpenLocked(std::string& error) {
        if (image_) {
            std::error_code ec;
            const fs::path cue(path_);
            fs::path bin = cue;
            bin.replace_extension(".bin");
            if (!fs::is_regular_file(cue, ec)) {
                error = "The CD image " + path_ + " does not exist";
                return false;
            }
            if (!fs::is_regular_file(bin, ec)) {
                error =
                    "The CD image " + path_ + " has no data file " + bin.string() + " beside it";
                return false;
            }
            cdio_ = cdio_open_cue(path_.c_str());
            if (!cdio_)
                error = "The CD image " + path_ + " cannot be read (is it a valid cue sheet?)";
            return cdio_ != nullptr;
        }
        error = DeviceProblem(path_);
        if (!error.empty())
            return false;
        cdio_ = cdio_open(path_.c_str(), DRIVER_DEVICE);
        if (!cdio_)
            error = "Cannot open " + path_ + " as a CD drive";
        return cdio_ != nullptr;
    }

    void CloseLocked() {
        if (cdio_)
            cdio_destroy(cdio_);
        cdio_ = nullptr;
    }

    const std::string path_;
    const bool image_;
    CdDriveInfo info_;
    std::mutex mutex_;
    CdIo_t* cdio_ = nullptr;
    int32_t leadOutLsn_ = 0;
    int lastError_ = 0;
    int lastSense_ = 0;
};

std::vector<std::shared_ptr<CdDrive>>& TestDrives() {
    static std::vector<std::shared_ptr<CdDrive>> drives;
    return drives;
}

// The machine's CD device nodes, each once (libcdio also names /dev/cdrom and /dev/dvd, links
// to the same nodes), in name order. Nodes that libcdio passes over because the user may not
// open them are kept, so that the user learns why the drive gives nothing.
std::vector<std::string> DevicePaths() {
    QuietCdio();
    std::vector<std::string> paths;
    auto add = [&paths](const std::string& path) {
        std::error_code ec;
        const fs::path real = fs::canonical(path, ec);
        if (ec || !fs::is_block_file(real, ec))
            return;
        if (std::find(paths.begin(), paths.end(), real.string()) == paths.end())
            paths.push_back(real.string());
    };
    if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = devices; *d; ++d)
            add(*d);
        cdio_free_device_list(devices);
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 2 && name.rfind("sr", 0) == 0 &&
            name.find_first_not_of("0123456789", 2) == std::string::npos &&
            ::access(entry.path().c_str(), R_OK) != 0)
            add(entry.path().string());
    }
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b; // sr2 before sr10
    });
    return paths;
}

// An entry of SONIVALE_CD_IMAGES: a cue sheet, or a folder whose cue sheets are listed in name
// order.
std::vector<std::string> CueSheets(const std::string& entry) {
    std::error_code ec;
    if (!fs::is_directory(entry, ec))
        return {entry};
    std::vector<std::string> cues;
    for (const auto& file : fs::directory_iterator(entry, ec)) {
        std::string ext = file.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".cue" && file.is_regular_file(ec))
            cues.push_back(file.path().string());
    }
    std::sort(cues.begin(), cues.end());
    return cues;
}

// The same path gives the same drive object from one listing to the next.
std::shared_ptr<CdDrive> KnownDrive(const std::string& path, bool image) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, bool>, std::shared_ptr<CdDrive>> drives;
    std::lock_guard lock(mutex);
    auto& drive = drives[{path, image}];
    if (!drive)
        drive = std::make_shared<LibcdioDrive>(path, image);
    return drive;
}

} // namespace

std::shared_ptr<CdDrive> OpenCdDevice(const std::string& devicePath) {
    return std::make_shared<LibcdioDrive>(devicePath, false);
}

std::shared_ptr<CdDrive> OpenCdImage(const std::string& cuePath) {
    return std::make_shared<LibcdioDrive>(cuePath, true);
}

std::vector<std::shared_ptr<CdDrive>> ListCdDrives() {
    if (!TestDrives().empty())
        return TestDrives();
    std::vector<std::shared_ptr<CdDrive>> drives;
    for (const std::string& path : DevicePaths())
        drives.push_back(KnownDrive(path, false));
    if (const char* images = std::getenv("SONIVALE_CD_IMAGES")) {
        const std::string list(images);
        size_t start = 0;
        while (start <= list.size()) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start)
                for (const std::string& cue : CueSheets(list.substr(start, end - start)))
                    drives.push_back(KnownDrive(cue, true));
            start = end + 1;
        }
    }
    return drives;
}

void SetCdDrivesForTesting(std::vector<std::shared_ptr<CdDrive>> drives) {
    TestDrives() = std::move(drives);
}
