// Storage of the local disc database: folders, entry files, range files, category index, logs.

#include "cd/CddbCore.h"
#include "cd/LocalCDDB.h"
#include "cd/TBlockFile.h"

#include "audioinfo/FileAccess.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Its length, 10, is the offset of the ID after a header, which IndexDatabase uses when it reads
// IDs out of range files.
constexpr std::string_view kHeader = "#FILENAME=";
// Category names read from cat.idx are cut to this length, and IndexDatabase lists only folders no
// longer than this.
constexpr std::size_t kMaxCategory = 40;
constexpr const char* kCategoryIndex = "cat.idx";
// Bigger entries or indexes are damaged: 1024 lines of 255 characters fit in far less.
constexpr std::int64_t kMaxEntryBytes = 1 << 20;
// cat.idx is read up to 64 KiB. ReadCatNames cuts a bigger file short, while WriteCDData's
// ReadWholeFile refuses one.
constexpr std::int64_t kMaxCatIdxBytes = 64 << 10;

// Makes CDDBPath end in '/', so folder and file names can be appended directly. An empty path
// becomes "/".
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text as a byte value of two hexadecimal digits, -1 when it is not one.
int HexByte(std::string_view text) {
    if (text.size() != 2 || HexValue(text[0]) < 0 || HexValue(text[1]) < 0)
        return -1;
    return HexValue(text[0]) * 16 + HexValue(text[1]);
}

// The file's content, or nullopt when it cannot be read whole (or is bigger than `limit`).
std::optional<std::string> ReadWholeFile(const std::string& path, std::int64_t limit) {
    BinaryFile file;
    if (!file.Open(path, BinaryFile::Mode::Read))
        return std::nullopt;
    const std::uint64_t size = file.Size();
    if (static_cast<std::int64_t>(size) > limit)
        return std::nullopt;
    std::string text = file.ReadUpTo(0, static_cast<std::size_t>(size));
    if (text.size() != size)
        return std::nullopt;
    return text;
}

} // namespace

// Accepts exactly six characters: two hex digits, "to" in any case, two hex digits. "00toFF" gives
// 0 and 255. A name with low above high is accepted, but then no byte falls within it in
// FindFileName.
bool IsRangeFileName(std::string_view name, int& low, int& high) {
    if (name.size() != 6 || Lower(name.substr(2, 2)) != "to")
        return false;
    low = HexByte(name.substr(0, 2));
    high = HexByte(name.substr(4, 2));
    return low >= 0 && high >= 0;
}

// A missing file is first created empty, then filled through SafeReplace. If that fails, the file
// just created is removed, so a failed write leaves no new empty file behind. An existing file's
// fate on failure is left to SafeReplace.
bool WriteWholeFile(const std::string& path, std::string_view text) {
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    if (!existed) {
        std::ofstream create(path, std::ios::binary);
        if (!create)
            return false;
    }
    const bool ok = SafeReplace(path, [&](BinaryFile& temp) { return temp.Append(text); });
    if (!ok && !existed)
        fs::remove(path, ec);
    return ok;
}

// The position of the line "#FILENAME=<id>" (any ID when id is empty) from the position of
// `file` on, which is left on it; -1 when there is none.
std::int64_t FindEntryHeader(TSearchFile& file, std::string_view id) {
    const std::string text = std::string(kHeader) + std::string(id);
    while (file.FindNext(text)) {
        const std::int64_t at = file.GetFilePos();
        bool lineStart = at == 0;
        if (!lineStart) {
            file.SetFilePos(at - 1);
            lineStart = file.Read(1) == "\n";
        }
        bool lineEnd = id.empty();
        if (!lineEnd) {
            file.SetFilePos(at + static_cast<std::int64_t>(text.size()));
            const std::string next = file.Read(1);
            lineEnd = next.empty() || next == "\n" || next == "\r";
        }
        file.SetFilePos(at);
        if (lineStart && lineEnd)
            return at;
        file.SetFilePos(at + 1);
    }
    return -1;
}

