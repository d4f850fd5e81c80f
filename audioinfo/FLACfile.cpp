/*
 * Reads a FLAC file behind any leading ID3v2 tag: STREAMINFO gives the stream figures, then a walk
 * over the metadata blocks finds the first Vorbis comment and first padding block and keeps the
 * rest. Comment items fill the named fields or OtherFields. SaveToFile re-reads the layout before
 * writing, so every offset matches the file as it is now, then RebuildFile picks one of three
 * writes: in place into adjacent padding, a repack of all blocks within their old span, or a full
 * copy replacing the file. Writing is refused unless the walk reached the block flagged last.
 */
#include "audioinfo/FLACfile.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/FileAccess.h"
#include "audioinfo/StreamFile.h"
#include "audioinfo/TextCodec.h"
#include "audioinfo/VorbisComment.h"

#include <cmath>

namespace {

constexpr std::uint8_t kPadding = 1;
constexpr std::uint8_t kVorbisComment = 4;
constexpr std::uint8_t kInvalidBlock = 127;
constexpr std::uint8_t kLastBlock = 0x80;
constexpr std::int64_t kMaxBlockLength = 0xFFFFFF;
constexpr std::int64_t kNewPadding = 4096;
constexpr std::size_t kStreamHeaderSize = 42;
constexpr std::string_view kDefaultVendor = "reference libFLAC 1.1.0 20030126";

// One type byte (with the last-block flag) then a 24-bit big-endian length; 4096 gives the bytes
// 0x00 0x10 0x00.
std::string BlockHeader(std::uint8_t flagAndType, std::int64_t length) {
    std::string header(1, static_cast<char>(flagAndType));
    for (int shift = 16; shift >= 0; shift -= 8)
        header += static_cast<char>((length >> shift) & 0xFF);
    return header;
}

std::string PaddingBlock(std::uint8_t flag, std::int64_t length) {
    return BlockHeader(flag | kPadding, length) +
           std::string(static_cast<std::size_t>(length), '\0');
}

} // namespace

// Order is write order; the first 20, through TYPE, are the basic set written when basicOnly is
// set.
const std::array<std::pair<std::string_view, std::string TFLACfile::*>, 28> TFLACfile::Fields = {{
    {"TRACKNUMBER", &TFLACfile::Track},
    {"ARTIST", &TFLACfile::Artist},
    {"ALBUM", &TFLACfile::Album},
    {"TITLE", &TFLACfile::Title},
    {"DATE", &TFLACfile::Year},
    {"GENRE", &TFLACfile::Genre},
    {"COMMENT", &TFLACfile::Comment},
    {"COMPOSER", &TFLACfile::Composer},
    {"LANGUAGE", &TFLACfile::Language},
    {"COPYRIGHT", &TFLACfile::Copyright},
    {"URL", &TFLACfile::URL},
    {"ENCODER", &TFLACfile::Encoder},
    {"TONES", &TFLACfile::Tones},
    {"STYLES", &TFLACfile::Styles},
    {"MOOD", &TFLACfile::Mood},
    {"SITUATION", &TFLACfile::Situation},
    {"RATING", &TFLACfile::Rating},
    {"QUALITY", &TFLACfile::Quality},
    {"TEMPO", &TFLACfile::Tempo},
    {"TYPE", &TFLACfile::Type},
    {"PERFORMER", &TFLACfile::Performer},
    {"LICENSE", &TFLACfile::License},
    {"ORGANIZATION", &TFLACfile::Organization},
    {"DESCRIPTION", &TFLACfile::Description},
    {"LOCATION", &TFLACfile::Location},
    {"CONTACT", &TFLACfile::Contact},
    {"ISRC", &TFLACfile::ISRC},
    {"LYRICS", &TFLACfile::Lyrics},
}};

// Stream and comment parts reset apart, so GetInfo can refresh the layout without losing field
// values about to be written.
void TFLACfile::FResetData(bool stream, bool comments) {
    if (stream) {
        StreamHeader.clear();
        FileName.clear();
        PaddingBlockNo = 0;
        PaddingIsLast = false;
        MorePadding = false;
        CommentBlockNo = 0;
        PaddingLength = 0;
        CommentStart = 0;
        AudioStart = 0;
        Channels = 0;
        SampleRate = 0;
        BitsPerSample = 0;
        FileSize = 0;
        Samples = 0;
        OtherBlocks.clear();
        FID3v2Size = 0;
        FMetadataIntact = false;
    }
    if (comments) {
        Vendor.clear();
        CommentLength = 0;
        HasComments = false;
        for (const auto& field : Fields)
            (this->*field.second).clear();
        OtherFields.clear();
    }
}

