/*
 * Reads and writes the 128-byte ID3v1 record at a file's end and the Lyrics3 block of
 * "LYRICSBEGIN", fields, a six-digit size and "LYRICS200" that may lie just before it. Reading
 * takes the record first, then looks for the block's mark before the record (or before the end
 * when there is none) and parses its fields, whose longer values replace those cut to the record's
 * 30 characters. Each text field is kept as a short value and as a long one, set only past 30
 * characters, and only the long ones go into the block. Saving and removing first call ReadTag
 * without values to learn which tags the file has, then ReplaceTags cuts bytes off the end and
 * appends the new block and record in one ReplaceTail.
 */
#include "audioinfo/ID3v1.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/CommonATL.h"
#include "audioinfo/FileAccess.h"
#include "audioinfo/TextCodec.h"

#include <cstring>

namespace fs = std::filesystem;

// A genre's index in this list is the byte stored at offset 127 of the record; FSetGenre and
// FGetGenre map between the two.
const std::array<std::string_view, MAX_MUSIC_GENRES> aTAG_MusicGenre = {
    // The ID3v1 definition.
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // The Winamp extension.
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop"};

namespace {

// Record layout: "TAG", title at 3, artist at 33, album at 63, year at 93 (4 bytes), comment at
// 97, genre at 127.
constexpr std::size_t kRecordSize = 128;
constexpr std::size_t kFieldWidth = 30;
constexpr std::size_t kMarkSize = 15; // block size (6 digits) + "LYRICS200"
constexpr std::string_view kBegin = "LYRICSBEGIN";
constexpr std::string_view kLyrics200 = "LYRICS200";
constexpr std::uint64_t kMaxFieldLength = 99999; // 5 decimal digits

// A fixed-width record field: up to its first NUL, right-trimmed, as UTF-8.
std::string RecordText(const char* field, std::size_t width) {
    // A field filled to its full width has no NUL, so UpToNul stops at `width`.
    return LegacyToUtf8(TrimRight(UpToNul(std::string_view(field, width))));
}

// Sets short and long value of one text field.
void SetText(std::string& shortValue, std::string& longValue, std::string_view value) {
    shortValue = TrimRight(value);
    // A 35-character title sets both Title and LongTitle; a 12-character one leaves LongTitle
    // empty, so it never reaches the Lyrics3 block.
    longValue = Utf8Length(shortValue) > kFieldWidth ? shortValue : std::string();
}

// Lone CRs gain a LF; CR LF pairs stay as they are.
std::string WithCrLf(std::string_view text) {
    std::string out;
    // "a", CR, "b" becomes "a", CR, LF, "b"; an existing CR LF is copied once because the LF is
    // skipped, and a lone LF passes unchanged.
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
    }
    return out;
}

// One record field: Latin-1, right-trimmed, cut to `width` characters.
void PutField(char* record, std::string_view value, std::size_t width) {
    const std::string bytes = Utf8ToLatin1(TrimRight(value));
    // A longer value is cut to `width` bytes, one per Latin-1 character; shorter ones leave the
    // zeros BuildRecord filled the record with.
    std::memcpy(record, bytes.data(), std::min(bytes.size(), width));
}

// Keeps the file's modification time across a write when the option asks for it.
class DateKeeper {
public:
    explicit DateKeeper(const fs::path& fileName) : fileName_(fileName) {
        std::error_code ec;
        if (bTAG_PreserveDate)
            age_ = fs::last_write_time(fileName, ec);
        // With the option off, or when the time cannot be read, keep_ stays false and the
        // destructor leaves the time alone.
        keep_ = bTAG_PreserveDate && !ec;
    }
    ~DateKeeper() {
        if (keep_)
            WideFileSetDate(fileName_, age_);
    }
    DateKeeper(const DateKeeper&) = delete;
    DateKeeper& operator=(const DateKeeper&) = delete;

private:
    fs::path fileName_;
    fs::file_time_type age_{};
    bool keep_ = false;
};

} // namespace

