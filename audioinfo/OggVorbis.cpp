/*
 * Reads the stream information and comment fields of an Ogg Vorbis file, and rewrites its comment
 * header in place. ReadInfo makes one pass over the file. It skips a leading ID3v2 tag, checks the
 * identification packet, then reads the comment packet that starts the next page and sorts its
 * fields into sixteen slots by name. ReadFromFile copies the identification values and the slots
 * into the public members. SaveTag runs ReadInfo again and builds a new comment packet from the
 * members, replacing only that one page. The duration, bit rate, validity and ratio getters all
 * work from the members that ReadFromFile sets.
 */
#include "audioinfo/OggVorbis.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/FileAccess.h"
#include "audioinfo/OggPage.h"
#include "audioinfo/StreamFile.h"
#include "audioinfo/TextCodec.h"
#include "audioinfo/VorbisComment.h"

#include <cmath>
#include <utility>

// FGetChannelMode clamps the channel count to 3, so index 3 covers every count above two.
const std::array<const char*, 4> OGG_VORBIS_MODE = {"Unknown", "Mono", "Stereo", "Multichannel"};

namespace {

// The first packet must start with this prefix. It must also be at least 30 bytes long, because
// ReadFromFile reads the channels, sample rate and nominal bit rate at fixed offsets inside it.
constexpr std::string_view kVorbisId("\x01vorbis", 7);
// The field list that TVorbisComment loads starts right after this prefix, and SaveTag writes the
// prefix first in the rebuilt packet.
constexpr std::string_view kVorbisComment("\x03vorbis", 7);

// Comment names in slot order.
constexpr std::array<std::string_view, 16> kSlotNames = {
    "TITLE",   "ARTIST",   "ALBUM",          "TRACKNUMBER", "DATE", "GENRE",
    "COMMENT", "COMPOSER", "ORIGINALARTIST", "COPYRIGHT",   "URL",  "ENCODEDBY",
    "LYRICS",  "RATING",   "PERFORMER",      "DESCRIPTION"};
// The enumerators follow the order of kSlotNames, so each value indexes both that array and
// FileInfo::Slots. Reordering one without the other mixes up the fields.
enum Slot {
    kTitle,
    kArtist,
    kAlbum,
    kTrack,
    kDate,
    kGenre,
    kComment,
    kComposer,
    kOriginalArtist,
    kCopyright,
    kURL,
    kEncodedBy,
    kLyrics,
    kRating,
    kPerformer,
    kDescription
};

// Vendor strings of releases of the reference encoder library.
constexpr std::pair<std::string_view, std::string_view> kEncoders[] = {
    {"Xiphophorus libVorbis I 20000508", "1.0 beta 1/2"},
    {"Xiphophorus libVorbis I 20001031", "1.0 beta 3"},
    {"Xiphophorus libVorbis I 20010225", "1.0 beta 4"},
    {"Xiphophorus libVorbis I 20010615", "1.0 RC1"},
    {"Xiphophorus libVorbis I 20010813", "1.0 RC2"},
    {"Xiphophorus libVorbis I 20011217", "1.0 RC3"},
    {"Xiphophorus libVorbis I 20011231", "1.0 RC3"},
    {"Xiph.Org libVorbis I 20020717", "1.0"},
    {"Xiph.Org libVorbis I 20030909", "1.0.1"},
    {"Xiph.Org libVorbis I 20040629", "1.1.0"},
    {"Xiph.Org libVorbis I 20050304", "1.1.1/1.1.2"},
    {"Xiph.Org libVorbis I 20070622", "1.2.0"},
    {"Xiph.Org libVorbis I 20080501", "1.2.1"},
    {"Xiph.Org libVorbis I 20090624", "1.2.2"},
    {"Xiph.Org libVorbis I 20090709", "1.2.3"},
    {"Xiph.Org libVorbis I 20100325 (Everywhere)", "1.3.1"},
    {"Xiph.Org libVorbis I 20101101 (Schaufenugget)", "1.3.2"},
    {"Xiph.Org libVorbis I 20120203 (Omnipresent)", "1.3.3"},
    {"Xiph.Org libVorbis I 20140122 (Turpak\xC3\xA4r\xC3\xA4jiin)", "1.3.4"},
    {"Xiph.Org libVorbis I 20150105 (\xE2\x9B\x84\xE2\x9B\x84\xE2\x9B\x84\xE2\x9B\x84)", "1.3.5"},
    {"Xiph.Org libVorbis I 20180316 (Now 100% fewer shells)", "1.3.6"},
    {"Xiph.Org libVorbis I 20200704 (Reducing Environment)", "1.3.7"},
};

// Where the parts of a Vorbis stream's headers lie in the file.
struct FileInfo {
    std::uint64_t Size = 0;
    std::uint64_t ID3v2Size = 0;
    // First holds the identification header and Second is the page that starts the comment packet.
    // SaveTag replaces Second and nothing else.
    OggPage First, Second;
    std::string Identification;
    OggPacket CommentPacket;
    bool HasComment = false;
    std::size_t FieldsEnd = 0; // in the comment packet, where the framing byte lies
    TVorbisComment List;
    // Holds one trimmed UTF-8 value per slot. When a name appears twice, the later field wins
    // because the loop overwrites the slot.
    std::array<std::string, 16> Slots;
};

// Reads the file's structure; false when it is not an Ogg Vorbis stream.
bool ReadInfo(const BinaryFile& file, FileInfo& info) {
    info.Size = file.Size();
    info.ID3v2Size = LeadingID3v2Size(file);
    // The Ogg data begins at ID3v2Size. A tag too large for the file gives 0, so the first page is
    // then looked for at byte 0.
    if (!ReadOggPage(file, info.ID3v2Size, info.First))
        return false;
    info.Identification = ReadOggPacket(file, info.ID3v2Size, 0).Data;
    // Short packets are rejected here, before ReadFromFile reads fixed offsets from them.
    if (info.Identification.size() < 30 || !info.Identification.starts_with(kVorbisId))
        return false;
    // The comment header starts the next page of the stream: the first page holds only the
    // identification header.
    if (!ReadOggPage(file, info.First.End(), info.Second) || (info.Second.Header[5] & 0x01) ||
        info.Second.Header.compare(14, 4, info.First.Header, 14, 4) != 0)
        return true;
    // Reaching this line means Second is a fresh page (bit 0x01 of header byte 5 is clear) of the
    // same stream (the serial number in bytes 14 to 17 matches). A mismatch above still returns
    // true, with HasComment false and every slot empty.
    info.CommentPacket = ReadOggPacket(file, info.Second.Offset);
    const std::string_view packet = info.CommentPacket.Data;
    // Without the prefix the file still reads as Vorbis, but it has no comments and SaveTag
    // refuses it.
    info.HasComment = packet.starts_with(kVorbisComment);
    if (!info.HasComment)
        return true;
    // The value LoadFromStream returns is added to the prefix length, and SaveTag keeps every byte
    // of the old packet from FieldsEnd on.
    info.FieldsEnd =
        kVorbisComment.size() + info.List.LoadFromStream(packet.substr(kVorbisComment.size()));
    for (const std::string& item : info.List.Items) {
        std::string_view name, value;
        // Items that cannot be split into a name and a value are skipped here. ReadFromFile still
        // looks through them when it searches for a vendor.
        if (!SplitVorbisField(item, name, value))
            continue;
        // The key is uppercased before matching, so "Artist" and "artist" both fill kArtist.
        const std::string key = UpperAscii(name);
        for (std::size_t slot = 0; slot < kSlotNames.size(); ++slot)
            if (key == kSlotNames[slot])
                info.Slots[slot] = ValidUtf8(Trim(value));
    }
    return true;
}

// Takes the number before any '/', so "7/12" gives 7. Only the low 8 bits are kept, so "300" gives
// 44, and text that does not parse gives 0.
std::uint16_t TrackFromText(std::string_view text) {
    const auto number = ParseDecimal(text.substr(0, text.find('/')));
    return number ? static_cast<std::uint16_t>(*number & 0xFF) : 0;
}

} // namespace