bool TFLACfile::ReadFromFile(const std::filesystem::path& fileName) {
    // Comments are cleared first so values from an earlier file do not survive.
    FResetData(false, true);
    return GetInfo(fileName, true);
}

bool TFLACfile::GetInfo(const std::filesystem::path& fileName, bool readFields, bool keepBlocks) {
    FResetData(true, false);
    const BinaryFile file = OpenStreamFile(fileName);
    FileSize = static_cast<std::int64_t>(file.Size());
    FileName = fileName;
    FID3v2Size = LeadingID3v2Size(file);
    StreamHeader = file.ReadUpTo(FID3v2Size, kStreamHeaderSize);
    // 42 bytes: "fLaC", the 4-byte block header and the 34-byte STREAMINFO.
    if (StreamHeader.size() == kStreamHeaderSize && StreamHeader.starts_with("fLaC")) {
        const auto* h = reinterpret_cast<const unsigned char*>(StreamHeader.data());
        // A 20-bit rate over bytes 18-20: 44100 is 0x0AC44, stored as 0x0A, 0xC4 and a high nibble
        // 4.
        SampleRate = (h[18] << 12) | (h[19] << 4) | (h[20] >> 4);
        // Channels are 3 bits and bits per sample 5 bits, each stored one less.
        Channels = static_cast<std::uint8_t>(((h[20] >> 1) & 7) + 1);
        BitsPerSample = static_cast<std::uint8_t>((((h[20] & 1) << 4) | (h[21] >> 4)) + 1);
        Samples = (std::int64_t(h[21] & 0x0F) << 32) | ReadBE32(StreamHeader.data() + 22);
        // Where the walk ended; this is the first frame only when the walk reached the last block.
        AudioStart = static_cast<std::int64_t>(WalkBlocks(file, readFields, keepBlocks));
    }
    // Kbit/s of everything after the metadata: 5,000,000 bytes over 40 s gives 1000.
    if (FIsValid())
        BitRate = static_cast<std::int32_t>(
            std::nearbyint(double(FileSize - AudioStart) / 1000 * 8 / FGetDuration()));
    return FIsValid();
}

std::uint64_t TFLACfile::WalkBlocks(const BinaryFile& file, bool readFields, bool keepBlocks) {
    const auto* h = reinterpret_cast<const unsigned char*>(StreamHeader.data());
    const std::uint64_t size = file.Size();
    // STREAMINFO must be type 0 of length 34, or no block is walked and FMetadataIntact stays
    // false.
    const bool streamInfoFits = (h[4] & 0x7F) == 0 && ReadBE24(StreamHeader.data() + 5) == 34;
    std::uint64_t pos = FID3v2Size + kStreamHeaderSize;
    FMetadataIntact = streamInfoFits && (h[4] & kLastBlock);
    // Numbers start at 1 after STREAMINFO, so 0 in CommentBlockNo or PaddingBlockNo means none
    // found.
    for (int blockNo = 1; streamInfoFits && !(h[4] & kLastBlock); ++blockNo) {
        char header[4];
        if (!file.ReadExact(pos, header, 4))
            break;
        const auto type = static_cast<std::uint8_t>(header[0] & 0x7F);
        const bool last = header[0] & kLastBlock;
        const std::uint32_t length = ReadBE24(header + 1);
        if (type == kInvalidBlock) {
            // Zero samples makes FIsValid fail for the whole file.
            Samples = 0;
            break;
        }
        // ReadExact succeeded, so pos + 4 is within the file and the subtraction cannot wrap.
        if (length > size - pos - 4)
            break; // the block runs past the end of the file
        const std::uint64_t dataStart = pos + 4;
        // Only the first comment and first padding block are tracked; later ones go to
        // OtherBlocks, and MorePadding notes extra padding.
        if (type == kVorbisComment && CommentBlockNo == 0) {
            CommentStart = static_cast<std::int64_t>(dataStart);
            CommentLength = length;
            CommentBlockNo = blockNo;
            if (keepBlocks)
                ReadTag(file.ReadUpTo(dataStart, length), readFields);
        } else if (type == kPadding && PaddingBlockNo == 0) {
            PaddingLength = length;
            PaddingIsLast = last;
            PaddingBlockNo = blockNo;
        } else {
            MorePadding = MorePadding || type == kPadding;
            if (keepBlocks)
                OtherBlocks.push_back({std::string(header, 4), file.ReadUpTo(dataStart, length)});
        }
        pos = dataStart + length;
        if (last) {
            FMetadataIntact = true;
            break;
        }
    }
    return pos;
}

