#include "audioinfo/MP4Samples.h"

#include "audioinfo/Bytes.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A "moov" box larger than this is not read: real ones of hours of audio take a few MB.
constexpr std::uint64_t kMostMoovBytes = 64u << 20;

std::uint64_t ReadBE64(const char* p) {
    return std::uint64_t(ReadBE32(p)) << 32 | ReadBE32(p + 4);
}

// One box of the "moov" box held in memory: its type and where its body lies.
struct Box {
    std::string_view type;
    std::string_view body;
};

// The boxes one after another in `data`; the walk stops at one that does not fit.
std::vector<Box> Children(std::string_view data) {
    std::vector<Box> boxes;
    std::size_t at = 0;
    while (data.size() - at >= 8) {
        std::uint64_t size = ReadBE32(data.data() + at);
        std::size_t header = 8;
        if (size == 1) {
            if (data.size() - at < 16)
                break;
            size = ReadBE64(data.data() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = data.size() - at;
        }
        if (size < header || size > data.size() - at)
            break;
        boxes.push_back({data.substr(at + 4, 4), data.substr(at + header, size - header)});
        at += size;
    }
    return boxes;
}

// The first child of that type, or an empty body.
std::string_view Child(std::string_view data, std::string_view type) {
    for (const Box& box : Children(data))
        if (box.type == type)
            return box.body;
    return {};
}

// The body reached through a path of child types, or an empty one.
std::string_view Find(std::string_view data, std::initializer_list<std::string_view> path) {
    for (const std::string_view type : path) {
        data = Child(data, type);
        if (data.empty())
            break;
    }
    return data;
}

// The "moov" box among the top-level boxes of the file.
std::string ReadMoov(const BinaryFile& file) {
    const std::uint64_t size = file.Size();
    for (std::uint64_t at = 0; size - at >= 8;) {
        char header[16];
        if (!file.ReadExact(at, header, 8))
            break;
        std::uint64_t boxSize = ReadBE32(header);
        std::uint64_t headerSize = 8;
        if (boxSize == 1) {
            if (!file.ReadExact(at + 8, header + 8, 8))
                break;
            boxSize = ReadBE64(header + 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        if (boxSize < headerSize)
            break;
        if (std::string_view(header + 4, 4) == "moov") {
            if (boxSize - headerSize > kMostMoovBytes)
                break;
            std::string moov = file.ReadUpTo(at + headerSize, boxSize - headerSize);
            return moov.size() == boxSize - headerSize ? moov : std::string();
        }
        if (boxSize > size - at)
            break;
        at += boxSize;
    }
    return {};
}

// A table of fixed-size entries after the version, flags and entry count of a full box; empty
// when the box is shorter than its count says.
class Table {
public:
    Table() = default;
    Table(std::string_view body, std::size_t entrySize, std::size_t skip = 0)
        : entrySize_(entrySize) {
        if (body.size() < 8 + skip)
            return;
        const std::uint32_t count = ReadBE32(body.data() + 4 + skip);
        const std::string_view entries = body.substr(8 + skip);
        if (entries.size() / entrySize >= count)
            entries_ = entries, count_ = count;
    }
    std::uint32_t Count() const { return count_; }
    // The 32-bit number `field` of entry `entry`.
    std::uint32_t At(std::uint32_t entry, std::size_t field = 0) const {
        return ReadBE32(entries_.data() + entry * entrySize_ + 4 * field);
    }
    std::uint64_t At64(std::uint32_t entry) const {
        return ReadBE64(entries_.data() + entry * entrySize_);
    }

private:
    std::string_view entries_;
    std::size_t entrySize_ = 4;
    std::uint32_t count_ = 0;
};

// The media header's time scale and duration; a duration of all ones is unknown (0).
std::pair<std::uint32_t, std::uint64_t> MediaHeader(std::string_view mdhd) {
    if (mdhd.size() >= 32 && mdhd[0] == 1) {
        const std::uint64_t duration = ReadBE64(mdhd.data() + 24);
        return {ReadBE32(mdhd.data() + 20), duration == ~std::uint64_t(0) ? 0 : duration};
    }
    if (mdhd.size() >= 20) {
        const std::uint32_t duration = ReadBE32(mdhd.data() + 16);
        return {ReadBE32(mdhd.data() + 12), duration == ~std::uint32_t(0) ? 0 : duration};
    }
    return {0, 0};
}

// The sample tables of one track: how long each sample lasts (stts), how many samples each
// chunk holds (stsc), each sample's bytes (stsz) and where each chunk begins (stco or co64).
class SampleTables {
public:
    explicit SampleTables(std::string_view stbl)
        : times_(Child(stbl, "stts"), 8), chunkRuns_(Child(stbl, "stsc"), 12) {
        const std::string_view stsz = Child(stbl, "stsz");
        if (stsz.size() >= 12) {
            fixedSize_ = ReadBE32(stsz.data() + 4);
            sampleCount_ = fixedSize_ ? ReadBE32(stsz.data() + 8) : 0;
            sizes_ = fixedSize_ ? Table() : Table(stsz, 4, 4);
            if (!fixedSize_)
                sampleCount_ = sizes_.Count();
        }
        offsets_ = Table(Child(stbl, "stco"), 4);
        if (offsets_.Count() == 0) {
            offsets_ = Table(Child(stbl, "co64"), 8);
            wideOffsets_ = true;
        }
    }

    bool Readable() const {
        return times_.Count() > 0 && sampleCount_ > 0 && chunkRuns_.Count() > 0;
    }

    // The durations of all samples, and the duration most samples have.
    std::pair<std::uint64_t, std::uint32_t> Durations() const {
        std::uint64_t total = 0, most = 0;
        std::uint32_t frame = 0;
        for (std::uint32_t run = 0; run < times_.Count(); ++run) {
            const std::uint32_t count = times_.At(run, 0), delta = times_.At(run, 1);
            total += std::uint64_t(count) * delta;
            if (count > most)
                most = count, frame = delta;
        }
        return {total, frame};
    }

    // The durations of the samples, from the first on, whose bytes lie within the first
    // `fileSize` bytes of the file, up to the first one that does not.
    std::uint64_t PresentDuration(std::uint64_t fileSize) const {
        std::uint64_t duration = 0;
        std::uint32_t sample = 0;
        // Samples never share bytes: a file holds no more of them than its bytes have room for,
        // however its chunks claim to overlap (which would walk billions of them).
        const std::uint64_t mostSamples =
            std::min<std::uint64_t>(sampleCount_, fixedSize_ ? fileSize / fixedSize_ : fileSize);
        std::uint32_t timeRun = 0, leftInTimeRun = 0, chunkRun = 0, samplesPerChunk = 0;
        for (std::uint32_t chunk = 0; chunk < offsets_.Count(); ++chunk) {
            // The runs number chunks from 1; each lasts until the next one's first chunk.
            while (chunkRun < chunkRuns_.Count() && chunkRuns_.At(chunkRun, 0) <= chunk + 1)
                samplesPerChunk = chunkRuns_.At(chunkRun++, 1);
            std::uint64_t end = wideOffsets_ ? offsets_.At64(chunk) : offsets_.At(chunk);
            for (std::uint32_t i = 0; i < samplesPerChunk; ++i, ++sample) {
                while (leftInTimeRun == 0 && timeRun < times_.Count())
                    leftInTimeRun = times_.At(timeRun++, 0);
                if (leftInTimeRun == 0 || sample >= mostSamples)
                    return duration;
                end += fixedSize_ ? fixedSize_ : sizes_.At(sample);
                if (end > fileSize)
                    return duration;
                duration += times_.At(timeRun - 1, 1);
                --leftInTimeRun;
            }
        }
        return duration;
    }

private:
    Table times_, chunkRuns_, sizes_, offsets_;
    std::uint32_t fixedSize_ = 0; // all samples' bytes; 0 when each has its own
    std::uint32_t sampleCount_ = 0;
    bool wideOffsets_ = false;
};

} // namespace

std::optional<TMP4Lengths> ReadMP4Lengths(const BinaryFile& file) {
    const std::string moov = ReadMoov(file);
    for (const Box& box : Children(moov)) {
        if (box.type != "trak")
            continue;
        const std::string_view mdia = Child(box.body, "mdia");
        const std::string_view hdlr = Child(mdia, "hdlr");
        if (hdlr.size() < 12 || hdlr.substr(8, 4) != "soun")
            continue;
        const auto [timeScale, headerDuration] = MediaHeader(Child(mdia, "mdhd"));
        const SampleTables tables(Find(mdia, {"minf", "stbl"}));
        if (timeScale == 0 || !tables.Readable())
            return std::nullopt;
        const auto [tableDuration, frame] = tables.Durations();
        TMP4Lengths lengths;
        lengths.TimeScale = timeScale;
        lengths.FrameDuration = frame;
        // A header that states more than its tables hold by more than a frame's rounding
        // counts; otherwise the tables tell.
        lengths.Stated =
            std::int64_t(headerDuration > tableDuration + frame ? headerDuration : tableDuration);
        lengths.Present = std::int64_t(tables.PresentDuration(file.Size()));
        return lengths;
    }
    return std::nullopt;
}
