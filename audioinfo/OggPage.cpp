/*
 * Reads and rebuilds Ogg pages. ReadOggPage decodes one page header with its lacing values, and
 * ReadOggPacket, ReadOggChains and RebuildOggPage walk forward from it. LastGranulePage and
 * ReadOggEnd instead search the file's tail backward for "OggS". OggSamples takes the last granule
 * position unless its page belongs to another stream than the first page, and then sums the chains
 * found forward. Checksums go through OggCrc, whose table is built once on first use.
 */
#include "audioinfo/OggPage.h"

#include "audioinfo/Bytes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::uint64_t kGranuleSearchSpan = 12060;
constexpr std::uint64_t kGranuleSearchGap = 10;
// Two of the longest pages: the last whole page lies within them when the last page is cut.
constexpr std::uint64_t kLongestPage = 27 + 255 + 255 * 255;
constexpr std::uint64_t kEndSearchSpan = 2 * kLongestPage;
constexpr unsigned char kEndOfStream = 0x04;

std::int64_t ReadLE64(const char* p) {
    return static_cast<std::int64_t>(std::uint64_t(ReadLE32(p)) |
                                     (std::uint64_t(ReadLE32(p + 4)) << 32));
}

std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // A table for a most-significant-bit-first CRC without reflection. OggCrc starts at 0 and
        // applies no final inversion.
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

} // namespace

std::uint64_t OggPage::DataSize() const {
    std::uint64_t size = 0;
    for (const char c : Lacing)
        size += static_cast<unsigned char>(c);
    return size;
}

std::uint32_t OggPage::Sequence() const {
    return ReadLE32(Header.data() + 18);
}

std::int64_t OggPage::Granule() const {
    return ReadLE64(Header.data() + 6);
}

bool ReadOggPage(const BinaryFile& file, std::uint64_t offset, OggPage& page) {
    page = OggPage{};
    page.Offset = offset;
    page.Header.resize(27);
    if (!file.ReadExact(offset, page.Header.data(), 27) || !page.Header.starts_with("OggS"))
        return false;
    // Byte 26 counts the lacing values; each gives one segment's length.
    page.Lacing.resize(static_cast<unsigned char>(page.Header[26]));
    return file.ReadExact(offset + 27, page.Lacing.data(), page.Lacing.size());
}

OggPacket ReadOggPacket(const BinaryFile& file, std::uint64_t offset, std::uint32_t maxSequence,
                        std::uint64_t maxBytes) {
    OggPacket packet;
    OggPage page;
    std::string serial;
    while (ReadOggPage(file, offset, page)) {
        // Pages of other logical streams in between are passed over.
        if (serial.empty()) {
            // Bytes 14 to 17 hold the stream serial, and the first page read decides which stream
            // is followed.
            serial = page.Header.substr(14, 4);
        } else if (page.Header.compare(14, 4, serial) != 0) {
            offset = page.End();
            continue;
        }
        std::uint64_t length = 0;
        // Lengths add up until a value below 255 ends the packet: 255, 255, 90 make a complete
        // 600-byte packet. A page of only 255s leaves the packet open to continue on the next
        // page.
        for (const char c : page.Lacing) {
            length += static_cast<unsigned char>(c);
            if (static_cast<unsigned char>(c) < 255) {
                packet.Complete = true;
                break;
            }
        }
        // The limit is checked before reading, so a page that would pass maxBytes adds none of its
        // bytes.
        if (packet.Data.size() + length > maxBytes) {
            packet.Complete = false;
            break;
        }
        const std::size_t at = packet.Data.size();
        packet.Data.resize(at + length);
        if (!file.ReadExact(page.DataOffset(), packet.Data.data() + at, length)) {
            packet.Data.resize(at);
            packet.Complete = false;
            break;
        }
        // A packet still open once the page's sequence reaches maxSequence is returned incomplete.
        if (packet.Complete || page.Sequence() >= maxSequence)
            break;
        offset = page.End();
    }
    return packet;
}

