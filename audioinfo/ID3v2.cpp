/*
 * Reads and writes the ID3v2 tag at the start of a file. ReadFromFile walks the frames of versions
 * 2.2 to 2.4 and keeps the first bytes of the last frame matching each of 17 slots. It then
 * decodes each slot to trimmed UTF-8, falling back to a second slot for title, artist, album and
 * year. SaveToFile builds an ID3v2.3 tag from the first twelve slots and either overwrites the old
 * tag in place or rewrites the file through SafeReplace. RemoveFromFile copies everything after
 * the tag into a replacement file.
 */
#include "audioinfo/ID3v2.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/FileAccess.h"
#include "audioinfo/ID3v1.h"
#include "audioinfo/TextCodec.h"

#include <array>
#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kSlotCount = 17;
// A new tag is padded to at least this many bytes, and an old tag larger than this is never reused
// in place.
constexpr std::int64_t kPaddedSize = 4096;

// Slots 1-17 (index 0-16): the ids of versions 2.3/2.4 and of 2.2.
constexpr std::array<std::string_view, kSlotCount> kIds = {
    "TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOM", "TENC",
    "TCOP", "TLAN", "WXXX", "TDRC", "TOPE", "TIT1", "TOAL", "TSIZ"};
// Same slot order as kIds, so one index finds a frame's id in either version.
constexpr std::array<std::string_view, kSlotCount> kIds22 = {
    "TT2", "TP1", "TAL", "TRK", "TYE", "TCO", "COM", "TCM", "TEN",
    "TCR", "TLA", "WXX", "TOR", "TOA", "TT1", "TOT", "TSI"};
// Indexes kIds, kIds22 and the per-slot arrays, so its order must match the id tables. SaveToFile
// writes only the first twelve, kTitle through kLink.
enum Slot {
    kTitle,
    kArtist,
    kAlbum,
    kTrack,
    kYear,
    kGenre,
    kComment,
    kComposer,
    kEncoder,
    kCopyright,
    kLanguage,
    kLink,
    kDate,
    kOrigArtist,
    kGroup,
    kOrigAlbum,
    kSizeSlot
};

// The first byte of every text frame's data; a frame whose byte is above kUtf8 is skipped by the
// reader.
enum Encoding : unsigned char { kLatin1 = 0, kUtf16 = 1, kUtf16BE = 2, kUtf8 = 3 };

bool IsUtf16(unsigned char encoding) {
    return encoding == kUtf16 || encoding == kUtf16BE;
}

// Bytes of the tag: header, frames and footer; 0 when that runs past the end of the file.
std::int64_t TagSize(const char* header, std::uint64_t fileSize) {
    // The size field at bytes 6-9 is synchsafe (7 bits per byte) and excludes the header; flag
    // 0x10 adds a 10-byte footer. Bytes 00 00 02 01 give 257 + 10 = 267 without a footer.
    const std::uint64_t size = kHeaderSize + ReadSyncsafe32(header + 6) +
                               ((static_cast<unsigned char>(header[5]) & 0x10) ? 10 : 0);
    return size > fileSize ? 0 : static_cast<std::int64_t>(size);
}

// Where a NUL-terminated string in `encoding` ends and what follows it begins; npos when it
// has no terminator.
std::pair<std::size_t, std::size_t> FindTerminator(unsigned char encoding, std::string_view bytes) {
    // Latin-1 and UTF-8 end at one NUL byte. UTF-16 needs two NUL bytes at an even offset, so the
    // zero half of a character such as 41 00 is not taken as the end.
    if (!IsUtf16(encoding)) {
        const std::size_t end = bytes.find('\0');
        return {end, end == std::string_view::npos ? end : end + 1};
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return {i, i + 2};
    }
    return {std::string_view::npos, std::string_view::npos};
}

// UTF-16 bytes cut to at most `limit` bytes without splitting a surrogate pair.
std::string_view CutUtf16(std::string_view bytes, std::size_t limit, bool bigEndian) {
    if (bytes.size() <= limit)
        return bytes;
    // A byte order mark overrides the order the encoding implies.
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
            bigEndian = b0 == 0xFE;
    }
    // Rounds down to whole 16-bit units and drops a last unit that is a high surrogate (D8-DB).
    // With limit 7, end is 6; the unit at bytes 4-5 has its high byte at 5 in little-endian and at
    // 4 in big-endian.
    std::size_t end = limit & ~std::size_t(1);
    if (end >= 2) {
        const auto high = static_cast<unsigned char>(bytes[end - (bigEndian ? 2 : 1)]);
        if (high >= 0xD8 && high <= 0xDB)
            end -= 2;
    }
    return bytes.substr(0, end);
}

