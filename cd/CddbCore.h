#pragma once

// The freedb client without its transport: the disc ID, the request texts, the request state and
// the parsers of the server's replies. Plain C++, so that the parsers can be fuzzed; TCddb
// (Cddb.h) adds the HTTP requests.

#include "cd/AspiCD.h"
#include "cd/LocalCDDB.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Servers that answer CDDB requests over HTTP, the first one the default; all at this path.
inline constexpr std::array<std::string_view, 3> kCddbServers = {
    "gnudb.gnudb.org", "freedb.dbpoweramp.com", "freedb.freac.org"};
inline constexpr std::string_view kCddbServerPath = "/~cddb/cddb.cgi";

// Status texts (English only, never translated).
inline constexpr std::string_view CMNoInterface = "No CD-ROM interface detected!";
inline constexpr std::string_view CMNoDiscInDrive = "No CD in CD/DVD drive!";
inline constexpr std::string_view CMServerNotHTTP = "Selected server not an HTTP server";
inline constexpr std::string_view CMInvalidServer = "Invalid server address or port";
inline constexpr std::string_view CMQueryingCD = "Querying CD";
inline constexpr std::string_view CMReadingInfo = "Reading CD info";
inline constexpr std::string_view CMCantPerformWithoutQuery =
    "Can't perform a CDDB READ without a successful CDDB QUERY!";
inline constexpr std::string_view CMHttpCliGetFail =
    "CDDB Component Internal Error: THttpCli.GetAsync failed because of error \"";
inline constexpr std::string_view CMHttpCliPostFail =
    "CDDB Component Internal Error: THttpCli.PostAsync failed because of error \"";
inline constexpr std::string_view CMEntryIsCorrupt = "The entry is corrupt";
inline constexpr std::string_view CMBufferTooSmall = "The buffer is too small";
inline constexpr std::string_view CMExactMatch = "Found exact match";
inline constexpr std::string_view CMExactMatches = "Found exact matches";
inline constexpr std::string_view CMInExactMatches = "Found inexact matches";
inline constexpr std::string_view CMNoMatch = "No match found";
inline constexpr std::string_view CMInvalidMatch = "Invalid match in the server's reply";
inline constexpr std::string_view CMInvalidReply = "The server's reply is not a CDDB reply";
inline constexpr std::string_view CMReceivingMatches = "OK, receiving matches";
inline constexpr std::string_view CMReceivedMatches = "Received matches";
inline constexpr std::string_view CMEntryCorrupt = "Database entry is corrupt";
inline constexpr std::string_view CMNoHandshake = "No handshake";
inline constexpr std::string_view CMDataBaseEntryFollows = "OK, CDDB database entry follows";
inline constexpr std::string_view CMEntryNotFound = "Specified CDDB entry not found";
inline constexpr std::string_view CMEntryRead = "Entry read";
inline constexpr std::string_view CMServerError = "Server error";
inline constexpr std::string_view CMCGIError = "CGI environment error";
inline constexpr std::string_view CMSyntaxError =
    "Command syntax error, command unknown, command unimplemented";
inline constexpr std::string_view CMServerErrorTimeout = "Server error, server timeout";
inline constexpr std::string_view CMInfoMsg = "Informative message";
inline constexpr std::string_view CMCommandOK = "Command OK";
inline constexpr std::string_view CMCommandOKSoFar = "Command OK so far";
inline constexpr std::string_view CMCommandOK_CantPerform = "Command OK, but cannot be performed";
inline constexpr std::string_view CMCommandUnImplemented =
    "Command unimplemented, incorrect, or program error";
inline constexpr std::string_view CMPFReadyFurther = ", ready for further commands";
inline constexpr std::string_view CMPFMoreInputStoC = ", more server-to-client output follows";
inline constexpr std::string_view CMPFMoreInputCtoS = ", more client-to-server input follows";
inline constexpr std::string_view CMPFConnectionCloses = ", connection will close";
inline constexpr std::string_view CMReadWrite = "OK, read/write allowed";
inline constexpr std::string_view CMReadOnly = "OK, read only";
inline constexpr std::string_view CMNoConnectionsPermissionDenied =
    "No connections allowed: permission denied";
inline constexpr std::string_view CMNoConnectionsTooManyUsers =
    "No connections allowed: X users allowed, Y currently active";
inline constexpr std::string_view CMNoConnectionsLoadTooHigh =
    "No connections allowed: system load too high";
inline constexpr std::string_view CMHandshakeSuccessful = "Handshake successful";
inline constexpr std::string_view CMHandshakeNotSuccessful =
    "Handshake not successful, closing connection";