namespace {

// The granule position of the last page in the file's last 12,060 bytes that has one, and that
// page's stream serial number; -1 when there is none.
std::int64_t LastGranulePage(const BinaryFile& file, std::uint32_t& serial) {
    const std::uint64_t size = file.Size();
    if (size < kGranuleSearchGap + 4)
        return -1;
    const std::uint64_t start = size > kGranuleSearchSpan ? size - kGranuleSearchSpan : 0;
    const std::string tail = file.ReadUpTo(start, static_cast<std::size_t>(size - start));
    // Scans backward from size - 10 down to start: for a 100,000-byte file that is offsets 99,990
    // to 87,940. Pages with granule -1 are passed over.
    for (std::uint64_t p = size - kGranuleSearchGap + 1; p-- > start;) {
        const std::size_t at = static_cast<std::size_t>(p - start);
        if (at + 27 > tail.size() || tail.compare(at, 4, "OggS") != 0)
            continue;
        const std::int64_t granule = ReadLE64(tail.data() + at + 6);
        if (granule != -1) {
            serial = ReadLE32(tail.data() + at + 14);
            return granule;
        }
    }
    return -1;
}

} // namespace

std::int64_t OggSamples(const BinaryFile& file, std::uint64_t start, std::uint32_t rate) {
    std::uint32_t lastSerial = 0;
    const std::int64_t last = LastGranulePage(file, lastSerial);
    OggPage first;
    // Without a granule, with an unreadable first page, or when the last page has the first page's
    // serial, the stream is taken as unchained and the last granule, at least 0, is the count.
    if (last < 0 || !ReadOggPage(file, start, first) ||
        ReadLE32(first.Header.data() + 14) == lastSerial)
        return std::max<std::int64_t>(last, 0);
    // In floating point: the granule positions of a damaged file can be anything.
    double samples = 0;
    for (const OggChain& chain : ReadOggChains(file, start)) {
        const std::uint32_t chainRate = OggStreamRate(chain.Head);
        const double granule = double(std::max<std::int64_t>(chain.Granule, 0));
        // 220,500 at 22,050 Hz becomes 441,000 at 44,100 Hz; a chain of unknown rate is added
        // unscaled.
        samples += chainRate > 0 ? granule * rate / chainRate : granule;
    }
    // Capped at half the int64 range so the conversion back stays in range.
    return static_cast<std::int64_t>(
        std::min(samples, double(std::numeric_limits<std::int64_t>::max() / 2)));
}

std::uint32_t OggStreamRate(std::string_view head) {
    if (head.size() >= 16 && head.starts_with("\x01vorbis"))
        return ReadLE32(head.data() + 12);
    if (head.size() >= 40 && head.starts_with("Speex   "))
        return ReadLE32(head.data() + 36);
    return 0;
}

OggEnd ReadOggEnd(const BinaryFile& file, std::uint64_t start) {
    const std::uint64_t size = file.Size();
    if (size <= start)
        return {};
    const std::uint64_t from = size - start > kEndSearchSpan ? size - kEndSearchSpan : start;
    const std::string tail = file.ReadUpTo(from, static_cast<std::size_t>(size - from));
    OggEnd end;
    bool lastFound = false, cutPage = false;
    for (std::size_t at = tail.rfind("OggS"); at != std::string::npos;
         at = at == 0 ? std::string::npos : tail.rfind("OggS", at - 1)) {
        if (tail.size() - at < 27)
            continue;
        const std::size_t segments = static_cast<unsigned char>(tail[at + 26]);
        std::size_t pageSize = 27 + segments;
        for (std::size_t i = 0; i < segments && at + 27 + i < tail.size(); ++i)
            pageSize += static_cast<unsigned char>(tail[at + 27 + i]);
        // A cut page marks the stream as not ended only when it lies after every whole page found
        // so far.
        if (pageSize > tail.size() - at) {
            cutPage = cutPage || !lastFound;
            continue;
        }
        std::string page = tail.substr(at, pageSize);
        const std::uint32_t stored = ReadLE32(page.data() + 22);
        // The checksum is computed with its field zeroed. A mismatch also rejects "OggS" bytes
        // found inside page data.
        page.replace(22, 4, 4, '\0');
        if (OggCrc(page) != stored)
            continue;
        if (!lastFound) {
            lastFound = true;
            // Only the file's last whole page decides Ended; earlier pages only supply a granule.
            end.Ended = !cutPage && (static_cast<unsigned char>(page[5]) & kEndOfStream);
        }
        end.Granule = ReadLE64(page.data() + 6);
        if (end.Granule != -1)
            break;
    }
    return end;
}