void TFLACfile::ReadTag(std::string_view data, bool readFields) {
    TVorbisComment list;
    list.LoadFromStream(data);
    Vendor = list.Vendor;
    HasComments = list.Count() > 0;
    if (!readFields)
        return;
    for (const std::string& item : list.Items) {
        std::string_view rawName, rawValue;
        if (!SplitVorbisField(item, rawName, rawValue))
            continue;
        // Names compare in upper-case ASCII; values are forced to valid UTF-8.
        std::string name = UpperAscii(rawName);
        std::string value = ValidUtf8(rawValue);
        bool taken = false;
        for (const auto& [fieldName, member] : Fields) {
            // The first item of a name wins; repeats go to OtherFields under the upper-cased name.
            if (name == fieldName && (this->*member).empty()) {
                this->*member = std::move(value);
                taken = true;
                break;
            }
        }
        if (!taken)
            OtherFields.emplace_back(std::move(name), std::move(value));
    }
}

// Each field is a 32-bit little-endian length then "NAME=value": TITLE=Hi takes 4 + 8 bytes;
// `count` gets the number written.
std::string TFLACfile::BuildCommentData(bool basicOnly, std::uint32_t& count) const {
    std::string fields;
    count = 0;
    const auto add = [&](std::string_view name, const std::string& value) {
        const std::string field = std::string(name) + "=" + ValidUtf8(value);
        AppendLE32(fields, static_cast<std::uint32_t>(field.size()));
        fields += field;
        ++count;
    };
    const std::size_t named = basicOnly ? 20 : Fields.size();
    for (std::size_t i = 0; i < named; ++i)
        if (!(this->*Fields[i].second).empty())
            add(Fields[i].first, this->*Fields[i].second);
    if (!basicOnly)
        for (const auto& [name, value] : OtherFields)
            if (!Trim(name).empty() && !value.empty())
                add(name, value);
    return fields;
}

bool TFLACfile::SaveToFile(const std::filesystem::path& fileName, bool basicOnly,
                           ScratchWatch* watch) {
    // readFields false keeps the values to write while the layout and Vendor are read afresh.
    if (!GetInfo(fileName, false) || !FMetadataIntact)
        return false;
    std::uint32_t count = 0;
    const std::string fields = BuildCommentData(basicOnly, count);
    if (Vendor.empty())
        Vendor = kDefaultVendor;
    std::string data;
    // Vorbis comment layout: vendor length, vendor, field count, fields.
    AppendLE32(data, static_cast<std::uint32_t>(Vendor.size()));
    data += Vendor;
    AppendLE32(data, count);
    data += fields;
    // A block length has 24 bits.
    if (static_cast<std::int64_t>(data.size()) > kMaxBlockLength)
        return false;
    const bool written = RebuildFile(fileName, data, watch);
    HasComments = written && count > 0;
    return written;
}