inline constexpr std::string_view CMAlreadyShookHands = "Already shook hands";
inline constexpr std::string_view CMSettingProto = "Setting protocol level";
inline constexpr std::string_view CMProtoSet = "OK, protocol level now: 5";
inline constexpr std::string_view CMIllegalProtoLevel = "Illegal protocol level";
inline constexpr std::string_view CMProtoAlreadySet = "Protocol level already 5";
inline constexpr std::string_view CMGettingSites = "Getting sites";
inline constexpr std::string_view CMReceivingSites = "OK, receiving sites";
inline constexpr std::string_view CMNoSiteInfoAvailable = "No site information available";
inline constexpr std::string_view CMGotSites = "Got sites";
inline constexpr std::string_view CMSendingHello = "Sending hello";
inline constexpr std::string_view CMSocketSendFail =
    "CDDB Component Internal Error: TWSocket.SendStr failed";
inline constexpr std::string_view CMNotConnected = "Not connected";
inline constexpr std::string_view CMNotLoggedIn = "Not logged in";
inline constexpr std::string_view CMQuitting = "Quitting";
inline constexpr std::string_view CMClosingConnection = "Closing connection";
inline constexpr std::string_view CMConnectionClosed = "Connection closed";
inline constexpr std::string_view CMSubmitting = "Submitting CD info";
inline constexpr std::string_view CMTestSubmitting = "Test-submitting CD info";
inline constexpr std::string_view CMSubmissionSent = "OK, submission has been sent.";
inline constexpr std::string_view CMMissingHeader = "Missing required header information.";
inline constexpr std::string_view CMInvalidHeader = "Invalid header information.";
// %s: the step ("Connect", "Helo", "Mail", "Quit"), then the mail server's error.
inline constexpr std::string_view CMSmtpCliFail =
    "CDDB Component Internal Error: TSmtpCli.%s failed because of error \"%s\"";
inline constexpr std::string_view CMMatchesFoundFromLocalDB =
    "Match(es) found from local CD database";
inline constexpr std::string_view CMNoMatchesFoundFromLocalDB =
    "No match(es) found from local CD database";
inline constexpr std::string_view CMInvalidArguments = "Invalid arguments";
inline constexpr std::string_view CMErrorCreatingDir = "Error creating the directory";
inline constexpr std::string_view CMErrorCreatingFile = "Error creating the file";
inline constexpr std::string_view CMErrorWritingToFile = "Error writing to file";
inline constexpr std::string_view CMCouldntFindFile = "Couldn't find the file";
inline constexpr std::string_view CMErrorReadingFile = "Error reading file";
inline constexpr std::string_view CMFileCorrupt = "The file is corrupt";

// The freedb disc ID of a TOC (digit sums of the track starts, disc length, track count).
std::uint32_t CalcDiscID(const TCdToc& toc);
// As the protocol writes it: eight lower-case hexadecimal digits.
std::string DiscIDText(std::uint32_t id);
// "cddb query <id> <tracks> <frame offset>... <disc length in seconds>".
std::string FormQueryCommand(const TCdToc& toc);
// "user host" from "user@host" (split at the last "@"); empty without "@".
std::string UserHostFromEmail(std::string_view email);
// A blank becomes "+", letters and digits stay, every other byte is "%XX".
std::string URLEncode(std::string_view text);
// Lines end at CR LF, a lone CR or a lone LF; a last line without a break counts.
std::vector<std::string> SplitStreamLines(std::string_view text);
// What a reply may name: a category of lower-case letters, a disc ID of eight hex digits.
bool IsValidCategory(std::string_view text);
bool IsValidDiscID(std::string_view text);

// Request states (RequestState).
enum : std::int32_t {
    kNoSession = -1,
    kConnected = 0,
    kHelloSent = 1,
    kHandshakeDone = 2,
    kMatchChosen = 3,
    kMatchListComplete = 4,
    kNoUsableMatch = 5,
    kQuerySent = 6,
    kSitesSent = 7,
    kSitesReceived = 8,
    kProtoSent = 9,
    kProtoSet = 10,
    kReadSent = 11,
    kEntryRead = 12,
    kReadFailed = 13,
    kSubmissionSent = 14,
    kQuitSent = 15,
    kRequestFailed = 16,
    kSignedOnReadOnly = 17,
    kSignedOnReadWrite = 18,
    kSitesFailed = 19,
    kMailRunning = 20,
    kMailFailed = 21,
    kSubmissionAccepted = 22,
    kSubmissionRefused = 23,
};