// A string of a frame in its encoding, up to its terminator and at most `limit` bytes, as
// UTF-8 trimmed on both sides.
std::string DecodeText(unsigned char encoding, std::string_view bytes, std::size_t limit) {
    // The terminator is found before the limit applies. Latin-1 has one byte per character, so a
    // plain cut suffices.
    bytes = bytes.substr(0, FindTerminator(encoding, bytes).first);
    switch (encoding) {
    case kLatin1:
        return std::string(Trim(Latin1ToUtf8(bytes.substr(0, limit))));
    case kUtf8:
        return std::string(Trim(ValidUtf8(CutUtf8(bytes, limit))));
    default:
        return std::string(
            Trim(Utf16ToUtf8(CutUtf16(bytes, limit, encoding == kUtf16BE), encoding == kUtf16BE)));
    }
}

// The text after a description (comments and links): `bytes` begins with the description.
std::string_view AfterDescription(unsigned char encoding, std::string_view bytes) {
    // An empty view when the description has no terminator.
    const std::size_t next = FindTerminator(encoding, bytes).second;
    return next == std::string_view::npos ? std::string_view() : bytes.substr(next);
}

// The data of the last frame found for a slot: its first bytes, a few past the limit, so that
// the cut at the limit can keep whole characters.
struct FrameText {
    std::string data;
    bool present = false;
};

// `limit` counts the whole frame data, encoding byte included. For a comment, the text gets what
// remains after encoding, language and description: "\0eng\0Hi" uses 5 bytes before "Hi", so a
// limit of 30 leaves 25.
std::string DecodeSlot(const FrameText& frame, Slot slot, std::size_t limit) {
    if (!frame.present || frame.data.empty())
        return {};
    const auto encoding = static_cast<unsigned char>(frame.data[0]);
    const std::string_view data = frame.data;
    if (slot == kComment) {
        const std::string_view text =
            AfterDescription(encoding, data.substr(std::min<std::size_t>(4, data.size())));
        const std::size_t used = data.size() - text.size();
        return DecodeText(encoding, text, used < limit ? limit - used : 0);
    }
    if (slot == kLink) {
        // A link's description is skipped in its encoding, but the URL itself is always read as
        // Latin-1.
        const std::string_view url = AfterDescription(encoding, data.substr(1));
        const std::size_t used = data.size() - url.size();
        return std::string(
            Trim(Latin1ToUtf8(UpToNul(url.substr(0, used < limit ? limit - used : 0)))));
    }
    return DecodeText(encoding, data.substr(1), limit - 1);
}

std::uint16_t TrackNumber(std::string_view text) {
    // Only the part before a slash counts: "7/12" gives 7. Text that does not parse, or a number
    // over 0xFFFF, gives 0.
    const auto number = ParseDecimal(text.substr(0, text.find('/')));
    return number && *number <= 0xFFFF ? static_cast<std::uint16_t>(*number) : 0;
}

// A genre text as ID3v2.3 taggers write it: "(8)" names genre 8 of the ID3v1 table, a text
// after the references wins ("(8)Jazz", "(17)Rock"), and "((" begins a text with "(".
std::string GenreName(const std::string& text) {
    // "(8)Jazz" reads reference 8, then stops at 'J' and returns "Jazz". "(17)" leaves no rest and
    // returns table entry 17. Only the first recognised reference is kept, and "((x)" skips the
    // loop and becomes "(x)".
    std::size_t pos = 0;
    std::string named;
    while (pos + 1 < text.size() && text[pos] == '(' && text[pos + 1] != '(') {
        const std::size_t close = text.find(')', pos);
        if (close == std::string::npos)
            break;
        const std::string_view ref = std::string_view(text).substr(pos + 1, close - pos - 1);
        const auto number = ParseDecimal(ref);
        if (named.empty() && number && *number < aTAG_MusicGenre.size())
            named = aTAG_MusicGenre[*number];
        else if (named.empty() && ref == "RX")
            named = "Remix";
        else if (named.empty() && ref == "CR")
            named = "Cover";
        pos = close + 1;
    }
    std::string rest = text.substr(pos);
    if (rest.starts_with("(("))
        rest.erase(0, 1);
    return rest.empty() ? named : rest;
}

