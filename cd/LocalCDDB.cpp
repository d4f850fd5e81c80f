/*
 * Converts between a disc's info (TCDInfo) and the lines of an xmcd text entry, in both
 * directions. Reading makes one pass with ReadLines over the lines up to the first empty one,
 * turning each recognised line into a record and setting a bit for each required kind of line it
 * meets. StoreRecords then converts numbers and appends text values into the info, and SplitTitle
 * divides the joined DTITLE. Writing builds the header comments and escaped keyword lines, cut by
 * AddValue into lines of at most 255 characters, and copies them into the fixed line array. An
 * entry is corrupt when a number fails, a track number is malformed, there are more than 100
 * offsets, or a required line is missing.
 */
#include "cd/LocalCDDB.h"

#include "audioinfo/TextCodec.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Kinds of the lines the reader takes values from.
enum Kind : std::uint8_t {
    kFrameOffset = 1,
    kDiscLength,
    kRevision,
    kDiscId,
    kDTitle,
    kDYear,
    kDGenre,
    kTTitle,
    kExtd,
    kExtt,
    kPlayOrder,
};

// One recognised line. Index is the track number, or the position of a frame offset in its block,
// and 0 otherwise. Value is unescaped for keyword lines but raw for the "#" header lines.
struct TEntryParseRecord {
    std::uint8_t Kind;
    std::int32_t Index;
    std::string Value;
};

// The ten kinds of line a complete entry holds (DYEAR and DGENRE are optional).
enum Seen : unsigned {
    kSeenXmcd = 1u << 0,
    kSeenOffsets = 1u << 1,
    kSeenLength = 1u << 2,
    kSeenRevision = 1u << 3,
    kSeenDiscId = 1u << 4,
    kSeenDTitle = 1u << 5,
    kSeenTTitle = 1u << 6,
    kSeenExtd = 1u << 7,
    kSeenExtt = 1u << 8,
    kSeenPlayOrder = 1u << 9,
    // All ten bits set. ParseCDDBString demands exact equality, so any one missing kind of line
    // makes the entry corrupt.
    kSeenAll = (1u << 10) - 1,
};

constexpr std::size_t kMaxTracks = 100;
// Largest values whose minutes still fit a TOC entry.
constexpr std::int64_t kMaxFrameOffset = 256 * 4500 - 1;
constexpr std::int64_t kMaxDiscLength = 256 * 60 - 1;
// The longest line AddValue writes, key and "=" included.
constexpr std::size_t kMaxLine = 255;

// Characters from the 1-based position `first` on.
std::string_view From(std::string_view line, std::size_t first) {
    // A start one past the end gives an empty view rather than throwing. From("# Revision: 3", 13)
    // is "3".
    return first - 1 <= line.size() ? line.substr(first - 1) : std::string_view();
}

// Whether the characters from the 1-based position `first` are `text`.
bool At(std::string_view line, std::size_t first, std::string_view text) {
    return From(line, first).starts_with(text);
}