std::vector<OggChain> ReadOggChains(const BinaryFile& file, std::uint64_t start) {
    constexpr unsigned char kBeginningOfStream = 0x02;
    constexpr std::size_t kHeadBytes = 128;
    std::vector<OggChain> chains;
    std::string serial;
    OggPage page;
    for (std::uint64_t at = start; ReadOggPage(file, at, page); at = page.End()) {
        const bool first = static_cast<unsigned char>(page.Header[5]) & kBeginningOfStream;
        // The first pages of a chain may begin other streams laid among it.
        const bool chainBegins = first && (chains.empty() || chains.back().Granule != -1 ||
                                           page.Header.compare(14, 4, serial) == 0);
        if (chainBegins) {
            serial = page.Header.substr(14, 4);
            chains.push_back(
                {at,
                 file.ReadUpTo(page.DataOffset(), static_cast<std::size_t>(std::min<std::uint64_t>(
                                                      page.DataSize(), kHeadBytes))),
                 -1});
            // The first page's own granule is not recorded; the chain's granule comes from its
            // later pages.
            continue;
        }
        if (!chains.empty() && page.Header.compare(14, 4, serial) == 0 && page.Granule() != -1)
            chains.back().Granule = page.Granule();
    }
    return chains;
}

std::uint32_t OggCrc(std::string_view page) {
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    std::uint32_t crc = 0;
    for (const char c : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<unsigned char>(c)) & 0xFF];
    return crc;
}

std::uint16_t NominalKbps(const char* field, bool rounded) {
    const auto bps = static_cast<std::int32_t>(ReadLE32(field));
    // Read as signed, so values with the top bit set count as unset.
    if (bps <= 0)
        return 0;
    // 128,000 gives 128; 127,600 gives 128 rounded, or 127 with the remainder dropped.
    const double kbps = rounded ? std::round(bps / 1000.0) : std::floor(bps / 1000.0);
    return static_cast<std::uint16_t>(std::min(kbps, 65535.0));
}

std::string RebuildOggPage(const BinaryFile& file, const OggPage& old, std::string_view packet) {
    const std::string& lacing = old.Lacing;
    std::size_t k = 0; // lacing values of the old packet
    std::uint64_t oldLength = 0;
    bool ended = false;
    // k ends just past the lacing value that closes the page's first packet. Without one, that
    // packet runs on past the page and nothing is rebuilt.
    while (k < lacing.size() && !ended) {
        const auto value = static_cast<unsigned char>(lacing[k++]);
        oldLength += value;
        ended = value < 255;
    }
    if (!ended)
        return {};
    // A 600-byte packet needs 255, 255, 90, while a 510-byte one needs 255, 255, 0, since the
    // trailing 0 ends it. Then come the page's remaining values; over 255 in all cannot fit.
    const std::size_t count = packet.size() / 255 + 1 + (lacing.size() - k);
    if (count > 255)
        return {};
    std::string page = old.Header;
    page[26] = static_cast<char>(count);
    // Granule, sequence and flags stay as in the old header.
    page.replace(22, 4, 4, '\0');
    page.append(packet.size() / 255, static_cast<char>(255));
    page += static_cast<char>(packet.size() % 255);
    page.append(lacing, k);
    page += packet;
    // The page's other packets are copied from the file after the old packet; a short read gives
    // an empty result.
    const std::uint64_t restOffset = old.DataOffset() + oldLength;
    const std::string rest = file.ReadUpTo(restOffset, old.End() - restOffset);
    if (rest.size() != old.End() - restOffset)
        return {};
    page += rest;
    std::string crc;
    // The checksum is taken with the field still zeroed, then written little-endian in its place.
    AppendLE32(crc, OggCrc(page));
    page.replace(22, 4, crc);
    return page;
}