// Tolerances are percentages: a gap may differ by 2.05%, the whole TOC by 0.85%, and the length
// window spans 0.65% on each side.
TLocalCDDB::TLocalCDDB()
    : TrackTolerance(2.05), TotalTolerance(0.85), LengthTolerance(0.65),
      VersionText("Sonivale disc database") {
    std::error_code ec;
    SetCDDBPath(fs::current_path(ec).string());
}

// All tolerances stay 0 here. IsMatch then accepts only identical TOCs, and the inexact window
// covers only the disc's own length.
TLocalCDDB::TLocalCDDB(const std::string& path, TLogErrorEvent onLogError)
    : OnLogError(std::move(onLogError)) {
    SetCDDBPath(path);
}

void TLocalCDDB::SetTolerance(double length, double track, double total) {
    LengthTolerance = length;
    TrackTolerance = track;
    TotalTolerance = total;
}

// The reason is logged into the folder's index.log, except when the folder is the current
// directory. So the default constructor in a folder without a category index writes no log.
void TLocalCDDB::SetCDDBPath(const std::string& path) {
    CDDBPath = WithSlash(path);
    const std::string why = ReadCatNames();
    CategoriesLoaded = why.empty();
    std::error_code ec;
    if (!CategoriesLoaded && CDDBPath != WithSlash(fs::current_path(ec).string()))
        AppendIntoLog(CDDBPath + "index.log", why);
}

// Copied from a system whose names ignore case, it may be "Cat.idx" or "CAT.IDX": a regular
// file first, "cat.idx" itself before the others, then by name.
std::string TLocalCDDB::FindCategoryIndex() const {
    std::vector<std::tuple<bool, bool, std::string>> found;
    std::error_code ec;
    for (fs::directory_iterator it(CDDBPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (Lower(name) == kCategoryIndex)
            found.emplace_back(!it->is_regular_file(ec), name != kCategoryIndex, name);
    }
    if (found.empty())
        return {};
    return CDDBPath + std::get<2>(*std::min_element(found.begin(), found.end()));
}

std::string TLocalCDDB::CategoryIndexToWrite() const {
    const std::string found = FindCategoryIndex();
    std::error_code ec;
    // One found under another case is reused as long as it is a regular file, so the category
    // letters keep following that file's lines.
    return !found.empty() && fs::is_regular_file(found, ec) ? found : CDDBPath + kCategoryIndex;
}

bool TLocalCDDB::FindCatNames() {
    return ReadCatNames().empty();
}

std::string TLocalCDDB::ReadCatNames() {
    const std::string index = FindCategoryIndex();
    if (index.empty())
        return "Error => Cannot find the file " + CDDBPath + "Cat.idx";
    const auto cannotRead = [&index](const std::string& why) {
        return "Error => Cannot read the file " + index + ": " + why;
    };
    std::error_code ec;
    const fs::file_status status = fs::status(index, ec);
    if (ec)
        return cannotRead(ec.message());
    if (!fs::is_regular_file(status))
        return cannotRead("it is not a regular file");
    BinaryFile file;
    if (!file.Open(index, BinaryFile::Mode::Read))
        return cannotRead(std::strerror(errno));
    const std::size_t size = std::min<std::uint64_t>(file.Size(), kMaxCatIdxBytes);
    // Cleared so that a short read with no system error is reported as "it ends before its size"
    // rather than with a stale errno.
    errno = 0;
    const std::string text = file.ReadUpTo(0, size);
    if (text.size() != size)
        return cannotRead(errno != 0 ? std::strerror(errno) : "it ends before its size");
    // The first 26 lines become the letters 'a' to 'z' in order, each cut to kMaxCategory
    // characters. Lines past 26 are ignored.
    const std::vector<std::string> lines = SplitStreamLines(text);
    for (std::size_t i = 0; i < lines.size() && i < Categories.size(); ++i)
        Categories[i] = lines[i].substr(0, kMaxCategory);
    return {};
}

bool TLocalCDDB::AppendIntoLog(const std::string& file, std::string_view text) const {
    const auto fail = [&](const char* what) {
        if (OnLogError)
            OnLogError("Error",
                       std::string(what) + "\nError message was: '" + std::string(text) + "'");
        return false;
    };
    // Opened for appending and created with mode 0644 when missing, so each call adds text to the
    // end without reading the file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("Couldn't create log file!");
    bool written = true;
    // Partial writes are continued from where they stopped, and writes interrupted by EINTR are
    // retried. A zero or failed write ends the loop as a failure.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    // A failing close also counts as a failed write, so data the system could not flush is
    // reported.
    written = ::close(fd) == 0 && written;
    return written || fail("Couldn't write into log file!");
}

// Picks, among the category folder's regular range files, those whose byte range holds the ID's
// first byte. Example: ID "7a..." (byte 122) fits both "00toFF" and "70to7F", and "00toFF" is
// returned because it sorts first.
std::string TLocalCDDB::FindFileName(const TCDInfo& info) const {
    if (!IsValidCategory(info.Category) || !IsValidDiscID(info.DiscID))
        return {};
    const int byte = HexByte(std::string_view(info.DiscID).substr(0, 2));
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(CategoryFolder(info.Category), ec), end; !ec && it != end;
         it.increment(ec)) {
        int low = 0, high = 0;
        const std::string name = it->path().filename().string();
        if (IsRangeFileName(name, low, high) && it->is_regular_file(ec) && low <= byte &&
            byte <= high)
            names.push_back(name);
    }
    if (names.empty())
        return {};
    // The folder's own order is not stable: the first by name.
    return CategoryFolder(info.Category) + *std::min_element(names.begin(), names.end());
}