// Strictly decimal (a leading "-" only where `low` allows negative values).
bool ToNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    // from_chars skips no blanks, and a value must use every character. "12 " fails because the
    // parse stops before the blank.
    if (text.empty() || text.front() == '+')
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "\n" is a line break (CR LF), "\t" a tab, "\\" a backslash; any other backslash stays.
std::string Unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n') {
                out += "\r\n";
                ++i;
                continue;
            }
            if (next == 't' || next == '\\') {
                out += next == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Backslash, tab and every line break (CR LF, a lone CR or LF) as escapes.
std::string Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

struct FirstPass {
    std::vector<TEntryParseRecord> records;
    unsigned seen = 0;
    bool badNumber = false; // a track number that is not one
};

// "# Disc length: " is 15 characters, so the number starts at position 16. It runs up to the first
// blank or control character: "# Disc length: 2917 seconds" keeps "2917".
void AddDiscLength(FirstPass& pass, std::string_view line) {
    std::string_view value = From(line, 16);
    std::size_t end = 0;
    while (end < value.size() && static_cast<unsigned char>(value[end]) > ' ')
        ++end;
    pass.records.push_back({kDiscLength, 0, std::string(value.substr(0, end))});
    pass.seen |= kSeenLength;
}

// "TTITLEn=" and "EXTTn=": the number has one or two digits right after the key.
void AddTrackValue(FirstPass& pass, std::string_view line, std::size_t keyLength,
                   std::uint8_t kind) {
    // One or two characters must lie between the key and "=". "TTITLE12=x" has "=" at 8 = 6 + 2. A
    // line like "TTITLE=x", or one without "=", adds no record, though the caller has already set
    // its seen bit.
    const std::size_t equals = line.find('=');
    if (equals != keyLength + 1 && equals != keyLength + 2)
        return;
    const std::string_view number = line.substr(keyLength, equals - keyLength);
    // For a single character the front and back are the same character. "1a" sets badNumber.
    if (!IsDigit(number.front()) || !IsDigit(number.back())) {
        pass.badNumber = true;
        return;
    }
    std::int64_t track = 0;
    // One or two digits always lie in 0..99, so the result needs no check.
    ToNumber(number, 0, 99, track);
    pass.records.push_back(
        {kind, static_cast<std::int32_t>(track), Unescape(line.substr(equals + 1))});
}

struct Keyword {
    std::string_view key; // with its "="
    std::uint8_t kind;
    unsigned seen;
};

// Tried in order, and the first prefix that matches wins. DYEAR and DGENRE set no seen bit, so
// they are optional. A line matching no key adds nothing.
constexpr Keyword kKeywords[] = {
    {"DISCID=", kDiscId, kSeenDiscId},
    {"DTITLE=", kDTitle, kSeenDTitle},
    {"DYEAR=", kDYear, 0},
    {"DGENRE=", kDGenre, 0},
    {"EXTD=", kExtd, kSeenExtd},
    {"PLAYORDER=", kPlayOrder, kSeenPlayOrder},
};

FirstPass ReadLines(const TEntryArray& lines) {
    std::size_t count = 0;
    // Only the lines before the first empty one are read. This keeps line.front() below from ever
    // meeting an empty line.
    while (count < lines.size() && !lines[count].empty())
        ++count;
    FirstPass pass;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view line = lines[i];
        // The marker counts wherever it appears in a line, not only at its start.
        if (line.find("# xmcd") != std::string_view::npos)
            pass.seen |= kSeenXmcd;
        if (line.front() == '#') {
            // Every following line counts as the next offset until a line that trims to "#" or a
            // "Disc length:" line, which is recorded here. "#\t150" gives "150".
            if (At(line, 3, "Track frame offsets:")) {
                pass.seen |= kSeenOffsets;
                std::int32_t index = 0;
                while (i + 1 < count) {
                    const std::string_view next = lines[++i];
                    if (next.find("# xmcd") != std::string_view::npos)
                        pass.seen |= kSeenXmcd;
                    if (Trim(next) == "#")
                        break;
                    if (At(next, 3, "Disc length:")) {
                        AddDiscLength(pass, next);
                        break;
                    }
                    pass.records.push_back(
                        {kFrameOffset, index++, std::string(Trim(From(next, 3)))});
                }
            } else if (At(line, 3, "Disc length:")) {
                AddDiscLength(pass, line);
            } else if (At(line, 3, "Revision:")) {
                // Taken from just after "Revision:" and trimmed only when converted.
                pass.records.push_back({kRevision, 0, std::string(From(line, 13))});
                pass.seen |= kSeenRevision;
            }
            continue;
        }
        // The track keys are checked before kKeywords.
        if (line.starts_with("TTITLE")) {
            pass.seen |= kSeenTTitle;
            AddTrackValue(pass, line, 6, kTTitle);
            continue;
        }
        if (line.starts_with("EXTT")) {
            pass.seen |= kSeenExtt;
            AddTrackValue(pass, line, 4, kExtt);
            continue;
        }
        for (const Keyword& keyword : kKeywords) {
            if (line.starts_with(keyword.key)) {
                pass.records.push_back(
                    {keyword.kind, 0, Unescape(line.substr(keyword.key.size()))});
                pass.seen |= keyword.seen;
                break;
            }
        }
    }
    return pass;
}

// 150 frames give 0:02:00. A length of 2917 s is 218775 frames: 48 minutes (216000), 37 seconds
// (2775), 0 frames.
TocEntry FromFrames(std::int64_t frames, bool audio) {
    TocEntry entry;
    entry.Min = static_cast<std::uint8_t>(frames / 4500);
    entry.Sec = static_cast<std::uint8_t>(frames / 75 - entry.Min * 60);
    entry.Frame = static_cast<std::uint8_t>(frames - entry.Min * 4500 - entry.Sec * 75);
    entry.Audio = audio;
    return entry;
}

// The records into info; false at the first number that is not one.
bool StoreRecords(TCDInfo& info, const std::vector<TEntryParseRecord>& records,
                  std::string& title) {
    // Values are appended, so repeated keys are joined, as AddValue splits them. Records after a
    // failed number are not stored. Empty offsets and offsets past the 100th are skipped.
    for (const TEntryParseRecord& record : records) {
        std::int64_t number = 0;
        switch (record.Kind) {
        case kFrameOffset:
            if (record.Value.empty() || record.Index >= static_cast<std::int32_t>(kMaxTracks))
                break;
            if (!ToNumber(record.Value, 0, kMaxFrameOffset, number))
                return false;
            info.TOC.Entries[record.Index] = FromFrames(number, true);
            break;
        case kDiscLength:
            if (!ToNumber(record.Value, 0, kMaxDiscLength, number))
                return false;
            // The length is in whole seconds, so the lead-out's Frame is always 0.
            info.TOC.LeadOut = FromFrames(number * 75, false);
            break;
        case kRevision:
            if (!ToNumber(Trim(record.Value), INT32_MIN, INT32_MAX, number))
                return false;
            info.Revision = static_cast<std::int32_t>(number);
            break;
        case kDiscId:
            info.DiscID += record.Value;
            break;
        case kDTitle:
            title += record.Value;
            break;
        case kDYear:
            info.Year += record.Value;
            break;
        case kDGenre:
            info.Genre += record.Value;
            break;
        case kExtd:
            info.ExtendedData += record.Value;
            break;
        case kTTitle:
            info.TrackTitles[record.Index] += record.Value;
            break;
        case kExtt:
            info.TrackExtendedData[record.Index] += record.Value;
            break;
        default: // PLAYORDER is recognised but not kept
            break;
        }
    }
    return true;
}

