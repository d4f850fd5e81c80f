#include "audioinfo/WMAfile.h"

#include "audioinfo/ASFObjects.h"
#include "audioinfo/Bytes.h"
#include "audioinfo/TextCodec.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Slots of the texts, in the order of the attribute names.
enum Slot {
    kTitle,
    kArtist,
    kAlbum,
    kTrack,
    kYear,
    kGenre,
    kComment,
    kComposer,
    kOriginalArtist,
    kCopyright,
    kURL,
    kEncodedBy,
    kLyrics,
    kSlots
};

struct TAttributeName {
    std::string_view Name; // upper case
    Slot Target;
};

// "DESCRIPTION" is the name many real files use for the comment.
constexpr std::array<TAttributeName, 14> kAttributeNames{{
    {"WM/TITLE", kTitle},
    {"WM/AUTHOR", kArtist},
    {"WM/ALBUMTITLE", kAlbum},
    {"WM/TRACKNUMBER", kTrack},
    {"WM/YEAR", kYear},
    {"WM/GENRE", kGenre},
    {"WM/DESCRIPTION", kComment},
    {"DESCRIPTION", kComment},
    {"WM/COMPOSER", kComposer},
    {"WM/ORIGINALARTIST", kOriginalArtist},
    {"COPYRIGHT", kCopyright},
    {"WM/URL", kURL},
    {"WM/ENCODEDBY", kEncodedBy},
    {"WM/LYRICS", kLyrics},
}};

// 100-nanosecond units of the play duration, milliseconds of the preroll.
constexpr double kTicksPerSecond = 10'000'000.0;
constexpr std::uint32_t kBroadcastFlag = 1;

struct TFileData {
    std::uint64_t FileSize = 0;
    std::uint32_t MaxBitRate = 0;
    double PlaySeconds = 0;       // play duration less preroll; 0 when unknown
    std::uint64_t Packets = 0;    // data packets; 0 when unknown
    std::uint32_t PacketSize = 0; // bytes of each; 0 when they differ
    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint32_t ByteRate = 0;
    std::array<std::string, kSlots> TagData;
};

void ReadFileProperties(std::string_view body, TFileData& data) {
    if (body.size() < 80)
        return;
    data.MaxBitRate = ReadLE32(body.data() + 76);
    const std::uint64_t play = ReadAsfLE64(body.data() + 40);
    const std::uint64_t preroll = ReadAsfLE64(body.data() + 56);
    const std::uint32_t flags = ReadLE32(body.data() + 64);
    const double seconds = play / kTicksPerSecond - preroll / 1000.0;
    const bool broadcast = flags & kBroadcastFlag;
    data.PlaySeconds = broadcast || seconds <= 0 ? 0 : seconds;
    const std::uint32_t minPacket = ReadLE32(body.data() + 68);
    if (!broadcast && minPacket > 0 && minPacket == ReadLE32(body.data() + 72)) {
        data.Packets = ReadAsfLE64(body.data() + 32);
        data.PacketSize = minPacket;
    }
}

// Only an audio stream's format counts; the last one in the header wins.
void ReadStreamProperties(std::string_view body, TFileData& data) {
    if (body.size() < 66 || !std::equal(ASF_Audio_Media.begin(), ASF_Audio_Media.end(),
                                        reinterpret_cast<const std::uint8_t*>(body.data())))
        return;
    data.Channels = ReadLE16(body.data() + 56);
    data.SampleRate = ReadLE32(body.data() + 58);
    data.ByteRate = ReadLE32(body.data() + 62);
}

// The bytes of the data packets after the header that the file holds, up to `stated`; empty
// when something else follows the header.
std::optional<std::uint64_t> HeldDataBytes(const BinaryFile& file, const TAsfHeader& header,
                                           std::uint64_t stated) {
    // The object's GUID and size, the file's ID, its count of packets and two reserved bytes.
    constexpr std::uint64_t kDataHeader = 50;
    const std::uint64_t at = header.Object.Size;
    const std::uint64_t size = file.Size();
    if (size < at + kDataHeader)
        return 0;
    char guid[16];
    if (!file.ReadExact(at, guid, sizeof guid) ||
        !std::equal(ASF_Data_Object.begin(), ASF_Data_Object.end(),
                    reinterpret_cast<const std::uint8_t*>(guid)))
        return std::nullopt;
    return std::min(stated, size - at - kDataHeader);
}

