#pragma once

#include "audioinfo/FileAccess.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// One Ogg page as stored: the 27-byte header and its lacing values, with where it lies.
struct OggPage {
    std::uint64_t Offset = 0;
    std::string Header;
    std::string Lacing;

    std::uint64_t DataSize() const;
    std::uint64_t DataOffset() const { return Offset + 27 + Lacing.size(); }
    std::uint64_t End() const { return DataOffset() + DataSize(); }
    std::uint32_t Sequence() const;
    // The page's granule position; -1 when no packet ends on it.
    std::int64_t Granule() const;
};

// Reads the page header and lacing values at `offset`; false without "OggS" or when the file
// ends inside them.
bool ReadOggPage(const BinaryFile& file, std::uint64_t offset, OggPage& page);

// The packet that starts with the first segment of the page at `offset`: its bytes, and whether
// it ended (a lacing value below 255) before the limits. It is followed onto later pages of its
// logical stream while the page last read has a sequence number below `maxSequence`, and never
// beyond `maxBytes`.
struct OggPacket {
    std::string Data;
    bool Complete = false;
};
OggPacket ReadOggPacket(const BinaryFile& file, std::uint64_t offset,
                        std::uint32_t maxSequence = std::numeric_limits<std::uint32_t>::max(),
                        std::uint64_t maxBytes = 1u << 24);

// The samples of the Ogg stream from `start`, at `rate`: the granule position of the last page in
// the file's last 12,060 bytes that has one, or, when the file is chained (that page is not of
// its first stream), those of every chain, each at its own rate.
std::int64_t OggSamples(const BinaryFile& file, std::uint64_t start, std::uint32_t rate);

// The sample rate an Ogg stream's identification header `head` states: Vorbis or Speex; 0 for
// another.
std::uint32_t OggStreamRate(std::string_view head);

// How the pages of an Ogg stream (from `start`) end, read from the last 128 KiB: the granule
// position of the last whole page that has one (-1 when none), and whether the stream ends as a
// whole one does, on a whole page marked as its last. A page is whole when its bytes are all
// there and its checksum holds; bytes after the last page that begin no page (a tag) do not
// count.
struct OggEnd {
    std::int64_t Granule = -1;
    bool Ended = false;
};
OggEnd ReadOggEnd(const BinaryFile& file, std::uint64_t start);

// One logical stream of an Ogg file whose streams follow one another ("chained", as files
// joined end to end are): each begins on a page marked as a stream's first.
struct OggChain {
    std::uint64_t Start = 0;   // of its first page
    std::string Head;          // the first bytes of the packet on its first page (its codec's
                               // identification header), at most 128
    std::int64_t Granule = -1; // the last granule position on its pages; -1 when none
};

// The chains of the Ogg pages from `start`, read page header by page header up to the first
// bytes that are no page. Pages of other streams laid among a chain's are passed over.
std::vector<OggChain> ReadOggChains(const BinaryFile& file, std::uint64_t start);

// The page `old` rebuilt with `packet` in place of the packet that starts on it (which must end on
// it), the page's other packets kept, with a new checksum; empty when the page cannot hold it.
std::string RebuildOggPage(const BinaryFile& file, const OggPage& old, std::string_view packet);

// The Ogg page checksum over `page` as stored with its checksum field zeroed.
std::uint32_t OggCrc(std::string_view page);

// The nominal bit rate at `field` of a Vorbis identification header in kbit/s, rounded or with
// the remainder dropped; 0 when the header leaves it unset (0 or negative).
std::uint16_t NominalKbps(const char* field, bool rounded);
