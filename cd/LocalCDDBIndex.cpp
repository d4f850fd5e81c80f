// The track indexes of the local disc database and the search by TOC.

#include "cd/CddbCore.h"
#include "cd/LocalCDDB.h"
#include "cd/TBlockFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

// These three helpers are defined with the storage code. The indexer uses them to recognise range
// file names, to replace whole index files and to step through the "#FILENAME=" headers of a range
// file.
bool IsRangeFileName(std::string_view name, int& low, int& high);
bool WriteWholeFile(const std::string& path, std::string_view text);
std::int64_t FindEntryHeader(TSearchFile& file, std::string_view id);

namespace {

// The ID's length field is compared in seconds, so 5400 is ninety minutes. A disc ID claiming more
// is logged and left out of the track indexes by both IndexDatabase and InsertIntoIndex.
constexpr int kMaxLength = 5400; // seconds; longer discs are not indexed
constexpr int kMaxTracks = 99;
constexpr std::size_t kMaxResults = 100;

// Reads the text as hexadecimal of either case. Any other character, or empty text, gives -1,
// which callers treat as "not a number". Example: "0e2a" gives 14*256 + 2*16 + 10 = 3626.
int Hex(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || text.empty())
            return -1;
        value = value * 16 + digit;
    }
    return text.empty() ? -1 : value;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Gives the track index file of a track count, zero-padded to two digits: 12 gives "12.idx". The
// count is 1..99 wherever it is used, so the name fits the buffer.
std::string TrackIndexName(int tracks) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d.idx", tracks);
    return name;
}

// Gives the lower-case key that starts an index line: 3626 gives "L0e2a". Lengths up to 0xffff
// still fit the buffer, because the key is five characters.
std::string LengthLine(int length) {
    char text[8];
    std::snprintf(text, sizeof text, "L%04x", length);
    return text;
}

// The length of an index line "Lxxxx...", -1 when the line is not one.
int LineLength(std::string_view line) {
    // A line shorter than five characters, or one not starting with 'L', gives -1, as do non-hex
    // digits. Callers can therefore skip such lines by testing for a negative length.
    return line.size() >= 5 && line[0] == 'L' ? Hex(line.substr(1, 4)) : -1;
}

// Gives the log text used by both indexers when an ID's length field exceeds kMaxLength. It ends
// in a line break so that appended entries stay one per line.
std::string LengthError(const std::string& id, int length) {
    return "ERROR assigning into info string: Couldn't add entry " + id +
           " into the index. Error message: 'Disc too long to fit any CD specifications'. "
           "Disc length = " +
           std::to_string(length) + " seconds\n";
}

// Turns each TOC entry's minute/second/frame into frames (75 per second, 4500 per minute). Walking
// backwards, it then replaces every value after the first by its distance from the previous one,
// while that previous value is still absolute. Example: entries at 0:02:00 and 3:00:00 give 150
// and 13500, so the result is {150, 13350}. Only min(Tracks, Entries.size()) entries are used.
std::vector<int> Frames(const TCdToc& toc) {
    std::vector<int> f(std::min<std::size_t>(toc.Tracks, toc.Entries.size()));
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = toc.Entries[i].Min * 4500 + toc.Entries[i].Sec * 75 + toc.Entries[i].Frame;
    for (std::size_t i = f.size(); i-- > 1;)
        f[i] -= f[i - 1];
    return f;
}

// Example: 3626 * 0.9935 = 3602.431 rounds to 3602.
long Round(double value) {
    return std::lround(std::nearbyint(value)); // halves to the even neighbour
}

} // namespace

// Binary search keeps IDs sorted. An ID already present is not inserted again, so each list holds
// every candidate once and FilterIDs reads each entry at most once per category.
void TIDList::Add(const std::string& id) {
    const auto at = std::lower_bound(IDs.begin(), IDs.end(), id);
    if (at == IDs.end() || *at != id)
        IDs.insert(at, id);
}

// An index below 0 or at or past IDCount gives an empty string instead of touching the vector.
std::string TIDList::DoRead(int index) const {
    return index >= 0 && index < IDCount() ? IDs[static_cast<std::size_t>(index)] : std::string();
}

// Lets the owner process events during long indexing runs. Nothing is done when no ProcessMessages
// callback is set.
void TLocalCDDB::Yield() const {
    if (ProcessMessages)
        ProcessMessages();
}