// A freedb site of the server's site list.
struct TLocation {
    std::string Latitude, Longitude, Description;
};
struct TServer {
    std::string Site;
    std::string Address;
    bool IsHTTP = false;
    std::int32_t Port = 0;
    TLocation Location;
};
using TServerArray = std::array<TServer, 100>;

// Text for a mail or HTTP header: line breaks become blanks, so a value is one header.
std::string HeaderValue(std::string_view text);

enum class TParseResult {
    SyntaxError,
    CantPerform,
    InformativeMessage,
    OKSoFar,
    OK,
    ConnectionCloses,
    MoreInputCtoS,
    MoreInputStoC,
    Ready,
};

// A set of TParseResult.
class TParseResults {
public:
    TParseResults() = default;
    TParseResults(std::initializer_list<TParseResult> results) {
        for (const TParseResult r : results)
            bits_ |= Bit(r);
    }
    bool Has(TParseResult r) const { return (bits_ & Bit(r)) != 0; }
    void Add(TParseResult r) { bits_ |= Bit(r); }
    bool operator==(const TParseResults&) const = default;

private:
    static unsigned Bit(TParseResult r) { return 1u << static_cast<unsigned>(r); }
    unsigned bits_ = 0;
};

using TMatchArray = std::array<std::string, 100>;

// How the last HTTP request of the lookup ended, so that a window can say it in words.
enum class TRequestEnd {
    Running,
    Done,         // matches chosen or an entry read
    NoMatch,      // the server knows no such disc
    ServerError,  // the server's own error line (EndDetail)
    NotCddbReply, // an error page, garbage, an empty or cut reply (EndDetail: what)
    TooLarge,     // the reply passed the size limit
    NoConnection, // the server could not be reached (EndDetail: why)
    TimedOut,
    Failed, // any other failure (EndDetail: why)
};
enum TServerType { CDDBP, HTTP };
enum TSubmissionType { TEST, SUBMIT };

// Handlers: status texts and exchanged lines; the match list, where the handler may set rightOne
// to the index of the match to read, or to -1 to take none.
using TStatusEvent = std::function<void(const std::string& status)>;
using TMatchEvent = std::function<void(const TMatchArray& matches, int& rightOne)>;

class TCddbCore {
public:
    // Reply bodies and lines larger than these fail the request.
    static constexpr std::size_t kMaxReplyBytes = 1 << 20;
    static constexpr std::size_t kMaxReplyLine = 4096;

    TCddbCore() = default;
    TCddbCore(const TCddbCore&) = delete;
    TCddbCore& operator=(const TCddbCore&) = delete;

    // Properties.
    bool InternalTOCRetrieve = true; // may read TOCs through the drive layer
    TCDInterface CDInterface = cdiAutoDetect;
    std::string LocalCDDBPath = "./";
    std::string LocalCDDBDLLPath = "./LocalCDDB.dll";
    TLocalCDDBType GetLocalCDDBType() const { return LocalTypeWin ? lctWIN : lctUNIX; }
    void SetLocalCDDBType(TLocalCDDBType type);
    const std::string& GetNoteToUser() const { return NoteToUser; }
    void SetNoteToUser(std::string_view note); // keeps at most 70 characters
    TStatusEvent OnStatusMessage;
    TStatusEvent OnDataExchange;
    TMatchEvent OnMatch;
    std::string EmailUser;
    std::string EmailSubmit = "freedb-submit@gnudb.org";
    std::string EmailTestSubmit = "test-submit@gnudb.org";
    std::string ServerAddr{kCddbServers[0]};
    std::string ServerAdditionalAddr{kCddbServerPath};
    std::string ServerPort; // empty: the scheme's port
    TServerType ServerType = CDDBP;
    std::string ServerLatitude, ServerLongitude, ServerDescription;
    TSubmissionType SubmissionType = TEST;
    std::string MailServerAddress;
    std::string MailServerPort = "25";
    std::string ClientName = "Sonivale";
    std::string ClientVersion = "1.0"; // of this client component
    std::string ClientComments;

    // The current disc.
    TCDInfo* GetCDInfo() { return &CDInfo; }
    void SetCDInfo(const TCDInfo& info) { CDInfo = info; }
    // Lines of the last entry, index 0..1023 (others read empty and write nothing).
    std::string GetEntryLine(int index) const;
    void SetEntryLine(int index, std::string line);