// Zeroes or clears every member that ReadFromFile sets, so a failed read leaves no values from an
// earlier file.
void TOggVorbis::FResetData() {
    FileSize = 0;
    Channels = 0;
    SampleRate = 0;
    BitRateNominal = 0;
    Samples = 0;
    ID3v2Size = 0;
    Track = 0;
    for (std::string* text :
         {&Title, &Artist, &Album, &Date, &Genre, &Comment, &Composer, &OriginalArtist, &Copyright,
          &URL, &EncodedBy, &Lyrics, &Rating, &Vendor})
        text->clear();
}

bool TOggVorbis::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    const BinaryFile file = OpenStreamFile(fileName);
    FileInfo info;
    // On false the members stay as FResetData left them.
    if (!ReadInfo(file, info))
        return false;
    const char* id = info.Identification.data();
    FileSize = static_cast<std::int64_t>(info.Size);
    // Reads byte 11 and the values at offsets 12 and 20. The 30-byte check in ReadInfo keeps these
    // reads inside the packet.
    Channels = static_cast<std::uint8_t>(id[11]);
    SampleRate = ReadLE32(id + 12);
    BitRateNominal = NominalKbps(id + 20, false);
    // When this is 0, FGetDuration falls back to an estimate from the nominal bit rate.
    Samples = OggSamples(file, info.ID3v2Size, SampleRate);
    ID3v2Size = info.ID3v2Size;

    const auto& s = info.Slots;
    Title = s[kTitle];
    // An empty ARTIST falls back to COMPOSER, and an empty COMMENT falls back to ORIGINALARTIST.
    // Composer and OriginalArtist still get their own slots as well.
    Artist = s[kArtist].empty() ? s[kComposer] : s[kArtist];
    Album = s[kAlbum];
    Track = TrackFromText(s[kTrack]);
    Date = s[kDate];
    Genre = s[kGenre];
    Comment = s[kComment].empty() ? s[kOriginalArtist] : s[kComment];
    Composer = s[kComposer];
    OriginalArtist = s[kOriginalArtist];
    Copyright = s[kCopyright];
    URL = s[kURL];
    EncodedBy = s[kEncodedBy];
    Lyrics = s[kLyrics];
    Rating = s[kRating];
    // The vendor string from the list header comes first. Only when it is empty after trimming
    // does the loop take the first item that lacks '='; later items find Vendor already set.
    Vendor = ValidUtf8(Trim(info.List.Vendor));
    if (Vendor.empty()) // a field without "=" stands in for a missing vendor
        for (const std::string& item : info.List.Items)
            if (item.find('=') == std::string::npos && Vendor.empty())
                Vendor = ValidUtf8(Trim(item));
    return true;
}