// Compares the two TOCs entry by entry, as start offset and gaps. Each gap may differ by at most
// the larger of 40 frames and TrackTolerance percent of the disc's own gap. The sum of all
// differences must also stay within TotalTolerance percent of the disc's total. Example: a disc
// gap of 13350 with a tolerance of 2.05 allows 274 frames, so a candidate 300 frames off gives 0.
std::uint8_t TLocalCDDB::IsMatch(const TCdToc& candidate, const TCdToc& disc) const {
    if (candidate.Tracks != disc.Tracks)
        return 0;
    const std::vector<int> c = Frames(candidate);
    const std::vector<int> d = Frames(disc);
    long sumDiff = 0, sumDisc = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const long diff = std::labs(static_cast<long>(c[i]) - d[i]);
        const long limit = std::max(40L, Round(d[i] * TrackTolerance / 100));
        if (diff > limit)
            return 0;
        sumDiff += diff;
        sumDisc += d[i];
    }
    // With TotalTolerance 0, any difference at all fails here, so only identical TOCs match. That
    // is the case for a database built by the constructor that takes a path.
    if (sumDiff > Round(sumDisc * TotalTolerance / 100))
        return 0;
    return sumDiff == 0 ? 1 : 2;
}

// Categories are the real subfolders (symlinks excluded) whose names pass IsValidCategory and are
// at most 40 characters long. They are sorted and cut to 26, and each gets the letter of its
// position: the first is 'a'. cat.idx is written with CRLF line ends. A failure to write it is
// only logged, and the track indexes are still rebuilt.
void TLocalCDDB::IndexDatabase() {
    // The category folders, by name (the order the letters are given in).
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(CDDBPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory(ec) && !it->is_symlink(ec) && IsValidCategory(name) &&
            name.size() <= 40)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > Categories.size())
        names.resize(Categories.size());
    std::string catIdx;
    for (const std::string& name : names)
        catIdx += name + "\r\n";
    if (!WriteWholeFile(CategoryIndexToWrite(), catIdx))
        AppendIntoLog(CDDBPath + "index.log", "Error creating category index file");
    // Replaces Categories with the new list, so the letters stored in the track indexes agree with
    // the in-memory table that FilterIDs uses.
    Categories.fill({});
    std::copy(names.begin(), names.end(), Categories.begin());

    // Per number of tracks, per length: the groups (ID byte and category letter).
    std::array<std::map<int, std::string>, kMaxTracks + 1> index;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string folder = CategoryFolder(names[k]);
        const std::string log = folder + "index.log";
        const char letter = static_cast<char>('a' + k);
        std::vector<std::string> ids;
        std::vector<std::string> files;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec))
                files.push_back(it->path().filename().string());
        std::sort(files.begin(), files.end());
        for (const std::string& name : files) {
            int low = 0, high = 0;
            // With range files, only names of the form "XXtoYY" are read, and every header in them
            // contributes the 8 characters after "#FILENAME=". Otherwise each regular file whose
            // name is a valid disc ID is one disc.
            if (DBType && IsRangeFileName(name, low, high)) {
                TSearchFile range;
                range.SetFileName(folder + name);
                if (!range.Open()) {
                    AppendIntoLog(log, "ERROR: couldn't open file " + folder + name + ".\n");
                    continue;
                }
                try {
                    // A header found at `at` is 10 characters long, so the ID starts at at + 10.
                    // Moving on to at + 1 afterwards makes the next search find the following
                    // header instead of the same one again.
                    for (std::int64_t at; (at = FindEntryHeader(range, "")) >= 0;) {
                        range.SetFilePos(at + 10);
                        const std::string id = range.Read(8);
                        if (IsValidDiscID(id))
                            ids.push_back(id);
                        range.SetFilePos(at + 1);
                    }
                } catch (const std::exception&) {
                    AppendIntoLog(log, "ERROR: couldn't open file " + folder + name + ".\n");
                }
            } else if (!DBType && IsValidDiscID(name)) {
                ids.push_back(name);
            }
        }
        // The ID's characters 2-5 are the length in seconds and 6-7 the track count. Example:
        // "7a0e2a0c" with letter 'b' appends the group "7ab" under length 3626 in the 12-track
        // index.
        for (std::string& id : ids) {
            id = Lower(id);
            const int length = Hex(std::string_view(id).substr(2, 4));
            const int tracks = Hex(std::string_view(id).substr(6, 2));
            if (length > kMaxLength) {
                AppendIntoLog(log, LengthError(id, length));
                continue;
            }
            // Track counts outside 1..99 have no index file and are skipped without a log line,
            // unlike discs that are too long.
            if (tracks < 1 || tracks > kMaxTracks)
                continue;
            index[static_cast<std::size_t>(tracks)][length] += id.substr(0, 2) + letter;
        }
        Yield();
    }

    // Every file from 01.idx to 99.idx is rewritten, even when it has no lines, so stale groups
    // from discs since removed disappear. After the first file that cannot be written, the run
    // stops: the files before it are new, and CategoriesLoaded is not set by this run.
    for (int n = 1; n <= kMaxTracks; ++n) {
        std::string text;
        for (const auto& [length, groups] : index[static_cast<std::size_t>(n)])
            text += LengthLine(length) + groups + "\n";
        if (!WriteWholeFile(CDDBPath + TrackIndexName(n), text)) {
            AppendIntoLog(CDDBPath + "index.log",
                          "Error creating track index file " + CDDBPath + TrackIndexName(n));
            return;
        }
        Yield();
    }
    CategoriesLoaded = true;
}