void TID3v1::ResetData() {
    // GenreID 255 stands for no genre: FGetGenre gives an empty name for it.
    Exists = false;
    VersionID = 1;
    Title.clear();
    Artist.clear();
    Album.clear();
    Comment.clear();
    LongTitle.clear();
    LongArtist.clear();
    LongAlbum.clear();
    LongComment.clear();
    Year.clear();
    Track = 0;
    GenreID = 255;
    HasLyrics3 = false;
    Lyrics3Size = 0;
    Image.clear();
    Author.clear();
    Lyrics.clear();
}

bool TID3v1::ReadFromFile(const fs::path& fileName) {
    // ReadTag only sets the flags when it finds tags, so they are cleared first.
    ResetData();
    return ReadTag(fileName, true);
}

bool TID3v1::ReadFromFile(const BinaryFile& file) {
    ResetData();
    return ReadTag(file, true);
}

bool TID3v1::ReadTag(const fs::path& fileName, bool readValues) {
    // When the file cannot be opened, the temporary BinaryFile is not open and ReadTag returns
    // false.
    return ReadTag(BinaryFile(fileName, BinaryFile::Mode::Read), readValues);
}

bool TID3v1::ReadTag(const BinaryFile& file, bool readValues) {
    if (!file.IsOpen())
        return false;
    const std::uint64_t size = file.Size();
    // A file shorter than a record has none, but is still searched for a Lyrics3 block.
    if (size >= kRecordSize) {
        char record[kRecordSize];
        if (!file.ReadExact(size - kRecordSize, record, kRecordSize))
            return false;
        if (std::memcmp(record, "TAG", 3) == 0) {
            Exists = true;
            if (readValues)
                ReadRecord(record);
        }
    }
    // For a 1000-byte file with a record, end is 872 and the mark is read from 857.
    const std::uint64_t end = size - (Exists ? kRecordSize : 0);
    if (end < kMarkSize)
        return true;
    const std::string mark = file.ReadUpTo(end - kMarkSize, kMarkSize);
    if (mark.size() != kMarkSize || mark.substr(6) != kLyrics200)
        return true;
    // The size must leave the block inside the file; a larger one means no block.
    const auto blockSize = ParseDecimal(mark.substr(0, 6)).value_or(0);
    // Cleared before the checks so that a mark without a valid block leaves no block recorded.
    Lyrics3Size = 0;
    HasLyrics3 = false;
    // The upper bound keeps end - 15 - blockSize from going below zero; the lower one leaves room
    // for "LYRICSBEGIN".
    if (blockSize < kBegin.size() || blockSize > end - kMarkSize)
        return true;
    const std::string block =
        file.ReadUpTo(end - kMarkSize - blockSize, static_cast<std::size_t>(blockSize));
    if (block.size() != blockSize || !block.starts_with(kBegin))
        return true;
    HasLyrics3 = true;
    // Like ReplaceTags, the stored size leaves out the mark.
    Lyrics3Size = static_cast<std::int32_t>(blockSize);
    if (readValues)
        ReadLyrics3Fields(block);
    return true;
}

void TID3v1::ReadRecord(const char* record) {
    const auto b125 = static_cast<unsigned char>(record[125]);
    const auto b126 = static_cast<unsigned char>(record[126]);
    // Byte 125 zero and byte 126 non-zero (or a space followed by a non-space) marks the variant
    // with a track number: bytes 0 and 7 give version 2 and track 7.
    VersionID = ((b125 == 0 && b126 != 0) || (b125 == 0x20 && b126 != 0x20)) ? 2 : 1;
    FSetTitle(RecordText(record + 3, kFieldWidth));
    FSetArtist(RecordText(record + 33, kFieldWidth));
    FSetAlbum(RecordText(record + 63, kFieldWidth));
    FSetYear(RecordText(record + 93, 4));
    // In version 2 the comment ends at byte 124, as bytes 125 and 126 hold the zero and the track.
    FSetComment(RecordText(record + 97, VersionID == 2 ? 28 : kFieldWidth));
    if (VersionID == 2)
        Track = b126;
    GenreID = static_cast<unsigned char>(record[127]);
}