// Undoes the unsynchronisation of frame data: every 0xFF 0x00 becomes 0xFF.
std::string Resynchronised(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // FF 00 00 becomes FF 00: the dropped zero is the one right after FF, and the next zero is
    // kept.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (bytes[i] == '\xFF' && i + 1 < bytes.size() && bytes[i + 1] == '\0')
            ++i;
    }
    return out;
}

// True when a comment frame's description is empty (its language read past).
bool HasEmptyDescription(std::string_view data) {
    // Data shorter than encoding plus language counts as having no description. At most 64 bytes
    // of the description are decoded.
    if (data.size() < 4)
        return true;
    const auto encoding = static_cast<unsigned char>(data[0]);
    return DecodeText(encoding, data.substr(4), 64).empty();
}

// Frame data of a text in the file's encoding: Latin-1 where it fits, else UTF-16 with a mark.
std::string EncodeText(std::string_view text) {
    if (FitsLatin1(text))
        return std::string(1, kLatin1) + Utf8ToLatin1(text);
    return std::string(1, kUtf16) + Utf8ToUtf16(text, false, true);
}

std::string CommentData(std::string_view text) {
    // Encoding 0, language "eng" and the empty description's NUL, then the text.
    if (FitsLatin1(text))
        return std::string("\0eng\0", 5) + Utf8ToLatin1(text);
    // Every UTF-16 string carries its own mark, the empty description too.
    return std::string("\1eng\xFF\xFE\0\0", 8) + Utf8ToUtf16(text, false, true);
}

} // namespace

void TID3v2::ResetData() {
    Exists = false;
    VersionID = 0;
    Size = 0;
    Track = 0;
    for (std::string* text : {&Title, &Artist, &Album, &TrackString, &Year, &Genre, &Comment,
                              &Composer, &Encoder, &Copyright, &Language, &Link, &SizeText})
        text->clear();
}

bool TID3v2::ReadFromFile(const fs::path& fileName) {
    return ReadFromFile(BinaryFile(fileName, BinaryFile::Mode::Read));
}