// "Artist / Album": the DTITLE values joined, split at the first " / ".
void SplitTitle(TCDInfo& info, const std::string& title) {
    // Without " / " the whole title becomes Artist, and AlbumTitle stays as reset.
    const std::size_t slash = title.find(" / ");
    if (slash == std::string::npos) {
        info.Artist = title;
        return;
    }
    info.Artist = title.substr(0, slash);
    info.AlbumTitle = title.substr(slash + 3);
}

// Lines of a keyword value, at most 255 characters each; a cut never splits an escape. As many
// lines as full pieces plus one, so a value filling its last line exactly ends with "KEY=".
void AddValue(std::vector<std::string>& out, const std::string& key, std::string_view value) {
    // If a piece would end between the two characters of an escape, the walk overshoots by one, so
    // the piece loses its last character. With room 248 (key "DTITLE") and an escape at 247–248,
    // the walk jumps to 249, and 247 characters are taken. An empty value gives just "KEY=".
    const std::size_t room = kMaxLine - key.size() - 1;
    std::size_t at = 0;
    for (;;) {
        std::size_t take = std::min(room, value.size() - at);
        if (take == room && at + take < value.size()) {
            std::size_t i = at;
            while (i < at + take)
                i += value[i] == '\\' ? 2 : 1;
            if (i > at + take)
                --take;
        }
        out.push_back(key + "=" + std::string(value.substr(at, take)));
        at += take;
        if (at == value.size() && take < room)
            break;
    }
}

} // namespace

int TLocalCDDB::ParseCDDBString(TCDInfo& info, const TEntryArray& lines) const {
    // Only the category survives the reset. Every other field comes from the lines.
    const std::string category = info.Category;
    info = TCDInfo{};
    info.Category = category;

    const FirstPass pass = ReadLines(lines);
    std::size_t offsets = 0;
    for (const TEntryParseRecord& record : pass.records)
        offsets += record.Kind == kFrameOffset;
    // Set from the count of offset lines, capped at 100, before the offsets are stored.
    info.TOC.Tracks = static_cast<std::uint8_t>(std::min(offsets, kMaxTracks));

    std::string title;
    const bool numbersOk = StoreRecords(info, pass.records, title);
    // The title is split even when the entry turns out corrupt, so info keeps whatever was stored.
    SplitTitle(info, title);
    if (!numbersOk || pass.badNumber || offsets > kMaxTracks || pass.seen != kSeenAll)
        return kEntryCorrupt;
    return kEntryValid;
}

int TLocalCDDB::CreateCDDBString(const TCDInfo& info, TEntryArray& lines) const {
    const std::size_t tracks = std::min<std::size_t>(info.TOC.Tracks, kMaxTracks);
    std::vector<std::string> out = {"# xmcd", "#", "# Track frame offsets:"};
    for (std::size_t i = 0; i < tracks; ++i) {
        const TocEntry& e = info.TOC.Entries[i];
        // Frames from the TOC entry: 0:02:00 gives 150.
        out.push_back("#\t" + std::to_string(e.Min * 4500 + e.Sec * 75 + e.Frame));
    }
    out.push_back("#");
    out.push_back("# Disc length: " +
                  std::to_string(info.TOC.LeadOut.Min * 60 + info.TOC.LeadOut.Sec) + " seconds");
    out.push_back("#");
    out.push_back("# Revision: " + std::to_string(info.Revision));
    out.push_back("# Submitted via: " + VersionText);
    out.push_back("#");

    // The disc ID is escaped too: a line break in it would start a line of its own.
    AddValue(out, "DISCID", Escape(info.DiscID));
    AddValue(out, "DTITLE", Escape(info.Artist + " / " + info.AlbumTitle));
    AddValue(out, "DYEAR", Escape(info.Year));
    AddValue(out, "DGENRE", Escape(info.Genre));
    for (std::size_t i = 0; i < tracks; ++i)
        AddValue(out, "TTITLE" + std::to_string(i), Escape(info.TrackTitles[i]));
    AddValue(out, "EXTD", Escape(info.ExtendedData));
    for (std::size_t i = 0; i < tracks; ++i)
        AddValue(out, "EXTT" + std::to_string(i), Escape(info.TrackExtendedData[i]));
    AddValue(out, "PLAYORDER", "");

    const std::size_t count = std::min(out.size(), lines.size());
    // Lines past the output are emptied, and ReadLines stops at the first empty one. When the
    // output is longer, only the first lines.size() lines are kept and kEntryTooLong is returned.
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = i < count ? std::move(out[i]) : std::string();
    return out.size() > lines.size() ? kEntryTooLong : kEntryValid;
}