void TID3v1::ReadLyrics3Fields(std::string_view block) {
    // Each field is a three-letter id, a five-digit length and that many bytes of data.
    std::size_t pos = kBegin.size();
    while (pos + 8 <= block.size()) {
        const std::string_view id = block.substr(pos, 3);
        const auto length = ParseDecimal(block.substr(pos + 3, 5));
        pos += 8;
        // A length that is not a number or runs past the block ends the parse; fields read so far
        // stay.
        if (!length || *length > block.size() - pos)
            return;
        const std::string_view data = block.substr(pos, static_cast<std::size_t>(*length));
        pos += static_cast<std::size_t>(*length);
        const std::string text = LegacyToUtf8(Trim(data));
        // IND holds only flags, which nothing here reads back.
        if (id == "IND")
            continue;
        if (id == "LYR")
            Lyrics = WithCrLf(text);
        else if (id == "INF")
            FSetComment(text);
        else if (id == "AUT")
            Author = text;
        else if (id == "EAL")
            FSetAlbum(text);
        else if (id == "EAR")
            FSetArtist(text);
        else if (id == "ETT")
            FSetTitle(text);
        else if (id == "IMG")
            Image = LegacyToUtf8(data);
        else
            return;
    }
}

bool TID3v1::SaveToFile(const fs::path& fileName) {
    Exists = false;
    HasLyrics3 = false;
    Lyrics3Size = 0;
    // readValues false leaves the values being saved as they are and only sets the flags.
    if (!ReadTag(fileName, false))
        return false;
    const bool ok = ReplaceTags(fileName, static_cast<std::uint64_t>(FGetTagSize()), true, true);
    // On failure, Exists still tells whether the file had a record before.
    Exists = ok || Exists;
    return ok;
}

bool TID3v1::RemoveFromFile(const fs::path& fileName, bool rewriteTag) {
    Exists = false;
    HasLyrics3 = false;
    Lyrics3Size = 0;
    if (!ReadTag(fileName, false))
        return false;
    // A file with neither tag needs no write, and the call succeeds without opening it for
    // writing.
    if (!Exists && !HasLyrics3)
        return true;
    const bool ok =
        ReplaceTags(fileName, static_cast<std::uint64_t>(FGetTagSize()), false, rewriteTag);
    if (ok) {
        Exists = rewriteTag;
        HasLyrics3 = false;
        Lyrics3Size = 0;
    }
    return ok;
}

bool TID3v1::SaveTag(const fs::path& fileName, bool allowLyrics3) {
    // Nothing is cut: the block and record are appended after whatever the file ends with.
    return ReplaceTags(fileName, 0, allowLyrics3, true);
}

// Cuts `removeFromEnd` bytes off the file and appends the new block and record, all in one
// step that leaves the file as it was when it fails.
bool TID3v1::ReplaceTags(const fs::path& fileName, std::uint64_t removeFromEnd, bool withBlock,
                         bool withRecord) {
    // Declared before `file`, so it is destroyed after it and sets the time back once the file
    // object is gone.
    const DateKeeper date(fileName);
    BinaryFile file(fileName, BinaryFile::Mode::ReadWrite);
    const std::uint64_t size = file.Size();
    // Size gives 0 when unknown, so a cut larger than the file is refused here.
    if (!file.IsOpen() || removeFromEnd > size)
        return false;
    const std::string block = withBlock && WantsLyrics3Block() ? BuildLyrics3Block() : "";
    const std::string record = withRecord ? BuildRecord() : "";
    // When ReplaceTail fails the file stays as it was, and so do the flags.
    if (!file.ReplaceTail(size - removeFromEnd, block + record))
        return false;
    if (!block.empty()) {
        HasLyrics3 = true;
        // The size recorded leaves out the 15-byte mark, as ReadTag's does.
        Lyrics3Size = static_cast<std::int32_t>(block.size() - kMarkSize);
    } else if (removeFromEnd > 0) {
        // The old block went with the bytes cut off.
        HasLyrics3 = false;
        Lyrics3Size = 0;
    }
    return true;
}