// Returns false only when the file cannot be opened or its first 10 bytes cannot be read. A
// missing tag, an unsupported version or a tag running past the end of the file return true with
// whatever was set so far.
bool TID3v2::ReadFromFile(const BinaryFile& file) {
    ResetData();
    char header[kHeaderSize];
    if (!file.IsOpen() || !file.ReadExact(0, header, kHeaderSize))
        return false;
    if (std::memcmp(header, "ID3", 3) != 0)
        return true;
    Exists = true;
    VersionID = static_cast<std::uint8_t>(header[3]);
    Size = TagSize(header, file.Size());
    if (VersionID < 2 || VersionID > 4 || Size == 0)
        return true;

    const auto end = static_cast<std::uint64_t>(Size);
    const std::size_t frameHeaderSize = VersionID == 2 ? 6 : 10;
    std::uint64_t pos = kHeaderSize;
    // An extended header (2.3, 2.4) is passed over; its size is counted differently in each.
    if (VersionID >= 3 && (static_cast<unsigned char>(header[5]) & 0x40)) {
        char sizeBytes[4];
        if (!file.ReadExact(pos, sizeBytes, 4))
            return true;
        // A 2.3 extended-header size excludes its own 4 size bytes, so 4 is added; a 2.4 size is
        // synchsafe and includes them.
        pos += VersionID == 3 ? 4 + std::uint64_t(ReadBE32(sizeBytes)) : ReadSyncsafe32(sizeBytes);
    }
    // A later frame of the same slot replaces an earlier one.
    std::array<FrameText, kSlotCount> slots;
    FrameText describedComment;
    const auto& ids = VersionID == 2 ? kIds22 : kIds;
    // Ends at padding (a first byte outside A-Z), a failed read, or a frame reaching past the tag.
    while (pos + frameHeaderSize <= end) {
        char frame[10] = {};
        if (!file.ReadExact(pos, frame, frameHeaderSize) || frame[0] < 'A' || frame[0] > 'Z')
            break;
        const std::uint64_t length = VersionID == 2   ? ReadBE24(frame + 3)
                                     : VersionID == 3 ? ReadBE32(frame + 4)
                                                      : ReadSyncsafe32(frame + 4);
        const std::uint64_t dataStart = pos + frameHeaderSize;
        // Compared against the remaining room rather than as a sum, so a huge length cannot
        // overflow.
        if (length > end - dataStart)
            break; // a frame may not reach past its tag
        pos = dataStart + length;
        const std::string_view id(frame, VersionID == 2 ? 3 : 4);
        // `frame` was zeroed, so with 6-byte 2.2 headers this byte is 0 and no flag applies.
        const auto format = static_cast<unsigned char>(frame[9]);
        // Compressed or encrypted frames (2.3: 0x80, 0x40; 2.4: 0x08, 0x04) hold no plain text.
        if ((VersionID == 3 && (format & 0xC0)) || (VersionID == 4 && (format & 0x0C)))
            continue;
        // 2.4 unsynchronises frame by frame (the header's flag says all frames are).
        const bool unsynchronised =
            VersionID == 4 && ((format & 0x02) || (static_cast<unsigned char>(header[5]) & 0x80));
        std::uint64_t skip = (VersionID == 4 && (format & 0x01)) ? 4 : 0; // data length indicator
        // Keeps a 4-byte data length indicator from running past a shorter frame.
        skip = std::min(skip, length);
        for (std::size_t s = 0; s < kSlotCount; ++s) {
            if (id != ids[s])
                continue;
            // A few bytes past the limit let the decoders cut on a character boundary.
            // Unsynchronised data is read up to twice as long, since each FF 00 shrinks to one
            // byte.
            const std::size_t wanted = TextLimit + 4;
            std::string data = file.ReadUpTo(
                dataStart + skip, static_cast<std::size_t>(std::min<std::uint64_t>(
                                      length - skip, unsynchronised ? 2 * wanted : wanted)));
            if (unsynchronised)
                data = Resynchronised(data).substr(0, wanted);
            if (data.empty() || static_cast<unsigned char>(data[0]) > kUtf8)
                continue;
            // Players keep their data in described comments ("iTunNORM"); the comment is
            // the one without a description.
            if (s == kComment && !HasEmptyDescription(data))
                describedComment = {std::move(data), true};
            else
                slots[s] = {std::move(data), true};
        }
    }
    // A described comment is used only when no comment without a description was found.
    if (!slots[kComment].present)
        slots[kComment] = std::move(describedComment);

    auto text = [&](Slot slot) { return DecodeSlot(slots[slot], slot, TextLimit); };
    // Title falls back to TIT1, artist to TOPE and album to TOAL when the first frame decodes
    // empty.
    auto either = [&](Slot first, Slot second) {
        std::string value = text(first);
        return value.empty() ? text(second) : value;
    };
    Title = either(kTitle, kGroup);
    Artist = either(kArtist, kOrigArtist);
    Album = either(kAlbum, kOrigAlbum);
    TrackString = text(kTrack);
    Track = TrackNumber(TrackString);
    Year = text(kYear);
    // Without a year frame, the year is the first four characters of the date frame.
    if (Year.empty())
        Year = Utf8Left(text(kDate), 4);
    Genre = GenreName(text(kGenre));
    Comment = text(kComment);
    Link = text(kLink);
    Composer = text(kComposer);
    Encoder = text(kEncoder);
    Copyright = text(kCopyright);
    Language = text(kLanguage);
    SizeText = text(kSizeSlot);
    return true;
}