void ReadContentDescription(std::string_view body, TFileData& data) {
    const TAsfContentDescription d = ParseAsfContentDescription(body);
    auto set = [&](Slot slot, const std::string& text) {
        if (!text.empty())
            data.TagData[slot] = text;
    };
    set(kTitle, d.Title);
    set(kArtist, d.Author);
    set(kCopyright, d.Copyright);
    set(kComment, d.Description);
}

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void ReadExtendedContent(std::string_view body, TFileData& data) {
    for (const TAsfDescriptor& d : ParseAsfExtendedContent(body)) {
        const std::string name = UpperAscii(Trim(d.Name));
        const auto it = std::find_if(kAttributeNames.begin(), kAttributeNames.end(),
                                     [&](const TAttributeName& a) { return a.Name == name; });
        if (it == kAttributeNames.end())
            continue;
        // Texts fill any slot; the track is also stored as a number by many programs.
        const bool number = d.Type == 3 || d.Type == 5;
        if (d.Type == 0 || (number && it->Target == kTrack))
            data.TagData[it->Target] = d.Text();
    }
}

// Up to the highest rate of WMA Pro and Lossless, 1,536 kbit/s (192,000 bytes a second).
constexpr std::uint32_t kMaxAsfBitRate = 1536000;
constexpr std::uint32_t kMaxAsfByteRate = kMaxAsfBitRate / 8;

bool AsfValuesAreValid(const TFileData& d) {
    return d.MaxBitRate >= 1 && d.MaxBitRate <= kMaxAsfBitRate &&
           (d.Channels == 1 || d.Channels == 2) && d.SampleRate >= 8000 && d.SampleRate <= 96000 &&
           d.ByteRate >= 1 && d.ByteRate <= kMaxAsfByteRate;
}

// The leading number: "3/12" (track and total) gives 3.
std::int32_t TrackFromText(std::string_view text) {
    const auto value = ParseDecimal(text.substr(0, text.find('/')));
    return value && *value <= 0x7FFFFFFF ? static_cast<std::int32_t>(*value) : 0;
}

} // namespace

const std::array<std::string_view, 3> WMA_MODE{"Unknown", "Mono", "Stereo"};

void TWMAfile::FResetData() {
    Valid = false;
    FileSize = 0;
    Channels = 0;
    SampleRate = 0;
    Duration = 0;
    BitRate = 0;
    StatedPacketBytes = 0;
    HeldPacketBytes = 0;
    Track = 0;
    for (std::string* text : {&Title, &Artist, &Album, &Year, &Genre, &Comment, &Composer,
                              &OriginalArtist, &Copyright, &URL, &EncodedBy, &Lyrics})
        text->clear();
}

bool TWMAfile::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        return false;
    TFileData data;
    data.FileSize = file.Size();
    const TAsfHeader header = ReadAsfHeader(file);
    // Only the bodies of these objects are read: any other may be as large as its size says.
    using BodyReader = void (*)(std::string_view, TFileData&);
    const std::pair<TAsfGuid, BodyReader> readers[] = {
        {ASF_File_Properties_Object, ReadFileProperties},
        {ASF_Stream_Properties_Object, ReadStreamProperties},
        {ASF_Content_Description_Object, ReadContentDescription},
        {ASF_Extended_Content_Description_Object, ReadExtendedContent},
    };
    for (const TAsfObject& object : header.Objects)
        for (const auto& [guid, read] : readers)
            if (object.Guid == guid)
                read(ReadAsfBody(file, object), data);
    if (!AsfValuesAreValid(data))
        return true;
    Valid = true;
    FileSize = static_cast<std::int64_t>(data.FileSize);
    Channels = static_cast<std::uint8_t>(data.Channels);
    SampleRate = static_cast<std::int32_t>(data.SampleRate);
    Duration =
        data.PlaySeconds > 0 ? data.PlaySeconds : double(data.FileSize) * 8 / data.MaxBitRate;
    BitRate = static_cast<std::int32_t>(data.ByteRate * 8 / 1000);
    const bool fits = data.PacketSize > 0 && data.Packets <= UINT64_MAX / data.PacketSize;
    const std::uint64_t stated = fits ? data.Packets * data.PacketSize : 0;
    if (const auto held = stated > 0 ? HeldDataBytes(file, header, stated) : std::nullopt) {
        StatedPacketBytes = stated;
        HeldPacketBytes = *held;
    }
    std::string* fields[kSlots] = {&Title, &Artist,    &Album,    nullptr,         &Year,
                                   &Genre, &Comment,   &Composer, &OriginalArtist, &Copyright,
                                   &URL,   &EncodedBy, &Lyrics};
    for (int slot = 0; slot < kSlots; ++slot)
        if (fields[slot])
            *fields[slot] = std::string(Trim(data.TagData[slot]));
    Track = TrackFromText(Trim(data.TagData[kTrack]));
    return true;
}

std::string TWMAfile::FGetChannelMode() const {
    return std::string(WMA_MODE[std::min<std::size_t>(Channels, 2)]);
}