bool TOggVorbis::SaveTag(const std::filesystem::path& fileName, ScratchWatch* watch) {
    // Reads the file's current layout again rather than trusting the members, so the page offsets
    // match the file as it is now.
    const BinaryFile file = OpenStreamFile(fileName);
    FileInfo info;
    // A file without a comment packet gives false; no new header is inserted.
    if (!ReadInfo(file, info) || !info.HasComment)
        return false;
    // Only a comment packet that ends on the second page can be replaced there.
    const auto& lacing = info.Second.Lacing;
    // A lacing value below 255 ends a packet. When every lacing value is 255, the packet runs on
    // into the next page.
    if (std::none_of(lacing.begin(), lacing.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 255; }))
        return false;

    // The slot i of each field matches the index in fields. The nullptr at kTrack stops the loop
    // from writing the track, and PERFORMER and DESCRIPTION keep the values read from the file.
    std::array<std::string, 16> slots;
    const std::string* fields[] = {&Title, &Artist,    &Album,    nullptr,         &Date,
                                   &Genre, &Comment,   &Composer, &OriginalArtist, &Copyright,
                                   &URL,   &EncodedBy, &Lyrics,   &Rating};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        if (fields[i])
            slots[i] = ValidUtf8(Trim(*fields[i]));
    // A zero track writes no TRACKNUMBER field. Otherwise the track is written as a plain number,
    // so "7/12" read earlier is saved as "7".
    if (Track != 0)
        slots[kTrack] = std::to_string(Track);
    slots[kPerformer] = info.Slots[kPerformer];
    slots[kDescription] = info.Slots[kDescription];

    // The packet is laid out as: prefix, 32-bit little-endian vendor length, vendor bytes, field
    // count, then each field as its length followed by NAME=value. The vendor comes from the file,
    // not from the Vendor member.
    std::string packet(kVorbisComment);
    AppendLE32(packet, static_cast<std::uint32_t>(info.List.Vendor.size()));
    packet += info.List.Vendor;
    std::string fieldData;
    std::uint32_t count = 0;
    // Empty slots are skipped and fields come out in slot order. Any field whose name is not in
    // kSlotNames, and any duplicate, is dropped from the file.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].empty())
            continue;
        const std::string field = std::string(kSlotNames[i]) + "=" + slots[i];
        AppendLE32(fieldData, static_cast<std::uint32_t>(field.size()));
        fieldData += field;
        ++count;
    }
    // The count is known only after the loop, which is why the fields are collected in fieldData
    // first.
    AppendLE32(packet, count);
    packet += fieldData;
    // What followed the last field in the old packet (the framing byte) stays.
    std::string tail = info.CommentPacket.Data.substr(info.FieldsEnd);
    packet += tail.empty() ? std::string("\x01", 1) : tail;

    // An empty page means it could not be built, and the file is left untouched.
    const std::string page = RebuildOggPage(file, info.Second, packet);
    if (page.empty())
        return false;
    // Writes the bytes before the second page, then the new page, then everything after the old
    // page. Later pages shift by the difference in size.
    return SafeReplace(
        fileName,
        [&](BinaryFile& temp) {
            return temp.AppendFrom(file, 0, info.Second.Offset) && temp.Append(page) &&
                   temp.AppendFrom(file, info.Second.End(), info.Size - info.Second.End());
        },
        watch);
}