// Writes version 2.3 with no header flags; each frame gets a 4-byte big-endian size and two zero
// flag bytes. oldSize is 0 when there is no tag or it runs past the end of the file.
bool TID3v2::SaveToFile(const fs::path& fileName, ScratchWatch* watch) {
    BinaryFile file(fileName, BinaryFile::Mode::ReadWrite);
    if (!file.IsOpen())
        return false;
    const std::uint64_t fileSize = file.Size();
    char header[kHeaderSize] = {};
    const bool hasTag =
        file.ReadExact(0, header, kHeaderSize) && std::memcmp(header, "ID3", 3) == 0;
    const std::int64_t oldSize = hasTag ? TagSize(header, fileSize) : 0;

    // Empty values leave their entry empty, and empty entries produce no frame.
    std::array<std::string, 12> data;
    auto set = [&](Slot slot, const std::string& value) {
        if (!value.empty())
            data[slot] = EncodeText(value);
    };
    set(kTitle, Title);
    set(kArtist, Artist);
    set(kAlbum, Album);
    set(kTrack, Track != 0 ? std::to_string(Track) : "");
    set(kYear, Year);
    set(kGenre, Genre);
    if (!Comment.empty())
        data[kComment] = CommentData(Comment);
    set(kComposer, Composer);
    set(kEncoder, Encoder);
    set(kCopyright, Copyright);
    set(kLanguage, Language);
    // Encoding 0 and the empty description's NUL, then the URL in Latin-1.
    if (!Link.empty())
        data[kLink] = std::string(2, '\0') + Utf8ToLatin1(Link);

    std::string frames;
    for (std::size_t s = 0; s < data.size(); ++s) {
        if (data[s].empty())
            continue;
        frames += kIds[s];
        AppendBE32(frames, static_cast<std::uint32_t>(data[s].size()));
        frames += std::string(2, '\0');
        frames += data[s];
    }
    const auto needed = static_cast<std::int64_t>(kHeaderSize + frames.size());
    // An old tag of 2048 bytes holding 500 needed bytes is overwritten at 2048, with zeros as
    // padding. An old tag of 8192 bytes, or a new size of 5000, forces a rewrite at max(needed,
    // 4096).
    const bool inPlace = hasTag && oldSize >= needed && oldSize <= kPaddedSize;
    const std::int64_t total = inPlace ? oldSize : std::max(needed, kPaddedSize);
    std::string tag("ID3\3\0\0", 6);
    AppendSyncsafe32(tag, static_cast<std::uint32_t>(total - kHeaderSize));
    tag += frames;
    tag.resize(static_cast<std::size_t>(total), '\0');

    if (inPlace)
        return file.OverwriteAt(0, tag);
    // With no usable old tag, skip is 0 and the whole file follows the new tag.
    const auto skip = static_cast<std::uint64_t>(oldSize);
    return SafeReplace(
        fileName,
        [&](BinaryFile& out) {
            return out.Append(tag) && out.AppendFrom(file, skip, fileSize - skip);
        },
        watch);
}

bool TID3v2::RemoveFromFile(const fs::path& fileName) {
    const BinaryFile file(fileName, BinaryFile::Mode::Read);
    char header[kHeaderSize];
    if (!file.ReadExact(0, header, kHeaderSize) || std::memcmp(header, "ID3", 3) != 0)
        return false;
    const std::uint64_t fileSize = file.Size();
    // A size of 0 means the tag runs past the end of the file, and nothing is removed.
    const auto size = static_cast<std::uint64_t>(TagSize(header, fileSize));
    if (size == 0)
        return false;
    return SafeReplace(
        fileName, [&](BinaryFile& out) { return out.AppendFrom(file, size, fileSize - size); });
}

// The setters only trim; no length limit applies until a save encodes the values.
void TID3v2::FSetTitle(std::string_view value) {
    Title = Trim(value);
}
void TID3v2::FSetArtist(std::string_view value) {
    Artist = Trim(value);
}
void TID3v2::FSetAlbum(std::string_view value) {
    Album = Trim(value);
}
void TID3v2::FSetYear(std::string_view value) {
    Year = Trim(value);
}
void TID3v2::FSetGenre(std::string_view value) {
    Genre = Trim(value);
}
void TID3v2::FSetComment(std::string_view value) {
    Comment = Trim(value);
}
void TID3v2::FSetComposer(std::string_view value) {
    Composer = Trim(value);
}
void TID3v2::FSetEncoder(std::string_view value) {
    Encoder = Trim(value);
}
void TID3v2::FSetCopyright(std::string_view value) {
    Copyright = Trim(value);
}
void TID3v2::FSetLanguage(std::string_view value) {
    Language = Trim(value);
}
void TID3v2::FSetLink(std::string_view value) {
    Link = Trim(value);
}
