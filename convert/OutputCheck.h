#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// The playing time of an audio file in seconds, as the program's own stream readers find it
// (chosen by the lower-case extension); empty when the reader finds no audio in it.
std::optional<double> StreamSeconds(const QString& path);

// What the check of a finished output found.
enum class OutputVerdict {
    Good, // both lengths known and alike
    // Kept, but a length is unknown (a reader does not take the file, as the WMA reader a
    // 320 kbit/s file): the source is never deleted for it.
    Unverified,
    TooShort, // the output is shorter or longer than the source by more than the tolerance
    NotAudio, // the source holds no audio the readers know and the output is under 1 s
};

struct OutputCheck {
    OutputVerdict verdict = OutputVerdict::Unverified;
    std::optional<double> sourceSeconds, outputSeconds;
    bool Counts() const {
        return verdict == OutputVerdict::Good || verdict == OutputVerdict::Unverified;
    }
    QString Reason() const; // plain words for a failed check
};

// An output counts when, with both lengths known, the output's is within max(1 s, 2 %) of the
// source's; with one unknown it counts unverified, unless the source shows no audio and the
// output is under 1 s.
OutputCheck CheckLengths(std::optional<double> sourceSeconds, std::optional<double> outputSeconds);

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
