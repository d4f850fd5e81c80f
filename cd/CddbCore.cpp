/*
 * Implements the part of the CDDB client that does not depend on the transport. It computes the
 * disc ID and query command from the TOC, and it parses server status lines into TParseResults
 * while moving RequestState. It chooses a match through OnMatch, collects entry lines and turns
 * them into CDInfo through TLocalCDDB. It also builds the HTTP parameters, the submission bodies
 * and the headers. A request is meant to run BeginRequest, then HandleReply for one HTTP body or
 * HandleLine for each session line, and EndRequest fires OnRequestEnd once. listOpen_, entryOpen_,
 * entryOverflow_ and matchChosen_ carry the parse state between those lines.
 */
#include "cd/CddbCore.h"

#include "audioinfo/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

// Caps the loops over toc.Entries at 100 entries. toc.Tracks itself still goes unchanged into the
// ID's low byte and the query's track count.
constexpr std::size_t kMaxTracks = 100;

// Sum of decimal digits, e.g. 358 gives 3+5+8 = 16; 0 gives 0.
std::uint32_t DigitSum(std::uint32_t value) {
    std::uint32_t sum = 0;
    for (; value > 0; value /= 10)
        sum += value % 10;
    return sum;
}

// Whole seconds of a TOC position with the frame dropped, e.g. 3:00.40 gives 180.
std::uint32_t Seconds(const TocEntry& entry) {
    return entry.Min * 60u + entry.Sec;
}

// Absolute frame count at 75 frames per second (4500 per minute), e.g. 0:02.00 gives 150.
std::uint32_t Frames(const TocEntry& entry) {
    return entry.Min * 4500u + entry.Sec * 75u + entry.Frame;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The status code of a line: its first three characters as a number, -1 when they are not one.
int StatusCode(std::string_view line) {
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]))
        return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Only 4xx and 5xx count; -1 and 1xx to 3xx do not.
bool IsErrorStatus(std::string_view line) {
    const int code = StatusCode(line);
    return code >= 400 && code < 600;
}

// Removes only a trailing run of CR and LF; blanks before them stay.
std::string_view StripLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// An entry names its disc or tracks on DTITLE and TTITLEn lines; without any it is no entry.
template <std::size_t N> bool HasTitleLines(const std::array<std::string, N>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("DTITLE=") ||
               (line.starts_with("TTITLE") && line.find('=') != std::string::npos);
    });
}

// Stores text in the first empty slot; false when every slot is taken.
template <std::size_t N> bool Append(std::array<std::string, N>& slots, std::string_view text) {
    const auto free = std::find_if(slots.begin(), slots.end(), [](auto& s) { return s.empty(); });
    if (free == slots.end())
        return false;
    *free = text;
    return true;
}

} // namespace

// High byte is the sum of the digit sums of each track's start second, modulo 255. The middle bits
// hold the seconds from the first track to the lead-out, and the low byte holds the track count.
// Example: tracks at 0:02 and 3:00 with lead-out 6:00 give n = 2 + 9 = 11 and t = 358, so the ID
// is 0x0B016602.
std::uint32_t CalcDiscID(const TCdToc& toc) {
    const std::size_t tracks = std::min<std::size_t>(toc.Tracks, kMaxTracks);
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < tracks; ++i)
        n += DigitSum(Seconds(toc.Entries[i]));
    const std::uint32_t t = Seconds(toc.LeadOut) - Seconds(toc.Entries[0]);
    return (n % 255) << 24 | t << 8 | toc.Tracks;
}

// Eight lowercase hex digits, zero padded; the buffer holds those plus the terminator, e.g.
// 0x0B016602 gives "0b016602".
std::string DiscIDText(std::uint32_t id) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", id);
    return text;
}

// Form is "cddb query <id> <count> <frame offsets> <lead-out seconds>". For the disc above this is
// "cddb query 0b016602 2 150 13500 360". The lead-out is counted from time zero, not from the
// first track.
std::string FormQueryCommand(const TCdToc& toc) {
    std::string command =
        "cddb query " + DiscIDText(CalcDiscID(toc)) + " " + std::to_string(toc.Tracks);
    const std::size_t tracks = std::min<std::size_t>(toc.Tracks, kMaxTracks);
    for (std::size_t i = 0; i < tracks; ++i)
        command += " " + std::to_string(Frames(toc.Entries[i]));
    return command + " " + std::to_string(Seconds(toc.LeadOut));
}