// Clears the tag texts and the track but keeps Vendor. SaveTag copies PERFORMER and DESCRIPTION
// from the file, so both survive a clear.
bool TOggVorbis::ClearTag(const std::filesystem::path& fileName) {
    for (std::string* text : {&Title, &Artist, &Album, &Date, &Genre, &Comment, &Composer,
                              &OriginalArtist, &Copyright, &URL, &EncodedBy, &Lyrics, &Rating})
        text->clear();
    Track = 0;
    return SaveTag(fileName);
}

// A count of 0 maps to "Unknown" and any count above 3 to "Multichannel".
std::string TOggVorbis::FGetChannelMode() const {
    return OGG_VORBIS_MODE[std::min<std::size_t>(Channels, 3)];
}

// Prefers the exact sample count. Without it, the estimate uses the bytes after the ID3v2 tag:
// 1000000 bytes at 128 and 2 channels give 1000000/128/2/125*2 = 62.5 s.
double TOggVorbis::FGetDuration() const {
    if (Samples > 0)
        return SampleRate > 0 ? double(Samples) / SampleRate : 0.0;
    if (BitRateNominal != 0 && Channels != 0)
        return double(FileSize - std::int64_t(ID3v2Size)) / BitRateNominal / Channels / 125.0 * 2;
    return 0.0;
}

// Dividing bytes per second by 125 gives kbit/s. For example, 1000000 audio bytes over 62.5 s give
// 128.
std::uint16_t TOggVorbis::FGetBitRate() const {
    const double duration = FGetDuration();
    if (duration <= 0)
        return 0;
    return static_cast<std::uint16_t>(
        std::lround(double(FileSize - std::int64_t(ID3v2Size)) / duration / 125.0));
}

// Accepts only 1, 2 or 6 channels, and also requires more than 0.1 s and a non-zero bit rate.
bool TOggVorbis::FIsValid() const {
    return (Channels == 1 || Channels == 2 || Channels == 6) && SampleRate >= 1 &&
           FGetDuration() > 0.1 && FGetBitRate() != 0;
}

// Gives the file size as a percentage of the samples stored as 16-bit PCM plus 44 bytes.
double TOggVorbis::FGetRatio() const {
    if (!FIsValid())
        return 0.0;
    return double(FileSize) / (double(Samples) * Channels * 2 + 44) * 100;
}

// A known reference vendor string maps to its release name. Any other vendor, including an empty
// one, is returned unchanged.
std::string TOggVorbis::FGetEncoder() const {
    for (const auto& [vendor, name] : kEncoders)
        if (Vendor == vendor)
            return std::string(name);
    return Vendor;
}
