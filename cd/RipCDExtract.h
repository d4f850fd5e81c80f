#pragma once

// Extraction of a run of audio sectors into a WAV file, and the helpers of the rip windows
// around it. Plain C++: the rip job window runs it on a worker thread (cd/RipCDWorker.h).

#include "cd/CdExtractLib.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class OwnedFile;

inline constexpr int kRipChunkSectors = 26; // one read: 61,152 bytes
inline constexpr int kWavHeaderBytes = 44;

// Opens the drive selected in the rip window's drive box; null when there is none.
HCDROM OpenSelectedDrive(int selectedIndex);

// The unsigned value of four bytes, most significant first (TOC addresses).
uint32_t ReadBigEndian32(const uint8_t* bytes);

// A zero-filled read buffer for that many sectors; null when the memory cannot be had.
std::unique_ptr<TRACKBUF> AllocTrackBuffer(int sectors);

// Writes the 44-byte header of 44.1 kHz 16-bit stereo PCM for dataSize bytes at the start of
// the stream; a null stream is ignored.
void WriteWavHeader(std::ostream* stream, uint32_t dataSize);

// One line of the extraction log. The window words it from its language file ("RipCD" keys
// 57 to 60); RipLogText gives the English wording.
struct RipLogLine {
    enum Kind {
        Begin,     // args: sector count, start sector
        ReadError, // args: sector, libcdio's return code, the drive's sense key
        Complete,
        Stopped,  // args: sectors left
        Separator // 72 minus signs
    };
    Kind kind = Begin;
    int args[3] = {};
};
std::string RipLogText(const RipLogLine& line);

// What the extraction tells its window, from the thread it runs on.
class RipListener {
public:
    virtual ~RipListener() = default;
    virtual void Log(const RipLogLine& line) = 0;
    // On chunks 1, 6, 11, ...: the file bar's position and the chunks begun so far.
    virtual void Progress(int filePercent, int chunksBegun) = 0;
    // Polled after every chunk, and after every sector of a chunk read sector by sector: true
    // when Stop or Skip was pressed.
    virtual bool Interrupted() = 0;
};

// Sectors that could not be read after the retries: `count` from `first`.
struct RipLostRun {
    int32_t first = 0;
    int32_t count = 0;
};

struct RipResult {
    enum Outcome { Complete, Interrupted, Failed };
    Outcome outcome = Complete;
    uint32_t dataBytes = 0;       // audio bytes in the file
    int32_t sectorsLeft = 0;      // not read when interrupted
    std::string error;            // Failed: why; no file is left behind
    bool diskFull = false;        // Failed: the file's disk had no room left for it
    int32_t lostSectors = 0;      // left out of the file: they could not be read
    std::vector<RipLostRun> lost; // where, in order, neighbouring sectors joined
};

// Extracts sectorCount sectors from startSector into `file`, a file made for the track, 26
// sectors a read, each read tried up to three times. A chunk that fails three times is read again
// sector by sector, three tries each: the sectors that read are kept, those that fail are left
// out and logged (one line for each run of them). The file of a failed extraction is the
// caller's to remove.
RipResult RipSectorsToWav(CdHandle& drive, int32_t startSector, int32_t sectorCount,
                          const OwnedFile& file, RipListener& listener);
// The same into the file fileName, made here (replacing a file of that name) and removed again
// when the extraction fails.
RipResult RipSectorsToWav(CdHandle& drive, int32_t startSector, int32_t sectorCount,
                          const std::string& fileName, RipListener& listener);

// The output size shown while extracting: about 59.7 KiB a chunk, as "0.00 MB".
std::string RipOutputSizeText(int chunksBegun);

// Counts a new file-bar position into the run's units (doneUnits, phasePercent); returns the
// run's percentage when it differs from lastTotalPercent (which then takes it), else -1.
int CountRipProgress(int filePercent, int& doneUnits, int& phasePercent, int totalUnits,
                     int& lastTotalPercent);