bool TID3v1::WantsLyrics3Block() const {
    // Values alone are not enough: with only Image set and no long fields, content is false and no
    // block is written.
    const bool extra = bTAG_UseLYRICS3 || !Lyrics.empty() || !Author.empty() || !Image.empty();
    const bool content = !Lyrics.empty() || !Author.empty() || !LongArtist.empty() ||
                         !LongAlbum.empty() || !LongComment.empty() || !LongTitle.empty();
    return extra && content;
}

std::string TID3v1::BuildLyrics3Block() const {
    std::string block(kBegin);
    // The IND field has length 2; its data is "10" when lyrics exist, "00" otherwise.
    block += Lyrics.empty() ? "IND0000200" : "IND0000210";
    auto field = [&](std::string_view id, const std::string& value) {
        // Blank values are skipped; others are written untrimmed.
        if (Trim(value).empty())
            return;
        std::string bytes = Utf8ToLatin1(value);
        // Cut to 99,999 bytes so that the length fits its five digits.
        bytes.resize(std::min<std::size_t>(bytes.size(), kMaxFieldLength));
        block += std::string(id) + ZeroPadded(bytes.size(), 5) + bytes;
    };
    field("EAL", LongAlbum);
    field("EAR", LongArtist);
    field("ETT", LongTitle);
    field("INF", LongComment);
    field("AUT", Author);
    field("LYR", Lyrics);
    field("IMG", Image);
    // Seven fields of at most 99,999 bytes always fit the 6-digit block size.
    return block + ZeroPadded(block.size(), 6) + std::string(kLyrics200);
}

std::string TID3v1::BuildRecord() const {
    std::string record(kRecordSize, '\0');
    std::memcpy(record.data(), "TAG", 3);
    PutField(record.data() + 3, FGetTitle(), kFieldWidth);
    PutField(record.data() + 33, FGetArtist(), kFieldWidth);
    PutField(record.data() + 63, FGetAlbum(), kFieldWidth);
    PutField(record.data() + 93, Year, 4);
    PutField(record.data() + 97, FGetComment(), kFieldWidth);
    // A track number puts a zero at 125 and the track at 126, over the last two comment bytes, so
    // ReadRecord sees version 2 and a 28-byte comment; track 7 gives bytes 0 and 7.
    if (Track != 0) {
        record[125] = 0;
        record[126] = static_cast<char>(Track);
    }
    record[127] = static_cast<char>(GenreID);
    return record;
}

void TID3v1::FSetTitle(std::string_view value) {
    SetText(Title, LongTitle, value);
}

void TID3v1::FSetArtist(std::string_view value) {
    SetText(Artist, LongArtist, value);
}

void TID3v1::FSetAlbum(std::string_view value) {
    SetText(Album, LongAlbum, value);
}

void TID3v1::FSetComment(std::string_view value) {
    SetText(Comment, LongComment, value);
}

void TID3v1::FSetYear(std::string_view value) {
    // The year keeps at most 4 characters, the width of its field.
    Year = Utf8Left(TrimRight(value), 4);
}

void TID3v1::FSetGenre(std::string_view name) {
    // Names match without regard to ASCII case; the first match wins.
    for (std::size_t i = 0; i < aTAG_MusicGenre.size(); ++i) {
        if (SameTextAscii(aTAG_MusicGenre[i], name)) {
            GenreID = static_cast<std::uint8_t>(i);
            return;
        }
    }
    // 12 is "Other" in the table; an unknown name gets it only when the option is set and the name
    // is not empty, else no genre.
    GenreID = bTAG_GenreOther && !name.empty() ? 12 : 255;
}

std::string TID3v1::FGetGenre() const {
    return GenreID < aTAG_MusicGenre.size() ? std::string(aTAG_MusicGenre[GenreID]) : "";
}

std::string TID3v1::FGetTrackString() const {
    return Track == 0 ? "" : std::to_string(Track);
}

bool TID3v1::FGetHasLyrics() const {
    return !Trim(Lyrics).empty();
}