// Splits at the last '@' into "user host"; without an '@' the result is empty.
std::string UserHostFromEmail(std::string_view email) {
    const std::size_t at = email.rfind('@');
    if (at == std::string_view::npos)
        return {};
    return std::string(email.substr(0, at)) + " " + std::string(email.substr(at + 1));
}

// Form encoding: a blank becomes '+', ASCII letters and digits stay, and every other byte becomes
// %XX in uppercase hex. The byte is taken unsigned, so "1.0" gives "1%2E0" and a UTF-8 byte 0xC3
// gives "%C3".
std::string URLEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            out += '+';
        } else if (IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// A CR, an LF or a CRLF each end one line, so "a\r\n\r\nb" gives "a", "", "b". A final piece
// without a line end is kept, and a trailing line end adds no empty line.
std::vector<std::string> SplitStreamLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

// Only lowercase ASCII letters, at least one, so the category cannot carry separators into a URL
// or path.
bool IsValidCategory(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Exactly eight hex digits in either case; ReadTarget lowercases them later.
bool IsValidDiscID(std::string_view text) {
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
               return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Turns CR and LF into blanks, so a value cannot end its header line and start another.
std::string HeaderValue(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

// Any other type is ignored and LocalTypeWin keeps its value.
void TCddbCore::SetLocalCDDBType(TLocalCDDBType type) {
    if (type == lctWIN || type == lctUNIX)
        LocalTypeWin = type == lctWIN;
}

void TCddbCore::SetNoteToUser(std::string_view note) {
    // The note is shortened with Utf8Left to a limit of 70 before it goes into the X-Cddbd-Note
    // header.
    NoteToUser = Utf8Left(note, 70);
}

std::string TCddbCore::GetEntryLine(int index) const {
    // An index out of range gives an empty line rather than failing.
    if (index < 0 || index >= static_cast<int>(EntryLines.size()))
        return {};
    return EntryLines[index];
}

void TCddbCore::SetEntryLine(int index, std::string line) {
    // An index out of range is ignored.
    if (index >= 0 && index < static_cast<int>(EntryLines.size()))
        EntryLines[index] = std::move(line);
}

// Rescans the drives on each call. An index past the count leaves the active drive as it was. When
// the drive has no disc, it still becomes active and DiscID is recomputed from whatever TOC holds,
// but the result is false.
bool TCddbCore::ChangeActiveDrive(std::uint8_t index) {
    if (!InternalTOCRetrieve) {
        Report(CMNoInterface);
        return false;
    }
    GetCdRomDrives(CdRoms, CDInterface);
    if (index >= CdRoms.Count)
        return false;
    // ReadCdTOC's true result means no disc was found.
    const bool noDisc = ReadCdTOC(CdRoms, index, CDInfo.TOC, CDInterface);
    if (noDisc)
        Report(CMNoDiscInDrive);
    CDInfo.DiscID = DiscIDText(CalcDiscID(CDInfo.TOC));
    CdRoms.ActiveDrive = index;
    return !noDisc;
}

int TCddbCore::ParseEntry() {
    // The entry's own frame offsets and disc ID describe the disc the server knows; the record
    // keeps those of the disc in the drive, and the category the query chose.
    const std::string category = CDInfo.Category;
    // Both are copied first because ParseCDDBString overwrites CDInfo from the entry lines.
    const TCdToc toc = CDInfo.TOC;
    TLocalCDDB database;
    database.SetVersion(VersionText());
    int result = database.ParseCDDBString(CDInfo, EntryLines);
    // ParseRead sets this when the entry had more lines than EntryLines holds, so a cut entry
    // counts as corrupt whatever the parse says.
    if (entryOverflow_)
        result = kEntryCorrupt;
    if (result == kEntryCorrupt)
        Report(CMEntryIsCorrupt);
    CDInfo.TOC = toc;
    CDInfo.DiscID = DiscIDText(CalcDiscID(toc));
    CDInfo.Category = category;
    return result;
}

// Writes CDInfo back into EntryLines; only kEntryTooLong is reported here.
int TCddbCore::FormEntry() {
    TLocalCDDB database;
    database.SetVersion(VersionText());
    const int result = database.CreateCDDBString(CDInfo, EntryLines);
    if (result == kEntryTooLong)
        Report(CMBufferTooSmall);
    return result;
}

// Four codes are handled as wholes. Any other code gets its result from the first digit (class)
// and from the last two digits (what follows). Example: "210" gives OK and MoreInputStoC, and
// "230" gives OK and ConnectionCloses and drops the login. A code such as 211 gets only its class
// result, because 11 matches no follow-up case.
TParseResults TCddbCore::Parse(std::string_view line) {
    using enum TParseResult;
    const int code = StatusCode(line);
    switch (code) {
    case -1:
        Report(CMInvalidReply);
        // A line without a status gives SyntaxError alone, with no Ready.
        return {SyntaxError};
    case 402:
        Report(CMServerError);
        return {CantPerform, Ready};
    case 408:
        Report(CMCGIError);
        return {CantPerform, Ready};
    case 500:
        Report(CMSyntaxError);
        return {SyntaxError, Ready};
    case 530:
        Report(CMServerErrorTimeout);
        // 530 also drops the handshake, so a new hello is needed.
        LoggedIn = false;
        return {SyntaxError, Ready};
    default:
        break;
    }
    std::string text;
    TParseResults results;
    switch (code / 100) {
    case 1:
        text = CMInfoMsg;
        results.Add(InformativeMessage);
        break;
    case 2:
        text = CMCommandOK;
        results.Add(OK);
        break;
    case 3:
        text = CMCommandOKSoFar;
        results.Add(OKSoFar);
        break;
    case 4:
        text = CMCommandOK_CantPerform;
        results.Add(CantPerform);
        break;
    case 5:
        text = CMCommandUnImplemented;
        results.Add(SyntaxError);
        break;
    default:
        break;
    }
    switch (code % 100) {
    case 0:
        text += CMPFReadyFurther;
        results.Add(Ready);
        break;
    case 10:
        text += CMPFMoreInputStoC;
        results.Add(MoreInputStoC);
        break;
    case 20:
        text += CMPFMoreInputCtoS;
        results.Add(MoreInputCtoS);
        break;
    case 30:
        text += CMPFConnectionCloses;
        results.Add(ConnectionCloses);
        RequestState = kNoSession;
        LoggedIn = false;
        break;
    default:
        break;
    }
    // The text is empty for a code such as 099, which matches no class and no follow-up.
    Report(text);
    return results;
}

// Handles three kinds of line: the query status, the match list it opens, and the "." that closes
// that list.
TParseResults TCddbCore::ParseQuery(std::string_view line) {
    using enum TParseResult;
    const std::string_view code = line.substr(0, std::min<std::size_t>(3, line.size()));
    if (code == "200") {
        RequestState = kMatchChosen;
        Report(CMExactMatch);
        MatchLines.fill({});
        // Keeps "category discid title" without the status and its blank; a line of three
        // characters or fewer leaves an empty match, which ChooseMatch then rejects.
        MatchLines[0] = Trim(line.substr(std::min<std::size_t>(4, line.size())));
        ChooseMatch(false);
        return {OK, Ready};
    }
    if (code == "210" || code == "211") {
        Report(code == "210" ? CMExactMatches : CMInExactMatches);
        MatchLines.fill({});
        Report(CMReceivingMatches);
        listOpen_ = true;
        return {OK, MoreInputStoC};
    }
    if (code == "202" || code == "403" || code == "409") {
        RequestState = kNoUsableMatch;
        if (code == "202") {
            Report(CMNoMatch);
            return {OK, Ready};
        }
        // 409 means the server saw no handshake, so the login is cleared.
        if (code == "409")
            LoggedIn = false;
        Report(code == "403" ? CMEntryCorrupt : CMNoHandshake);
        return {CantPerform, Ready};
    }
    // Match lines start with a lowercase category, so a line starting with a digit is taken as a
    // status even inside a list.
    if (!line.empty() && IsDigit(line.front()))
        return Parse(line);
    if (!listOpen_) {
        // Not a reply of the protocol (an error page, say): no match list without its header.
        RequestState = kNoUsableMatch;
        return Parse(line);
    }
    if (line.starts_with(".")) {
        listOpen_ = false;
        RequestState = kMatchListComplete;
        Report(CMReceivedMatches);
        ChooseMatch(true);
        return {OK, Ready};
    }
    // Append returns false once all slots are full, and the line is dropped without a message.
    Append(MatchLines, Trim(line)); // beyond the 100th, matches are dropped
    return {OK, MoreInputStoC};
}

// OnMatch sees all match slots and may set rightOne; without a handler, or if it leaves the value,
// slot 0 is taken. A choice of -1 refuses without any message.
void TCddbCore::ChooseMatch(bool fromList) {
    int rightOne = 0;
    if (OnMatch)
        OnMatch(MatchLines, rightOne);
    if (rightOne == -1) {
        RequestState = kNoUsableMatch;
        return;
    }
    // After a single exact match only -1 counts; from a list the handler picks the slot.
    const std::size_t slot = fromList ? static_cast<std::size_t>(rightOne) : 0;
    if (slot >= MatchLines.size() || MatchLines[slot].empty()) {
        RequestState = kNoUsableMatch;
        Report(CMNoMatch);
        return;
    }
    // "category discid title": both go into request URLs and file names, so both are checked.
    const std::string_view match = MatchLines[slot];
    // Example: "rock 0b016602 Artist / Title" gives blank 4, category "rock", ID "0b016602" and
    // after 13. There match[13] is a blank, so the line passes. A line without a blank leaves an
    // empty ID and fails.
    const std::size_t blank = match.find(' ');
    const std::string_view category = match.substr(0, blank);
    const std::string_view discId =
        blank == std::string_view::npos ? std::string_view() : match.substr(blank + 1, 8);
    const std::size_t after = blank + 1 + discId.size();
    if (!IsValidCategory(category) || !IsValidDiscID(discId) ||
        (after < match.size() && match[after] != ' ')) {
        RequestState = kNoUsableMatch;
        Report(CMInvalidMatch);
        return;
    }
    CDInfo.Category = category;
    // A single exact match is read under the disc ID of the disc in the drive.
    CDInfo.DiscID = fromList ? std::string(discId) : DiscIDText(CalcDiscID(CDInfo.TOC));
    RequestState = kMatchChosen;
    // Only this flag lets ReadTarget build a read after the latest query.
    matchChosen_ = true;
}

// Handles the read status and, once "210" has opened the entry, its lines up to the closing ".".
TParseResults TCddbCore::ParseRead(std::string_view line) {
    using enum TParseResult;
    const std::string_view code = line.substr(0, std::min<std::size_t>(3, line.size()));
    if (code == "210") {
        Report(CMDataBaseEntryFollows);
        // A new entry clears the old lines and the overflow flag, so lines of an earlier read
        // cannot mix in.
        EntryLines.fill({});
        entryOpen_ = true;
        entryOverflow_ = false;
        return {OK, MoreInputStoC};
    }
    if (code == "401" || code == "403" || code == "409") {
        RequestState = kReadFailed;
        if (code == "409")
            LoggedIn = false;
        Report(code == "401" ? CMEntryNotFound : code == "403" ? CMEntryCorrupt : CMNoHandshake);
        return {CantPerform, Ready};
    }
    // 402 leaves RequestState alone; HandleReply then settles the request from the last line of
    // the reply.
    if (code == "402")
        return {CantPerform, Ready};
    if (entryOpen_ && line.starts_with(".")) {
        entryOpen_ = false;
        if (!HasTitleLines(EntryLines)) {
            // Nothing to fill the rows with: taking it would blank the titles already there.
            RequestState = kReadFailed;
            Report(CMEntryIsCorrupt);
            return {CantPerform, Ready};
        }
        RequestState = kEntryRead;
        Report(CMEntryRead);
        return {OK, Ready};
    }
    // Only lines whose first character is '#', 'T', 'D', 'E' or 'P' are kept as entry lines.
    if (entryOpen_ && !line.empty() &&
        std::string_view("#TDEP").find(line.front()) != std::string_view::npos) {
        // A value split over lines joins as it stands: a blank at a line's end is part of it.
        if (!Append(EntryLines, StripLineEnd(line)))
            entryOverflow_ = true;
        return {OK, MoreInputStoC};
    }
    // Any other line fails the read, including one that comes before "210", and is still run
    // through the generic status handling.
    RequestState = kReadFailed;
    return Parse(line);
}

// Closes any list or entry left open by an earlier reply and marks the request running, so the
// next EndRequest will count. Only a new query clears matchChosen_; a read keeps the choice it
// depends on.
void TCddbCore::BeginRequest(std::int32_t state) {
    RequestState = state;
    listOpen_ = false;
    entryOpen_ = false;
    LastEnd = TRequestEnd::Running;
    EndDetail.clear();
    if (state == kQuerySent)
        matchChosen_ = false;
}

// Only the first end after BeginRequest counts, so OnRequestEnd fires at most once for each
// request.
void TCddbCore::EndRequest(TRequestEnd end, std::string detail) {
    if (LastEnd != TRequestEnd::Running)
        return;
    LastEnd = end;
    EndDetail = std::move(detail);
    if (OnRequestEnd)
        OnRequestEnd();
}

namespace {

// How a query or read reply that chose nothing ended, by the line it ended on.
TRequestEnd EndOfRefusal(std::string_view line) {
    // 202 means no match. Any other status means a server error, and a line with no status means
    // the reply was not CDDB.
    const int code = StatusCode(line);
    if (code == 202)
        return TRequestEnd::NoMatch;
    return code >= 0 ? TRequestEnd::ServerError : TRequestEnd::NotCddbReply;
}

// A line of a reply, short enough for a status bar.
std::string Excerpt(std::string_view line) {
    // A longer line is cut to 80 characters plus "...", 83 in all.
    constexpr std::size_t kMax = 80;
    return line.size() <= kMax ? std::string(line) : std::string(line.substr(0, kMax)) + "...";
}

} // namespace

// Handles one whole HTTP reply body for the request named by RequestState. The state is read
// before parsing, because parsing moves it.
void TCddbCore::HandleReply(std::string_view body) {
    const std::int32_t state = RequestState;
    if (state == kSitesSent || state == kSubmissionSent) {
        if (body.size() > kMaxReplyBytes) {
            FailRequest("reply too large", TRequestEnd::TooLarge);
            return;
        }
        // Every line of a sites or submit reply is parsed and the request ends Done. Whether the
        // server accepted it shows only in RequestState, e.g. kSitesFailed or kSubmissionRefused.
        for (const std::string& line : SplitStreamLines(Latin1ToUtf8(body))) {
            Exchange(line);
            if (state == kSitesSent)
                ParseSites(line);
            else
                ParseSubmit(line);
        }
        EndRequest(TRequestEnd::Done);
        return;
    }
    if (state != kQuerySent && state != kReadSent) {
        // A body with no sent query or read to match it ends the request and leaves RequestState
        // unchanged.
        EndRequest(TRequestEnd::Failed, "no request waits for this reply");
        return; // no request of the lookup waits for this reply
    }

    if (body.size() > kMaxReplyBytes) {
        FailRequest("reply too large", TRequestEnd::TooLarge);
        return;
    }
    const std::vector<std::string> lines = SplitStreamLines(Latin1ToUtf8(body));
    if (lines.empty()) {
        FailRequest("empty reply", TRequestEnd::NotCddbReply);
        return;
    }
    // Every line is checked before any is parsed, so one overlong line rejects the whole reply
    // with nothing parsed.
    for (const std::string& line : lines) {
        if (line.size() > kMaxReplyLine) {
            FailRequest("reply line too long", TRequestEnd::NotCddbReply);
            return;
        }
    }
    bool endedOnError = false;
    std::string_view endLine;
    for (const std::string& line : lines) {
        Exchange(line);
        endLine = line;
        // Only the last line parsed decides this.
        endedOnError = IsErrorStatus(line);
        if (state == kQuerySent)
            ParseQuery(line);
        else
            ParseRead(line);
        // For example, "200 rock ..." moves a query to kMatchChosen at its first line.
        if (RequestState != state)
            break; // the reply is complete; anything after it is not read
    }
    // Still waiting, e.g. after a "211" header with no closing ".".
    if (RequestState == state) {
        // A reply that stops at an error status has been answered; any other one was cut short.
        if (endedOnError) {
            RequestState = state == kQuerySent ? kNoUsableMatch : kReadFailed;
            EndRequest(TRequestEnd::ServerError, Excerpt(endLine));
        } else {
            FailRequest("incomplete reply", TRequestEnd::NotCddbReply);
        }
        return;
    }
    // CDInfo changes only after a complete read. ParseEntry's result does not alter RequestState,
    // so a corrupt entry is reported through a status message but still ends as Done.
    if (RequestState == kEntryRead)
        ParseEntry();
    if (RequestState == kEntryRead || RequestState == kMatchChosen)
        EndRequest(TRequestEnd::Done);
    else if (endLine.starts_with("."))
        EndRequest(TRequestEnd::NotCddbReply,
                   std::string(state == kQuerySent ? CMInvalidMatch : CMEntryIsCorrupt));
    else
        EndRequest(EndOfRefusal(endLine), Excerpt(endLine));
}

void TCddbCore::FailRequest(std::string_view reason, TRequestEnd end) {
    // The submission state must be read before it is overwritten, so the message can say whether a
    // POST or a GET failed.
    const bool post = RequestState == kSubmissionSent;
    RequestState = kRequestFailed;
    Report(std::string(post ? CMHttpCliPostFail : CMHttpCliGetFail) + std::string(reason) + "\"");
    EndRequest(end, std::string(reason));
}

// Gives the email's user and host, the client name and the version, each form-encoded and joined
// by '+'. For example, a version "1.0" appears as "1%2E0".
std::string TCddbCore::Hello() const {
    return URLEncode(UserHostFromEmail(EmailUser)) + "+" + URLEncode(ClientName) + "+" +
           URLEncode(ClientVersion);
}

// An empty string tells the caller not to send anything; only HTTP servers get parameters.
std::string TCddbCore::QueryParameters() {
    if (ServerType != HTTP) {
        Report(CMServerNotHTTP);
        return {};
    }
    return "cmd=" + URLEncode(FormQueryCommand(CDInfo.TOC)) + "&hello=" + Hello() + "&proto=5";
}

// Needs a match chosen since the latest query and a valid category and ID; gives "category discid"
// with the ID lowercased.
std::string TCddbCore::ReadTarget() {
    const std::string_view category = Trim(CDInfo.Category);
    const std::string_view discId = Trim(CDInfo.DiscID);
    if (!matchChosen_ || !IsValidCategory(category) || !IsValidDiscID(discId)) {
        Report(CMCantPerformWithoutQuery);
        return {};
    }
    std::string id(discId);
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::string(category) + " " + id;
}

std::string TCddbCore::ReadParameters() {
    const std::string target = ReadTarget();
    if (target.empty())
        return {};
    if (ServerType != HTTP) {
        Report(CMServerNotHTTP);
        return {};
    }
    // The target's blank is encoded as '+', so the command reads e.g. "cddb+read+rock+0b016602".
    return "cmd=cddb+read+" + URLEncode(target) + "&hello=" + Hello() + "&proto=5";
}

void TCddbCore::Report(std::string_view text) const {
    if (OnStatusMessage)
        OnStatusMessage(std::string(text));
}

void TCddbCore::Exchange(std::string_view line) const {
    if (OnDataExchange)
        OnDataExchange(std::string(line));
}

std::string TCddbCore::VersionText() const {
    return ClientName + " " + ClientVersion + " " + ClientComments;
}

// Each call builds a new database object from the current settings, so later setting changes take
// effect at the next call.
TLocalCDDB TCddbCore::LocalDatabase() const {
    TLocalCDDB database;
    database.OnLogError = OnLocalLogError;
    database.DBType = GetLocalCDDBType() == lctWIN;
    database.SetCDDBPath(LocalCDDBPath);
    database.SetVersion(VersionText());
    return database;
}

int TCddbCore::SaveInfoToLocalCDDB() {
    // An entry with no category is stored under "misc". The revision is raised before the write
    // and stays raised even when the write fails.
    if (CDInfo.Category.empty())
        CDInfo.Category = "misc";
    ++CDInfo.Revision;
    const int result = LocalDatabase().WriteCDData(CDInfo);
    static constexpr std::array<std::string_view, 4> kTexts = {
        CMInvalidArguments, CMErrorCreatingDir, CMErrorCreatingFile, CMErrorWritingToFile};
    // Results -1 to -4 pick the message at index -result-1, so -1 is CMInvalidArguments and -4 is
    // CMErrorWritingToFile; other results give no message.
    if (result < 0 && result >= -4)
        Report(kTexts[static_cast<std::size_t>(-result - 1)]);
    return result;
}

int TCddbCore::ReadInfoFromLocalCDDB() {
    const int result = LocalDatabase().ReadCDData(CDInfo);
    static constexpr std::array<std::string_view, 4> kTexts = {
        CMInvalidArguments, CMCouldntFindFile, CMErrorReadingFile, CMFileCorrupt};
    if (result < 0 && result >= -4)
        Report(kTexts[static_cast<std::size_t>(-result - 1)]);
    // EntryLines is rebuilt from CDInfo whatever the read result was.
    FormEntry();
    return result;
}

void TCddbCore::IndexLocalCDDB(const std::function<void()>& processMessages) {
    TLocalCDDB database = LocalDatabase();
    database.ProcessMessages = processMessages;
    database.IndexDatabase();
}

int TCddbCore::FindMatchesFromLocalCDDB(TMatches& matches) {
    // The caller's matches are cleared first, so a failed search leaves none from earlier.
    matches = {};
    const int result = LocalDatabase().FindMatches(CDInfo, matches);
    if (result == kOneExactMatch || result == kSeveralMatches)
        Report(CMMatchesFoundFromLocalDB);
    else if (result == kNoMatches)
        Report(CMNoMatchesFoundFromLocalDB);
    else if (result == kIndexUnreadable)
        Report(CMErrorReadingFile);
    return result;
}

// Both 200 (read-write) and 201 (read-only) leave LoggedIn false until a hello succeeds. Codes 432
// to 434 refuse the connection and end the session.
TParseResults TCddbCore::ParseBanner(std::string_view line) {
    using enum TParseResult;
    switch (StatusCode(line)) {
    case 200:
    case 201:
        LoggedIn = false;
        Report(StatusCode(line) == 200 ? CMReadWrite : CMReadOnly);
        RequestState = StatusCode(line) == 200 ? kSignedOnReadWrite : kSignedOnReadOnly;
        return {OK, Ready};
    case 432:
    case 433:
    case 434:
        RequestState = kNoSession;
        LoggedIn = false;
        Report(StatusCode(line) == 432   ? CMNoConnectionsPermissionDenied
               : StatusCode(line) == 433 ? CMNoConnectionsTooManyUsers
                                         : CMNoConnectionsLoadTooHigh);
        return {CantPerform, ConnectionCloses};
    default:
        return Parse(line);
    }
}

TParseResults TCddbCore::ParseHello(std::string_view line) {
    using enum TParseResult;
    switch (StatusCode(line)) {
    case 200:
    // 402 means the server has already accepted a handshake, so it counts as success.
    case 402:
        RequestState = kHandshakeDone;
        LoggedIn = true;
        Report(StatusCode(line) == 200 ? CMHandshakeSuccessful : CMAlreadyShookHands);
        return {OK, Ready};
    case 431:
        RequestState = kNoSession;
        LoggedIn = false;
        Report(CMHandshakeNotSuccessful);
        return {CantPerform, ConnectionCloses};
    default:
        return Parse(line);
    }
}

TParseResults TCddbCore::ParseProto(std::string_view line) {
    using enum TParseResult;
    switch (StatusCode(line)) {
    case 201:
    case 502:
        RequestState = kProtoSet;
        Report(StatusCode(line) == 201 ? CMProtoSet : CMProtoAlreadySet);
        return {OK, Ready};
    // A refused level puts the session back to kConnected, so another proto can be sent.
    case 501:
        RequestState = kConnected;
        Report(CMIllegalProtoLevel);
        return {SyntaxError, Ready};
    default:
        return Parse(line);
    }
}

// Reads one line of a sites reply. "." ends the list and "210" starts it by clearing Servers, so a
// new list replaces the old one; any other line fills the next free slot.
TParseResults TCddbCore::ParseSites(std::string_view line) {
    using enum TParseResult;
    if (line.starts_with(".")) {
        RequestState = kSitesReceived;
        Report(CMGotSites);
        return {OK, Ready};
    }
    if (line.starts_with("210")) {
        Report(CMReceivingSites);
        Servers.fill({});
        return {OK, MoreInputStoC};
    }
    if (line.starts_with("401")) {
        Report(CMNoSiteInfoAvailable);
        RequestState = kSitesFailed;
        return {CantPerform, Ready};
    }
    // "site protocol port address latitude longitude description"; beyond 100 sites, dropped.
    const auto free = std::find_if(Servers.begin(), Servers.end(),
                                   [](const TServer& s) { return s.Site.empty(); });
    if (free == Servers.end())
        return {OK, MoreInputStoC};
    // The first six blank-separated words are split off, and the rest, blanks and all, becomes the
    // description. A line with fewer words leaves the missing fields empty.
    std::array<std::string_view, 7> words{};
    std::string_view rest = line;
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t blank = rest.find(' ');
        words[i] = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    words[6] = rest;
    free->Site = words[0];
    std::string protocol(words[1]);
    std::transform(protocol.begin(), protocol.end(), protocol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    free->IsHTTP = protocol == "http";
    free->Port = 0;
    // A port that is not a number leaves Port at 0, because from_chars does not write on failure.
    std::from_chars(words[2].data(), words[2].data() + words[2].size(), free->Port);
    free->Address = words[3];
    free->Location = {std::string(words[4]), std::string(words[5]), std::string(words[6])};
    return {OK, MoreInputStoC};
}

TParseResults TCddbCore::ParseSubmit(std::string_view line) {
    using enum TParseResult;
    switch (StatusCode(line)) {
    case 200:
        RequestState = kSubmissionAccepted;
        Report(CMSubmissionSent);
        return {OK, Ready};
    case 500:
    case 501:
        RequestState = kSubmissionRefused;
        Report(StatusCode(line) == 500 ? CMMissingHeader : CMInvalidHeader);
        return {SyntaxError, Ready};
    default:
        // Any other line gives no results and leaves RequestState as it was.
        return {};
    }
}

// Dispatches each trimmed session line to the parser for the command waiting in RequestState. Any
// line that arrives after quit ends the session.
void TCddbCore::HandleLine(std::string_view line) {
    const std::string text(Trim(line));
    Exchange(text);
    switch (RequestState) {
    case kConnected:
        ParseBanner(text);
        break;
    case kHelloSent:
        ParseHello(text);
        break;
    case kQuerySent:
        ParseQuery(text);
        break;
    case kSitesSent:
        ParseSites(text);
        break;
    case kProtoSent:
        ParseProto(text);
        break;
    case kReadSent:
        ParseRead(text);
        break;
    case kQuitSent:
        Report(CMConnectionClosed);
        RequestState = kNoSession;
        break;
    default:
        Parse(text);
        break;
    }
}

std::string TCddbCore::SubmissionBody() const {
    std::string body;
    for (const std::string& line : EntryLines) {
        // The body stops at the first blank or whitespace-only line, so lines after a gap are not
        // posted.
        if (Trim(line).empty())
            break;
        body += line + "\r\n";
    }
    return body;
}

std::vector<std::pair<std::string, std::string>> TCddbCore::SubmissionHeaders() const {
    // Each value has CR and LF replaced; Submit-Mode is one of two fixed words.
    return {{"Category", HeaderValue(Trim(CDInfo.Category))},
            {"Discid", HeaderValue(CDInfo.DiscID)},
            {"User-Email", HeaderValue(EmailUser)},
            {"Submit-Mode", SubmissionType == TEST ? "test" : "submit"},
            {"X-Cddbd-Note", HeaderValue(NoteToUser)}};
}

std::string TCddbCore::MailRecipient() const {
    return HeaderValue(SubmissionType == TEST ? EmailTestSubmit : EmailSubmit);
}

std::string TCddbCore::MailSubject() const {
    return HeaderValue("cddb " + CDInfo.Category + " " + CDInfo.DiscID);
}

std::string TCddbCore::MailBody() const {
    std::string body;
    // Unlike SubmissionBody, this skips empty lines and goes on, and keeps lines holding only
    // blanks.
    for (const std::string& line : EntryLines)
        if (!line.empty())
            body += line + "\r\n";
    return body;
}

const TServer* TCddbCore::GetServerByIndex(int index) const {
    // An index out of range gives nullptr instead of a server.
    return index >= 0 && index < static_cast<int>(Servers.size())
               ? &Servers[static_cast<std::size_t>(index)]
               : nullptr;
}

void TCddbCore::SetServerByIndex(int index, const TServer& server) {
    if (index >= 0 && index < static_cast<int>(Servers.size()))
        Servers[static_cast<std::size_t>(index)] = server;
}