bool TFLACfile::RebuildFile(const std::filesystem::path& fileName, const std::string& data,
                            ScratchWatch* watch) {
    const auto n = static_cast<std::int64_t>(data.size());
    const bool hasBoth = CommentBlockNo > 0 && PaddingBlockNo > 0;
    // The new block fits with padding to spare: comment 1000, padding 4096, new 1500 leaves 3596.
    const bool paddingAbsorbs = hasBoth && PaddingLength > n - CommentLength;
    const std::string comment = BlockHeader(kVorbisComment, n) + data;

    BinaryFile file;
    // A size differing from GetInfo's means the file changed meanwhile, and nothing is written.
    if (!file.Open(fileName, BinaryFile::Mode::ReadWrite) ||
        file.Size() != static_cast<std::uint64_t>(FileSize))
        return false;

    // The comment block followed by its padding: both are rewritten in their own space.
    const std::int64_t inPlacePadding = PaddingLength + CommentLength - n;
    // In place only when the padding directly follows the comment and no other padding exists.
    if (paddingAbsorbs && PaddingBlockNo == CommentBlockNo + 1 && !MorePadding &&
        inPlacePadding <= kMaxBlockLength) {
        std::string bytes =
            comment + BlockHeader((PaddingIsLast ? kLastBlock : 0) | kPadding, inPlacePadding);
        // With the comment length unchanged, the padding's zero bytes are already there and only
        // its header is rewritten.
        if (inPlacePadding != PaddingLength)
            bytes.append(static_cast<std::size_t>(inPlacePadding), '\0');
        // CommentStart points past the block header, 4 bytes earlier.
        return file.OverwriteAt(static_cast<std::uint64_t>(CommentStart - 4), bytes);
    }

    // Otherwise the other blocks move up, every padding joins one last padding block.
    std::string kept;
    std::int64_t spare = 0;
    for (const TMetaDataBlock& block : OtherBlocks) {
        // Extra padding blocks, headers included, join the final padding instead of being kept.
        if ((block.Header[0] & 0x7F) == kPadding) {
            spare += 4 + static_cast<std::int64_t>(block.Data.size());
            continue;
        }
        // The last-block flag is cleared, since a padding block now ends the metadata.
        kept += static_cast<char>(block.Header[0] & 0x7F);
        kept += block.Header.substr(1) + block.Data;
    }
    const std::uint64_t metadataStart = FID3v2Size + kStreamHeaderSize;
    const std::int64_t movedPadding = inPlacePadding + spare;
    // Old and new spans hold the same bytes, so the end must land on AudioStart; a gap left unread
    // makes the check refuse.
    if (paddingAbsorbs && movedPadding <= kMaxBlockLength) {
        const std::string bytes = kept + comment + PaddingBlock(kLastBlock, movedPadding);
        if (metadataStart + bytes.size() != static_cast<std::uint64_t>(AudioStart))
            return false;
        return file.OverwriteAt(metadataStart, bytes);
    }

    // No room: a complete copy with fresh padding replaces the file.
    std::string head = StreamHeader;
    // STREAMINFO is no longer last, as more blocks follow.
    head[4] = static_cast<char>(head[4] & 0x7F);
    const std::string metadata = head + kept + comment + PaddingBlock(kLastBlock, kNewPadding);
    const auto audioStart = static_cast<std::uint64_t>(AudioStart);
    // The copy holds the ID3v2 bytes, the new metadata, then the audio from AudioStart to the end.
    return SafeReplace(
        fileName,
        [&](BinaryFile& temp) {
            return temp.AppendFrom(file, 0, FID3v2Size) && temp.Append(metadata) &&
                   temp.AppendFrom(file, audioStart, file.Size() - audioStart);
        },
        watch);
}

// Vendor is read back from the file by SaveToFile, so the block written holds the vendor and no
// fields.
bool TFLACfile::RemoveFromFile(const std::filesystem::path& fileName) {
    FResetData(false, true);
    return SaveToFile(fileName, false);
}

bool TFLACfile::FIsValid() const {
    return StreamHeader.starts_with("fLaC") && Channels != 0 && SampleRate > 0 &&
           BitsPerSample != 0 && Samples > 0;
}

double TFLACfile::FGetDuration() const {
    // 2,646,000 samples at 44100 Hz give 60 s.
    return FIsValid() && SampleRate > 0 ? double(Samples) / SampleRate : 0.0;
}

std::string TFLACfile::FGetChannelMode() const {
    if (!FIsValid())
        return {};
    return Channels == 1 ? "Mono" : Channels == 2 ? "Stereo" : "Multi Channel";
}

double TFLACfile::FGetRatio() const {
    if (!FIsValid())
        return 0.0;
    // Percent of raw PCM size: a 5,292,000-byte file for 60 s of 16-bit stereo at 44100 Hz
    // (10,584,000 bytes) gives 50.
    return double(FileSize) / (double(Samples) * Channels * BitsPerSample / 8) * 100;
}

bool TFLACfile::FGetHasLyrics() const {
    // Lyrics of only blanks count as none.
    return !Trim(Lyrics).empty();
}
