/*
 * Finds the first MPEG audio frame after any ID3v2 tag, accepting a header only when a second
 * valid header lies one frame length after it, and derives bit rate, duration, frame and sample
 * counts and an encoder name from that frame. ReadFromFile sets the order of the work: it resets,
 * reads the stream tags to learn where the audio begins and ends, and searches for the frame, a
 * search that also reads any Xing, Info or VBRI header inside it. It then looks for a vendor mark
 * near the start and, failing that, near the end, and walks every frame only when there is no VBR
 * header and the first frames change bit rate. The FGet methods read the shared Frame, VBR, Walked
 * and Audio fields, preferring a VBR header's counts, then walked counts, then an estimate from
 * the first frame's bit rate over the audio bytes.
 */
#include "audioinfo/MPEGaudio.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/FrameChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using RateRow = std::array<std::uint16_t, 16>;
// All zeros: the rows for layer code 0 and for the reserved version give a bit rate of 0.
constexpr RateRow kNone{};
constexpr RateRow kV1L1{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
constexpr RateRow kV1L2{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr RateRow kV1L3{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr RateRow kV2L1{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
constexpr RateRow kV2L23{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// Header field codes as decoded below: layer codes run backwards, 1 for Layer III up to 3 for
// Layer I.
constexpr std::uint8_t kMpeg1 = 3;
constexpr std::uint8_t kLayer3 = 1;
constexpr std::uint8_t kLayer2 = 2;
constexpr std::uint8_t kLayer1 = 3;
constexpr std::uint8_t kMono = 3;

// The longest frame (MPEG 1 Layer II, 384 kbit/s, 32 kHz, padded) and a header after it.
constexpr std::size_t kMaxFrame = 1729;
// The first window is small, so that the usual file's first frames come with its first read.
constexpr std::size_t kFirstSearchStep = 8 * 1024;
constexpr std::size_t kSearchStep = 64 * 1024;
constexpr std::size_t kVendorBlock = 3458;

// Rejects version code 1, layer code 0, bit rate index 0 and 15, sample rate index 3 and emphasis
// code 2, so every accepted header has a nonzero table bit rate and sample rate.
bool HeaderIsValid(const unsigned char* h) {
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 &&
           ((h[1] >> 1) & 3) != 0 && (h[2] >> 4) != 0 && (h[2] >> 4) != 15 &&
           ((h[2] >> 2) & 3) != 3 && (h[3] & 3) != 2;
}

// ProtectionBit is true when the header bit is clear.
FrameData DecodeHeader(const unsigned char* h) {
    FrameData f;
    std::memcpy(f.Data, h, 4);
    f.VersionID = (h[1] >> 3) & 3;
    f.LayerID = (h[1] >> 1) & 3;
    f.ProtectionBit = (h[1] & 1) == 0;
    f.BitRateID = h[2] >> 4;
    f.SampleRateID = (h[2] >> 2) & 3;
    f.PaddingBit = (h[2] & 2) != 0;
    f.PrivateBit = (h[2] & 1) != 0;
    f.ModeID = h[3] >> 6;
    f.ModeExtensionID = (h[3] >> 4) & 3;
    f.CopyrightBit = (h[3] & 8) != 0;
    f.OriginalBit = (h[3] & 4) != 0;
    f.EmphasisID = h[3] & 3;
    return f;
}

// Times 8 this is the samples per frame: 384 for Layer I, 1152 for Layer II and MPEG 1 Layer III,
// and 576 for Layer III of MPEG 2 and 2.5.
std::uint32_t FrameCoefficient(const FrameData& f) {
    if (f.LayerID == kLayer1)
        return 48;
    if (f.LayerID == kLayer3 && f.VersionID != kMpeg1)
        return 72;
    return 144;
}

// A padded frame carries one extra slot: 4 bytes in Layer I, 1 byte otherwise.
std::uint32_t FramePadding(const FrameData& f) {
    if (!f.PaddingBit)
        return 0;
    return f.LayerID == kLayer1 ? 4 : 1;
}

std::uint32_t TableBitRate(const FrameData& f) {
    return MPEG_BIT_RATE[f.VersionID & 3][f.LayerID & 3][f.BitRateID & 15];
}

std::uint32_t TableSampleRate(const FrameData& f) {
    return MPEG_SAMPLE_RATE[f.VersionID & 3][f.SampleRateID & 3];
}

// Example: MPEG 1 Layer III at 128 kbit/s and 44100 Hz, padded, gives 144*128*1000/44100 = 417 by
// integer division, plus 1, so 418 bytes. The result is 0 only when the sample rate maps to 0, as
// it does for the default FrameData.
std::uint32_t FrameLength(const FrameData& f) {
    const std::uint32_t rate = TableSampleRate(f);
    if (rate == 0)
        return 0;
    return FrameCoefficient(f) * TableBitRate(f) * 1000 / rate + FramePadding(f);
}

// The offset from the frame start at which a Xing, Info or VBRI header is looked for. It depends
// on the version and on whether the frame is single-channel.
std::size_t VbrHeaderOffset(const FrameData& f) {
    if (f.VersionID == kMpeg1)
        return f.ModeID != kMono ? 36 : 21;
    return f.ModeID != kMono ? 21 : 13;
}

// The same stream goes on: version, layer and sample rate as in the first frame.
bool SameStream(const unsigned char* h, const unsigned char* first) {
    // Mask 0xFE keeps sync, version and layer but ignores the protection bit; 0x0C is the sample
    // rate index. Bit rate, padding and mode may differ between frames.
    return HeaderIsValid(h) && (h[1] & 0xFE) == (first[1] & 0xFE) &&
           (h[2] & 0x0C) == (first[2] & 0x0C);
}

// True when the frames that follow one another from `b` on have different bit rates.
bool BitRateVaries(const unsigned char* b, std::size_t size) {
    // The walk stops at the first header that is not the same stream, or when the buffer runs out.
    // In either case it returns false, so junk after a run of equal rates counts as not varying.
    for (std::size_t p = 0; p + 4 <= size && SameStream(b + p, b);) {
        if ((b[p + 2] & 0xF0) != (b[2] & 0xF0))
            return true;
        const std::uint32_t length = FrameLength(DecodeHeader(b + p));
        // A zero length would never advance the walk.
        if (length == 0)
            break;
        p += length;
    }
    return false;
}

// Needs at least four characters, and compares only the first four.
bool BeginsWith(std::string_view text, std::string_view mark) {
    return text.size() >= 4 && text.substr(0, 4) == mark;
}

// The Xing header's fields are present only when its flags say so; the vendor mark follows
// the fields that are there.
VBRData ReadXing(std::string_view q) {
    // Found is set once the ID and flags (8 bytes) are there, even when no field follows.
    VBRData vbr;
    if (q.size() < 8)
        return vbr;
    vbr.Found = true;
    std::memcpy(vbr.ID, q.data(), 4);
    const std::uint32_t flags = ReadBE32(q.data() + 4);
    std::size_t at = 8;
    // A field advances `at` only when its flag is set and it fits. Example with flags 0x0F: frames
    // at 8, bytes at 12, seek table 16 to 115, scale 116 to 119, vendor from 120.
    auto field = [&](std::uint32_t flag, std::size_t size) -> const char* {
        if (!(flags & flag) || at + size > q.size())
            return nullptr;
        const char* p = q.data() + at;
        at += size;
        return p;
    };
    if (const char* p = field(1, 4))
        vbr.Frames = static_cast<std::int32_t>(ReadBE32(p));
    if (const char* p = field(2, 4))
        vbr.Bytes = static_cast<std::int32_t>(ReadBE32(p));
    field(4, 100); // seek table
    if (const char* p = field(8, 4))
        vbr.Scale = static_cast<std::uint8_t>(p[3]);
    // Eight vendor characters, which FGetEncoder reads for a version.
    if (at + 8 <= q.size())
        vbr.Vendor = std::string(q.substr(at, 8));
    return vbr;
}

// Fixed layout: scale at byte 9, bytes at 10, frames at 14, so 18 bytes are needed.
VBRData ReadVBRI(std::string_view q) {
    VBRData vbr;
    if (q.size() < 18)
        return vbr;
    vbr.Found = true;
    std::memcpy(vbr.ID, "VBRI", 4);
    vbr.Scale = static_cast<std::uint8_t>(q[9]);
    vbr.Bytes = static_cast<std::int32_t>(ReadBE32(q.data() + 10));
    vbr.Frames = static_cast<std::int32_t>(ReadBE32(q.data() + 14));
    return vbr;
}

// "Info" is not matched here, so an Info header leaves VBR.Found false and the stream is treated
// as constant rate.
VBRData LookForVbrHeader(std::string_view q) {
    if (q.substr(0, 4) == "Xing")
        return ReadXing(q);
    if (q.substr(0, 4) == "VBRI")
        return ReadVBRI(q);
    return {};
}

} // namespace

// Indexed [version code][layer code][bit rate index]. MPEG 2 and 2.5 share rows.
const std::array<std::array<RateRow, 4>, 4> MPEG_BIT_RATE{{
    {kNone, kV2L23, kV2L23, kV2L1}, // MPEG 2.5
    {kNone, kNone, kNone, kNone},   // reserved
    {kNone, kV2L23, kV2L23, kV2L1}, // MPEG 2
    {kNone, kV1L3, kV1L2, kV1L1},   // MPEG 1
}};

// Sample rate index 3 and the reserved version give 0; FrameLength then returns 0.
const std::array<std::array<std::uint16_t, 4>, 4> MPEG_SAMPLE_RATE{{
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
}};

const std::array<std::string_view, 4> MPEG_VERSION{"MPEG 2.5", "MPEG ?", "MPEG 2", "MPEG 1"};
const std::array<std::string_view, 4> MPEG_LAYER{"Layer ?", "Layer III", "Layer II", "Layer I"};
// The fifth entry is reached by the default ModeID of 4, which FGetChannelMode clamps to.
const std::array<std::string_view, 5> MPEG_CM_MODE{"Stereo", "Joint Stereo", "Dual Channel", "Mono",
                                                   "Unknown"};
const std::array<std::string_view, 4> MPEG_EMPHASIS{"None", "50/15 ms", "Unknown", "CCIT J.17"};
// Indexed by the id from FGetEncoderID, 0 to 7.
const std::array<std::string_view, 8> MPEG_ENCODER{"Unknown", "Xing", "FhG",   "LAME",
                                                   "Blade",   "GoGo", "Shine", "QDesign"};

// Clears every field ReadFromFile sets, tags included.
void TMPEGaudio::FResetData() {
    FileSize = 0;
    Vendor.clear();
    VBR = VBRData{};
    Info = VBRData{};
    Frame = FrameData{};
    AudioStart = 0;
    AudioEnd = 0;
    WalkedFrames = 0;
    WalkedBytes = 0;
    firstFramesVary_ = false;
    TagBytes = TTagSpans{};
    ID3v1Tag.ResetData();
    ID3v2Tag.ResetData();
    APEv2Tag.ResetData();
}

// Looks at every byte position from `from` on for a header that is followed by a second one
// one frame length later. Windows overlap by the longest frame, so no position is left out.
bool TMPEGaudio::SearchFrame(const BinaryFile& file, std::uint64_t from) {
    // Only positions below `step` are tried as frame starts in each window, and the next window
    // begins at offset + step. The extra bytes read let a candidate's following header be checked.
    std::size_t step = kFirstSearchStep;
    for (std::uint64_t offset = from;; offset += step, step = kSearchStep) {
        const std::size_t window = step + kMaxFrame + 4;
        const std::string block = file.ReadUpTo(offset, window);
        const auto* b = reinterpret_cast<const unsigned char*>(block.data());
        const std::size_t last = std::min(step, block.size());
        // `p + 4` keeps a header read inside a short last block.
        for (std::size_t p = 0; p < last && p + 4 <= block.size(); ++p) {
            if (b[p] != 0xFF || !HeaderIsValid(b + p))
                continue;
            FrameData f = DecodeHeader(b + p);
            const std::uint32_t length = FrameLength(f);
            // The second header need only be valid, not of the same stream; a candidate whose next
            // header falls past the block is skipped.
            if (p + length + 4 > block.size() || !HeaderIsValid(b + p + length))
                continue;
            f.Found = true;
            f.Position = static_cast<std::int64_t>(offset + p);
            f.Size = static_cast<std::uint16_t>(length);
            // Needs ten bytes in the block; FGetCBREncoderID reads this flag.
            f.Xing = p + 10 <= block.size() &&
                     std::all_of(b + p + 4, b + p + 10, [](unsigned char c) { return c == 0; });
            Frame = f;
            // The VBR header lies inside the frame.
            const std::size_t vbrAt = VbrHeaderOffset(f);
            // The slice ends at the frame's end, so a VBR header reader cannot run into the next
            // frame.
            if (vbrAt < length) {
                const std::string_view q =
                    std::string_view(block).substr(p + vbrAt, length - vbrAt);
                VBR = LookForVbrHeader(q);
                // An Info header goes to Info only, never to VBR.
                if (q.substr(0, 4) == "Info")
                    Info = ReadXing(q);
            }
            // Only frames inside this block are compared; ReadFromFile uses the result to decide
            // whether to walk the whole stream.
            firstFramesVary_ = BitRateVaries(b + p, block.size() - p);
            return true;
        }
        // A block shorter than asked for means the file ended, so there is nothing more to search.
        if (block.size() < window)
            return false;
    }
}

// Counts the frames from the first one to the end of the audio, header by header; bytes that
// are no frame of the stream (a broken frame, junk) are stepped over to the next header.
TMPEGaudio::FrameCount TMPEGaudio::CountFrames(const BinaryFile& file) const {
    FrameCount count;
    if (!Frame.Found)
        return count;
    // Pieces small enough to come from the heap: larger ones are mapped afresh at each read,
    // and their page faults cost more than the reads.
    constexpr std::size_t kChunk = 32 * 1024;
    // Only the 4 header bytes must lie in the held piece; a new piece is read from `pos` when they
    // do not, so frame bodies are stepped over without being read.
    const auto end = static_cast<std::uint64_t>(AudioEnd);
    std::string chunk;
    std::uint64_t chunkStart = 0;
    for (auto pos = static_cast<std::uint64_t>(AudioStart); pos + 4 <= end;) {
        if (pos < chunkStart || pos + 4 > chunkStart + chunk.size()) {
            chunkStart = pos;
            chunk = file.ReadUpTo(
                pos, static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - pos)));
            // The file is shorter than AudioEnd.
            if (chunk.size() < 4)
                break;
        }
        const auto* h = reinterpret_cast<const unsigned char*>(chunk.data()) + (pos - chunkStart);
        // Resyncs byte by byte on the next header of the same stream.
        if (!SameStream(h, Frame.Data)) {
            ++pos;
            continue;
        }
        // SameStream implies a valid header, so the length is never zero and the walk always
        // advances.
        const std::uint32_t length = FrameLength(DecodeHeader(h));
        // Example: end 10000, pos 9800, length 418: the frame would end at 10218, so it is not
        // counted.
        if (pos + length > end)
            break; // a frame cut short
        ++count.Frames;
        count.Bytes += length;
        pos += length;
    }
    return count;
}

// Looks backwards from the end of the block for "LAME" or "GOGO", over `limit` positions.
void TMPEGaudio::SearchVendor(std::string_view data, std::uint32_t limit) {
    // The copy is padded with zeros to kVendorBlock, and positions are tried from kVendorBlock - 8
    // downwards. Example: with Frame.Size 418 the limit is 2090, so positions 3450 down to 1360.
    // Capping at kVendorBlock - 8 keeps `i` from going below 0.
    Vendor.clear();
    std::string block(data.substr(0, kVendorBlock));
    block.resize(kVendorBlock, '\0');
    const std::size_t n = std::min<std::size_t>(limit, kVendorBlock - 8);
    for (std::size_t k = 0; k <= n; ++k) {
        const std::size_t i = kVendorBlock - 8 - k;
        const std::string_view mark(block.data() + i, 4);
        if (mark == "LAME") {
            // "LAME" plus the four characters after it; i + 8 never passes the block.
            Vendor = block.substr(i, 8);
            return;
        }
        if (mark == "GOGO") {
            Vendor = "GOGO";
            return;
        }
    }
}

bool TMPEGaudio::ReadFromFile(const std::filesystem::path& fileName) {
    FResetData();
    BinaryFile file;
    if (!file.Open(fileName, BinaryFile::Mode::Read))
        return false;
    // The audio ends where an APE tag, a Lyrics3 block or an ID3v1 record begins.
    TagBytes = ReadStreamTags(file, &ID3v1Tag, &ID3v2Tag, &APEv2Tag);
    FileSize = static_cast<std::int64_t>(file.Size());
    // The search begins after the ID3v2 tag.
    if (!SearchFrame(file, TagBytes.ID3v2Size)) {
        // A file without a frame still returns true, but the second reset also clears the tags
        // already read.
        FResetData();
        return true;
    }
    AudioStart = Frame.Position;
    // Example: a file of 5,000,000 bytes with only an ID3v1 record gives AudioEnd 4,999,872; it is
    // never below AudioStart.
    AudioEnd = std::max<std::int64_t>(FileSize - static_cast<std::int64_t>(TagBytes.EndSize()),
                                      AudioStart);
    // First look: the block read from the first frame, searched over the last five frame lengths
    // of positions.
    SearchVendor(file.ReadUpTo(static_cast<std::uint64_t>(AudioStart), kVendorBlock),
                 5u * Frame.Size);
    if (Vendor.empty()) {
        // Second look: the block that ends before a 128-byte ID3v1 record, or at the file's end.
        const std::int64_t end = FileSize - (TagBytes.ID3v1Exists ? 128 : 0);
        const std::int64_t start = std::max<std::int64_t>(end - std::int64_t(kVendorBlock), 0);
        std::string tail =
            file.ReadUpTo(static_cast<std::uint64_t>(start), static_cast<std::size_t>(end - start));
        // A short file's block is aligned to its end, as a full block would be.
        tail.insert(0, kVendorBlock - std::min(kVendorBlock, tail.size()), '\0');
        SearchVendor(tail, 5u * Frame.Size);
    }
    // Without a VBR header the first frame tells the length only when the bit rate holds.
    if (!VBR.Found && firstFramesVary_) {
        // This walk reads the whole audio, so it is done only when nothing cheaper tells the
        // length.
        const FrameCount count = CountFrames(file);
        WalkedFrames = count.Frames;
        WalkedBytes = count.Bytes;
    }
    return true;
}

bool TMPEGaudio::LastFrameCut(const BinaryFile& file) const {
    // The lambda gives a frame length for a header of the same stream and 0 for anything else.
    if (!Frame.Found)
        return false;
    // A few of the longest frames.
    constexpr std::size_t kWindow = 4 * (kMaxFrame + 4);
    return ::LastFrameCut(file, static_cast<std::uint64_t>(AudioStart),
                          static_cast<std::uint64_t>(AudioEnd), kWindow, 4,
                          [this](const unsigned char* h, std::size_t) -> std::size_t {
                              return SameStream(h, Frame.Data) ? FrameLength(DecodeHeader(h)) : 0;
                          });
}

std::uint32_t TMPEGaudio::SamplesPerFrame() const {
    // 0 without a frame; for example 1152 for MPEG 1 Layer III.
    return Frame.Found ? FrameCoefficient(Frame) * 8 : 0;
}

std::uint16_t TMPEGaudio::FGetSampleRate() const {
    return static_cast<std::uint16_t>(TableSampleRate(Frame));
}

std::uint16_t TMPEGaudio::FGetBitRate() const {
    const std::uint32_t rate = TableSampleRate(Frame);
    // Example: 4,180,000 bytes over 10,000 frames is 418 per frame; less the first frame's padding
    // of 1 this is 417, and 417*44100/144/1000 rounds to 128.
    if (VBR.Found && VBR.Frames >= 1 && rate > 0) {
        const double perFrame = double(VBR.Bytes) / VBR.Frames - FramePadding(Frame);
        const double kbps = std::nearbyint(perFrame * rate / FrameCoefficient(Frame) / 1000);
        return static_cast<std::uint16_t>(std::clamp(kbps, 0.0, 65535.0));
    }
    // Example: 10,000 frames of 1152 samples at 44100 Hz last 261.2 s, and 4,180,000 bytes over
    // that time is about 128 kbit/s.
    if (!VBR.Found && WalkedFrames > 0 && rate > 0) {
        const double seconds = double(WalkedFrames) * FrameCoefficient(Frame) * 8 / rate;
        const double kbps = std::nearbyint(double(WalkedBytes) * 8 / seconds / 1000);
        return static_cast<std::uint16_t>(std::clamp(kbps, 0.0, 65535.0));
    }
    // Falls back to the first frame's bit rate, also when a VBR header states no frames.
    return static_cast<std::uint16_t>(TableBitRate(Frame));
}

std::string TMPEGaudio::FGetChannelMode() const {
    return std::string(MPEG_CM_MODE[std::min<std::size_t>(Frame.ModeID, 4)]);
}

// The estimate divides the audio bytes by the first frame's length, for example 4,180,000 / 418 =
// 10,000 frames.
std::int64_t TMPEGaudio::FGetFrames() const {
    if (VBR.Found)
        return VBR.Frames;
    if (WalkedFrames > 0)
        return WalkedFrames;
    const std::uint32_t length = FrameLength(Frame);
    return Frame.Found && length > 0 ? (AudioEnd - AudioStart) / length : 0;
}

double TMPEGaudio::FGetDuration() const {
    if (!Frame.Found)
        return 0;
    const std::uint32_t rate = TableSampleRate(Frame);
    if (VBR.Found && VBR.Frames > 0 && rate > 0)
        return double(VBR.Frames) * FrameCoefficient(Frame) * 8 / rate;
    if (!VBR.Found && WalkedFrames > 0 && rate > 0)
        return double(WalkedFrames) * FrameCoefficient(Frame) * 8 / rate;
    const std::uint32_t kbps = TableBitRate(Frame);
    // Example: 4,180,000 audio bytes at 128 kbit/s last 261.25 s.
    return kbps > 0 ? double(AudioEnd - AudioStart) / kbps / 1000 * 8 : 0;
}

std::int64_t TMPEGaudio::FGetSamples() const {
    if (!Frame.Found)
        return 0;
    if (VBR.Found && VBR.Frames > 0)
        return std::int64_t(FrameCoefficient(Frame)) * VBR.Frames * 8;
    // Samples of one channel: frames times the frame's samples.
    return FGetFrames() * FrameCoefficient(Frame) * 8;
}

std::string TMPEGaudio::FGetVersion() const {
    return std::string(MPEG_VERSION[Frame.VersionID & 3]);
}
std::string TMPEGaudio::FGetLayer() const {
    return std::string(MPEG_LAYER[Frame.LayerID & 3]);
}
std::string TMPEGaudio::FGetEmphasis() const {
    return std::string(MPEG_EMPHASIS[Frame.EmphasisID & 3]);
}

bool TMPEGaudio::FGetValid() const {
    const std::uint16_t kbps = FGetBitRate();
    // Valid only with a frame, a bit rate from 8 to 448 kbit/s, and at least 0.1 s of audio.
    return Frame.Found && kbps >= 8 && kbps <= 448 && FGetDuration() >= 0.1;
}

double TMPEGaudio::FGetRatio() const {
    if (!FGetValid())
        return 0;
    const double bytesPerSample = Frame.ModeID == kMono ? 2 : 4;
    // The file size as a percentage of 16-bit samples (2 bytes each mono, 4 otherwise) plus 44
    // bytes. Example: 11,520,000 stereo samples give 46,080,044 bytes, and a 4,180,000-byte file
    // gives about 9.07.
    return FileSize / (FGetSamples() * bytesPerSample + 44) * 100;
}

std::uint8_t TMPEGaudio::FGetVBREncoderID() const {
    // Later checks override earlier ones, so a "LAME" mark found in the audio decides last.
    std::uint8_t id = 0;
    if (BeginsWith(VBR.Vendor, "LAME"))
        id = 3;
    if (BeginsWith(VBR.Vendor, "GOGO") || BeginsWith(VBR.Vendor, "MPGE"))
        id = 5;
    if (std::string_view(VBR.ID, 4) == "Xing" && !BeginsWith(VBR.Vendor, "LAME") &&
        !BeginsWith(VBR.Vendor, "GOGO") && !BeginsWith(VBR.Vendor, "MPGE"))
        id = 1;
    if (std::string_view(VBR.ID, 4) == "VBRI")
        id = 2;
    if (BeginsWith(Vendor, "LAME"))
        id = 3;
    return id;
}

std::uint8_t TMPEGaudio::FGetCBREncoderID() const {
    const FrameData& f = Frame;
    // Guesses from header bits, starting at 2; each later match overrides, and the vendor marks
    // win.
    std::uint8_t id = 2;
    if (f.OriginalBit && f.ProtectionBit)
        id = 3;
    if (TableBitRate(f) <= 160 && f.ModeID == 0)
        id = 4;
    if (f.CopyrightBit && f.OriginalBit && !f.ProtectionBit)
        id = 1;
    if (f.Xing && f.OriginalBit)
        id = 1;
    if (f.LayerID == kLayer2)
        id = 7;
    if (f.ModeID == 2 && f.ProtectionBit)
        id = 6;
    if (BeginsWith(Vendor, "LAME"))
        id = 3;
    if (BeginsWith(Vendor, "GOGO"))
        id = 5;
    return id;
}

std::uint8_t TMPEGaudio::FGetEncoderID() const {
    // 0 without a frame.
    if (!Frame.Found)
        return 0;
    return VBR.Found ? FGetVBREncoderID() : FGetCBREncoderID();
}

std::string TMPEGaudio::FGetEncoder() const {
    const std::uint8_t id = FGetEncoderID();
    std::string name(MPEG_ENCODER[id]);
    // The mark found in the audio is preferred to the VBR header's vendor.
    const std::string& mark = Vendor.empty() ? VBR.Vendor : Vendor;
    auto digit = [&](std::size_t i) { return mark[i] >= '0' && mark[i] <= '9'; };
    // Example: "LAME3.99" passes digit, '.', digit, digit and gives "LAME 3.99"; the size check
    // keeps index 7 inside the string.
    if (id == 3 && mark.size() > 7 && digit(4) && mark[5] == '.' && digit(6) && digit(7))
        name += " " + mark.substr(4, 4);
    return name;
}