    // Drives. ChangeActiveDrive reads the TOC of drive `index` of the drive layer's list into
    // CDInfo and recomputes its disc ID; false when there is no such drive (nothing changes) or
    // no disc in it.
    bool ChangeActiveDrive(std::uint8_t index);
    bool RefreshDrives() { return ChangeActiveDrive(CdRoms.ActiveDrive); }
    std::uint8_t GetActiveDrive() const { return CdRoms.ActiveDrive; }

    // EntryLines into CDInfo (keeping the category and the TOC and disc ID of the drive's
    // disc): kEntryValid or kEntryCorrupt.
    int ParseEntry();
    // CDInfo into EntryLines: kEntryValid or kEntryTooLong.
    int FormEntry();

    // The local disc database at LocalCDDBPath (layout LocalCDDBType). Save: CDInfo's entry
    // (category "misc" when it has none, revision increased); read: the entry of CDInfo's
    // category and disc ID into CDInfo and EntryLines. Results of TLocalCDDB, negative ones
    // reported. ProcessMessages runs between the steps of indexing.
    int SaveInfoToLocalCDDB();
    int ReadInfoFromLocalCDDB();
    void IndexLocalCDDB(const std::function<void()>& processMessages = {});
    int FindMatchesFromLocalCDDB(TMatches& matches);
    // Shows the local database's log failures in a box (the window layer sets it).
    TLogErrorEvent OnLocalLogError;

    // The line session's replies: the sign-on banner, hello, proto, the site list and the
    // submission reply. Each falls back on Parse.
    TParseResults ParseBanner(std::string_view line);
    TParseResults ParseHello(std::string_view line);
    TParseResults ParseProto(std::string_view line);
    TParseResults ParseSites(std::string_view line);
    TParseResults ParseSubmit(std::string_view line);
    // One line received on the line session, by RequestState.
    void HandleLine(std::string_view line);

    // The submission of CDDBInfo's entry (FormEntry fills EntryLines first): the HTTP body (the
    // lines up to the first blank one, each with CR LF), the extra HTTP headers, the mail
    // recipient, subject and body (every non-empty line).
    std::string SubmissionBody() const;
    std::vector<std::pair<std::string, std::string>> SubmissionHeaders() const;
    std::string MailRecipient() const;
    std::string MailSubject() const;
    std::string MailBody() const;

    const TServer* GetServerByIndex(int index) const;
    void SetServerByIndex(int index, const TServer& server);
    TServerArray Servers;

    // Reply parsers, one line at a time (see RequestState).
    TParseResults Parse(std::string_view line);
    TParseResults ParseQuery(std::string_view line);
    TParseResults ParseRead(std::string_view line);

    // A request was sent: the state it waits in (kQuerySent, kReadSent).
    void BeginRequest(std::int32_t state);
    // The body of a finished reply (Latin-1), to the parser of the request it answers. A reply
    // that ends before its last line fails the request.
    void HandleReply(std::string_view body);
    // The request failed in transport: state 16 and the failure text with `reason`.
    void FailRequest(std::string_view reason, TRequestEnd end = TRequestEnd::Failed);

    // How the last request ended; OnRequestEnd is called once when it has.
    TRequestEnd LastEnd = TRequestEnd::Done;
    std::string EndDetail;
    std::function<void()> OnRequestEnd;

    // Query parameters of the URL: "cmd=cddb+query+...&hello=...&proto=5". Empty (after
    // reporting why) when no query can be sent.
    std::string QueryParameters();
    // Read parameters; empty (after reporting why) when no match was chosen by a query.
    std::string ReadParameters();
    // "category discid" of the match the last query chose; empty (after reporting why) without.
    std::string ReadTarget();

    TCDInfo CDInfo;
    TMatchArray MatchLines;
    TEntryArray EntryLines;
    TCdRoms CdRoms;
    std::int32_t RequestState = kNoSession;
    bool LoggedIn = false;

protected:
    void Report(std::string_view text) const;
    void Exchange(std::string_view line) const;
    std::string VersionText() const;
    // "user+host+client+version" of every request.
    std::string Hello() const;

private:
    void EndRequest(TRequestEnd end, std::string detail = {});
    // Calls OnMatch and takes the chosen match; fromList: a list ended by "." (else a 200 line).
    void ChooseMatch(bool fromList);
    TLocalCDDB LocalDatabase() const;
    bool LocalTypeWin = false;
    std::string NoteToUser = "Sent by the Sonivale disc lookup.";
    bool matchChosen_ = false;   // the last query ended with a match to read
    bool listOpen_ = false;      // a 210/211 header came, its match lines follow
    bool entryOpen_ = false;     // a 210 header came, the entry's lines follow
    bool entryOverflow_ = false; // the entry had more lines than EntryLines holds
};
