/*
 * Rips a span of CD audio sectors into a WAV file and offers helpers for the rip's log lines, size
 * display and overall progress. The file gets a header with a zero data size first; the data
 * follows, and the header is rewritten with the real size at the end. Each chunk is read with
 * retries. A chunk that still fails is read again sector by sector, so only the sectors that keep
 * failing are dropped and recorded as runs. The listener receives log lines and progress, and it
 * is asked between chunks, and between the sectors of a failed chunk, whether to stop.
 */
#include "cd/RipCDExtract.h"

#include "platform/cddrive/CdDrive.h"
#include "platform/spawn/OwnedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <unistd.h>

namespace {

// Every read, of a chunk or of one sector, gets this many attempts before it counts as failed.
constexpr int kReadTries = 3;

// Little-endian, as WAV fields are: 0x1234 is stored as 34 12.
void Put16(char* at, uint16_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void Put32(char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Three ints are always passed, whatever the format uses, and the text is cut to 159 characters.
std::string Formatted(const char* format, int a = 0, int b = 0, int c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Reads count sectors from first into the buffer: up to kReadTries tries.
bool ReadWithRetries(CdHandle& drive, TRACKBUF& buffer, int32_t first, int32_t count) {
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        // The request is set afresh on every attempt, so each try asks for the same span, with len
        // and startOffset cleared.
        buffer.startFrame = static_cast<uint32_t>(first);
        buffer.numFrames = static_cast<uint32_t>(count);
        buffer.len = 0;
        buffer.startOffset = 0;
        if (drive.ReadCDAudioLBA(buffer))
            return true;
    }
    return false;
}

// A sector left out: it joins the run it follows, or starts a new one.
void CountLost(RipResult& result, int32_t sector) {
    // With a run {100, 2}, sector 102 extends it to {100, 3}, while sector 105 starts {105, 1}. A
    // new run is pushed with count 0 so that the increment below covers both cases.
    if (result.lost.empty() || result.lost.back().first + result.lost.back().count != sector)
        result.lost.push_back({sector, 0});
    ++result.lost.back().count;
    ++result.lostSectors;
}

} // namespace

HCDROM OpenSelectedDrive(int selectedIndex) {
    return OpenCdDrive(selectedIndex);
}

// For the bytes 00 00 01 02 this gives 258.
uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// A negative count or a failed allocation gives null. The bytes are zeroed, and 0 sectors gives a
// buffer with maxLen 0.
std::unique_ptr<TRACKBUF> AllocTrackBuffer(int sectors) {
    if (sectors < 0)
        return nullptr;
    auto buffer = std::make_unique<TRACKBUF>();
    const size_t bytes = size_t(sectors) * kCdSectorBytes;
    buffer->buf.reset(new (std::nothrow) uint8_t[bytes]());
    if (!buffer->buf)
        return nullptr;
    buffer->maxLen = static_cast<uint32_t>(bytes);
    return buffer;
}

// The RIFF size is dataSize + 36, that is, the file length minus 8. 176400 is 44100 samples × 2
// channels × 2 bytes. The seek to 0 lets the final call overwrite the placeholder.
void WriteWavHeader(std::ostream* stream, uint32_t dataSize) {
    if (!stream)
        return;
    char header[kWavHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, dataSize + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1); // PCM
    Put16(header + 22, 2); // channels
    Put32(header + 24, 44100);
    Put32(header + 28, 176400);
    Put16(header + 32, 4);  // block size
    Put16(header + 34, 16); // bits per sample
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataSize);
    stream->seekp(0);
    stream->write(header, kWavHeaderBytes);
}

// The meaning of args depends on the kind. For Begin it is the count, then the start. For
// ReadError it is the sector, the library error, then the low byte of the ASPI error.
std::string RipLogText(const RipLogLine& line) {
    switch (line.kind) {
    case RipLogLine::Begin:
        return Formatted("Beginning to rip %d sectors starting at sector %d", line.args[0],
                         line.args[1]);
    case RipLogLine::ReadError:
        return Formatted("Error at %d (%d:%d)", line.args[0], line.args[1], line.args[2]);
    case RipLogLine::Complete:
        return "Ripping finished";
    case RipLogLine::Stopped:
        return Formatted("Ripping stopped at %d", line.args[0]);
    case RipLogLine::Separator:
        return std::string(72, '-');
    }
    return {};
}

// O_NOFOLLOW makes a symbolic link at the name fail the open. The descriptor only creates or
// truncates the file and is closed at once. An interrupted rip keeps its file.
RipResult RipSectorsToWav(CdHandle& drive, int32_t startSector, int32_t sectorCount,
                          const std::string& fileName, RipListener& listener) {
    // What the name held is replaced; the file made here is the one removed on failure.
    const int fd =
        ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::close(fd);
    OwnedFile file = fd >= 0 ? OwnedFile::Take(fileName) : OwnedFile();
    if (!file.Valid()) {
        RipResult result;
        result.outcome = RipResult::Failed;
        result.error = "Cannot create " + fileName + ": " + std::strerror(errno);
        return result;
    }
    RipResult result = RipSectorsToWav(drive, startSector, sectorCount, file, listener);
    if (result.outcome == RipResult::Failed)
        file.Remove();
    return result;
}

RipResult RipSectorsToWav(CdHandle& drive, int32_t startSector, int32_t sectorCount,
                          const OwnedFile& owned, RipListener& listener) {
    const std::string& fileName = owned.Path();
    RipResult result;
    // A negative count acts as zero: the loop is skipped, the file holds only the header, and
    // Complete is logged.
    sectorCount = std::max(sectorCount, 0);
    const auto buffer = AllocTrackBuffer(kRipChunkSectors);
    if (!buffer) {
        result.outcome = RipResult::Failed;
        result.error = "Not enough memory to read from the CD";
        return result;
    }
    // Written through the file's own descriptor: never through a folder put in its place.
    std::ofstream file(owned.OpenPath(), std::ios::binary | std::ios::trunc);
    // errno is taken before close can change it. An error of zero is reported as an input/output
    // error.
    const auto failWith = [&](const char* what) {
        const int err = errno;
        file.close();
        result.outcome = RipResult::Failed;
        result.error = std::string(what) + " " + fileName + ": " +
                       (err ? std::strerror(err) : "input/output error");
        // Looked at while what was written still fills the disk.
        result.diskFull = err == ENOSPC || owned.Folder().NoSpaceLeft();
        return result;
    };
    if (!file)
        return failWith("Cannot create");
    // The placeholder reserves the header's bytes so that the data starts after them.
    WriteWavHeader(&file, 0);
    if (!file)
        return failWith("Cannot write");
    listener.Log({RipLogLine::Begin, {sectorCount, startSector, 0}});

    int32_t remaining = sectorCount;
    int32_t position = startSector;
    int32_t chunk = kRipChunkSectors;
    int chunksBegun = 0;
    uint32_t dataBytes = 0;
    bool interrupted = false;
    // Appends the data of the last read.
    const auto keep = [&] {
        file.write(reinterpret_cast<const char*>(buffer->buf.get() + buffer->startOffset),
                   buffer->len);
        dataBytes += buffer->len;
        return bool(file);
    };
    while (remaining > 0) {
        // Progress is reported at chunks 1, 6, 11 and so on. sectorCount is positive inside the
        // loop, so there is no division by zero. For example, 1000 sectors with 250 remaining
        // gives 75.
        if (chunksBegun++ % 5 == 0)
            listener.Progress(
                static_cast<int>(int64_t(sectorCount - remaining) * 100 / sectorCount),
                chunksBegun);
        // Only the last chunk is shortened.
        if (remaining < chunk)
            chunk = remaining;
        int32_t done = chunk;
        if (ReadWithRetries(drive, *buffer, position, chunk)) {
            if (!keep())
                return failWith("Cannot write");
        } else {
            // One bad sector must not cost its neighbours: the chunk is read again sector by
            // sector, and only the sectors that still fail are left out (a chunk of one sector
            // has had its tries).
            bool lastLost = false;
            for (done = 0; done < chunk && !interrupted;) {
                const int32_t sector = position + done++;
                // A one-sector chunk is not read again, because ReadWithRetries has already tried
                // it kReadTries times.
                const bool read = chunk > 1 && ReadWithRetries(drive, *buffer, sector, 1);
                if (read && !keep())
                    return failWith("Cannot write");
                if (!read) {
                    if (!lastLost) // one line for each run of lost sectors in the chunk
                        listener.Log({RipLogLine::ReadError,
                                      {sector, drive.GetAspiLibError(),
                                       drive.GetAspiLibAspiError() & 0xFF}});
                    CountLost(result, sector);
                }
                lastLost = !read;
                // A bad stretch can take long on a drive: Stop and Skip are heard between its
                // sectors too.
                interrupted = done < chunk && listener.Interrupted();
            }
        }
        // done counts the sectors handled, read or lost. After an interruption part way through a
        // chunk, it stays below chunk, so remaining still includes the unhandled sectors.
        remaining -= done;
        position += done;
        if (interrupted || listener.Interrupted()) {
            interrupted = true;
            break;
        }
    }

    // The header is rewritten with the bytes actually kept, and lost sectors are not counted.
    WriteWavHeader(&file, dataBytes);
    file.close();
    if (!file)
        return failWith("Cannot write");
    result.dataBytes = dataBytes;
    // This is nonzero only when the rip was interrupted.
    result.sectorsLeft = remaining;
    if (interrupted) {
        result.outcome = RipResult::Interrupted;
        listener.Log({RipLogLine::Stopped, {remaining, 0, 0}});
    } else {
        listener.Log({RipLogLine::Complete, {}});
    }
    listener.Log({RipLogLine::Separator, {}});
    return result;
}

std::string RipOutputSizeText(int chunksBegun) {
    char text[32];
    // The size is chunksBegun × 59.7 / 1024 with two decimals, so 10 chunks show "0.58 MB".
    std::snprintf(text, sizeof text, "%.2f MB", chunksBegun * 59.7 / 1024);
    return text;
}

// doneUnits grows by the change in the current file's percent since the last call. phasePercent
// must go back to 0 when a new file starts, or that file is counted short. For example, with
// totalUnits 300, doneUnits 100 and filePercent 50, the result is 50. The same call again returns
// -1, as does a totalUnits of 0 or less.
int CountRipProgress(int filePercent, int& doneUnits, int& phasePercent, int totalUnits,
                     int& lastTotalPercent) {
    doneUnits += filePercent - phasePercent;
    phasePercent = filePercent;
    if (totalUnits <= 0)
        return -1;
    const int total = doneUnits * 100 / totalUnits;
    if (total == lastTotalPercent)
        return -1;
    lastTotalPercent = total;
    return total;
}