// With range files, a disc whose file cannot be found or opened gives kDbNoFolder instead of a
// file error.
int TLocalCDDB::ReadCDData(TCDInfo& info) {
    if (!IsValidCategory(info.Category) || !IsValidDiscID(info.DiscID))
        return kDbInvalidArguments;
    if (!DBType)
        return InternalReadCDData(info, true, nullptr);
    TSearchFile range;
    range.SetFileName(FindFileName(info));
    if (!range.Open())
        return kDbNoFolder;
    return InternalReadCDData(info, true, &range);
}

// A range file is searched from its start for the lower-case ID's header. The entry runs from the
// line after that header to the next header or the end of the file. A single disc file is named by
// the lower-case ID. In both cases the caller's DiscID is restored after parsing, and the TOC too
// when keepToc is set.
int TLocalCDDB::InternalReadCDData(TCDInfo& info, bool keepToc, TSearchFile* rangeFile) const {
    const std::string discId = info.DiscID;
    const std::string id = Lower(discId);
    std::string text;
    if (rangeFile != nullptr) {
        try {
            rangeFile->SetFilePos(0);
            if (FindEntryHeader(*rangeFile, id) < 0)
                return kDbFileError;
            rangeFile->ReadLn(); // the header line
            const std::int64_t start = rangeFile->GetFilePos();
            std::int64_t end = FindEntryHeader(*rangeFile, "");
            if (end < 0)
                end = rangeFile->FileSize();
            if (end - start > kMaxEntryBytes)
                return kDbCorrupt;
            rangeFile->SetFilePos(start);
            // Read takes at most 65535 bytes, so the entry is read in pieces. An empty piece
            // before the end counts as a file error, which also prevents an endless loop.
            while (static_cast<std::int64_t>(text.size()) < end - start) {
                const std::string part =
                    rangeFile->Read(static_cast<std::uint16_t>(std::min<std::int64_t>(
                        65535, end - start - static_cast<std::int64_t>(text.size()))));
                if (part.empty())
                    return kDbFileError;
                text += part;
            }
        } catch (const std::exception&) {
            return kDbFileError;
        }
    } else {
        const auto whole = ReadWholeFile(CategoryFolder(info.Category) + id, kMaxEntryBytes);
        if (!whole)
            return kDbFileError;
        text = *whole;
    }

    TEntryArray lines;
    std::size_t count = 0;
    // Empty lines are dropped before parsing, because an empty slot ends an entry. More than 1024
    // non-empty lines give kDbCorrupt instead of a cut entry.
    for (std::string& line : SplitStreamLines(text)) {
        if (line.empty())
            continue;
        if (count == lines.size())
            return kDbCorrupt;
        lines[count++] = std::move(line);
    }
    const TCdToc toc = info.TOC;
    const int result = ParseCDDBString(info, lines);
    if (keepToc)
        info.TOC = toc;
    info.DiscID = discId;
    return result;
}