// Adds the group of the ID's first byte and the category letter to the track index of the ID's
// track count. The group is not searched for first, and WriteCDData calls this only for a disc not
// stored before. A missing index file is created empty.
bool TLocalCDDB::InsertIntoIndex(const std::string& logFolder, const std::string& discId,
                                 char letter) {
    if (!IsValidDiscID(discId) || letter < 'a' || letter > 'z')
        return false;
    const int length = Hex(std::string_view(discId).substr(2, 4));
    const int tracks = Hex(std::string_view(discId).substr(6, 2));
    if (length > kMaxLength) {
        AppendIntoLog(logFolder + "index.log", LengthError(discId, length));
        return false;
    }
    if (tracks < 1 || tracks > kMaxTracks)
        return false;
    const std::string path = CDDBPath + TrackIndexName(tracks);
    std::error_code ec;
    if (!fs::exists(path, ec) && !WriteWholeFile(path, ""))
        return false;
    TSearchFile file;
    file.SetFileName(path);
    if (!file.Open())
        return false;
    const std::string group = discId.substr(0, 2) + letter;
    try {
        while (!file.Eof()) {
            const std::int64_t start = file.GetFilePos();
            const std::string line = file.ReadLn();
            const int lineLength = LineLength(line);
            // An equal length means the group joins that line at the end of its text. The first
            // greater length means a new line goes in before it, which keeps the file in ascending
            // length order.
            if (lineLength == length) {
                file.Insert(start + static_cast<std::int64_t>(line.size()), group);
                return true;
            }
            if (lineLength > length) {
                file.Insert(start, LengthLine(length) + group + "\n");
                return true;
            }
        }
        // No line has a greater length, so the new line is appended. A line break is put in front
        // only when the file's last byte is not one, and an empty file gets none.
        std::string insert = LengthLine(length) + group + "\n";
        const std::int64_t end = file.FileSize();
        file.SetFilePos(end - 1);
        if (end > 0 && file.Read(1) != "\n")
            insert = "\n" + insert;
        file.Insert(end, insert);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads, for every category letter with candidates, each candidate's stored entry and compares its
// parsed TOC with info's. Results come in letter order, then ID order, and Exact is set when
// IsMatch gives 1. A range file stays open across consecutive IDs that live in the same file. Any
// entry that cannot be read or parsed is skipped.
std::vector<TExtendedMatch> TLocalCDDB::FilterIDs(const TCDInfo& info,
                                                  std::array<TIDList, 26>& lists) {
    std::vector<TExtendedMatch> result;
    for (std::size_t letter = 0; letter < lists.size(); ++letter) {
        const std::string& category = Categories[letter];
        if (lists[letter].IDs.empty() || !IsValidCategory(category))
            continue;
        TSearchFile range;
        for (const std::string& id : lists[letter].IDs) {
            TCDInfo candidate;
            candidate.Category = category;
            candidate.DiscID = id;
            if (DBType) {
                const std::string name = FindFileName(candidate);
                if (name.empty())
                    continue;
                if (name != range.FileName()) {
                    range.SetFileName(name);
                    range.Open();
                }
                if (!range.IsOpen())
                    continue;
            }
            // keepToc is false, so candidate.TOC is whatever the parsed entry supplies, not the
            // empty one it started with.
            if (InternalReadCDData(candidate, false, DBType ? &range : nullptr) != kEntryValid)
                continue;
            if (const std::uint8_t match = IsMatch(candidate.TOC, info.TOC); match != 0)
                result.push_back({{category, id}, match == 1});
        }
    }
    return result;
}

// The disc ID picks the track index file (its track count) and the line (its length). A line's
// groups with the same first byte and a known letter add the disc's own full ID to that category's
// list. Example: "7A0E2A0C" reads "12.idx", looks for "L0e2a", and on the line "L0e2a7ab7ac" adds
// "7a0e2a0c" for categories 'b' and 'c'.
int TLocalCDDB::FindMatches(const TCDInfo& info, TMatches& matches) {
    if (!CategoriesLoaded)
        return kNoCategoryIndex;
    if (!IsValidDiscID(info.DiscID))
        return kNoMatches;
    const std::string_view id = info.DiscID;
    const int tracks = Hex(id.substr(6, 2));
    const int length = Hex(id.substr(2, 4));
    if (tracks < 1 || tracks > kMaxTracks)
        return kNoMatches;
    TSearchFile index;
    index.SetFileName(CDDBPath + TrackIndexName(tracks));
    if (!index.Open())
        return kIndexUnreadable;
    try {
        std::array<TIDList, 26> lists;
        bool any = false;
        const std::string wanted = LengthLine(length);
        std::int64_t at = -1;
        // A hit counts only where it starts a line, as keys do. Otherwise the search resumes one
        // byte further on.
        while (index.FindNext(wanted)) {
            const std::int64_t pos = index.GetFilePos();
            bool lineStart = pos == 0;
            if (!lineStart) {
                index.SetFilePos(pos - 1);
                lineStart = index.Read(1) == "\n";
            }
            index.SetFilePos(pos);
            if (lineStart) {
                at = pos;
                break;
            }
            index.SetFilePos(pos + 1);
        }
        if (at >= 0) {
            const std::string line = index.ReadLn();
            const std::string sum(Lower(id.substr(0, 2)));
            // Groups start after the five-character key and are three characters each. A shorter
            // remainder at the end of the line is ignored.
            for (std::size_t g = 5; g + 3 <= line.size(); g += 3) {
                const char letter = line[g + 2];
                if (Lower(std::string_view(line).substr(g, 2)) == sum && letter >= 'a' &&
                    letter <= 'z') {
                    lists[static_cast<std::size_t>(letter - 'a')].Add(Lower(id));
                    any = true;
                }
            }
        }
        std::vector<TExtendedMatch> found;
        if (any)
            found = FilterIDs(info, lists);
        // Only exact matches are kept here, at most 100. When there are none, the inexact search
        // below runs over the whole length window, which includes this disc's own length again.
        std::size_t exact = 0;
        matches = {};
        for (const TExtendedMatch& match : found)
            if (match.Exact && exact < kMaxResults)
                matches[exact++] = match.Match;
        if (exact == 1)
            return kOneExactMatch;
        if (exact > 1)
            return kSeveralMatches;
        return FindInexactMatches(index, info, length, tracks, matches);
    } catch (const std::exception&) {
        return kIndexUnreadable;
    }
}

// Scans the track index lines whose length lies within LengthTolerance percent of lengthCode. Each
// group is rebuilt into a full ID: the group's byte, the line's four length digits and the track
// count in hex. The results are then checked by FilterIDs. Example: 3626 with 0.65 gives the
// window 3602..3650, and the group "7ab" on the line "L0e30" gives "7a0e300c" in category 'b'.
int TLocalCDDB::FindInexactMatches(TSearchFile& index, const TCDInfo& info, int lengthCode,
                                   int tracks, TMatches& matches) {
    const long low = Round((1 - LengthTolerance / 100) * lengthCode);
    const long high = Round((1 + LengthTolerance / 100) * lengthCode);
    // The first line of the window: the index is in length order.
    index.SetFilePos(0);
    bool found = false;
    while (!index.Eof()) {
        const std::int64_t start = index.GetFilePos();
        const int length = LineLength(index.ReadLn());
        // A line past the window before any line inside it means there is nothing to find. Lines
        // that are not keys have length -1 and are passed over here.
        if (length > high)
            break;
        if (length >= low) {
            index.SetFilePos(start);
            found = true;
            break;
        }
    }
    if (!found)
        return kNoMatches;
    std::array<TIDList, 26> lists;
    char suffix[4];
    std::snprintf(suffix, sizeof suffix, "%02x", tracks);
    while (!index.Eof()) {
        const std::string line = index.ReadLn();
        const int length = LineLength(line);
        if (length > high)
            break;
        if (length < 0)
            continue;
        for (std::size_t g = 5; g + 3 <= line.size(); g += 3) {
            const char letter = line[g + 2];
            const std::string byte = Lower(std::string_view(line).substr(g, 2));
            if (letter >= 'a' && letter <= 'z' && Hex(byte) >= 0)
                lists[static_cast<std::size_t>(letter - 'a')].Add(byte + Lower(line.substr(1, 4)) +
                                                                  suffix);
        }
    }
    // Every candidate that passes the TOC check is reported, exact or not, up to 100, and the
    // result is kSeveralMatches even when there is only one.
    const std::vector<TExtendedMatch> candidates = FilterIDs(info, lists);
    if (candidates.empty())
        return kNoMatches;
    matches = {};
    for (std::size_t i = 0; i < candidates.size() && i < kMaxResults; ++i)
        matches[i] = candidates[i].Match;
    return kSeveralMatches;
}
