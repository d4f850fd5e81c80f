#pragma once

#include "convert/AudioMeasure.h"

#include <QString>
#include <optional>
#include <sys/types.h>

// The playing time of an audio file in seconds, as the program's own stream readers find it
// (chosen by the lower-case extension); empty when the reader finds no audio in it.
std::optional<double> StreamSeconds(const QString& path);

// The playing time of a finished output. Outputs whose tools end well on a short write (a full
// disk) keep a header that claims the whole length, and a WAV may hold a header alone: those
// are measured by decoding them.
std::optional<double> OutputSeconds(const QString& path);

// What the check of a finished output found.
enum class OutputVerdict {
    Good, // both lengths known and alike, and the samples kept
    // Kept, but a length is unknown (a reader does not take the file): the source is never
    // deleted for it.
    Unverified,
    // Kept as converted with a warning, the source is never deleted for it:
    LengthDiffers, // shorter or longer than the source by more than the tolerance
    SamplesLost,   // a lossless output whose format cannot hold the source's samples exactly
    // Removed: the output holds no audio, or the source shows none and the output is under 1 s.
    NotAudio,
};

struct OutputCheck {
    OutputVerdict verdict = OutputVerdict::Unverified;
    std::optional<double> sourceSeconds, outputSeconds;
    std::optional<SampleDepth> sourceDepth, outputDepth;
    // The output stays (possibly with a warning).
    bool Keeps() const { return verdict != OutputVerdict::NotAudio; }
    // The output stays, but the row is converted with a warning.
    bool Warns() const {
        return verdict == OutputVerdict::LengthDiffers || verdict == OutputVerdict::SamplesLost;
    }
    QString Reason() const; // plain words for a verdict other than Good and Unverified
};

// An output is good when, with both lengths known, the output's is within max(1 s, 2 %) of the
// source's; with one unknown it is unverified, unless the source shows no audio and the output
// is under 1 s. An output without any audio never counts.
OutputCheck CheckLengths(std::optional<double> sourceSeconds, std::optional<double> outputSeconds);

// CheckLengths, then whether the output kept the source's samples (when both depths are known).
OutputCheck CheckOutput(std::optional<double> sourceSeconds, std::optional<double> outputSeconds,
                        std::optional<SampleDepth> sourceDepth,
                        std::optional<SampleDepth> outputDepth);

// True when the file system holding `folder` has no block left for this user. A tool whose
// writes failed on a full disk may still end well and leave a cut-off file whose header
// claims the whole length, so an output written there is not trusted.
bool NoSpaceLeftIn(const QString& folder);

// Which file a path reached when it was looked at: device, inode, size and modification time.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const QString& path);