// The entry text ends at the first empty slot and has LF line ends. The arguments are checked
// before any path is built from them, and a missing category folder is created.
int TLocalCDDB::WriteCDData(const TCDInfo& info) {
    TEntryArray lines;
    CreateCDDBString(info, lines);
    std::string text;
    for (const std::string& line : lines) {
        if (line.empty())
            break;
        text += line + "\n";
    }
    if (!IsValidCategory(info.Category) || !IsValidDiscID(info.DiscID))
        return kDbInvalidArguments;
    const std::string id = Lower(info.DiscID);
    const std::string folder = CategoryFolder(info.Category);
    std::error_code ec;
    const bool folderExisted = fs::is_directory(folder, ec);
    if (!folderExisted && !fs::create_directories(folder, ec))
        return kDbNoFolder;

    int result = 0;
    bool discExisted = false;
    if (DBType) {
        std::string range = FindFileName(info);
        // A category without a matching range file gets "00toFF", which covers every first byte,
        // so later writes and FindFileName find it.
        if (range.empty()) {
            range = folder + "00toFF";
            std::ofstream create(range, std::ios::binary | std::ios::app);
            if (!create)
                return kDbFileError;
        }
        TSearchFile file;
        file.SetFileName(range);
        if (!file.Open())
            return kDbFileError;
        const std::string entry = std::string(kHeader) + id + "\n" + text;
        try {
            const std::int64_t old = FindEntryHeader(file, id);
            if (old >= 0) {
                discExisted = true;
                // Starting one byte past the old header lets the search find the next entry's
                // header, which marks where the old entry ends.
                file.SetFilePos(old + 1);
                std::int64_t next = FindEntryHeader(file, "");
                file.Delete(old, next < 0 ? file.FileSize() : next);
            }
            // Entries stand in ascending order of disc ID: before the first greater one.
            file.SetFilePos(0);
            std::int64_t at = -1;
            // Compares the eight ID characters after each header, lower-cased, with the new ID.
            // Appending at the end keeps the order when no greater ID exists.
            for (std::int64_t header; (header = FindEntryHeader(file, "")) >= 0;) {
                file.SetFilePos(header + static_cast<std::int64_t>(kHeader.size()));
                if (Lower(file.Read(8)) > id) {
                    at = header;
                    break;
                }
            }
            std::string insert = entry;
            if (at < 0) {
                at = file.FileSize();
                file.SetFilePos(at - 1);
                if (at > 0 && file.Read(1) != "\n")
                    insert = "\n" + insert;
            }
            file.Insert(at, insert);
            // The count includes the header line, which the single-file branch does not write.
            result = static_cast<int>(entry.size());
        } catch (const std::exception&) {
            return kDbCorrupt;
        }
    } else {
        const std::string path = folder + id;
        discExisted = fs::exists(path, ec);
        if (!WriteWholeFile(path, text))
            return discExisted ? kDbCorrupt : kDbFileError;
        result = static_cast<int>(text.size());
    }

    // The indexes are only extended when the category index was loaded. A replaced disc keeps its
    // ID, so its track index line is already right.
    if (CategoriesLoaded) {
        if (!folderExisted) {
            // Written into the index read, whatever the case of its name; one that cannot be
            // read is not replaced by a shorter one.
            const std::string index = CategoryIndexToWrite();
            std::error_code ec;
            const std::optional<std::string> old =
                fs::exists(index, ec) ? ReadWholeFile(index, kMaxCatIdxBytes) : std::string();
            if (old)
                WriteWholeFile(index, *old + info.Category + "\r\n");
            // Reread so that the new category has a letter before the disc is indexed under it.
            FindCatNames();
        }
        if (!discExisted) {
            // A category not among the 26 names has no letter, and its disc is stored but not
            // indexed.
            const auto it = std::find(Categories.begin(), Categories.end(), info.Category);
            if (it != Categories.end())
                InsertIntoIndex(folder, id, static_cast<char>('a' + (it - Categories.begin())));
        }
    }
    return result;
}
