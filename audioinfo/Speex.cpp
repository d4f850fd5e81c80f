/*
 * Reads the stream information and comment list of an Ogg file whose first packet is either a
 * Vorbis or a Speex identification header, and rewrites the comment header of Speex files.
 * ReadFromFile skips a leading ID3v2 tag, identifies the stream, loads the packet after the first
 * page into VorbisComment, then fills the private fields. SaveTag replaces the second page with
 * one built from VorbisComment.
 */
#include "audioinfo/Speex.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/OggPage.h"
#include "audioinfo/StreamFile.h"
#include "audioinfo/TextCodec.h"

#include <cmath>

// ChannelMode maps counts of 3 or more to "Unknown".
const std::array<const char*, 3> VORBIS_MODE = {"Unknown", "Mono", "Stereo"};

namespace {

constexpr std::string_view kVorbisId("\x01vorbis", 7);
constexpr std::string_view kVorbisComment("\x03vorbis", 7);
constexpr std::string_view kSpeexId("Speex   ");
// A comment packet still open after the page with this sequence number is cut there.
constexpr std::uint32_t kLastCommentPage = 10;

} // namespace

void TSpeex::FResetData() {
    FFileSize = 0;
    FChannels = 0;
    FSampleRate = 0;
    FBitRateNominal = 0;
    FSamples = 0;
    FVersion.clear();
    FIsSpeex = false;
    VorbisComment.Clear();
}

bool TSpeex::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    const BinaryFile file = OpenStreamFile(fileName);
    const auto size = file.Size();
    // Some taggers put an ID3v2 tag in front; players skip it, and so do we.
    const std::uint64_t start = LeadingID3v2Size(file);
    OggPage first;
    if (!ReadOggPage(file, start, first))
        return false;
    const std::string id = ReadOggPacket(file, start, 0).Data;
    const bool vorbis = id.size() >= 30 && id.starts_with(kVorbisId);
    // The 80-byte minimum keeps the reads at offsets 8 to 51 inside the packet.
    const bool speex = !vorbis && id.size() >= 80 && id.starts_with(kSpeexId);
    if (!vorbis && !speex)
        return false;

    // A Speex comment packet has no prefix and is loaded whole. A Vorbis packet without its prefix
    // leaves the list empty.
    const std::string comment = ReadOggPacket(file, first.End(), kLastCommentPage).Data;
    if (vorbis && comment.starts_with(kVorbisComment))
        VorbisComment.LoadFromStream(std::string_view(comment).substr(kVorbisComment.size()));
    else if (speex)
        VorbisComment.LoadFromStream(comment);

    FFileSize = static_cast<std::int64_t>(size);
    if (vorbis) {
        FChannels = static_cast<std::uint8_t>(id[11]);
        FSampleRate = ReadLE32(id.data() + 12);
        FBitRateNominal = NominalKbps(id.data() + 20, true);
    } else {
        // The channel count is stored in 32 bits; only the low byte is kept.
        FChannels = static_cast<std::uint8_t>(ReadLE32(id.data() + 48));
        FSampleRate = ReadLE32(id.data() + 36);
        // The version is the 20 bytes after the prefix, cut at the first NUL and trimmed.
        FVersion = ValidUtf8(Trim(UpToNul(std::string_view(id).substr(8, 20))));
        FIsSpeex = true;
    }
    FSamples = OggSamples(file, start, static_cast<std::uint32_t>(FSampleRate));
    return true;
}

// Only Speex files are rewritten; a Vorbis first packet gives false.
bool TSpeex::SaveTag(const std::filesystem::path& fileName, ScratchWatch* watch) {
    const BinaryFile file = OpenStreamFile(fileName);
    const std::uint64_t start = LeadingID3v2Size(file);
    OggPage first, second;
    if (!ReadOggPage(file, start, first) ||
        !ReadOggPacket(file, start, 0).Data.starts_with(kSpeexId))
        return false;
    // The comment header starts the next page of the same stream.
    if (!ReadOggPage(file, first.End(), second) || (second.Header[5] & 0x01) ||
        second.Header.compare(14, 4, first.Header, 14, 4) != 0)
        return false;
    // The packet comes wholly from VorbisComment with no prefix, which matches how ReadFromFile
    // loads Speex comments.
    const std::string page = RebuildOggPage(file, second, VorbisComment.SaveToStream());
    if (page.empty())
        return false;
    // The tail is copied from the end of the old page up to this size.
    const std::uint64_t size = file.Size();
    return SafeReplace(
        fileName,
        [&](BinaryFile& temp) {
            return temp.AppendFrom(file, 0, second.Offset) && temp.Append(page) &&
                   temp.AppendFrom(file, second.End(), size - second.End());
        },
        watch);
}

std::string TSpeex::ChannelMode() const {
    return FChannels < VORBIS_MODE.size() ? VORBIS_MODE[FChannels] : VORBIS_MODE[0];
}

double TSpeex::Duration() const {
    if (FSamples > 0)
        return FSampleRate > 0 ? double(FSamples) / FSampleRate : 0.0;
    // FBitRateNominal is set only for Vorbis, so a Speex file without samples gets 0. The whole
    // file, tag included, counts toward the estimate.
    if (FBitRateNominal > 0 && FChannels > 0)
        return double(FFileSize) / FBitRateNominal / FChannels / 125.0 * 2;
    return 0.0;
}

std::uint16_t TSpeex::BitRate() const {
    const double duration = Duration();
    return duration > 0 ? static_cast<std::uint16_t>(std::lround(FFileSize / duration / 125.0)) : 0;
}

bool TSpeex::FIsValid() const {
    // Accepts only mono or stereo.
    return (FChannels == 1 || FChannels == 2) && FSampleRate > 0 && Duration() > 0.1 &&
           BitRate() != 0;
}

double TSpeex::FGetRatio() const {
    if (!FIsValid())
        return 0.0;
    return double(FFileSize) / (double(FSamples) * FChannels * 2 + 44) * 100;
}
