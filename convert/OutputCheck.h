#pragma once

#include "convert/AudioMeasure.h"

#include <QString>
#include <optional>
#include <sys/types.h>

// What the check of a finished output found.
enum class OutputVerdict {
    Good, // the source a whole stream, both lengths alike, and the samples kept
    // Kept, but the source cannot vouch for it (its length is unknown, it was not recognised
    // by its bytes, or it is too short for a length to tell anything): the source is never
    // deleted for it and no existing output replaced.
    Unverified,
    // Kept as converted with a warning, the source is never deleted for it:
    LengthDiffers, // shorter or longer than the source by more than the tolerance
    SamplesLost,   // a lossless output whose format cannot hold the source's samples exactly
    SourceCut,     // the source holds less than its header states: it is damaged
    // Removed: the output holds no samples, or the source shows no audio and the output is
    // under 1 s.
    NotAudio,
};

struct OutputCheck {
    OutputVerdict verdict = OutputVerdict::Unverified;
    AudioFacts source, output;
    // The output stays (possibly with a warning).
    bool Keeps() const { return verdict != OutputVerdict::NotAudio; }
    // The output stays, but the row is converted with a warning.
    bool Warns() const {
        return verdict == OutputVerdict::LengthDiffers || verdict == OutputVerdict::SamplesLost ||
               verdict == OutputVerdict::SourceCut;
    }
    // The output holds the whole of the source's audio, so it may replace an older output:
    // a format's limit of depth is no reason to keep the old one.
    bool Replaces() const {
        return verdict == OutputVerdict::Good || verdict == OutputVerdict::SamplesLost;
    }
    QString Reason() const; // plain words for a verdict other than Good and Unverified
    // Why the source of an output that is kept without a warning stays; empty for Good.
    QString SourceKeptBecause() const;
};

// Sources shorter than this never vouch for an output that is not shorter than they are: it may
// be little but its codec's priming and padding.
inline constexpr double kShortestVouching = 1.0;

// Compares the output with its source. An output without samples never counts. A source that
// holds less than its header states is damaged whatever the output. Otherwise, with both
// lengths known, the output is good when it holds the length the source states (or has) within
// the priming and padding of both formats, a frame or two, and, for lossless formats, every
// sample.
OutputCheck CheckOutput(const AudioFacts& source, const AudioFacts& output);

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
