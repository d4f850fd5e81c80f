#pragma once

// Disc entries in the xmcd format (the text a freedb server keeps for a disc) and the disc record
// they fill. Plain C++: the reader takes whatever a server sends, so it is fuzzed on its own.

#include "cd/AspiCD.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using TStringArray = std::array<std::string, 100>;
// The lines of one entry; the first empty slot ends it. A line holds no line break.
using TEntryArray = std::array<std::string, 1024>;

// Results of the reader and the writer.
inline constexpr int kEntryValid = 0;
inline constexpr int kEntryCorrupt = -4;
inline constexpr int kEntryTooLong = -1;

// One disc: the texts of its entry, the category the server filed it under, and its TOC.
struct TCDInfo {
    std::string DiscID;
    std::string Artist;
    std::string AlbumTitle;
    std::string Year;
    std::string Genre;
    std::string ExtendedData;
    TStringArray TrackTitles;       // index = track number from 0
    TStringArray TrackExtendedData; // likewise
    std::string Category;           // chosen by the query; not part of the entry
    std::int32_t Revision = 0;
    TCdToc TOC;
};

// Layout of a local disc database: range files ("00toFF") or one file per disc.
enum TLocalCDDBType : int { lctWIN, lctUNIX };

// A disc found in the local database.
struct TMatch {
    std::string Category;
    std::string DiscID;
};
using TMatches = std::array<TMatch, 100>;
struct TExtendedMatch {
    TMatch Match;
    bool Exact = false;
};

// A sorted list of disc IDs without duplicates.
class TIDList {
public:
    void Add(const std::string& id);
    // The ID at index; empty beyond IDCount.
    std::string DoRead(int index) const;
    void Reset() { IDs.clear(); }
    int IDCount() const { return static_cast<int>(IDs.size()); }

    std::vector<std::string> IDs;
};

// Results of reading and writing an entry (0 or more: success; written: the bytes written).
inline constexpr int kDbInvalidArguments = -1; // no usable category or disc ID
inline constexpr int kDbNoFolder = -2;         // folder or range file not available
inline constexpr int kDbFileError = -3;        // file not found, not created or not fully read
inline constexpr int kDbCorrupt = -4;          // entry corrupt, or not fully written
// Results of FindMatches.
inline constexpr int kOneExactMatch = 0;
inline constexpr int kSeveralMatches = 1;
inline constexpr int kNoMatches = -1;
inline constexpr int kNoCategoryIndex = -2;
inline constexpr int kIndexUnreadable = -3; // the track index is missing or damaged

// Shows a box of the local database's log: its title ("Error") and text. The window layer
// supplies it; without one nothing is shown.
using TLogErrorEvent = std::function<void(const std::string& title, const std::string& text)>;

// The local disc database: a folder of freedb entries, per category either one file per disc
// or range files ("00toFF": the discs whose ID starts with a byte from 00 to FF), with a
// category index "cat.idx" (found, and written, whatever the case of its name) and track indexes
// "01.idx".."99.idx" by number of tracks and disc length. Category names and disc IDs become paths
// only after their grammar is checked.
class TLocalCDDB {
public:
    // Works in the current folder, with the default tolerances, reading its category index.
    TLocalCDDB();
    // Works in `path`; tolerances 0 and no version text. A log that cannot be written on the way
    // is told to onLogError.
    explicit TLocalCDDB(const std::string& path, TLogErrorEvent onLogError = {});

    // Percent allowances of the TOC comparison and of the disc-length window.
    double TrackTolerance = 0;
    double TotalTolerance = 0;
    double LengthTolerance = 0;
    std::array<std::string, 26> Categories; // from the category index, line 1 = letter "a"
    bool CategoriesLoaded = false;
    std::string CDDBPath; // ends in "/"
    bool DBType = false;  // true: range files; false: one file per disc
    // The text after "# Submitted via: " in written entries.
    std::string VersionText;
    // Called between the steps of a long indexing run (a window's caller lets events run).
    std::function<void()> ProcessMessages;
    // Told when a log cannot be created or written.
    TLogErrorEvent OnLogError;

    void SetVersion(std::string text) { VersionText = std::move(text); }
    void SetTolerance(double length, double track, double total);
    // Sets the root folder and reads its category index; logs why when it is missing or cannot
    // be read (unless the folder is the current one).
    void SetCDDBPath(const std::string& path);
    bool FindCatNames();

    // Fills info from lines (its Category is kept, everything else replaced). kEntryValid, or
    // kEntryCorrupt when a required line is missing or a number is not one; what was read stays.
    int ParseCDDBString(TCDInfo& info, const TEntryArray& lines) const;
    // Writes info as entry lines from slot 0 and empties the slots after them. kEntryValid, or
    // kEntryTooLong when the entry needs more lines than there are slots (they are all filled).
    int CreateCDDBString(const TCDInfo& info, TEntryArray& lines) const;

    // The entry of info's Category and DiscID into info (its TOC kept): 0 or kDb*.
    int ReadCDData(TCDInfo& info);
    // Stores info's entry (replacing the disc's old one): the bytes written, or kDb*.
    int WriteCDData(const TCDInfo& info);
    // The range file of info's disc in its category folder (full path), or empty.
    std::string FindFileName(const TCDInfo& info) const;
    // Appends text to a log file as it stands, creating the file; false when it cannot be
    // created ("Couldn't create log file!") or written ("Couldn't write into log file!"), which
    // OnLogError is told.
    bool AppendIntoLog(const std::string& file, std::string_view text) const;

    // Rebuilds the category index and all track indexes from the category folders.
    void IndexDatabase();
    // Adds one disc to the track index of its number of tracks; false when it cannot.
    bool InsertIntoIndex(const std::string& logFolder, const std::string& discId, char letter);
    // Discs whose TOC matches info's: kOneExactMatch, kSeveralMatches (several exact, or
    // inexact ones), kNoMatches, kNoCategoryIndex or kIndexUnreadable.
    int FindMatches(const TCDInfo& info, TMatches& matches);
    // 0 no match, 1 exact, 2 within the tolerances.
    std::uint8_t IsMatch(const TCdToc& candidate, const TCdToc& disc) const;

private:
    int InternalReadCDData(TCDInfo& info, bool keepToc, class TSearchFile* rangeFile) const;
    int FindInexactMatches(class TSearchFile& index, const TCDInfo& info, int lengthCode,
                           int tracks, TMatches& matches);
    std::vector<TExtendedMatch> FilterIDs(const TCDInfo& info, std::array<TIDList, 26>& lists);
    // The category index in CDDBPath: "cat.idx", else a name that differs from it only in
    // case ("Cat.idx"); empty when there is none.
    std::string FindCategoryIndex() const;
    // The index found when it is a file, else "cat.idx": one index, never two that differ in case.
    std::string CategoryIndexToWrite() const;
    // Reads the category index into Categories: empty when it was read, else the log's line on
    // why not (there is none, or the system's words on the one found).
    std::string ReadCatNames();
    std::string CategoryFolder(const std::string& category) const {
        return CDDBPath + category + "/";
    }
    void Yield() const;
};
